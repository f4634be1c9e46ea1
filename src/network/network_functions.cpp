/*
 * Implements the network_* functions scripts call and registers them by name. Each one converts
 * its arguments, finds the socket or server by id and hands the work to the table, the socket or
 * the address helpers, then writes the outcome to the result value. The create functions reserve a
 * table entry, build the object and store it there, which is what makes the per-frame poll pick it
 * up. InitNetworkFunctions empties the table before the names are registered.
 */
#include "network/network_functions.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/builtin_handler.h"
#include "network/net_address.h"
#include "network/net_reliable.h"
#include "network/net_server.h"
#include "network/net_socket.h"
#include "network/net_table.h"

namespace {

// A built-in that returns without calling this leaves the result as it was handed in, as the
// connects do after a bad socket index.
void StoreReal(SValue& result, double value) { result.val = value; }

// A time-out in milliseconds: one past the 32-bit range is the longest there
// is, not what its low bits happen to say; NaN is 0.
int32_t TimeoutMs(const SValue* args, int index) {
  const double ms = Arg_GetReal(args, index);
  // NaN has to be caught first: it fails both comparisons below and would reach the cast. The
  // range is tested on the double because casting an out-of-range value to int32_t is undefined in
  // C++. So 3000000000 gives INT32_MAX and 2500.9 gives 2500.
  if (std::isnan(ms)) return 0;
  if (ms >= 2147483647.0) return INT32_MAX;
  if (ms <= -2147483648.0) return INT32_MIN;
  return int32_t(ms);
}

}  // namespace

int32_t Network_CreateSocket(int32_t kind) {
  if (kind == NET_BLUETOOTH) Error_ShowRuntime("Error: Bluetooth not yet implemented", false);
  const int32_t id = Network_AllocSocketSlot();
  if (id < 0) {
    Error_ShowRuntime("Cannot allocate any more sockets", false);
    return -1;
  }
  auto* socket = new ztSocket(kind);
  socket->m_SocketId = id;
  // Network_Poll reads from a socket only if this buffer is not empty.
  socket->AllocReceiveBuffer(65536);
  Network_Slots[id].socket = socket;
  // Datagram sockets can send without connecting, so they get a descriptor now. The other kinds
  // leave here with -1, and the poll does not read them until they have one.
  if (kind == NET_UDP || kind == NET_WS_UDP) ztSocketM_CreateDescriptor(socket);
  return id;
}

