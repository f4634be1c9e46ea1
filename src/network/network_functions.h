// The network built-ins: sockets, servers, connects, sends, resolution and settings.
#pragma once

#include <cstdint>

// Empties the socket table and registers the fifteen network built-ins.
void InitNetworkFunctions();
// The body of network_create_socket: a new entry holding a socket of the
// kind, its id; -1 after the report when the table is full.
int32_t Network_CreateSocket(int32_t kind);

#include "foundation/builtins.h"

VANTOR_BUILTIN(F_NETWORK_Create_Socket);
VANTOR_BUILTIN(F_NETWORK_Create_Socket_Ext);
VANTOR_BUILTIN(F_NETWORK_Create_Server);
VANTOR_BUILTIN(F_NETWORK_Create_Server_Raw);
VANTOR_BUILTIN(F_NETWORK_Connect);
VANTOR_BUILTIN(F_NETWORK_Connect_Raw);
VANTOR_BUILTIN(F_NETWORK_Send_Packet);
VANTOR_BUILTIN(F_NETWORK_Send_Raw);
VANTOR_BUILTIN(F_NETWORK_Send_Broadcast);
VANTOR_BUILTIN(F_NETWORK_Send_Udp);
VANTOR_BUILTIN(F_NETWORK_Send_Udp_Raw);
VANTOR_BUILTIN(F_NETWORK_Resolve);
VANTOR_BUILTIN(F_NETWORK_Destroy);
VANTOR_BUILTIN(F_NETWORK_Set_Timeout);
VANTOR_BUILTIN(F_NETWORK_Set_Config);
