#include "network/network_services.h"

void Debug_InitRemoteInterface() {}
bool DbgServer_Init(int32_t port) { return false; }
void DbgServer_Destroy() {}
void DebuggerCreateIPSocket() {}
void Debug_PostEvent(int32_t kind, const char* text) {}