namespace {

// The socket of a live entry holding one; reports "Illegal socket index" otherwise.
ztSocket* CheckedSocket(int32_t id) {
  // Looks at the entry's own socket, not Network_SlotSocket, so the id of a server is refused
  // instead of yielding its listening socket.
  SSocketSlot* slot = Network_Slot(id);
  if (!slot || !slot->socket) {
    Error_ShowRuntime("Illegal socket index", false);
    return nullptr;
  }
  return slot->socket;
}

void CreateServer(SValue& result, int32_t kind, int32_t port, int32_t maximum, bool raw) {
  // Stored up front so that every early return below reports failure.
  StoreReal(result, -1);
  if (maximum > NET_SERVER_MAX_CLIENTS) {
    char text[128];
    snprintf(text, sizeof text, "Maximum number of clients for server must be less than %d on this platform",
             NET_SERVER_MAX_CLIENTS);
    Error_ShowRuntime(text, false);
    return;
  }
  if (maximum < 1) {
    Error_ShowRuntime("Maximum number of clients for server cannot be less than 1", false);
    return;
  }
  if (kind == NET_BLUETOOTH) Error_ShowRuntime("Error: Bluetooth not yet implemented", false);
  // Reserved after the argument checks, so a refused call has no entry to give back.
  const int32_t id = Network_AllocSocketSlot();
  if (id < 0) {
    Error_ShowRuntime("Cannot allocate anymore sockets", false);
    return;
  }
  auto* server = new ztServer(raw);
  // The server enters the table only once Init has succeeded. Until then the entry is in use but
  // holds nothing, and the poll passes over it. On failure the server can be deleted directly, as
  // no entry refers to it, and the reserved entry is released.
  if (server->Init(kind, port, maximum, false) < 0) {
    delete server;
    Network_Slots[id] = SSocketSlot{};
    return;
  }
  Network_Slots[id].server = server;
  server->SetSlotId(id);
  StoreReal(result, id);
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_NETWORK_Create_Socket, 1) { StoreReal(result, Network_CreateSocket(Arg_GetInt32(args, 0))); }

VANTOR_BUILTIN_ARGS(F_NETWORK_Create_Socket_Ext, 2) {
  const int32_t kind = Arg_GetInt32(args, 0), port = Arg_GetInt32(args, 1);
  const int32_t id = Network_CreateSocket(kind);
  // From here to the end -1 stands as the answer; the id replaces it once the setup is through.
  StoreReal(result, -1);
  if (id < 0) return;
  ztSocket* socket = Network_Slots[id].socket;
  // Bind needs a descriptor. Datagram kinds already got theirs in Network_CreateSocket, so this is
  // for the stream kinds and for a first attempt that failed.
  if (socket->m_Descriptor < 0) ztSocketM_CreateDescriptor(socket);
  // A NET_WS socket without the IPv6 flag is the one case left unbound; the port argument then has
  // no effect here.
  if (socket->m_IPv6 || kind != NET_WS) {
    sockaddr_storage any;
    const socklen_t length = ztSocketM::AnyAddress(port, any);
    if (socket->m_Descriptor < 0 || socket->Bind(reinterpret_cast<sockaddr*>(&any), length) != 0) {
      // Releases the entry as well as the socket, so a port that cannot be bound does not use up
      // one of the 64 ids.
      Network_DestroySocket(id);
      return;
    }
  }
  StoreReal(result, id);
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Create_Server, 3) {
  CreateServer(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), false);
}
VANTOR_BUILTIN_ARGS(F_NETWORK_Create_Server_Raw, 3) {
  CreateServer(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), true);
}

