/*
 * Gives Debug_InitRemoteInterface an empty body, so calling it does nothing.
 */
#include "network/network_services.h"

void Debug_InitRemoteInterface() {}
