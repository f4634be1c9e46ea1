#include "network/network_frame.h"

void Network_Poll() {}