VANTOR_BUILTIN(F_NETWORK_Connect) {
  // This function tests the argument count itself. Neither this return nor the one for a bad
  // socket writes a result.
  if (argc != 3) {
    Error_ShowRuntime("Illegal argument count", false);
    return;
  }
  ztSocket* socket = CheckedSocket(Arg_GetInt32(args, 0));
  if (!socket) return;
  StoreReal(result, socket->ConnectHandshake(Arg_GetString(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Connect_Raw, 3) {
  ztSocket* socket = CheckedSocket(Arg_GetInt32(args, 0));
  if (!socket) return;
  // Connects without the handshake that network_connect goes through, for peers that do not speak
  // the engine's protocol.
  StoreReal(result, ztSocketM::Connect(socket, Arg_GetString(args, 1), Arg_GetInt32(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Send_Packet, 3) {
  StoreReal(result, Network_SendPacket(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}
VANTOR_BUILTIN_ARGS(F_NETWORK_Send_Raw, 3) {
  StoreReal(result, Network_SendRaw(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

// Socket, port, buffer and size; a call without the size sends the buffer's used bytes.
VANTOR_BUILTIN(F_NETWORK_Send_Broadcast) {
  StoreReal(result, -1);
  if (argc < 3) return;
  const int32_t bufferId = Arg_GetInt32(args, 2);
  // Checked before the size is worked out, because UsedSize is called on the buffer when the size
  // is left out. The other sends give -1 for a missing buffer without this message.
  if (!Buffer_Get(bufferId)) {
    Error_ShowRuntime("Illegal Buffer ID", false);
    return;
  }
  const int32_t size = argc >= 4 ? Arg_GetInt32(args, 3) : Buffer_Get(bufferId)->UsedSize();
  StoreReal(result, Network_SendBroadcast(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), bufferId, size));
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Send_Udp, 5) {
  // The final true asks for framing, which also opens the reliable path when option 2 of
  // network_set_config is on for the socket; the raw variant passes false and bypasses both.
  StoreReal(result, Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                  Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), true));
}
VANTOR_BUILTIN_ARGS(F_NETWORK_Send_Udp_Raw, 5) {
  StoreReal(result, Network_SendUdp(Arg_GetInt32(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2),
                                  Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), false));
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Resolve, 1) {
  const std::string text = ztSocketM::ResolveToText(Arg_GetString(args, 0));
  SValue_SetString(result, text.c_str());
}

// An id without a live entry is ignored silently. From inside an event handler the id is free at
// once, but the object itself lives until the poll has ended.
VANTOR_BUILTIN_ARGS(F_NETWORK_Destroy, 1) { Network_DestroySocket(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN_ARGS(F_NETWORK_Set_Timeout, 3) {
  // Also accepts a server id, in which case the time-outs go to its listening socket.
  ztSocket* socket = Network_SlotSocket(Arg_GetInt32(args, 0));
  if (socket) {
    // Set whatever SetTimeouts returns; from now on the blocking connect and handshake are bounded
    // by the socket's time-outs.
    socket->m_TimeoutsSet = true;
    StoreReal(result, socket->SetTimeouts(TimeoutMs(args, 1), TimeoutMs(args, 2)));
  }
}

VANTOR_BUILTIN_ARGS(F_NETWORK_Set_Config, 2) {
  const int32_t option = Arg_GetInt32(args, 0);
  // The second argument changes meaning with the option: milliseconds for 0, a flag for 1, a
  // socket id for 2 to 4. Options 0 and 1 alter settings shared by all sockets, the others a
  // single socket. Options 0 to 3 write no result.
  switch (option) {
    case 0:
      Network_Settings.connectTimeoutMs = TimeoutMs(args, 1);
      break;
    case 1:
      Network_Settings.nonBlockingConnects = Arg_GetBool(args, 1);
      break;
    case 2:
    case 3:
      // Option 2 turns reliable sending on and 3 turns it off. An id without a socket is ignored.
      if (ztSocket* socket = Network_SlotSocket(Arg_GetInt32(args, 1))) socket->m_Reliable = option == 2;
      break;
    case 4:
      if (ztSocket* socket = Network_SlotSocket(Arg_GetInt32(args, 1))) StoreReal(result, socket->ClearLinger());
      break;
    default:
      Error_ShowRuntime("network_set_config : unknown parameter", false);
      StoreReal(result, -1);
      break;
  }
}

void InitNetworkFunctions() {
  Network_ClearSlots();
  // The last column is the argument count; -1 leaves it open, and network_send_broadcast checks
  // argc itself. Being static, the rows outlive this call even if the registry keeps pointers to
  // them.
  static const SBuiltinRow kRows[] = {
      {"network_create_socket", F_NETWORK_Create_Socket, 1},
      {"network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2},
      {"network_create_server", F_NETWORK_Create_Server, 3},
      {"network_create_server_raw", F_NETWORK_Create_Server_Raw, 3},
      {"network_connect", F_NETWORK_Connect, 3},
      {"network_connect_raw", F_NETWORK_Connect_Raw, 3},
      {"network_send_packet", F_NETWORK_Send_Packet, 3},
      {"network_send_raw", F_NETWORK_Send_Raw, 3},
      {"network_send_broadcast", F_NETWORK_Send_Broadcast, -1},
      {"network_send_udp", F_NETWORK_Send_Udp, 5},
      {"network_send_udp_raw", F_NETWORK_Send_Udp_Raw, 5},
      {"network_resolve", F_NETWORK_Resolve, 1},
      {"network_destroy", F_NETWORK_Destroy, 1},
      {"network_set_timeout", F_NETWORK_Set_Timeout, 3},
      {"network_set_config", F_NETWORK_Set_Config, 2},
  };
  Code_Function_RegisterRows(kRows);
}
