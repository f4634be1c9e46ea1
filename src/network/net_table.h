// The table of 64 socket entries whose index is the socket id scripts hold,
// the per-frame network poll and the Networking event (other event 68) that
// carries connects, disconnects, connect results and data to the scripts.
#pragma once

#include <cstdint>

class ztSocket;
class ztServer;

constexpr int32_t NETWORK_MAX_SOCKETS = 64;

struct SSocketSlot {
  bool inUse = false;
  bool serverClient = false;
  ztSocket* socket = nullptr;
  ztServer* server = nullptr;
};
extern SSocketSlot Network_Slots[NETWORK_MAX_SOCKETS];

// Runs other event 68 on every instance of every object type that has it:
// always (data) with the instance's own object, else as the instance's event.
// The runner registers it; unset, no event runs.
using TNetworkEventRunner = void (*)(bool always);
void Network_SetEventRunner(TNetworkEventRunner runner);
TNetworkEventRunner Network_GetEventRunner();

// While one lives, retired sockets and servers are kept and freed once the
// last one ends: a reader may run on after a handler closed its own client.
struct SNetworkBusy {
  SNetworkBusy();
  ~SNetworkBusy();
  SNetworkBusy(const SNetworkBusy&) = delete;
  SNetworkBusy& operator=(const SNetworkBusy&) = delete;
};
// Empties every entry (at registration).
void Network_ClearSlots();
int32_t Network_AllocSocketSlot();
// The entry of a live id, or null.
SSocketSlot* Network_Slot(int32_t id);
// The socket an entry sends through: its socket, or its server's listening socket.
ztSocket* Network_SlotSocket(int32_t id);
void Network_DestroySocket(int32_t id);
int32_t Network_CloseSocketObject(ztSocket* socket);
void Network_CloseAll();
void Network_PollServers();
void Network_Poll();
// Objects destroyed while the poll or an event is running are freed after it.
void Network_Retire(ztSocket* socket);
void Network_Retire(ztServer* server);

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                              const char* address, bool connected);
void Network_PostConnectResult(ztSocket* socket, bool succeeded);
void Network_PostDataEvent(ztSocket* socket, int32_t bufferId, int32_t size);
// The id of the reused event map, -1 before the first event.
int32_t Network_EventMap();

// The sends of the built-ins, each -1 for an id that names no live entry, a
// missing buffer, or a size below 0 or above the buffer's used size.
int32_t Network_SendPacket(int32_t id, int32_t bufferId, int32_t size);
int32_t Network_SendRaw(int32_t id, int32_t bufferId, int32_t size);
int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t bufferId, int32_t size, bool framed);
// The size on success, else the negative code (-1 as well for a missing buffer).
int32_t Network_SendBroadcast(int32_t id, int32_t port, int32_t bufferId, int32_t size);
