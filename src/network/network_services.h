// Services of the networking subsystem that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

#include "network/net_table.h"
#include "network/network_functions.h"

void Debug_InitRemoteInterface();
bool DbgServer_Init(int32_t port);
void DbgServer_Destroy();
void DebuggerCreateIPSocket();
// Queues a tagged text for the debugger's next frame status (cut to 511 bytes).
void Debug_PostEvent(int32_t kind, const char* text);
