#include "network/network_hooks.h"

void Network_RegisterHooks() {}
