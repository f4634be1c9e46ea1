/*
 * Maps the socket ids scripts hold to sockets and servers, polls the entries once a frame, and
 * reports results to scripts as Networking events. The poll flushes and reads sockets and runs
 * servers; results come back through the post functions, which fill one reused map and call the
 * registered runner. A handler may destroy sockets in the middle of this, so poll and events share
 * a busy depth, and retired objects are deleted once it falls to 0. Sends look up the entry, check
 * the buffer's size and pass its bytes to the socket.
 */
#include "network/net_table.h"

#include <vector>

#include "foundation/ds_mutex.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"
#include "library/library_services.h"
#include "network/net_address.h"
#include "network/net_reliable.h"
#include "network/net_server.h"
#include "network/net_socket.h"

SSocketSlot Network_Slots[NETWORK_MAX_SOCKETS];

namespace {

TNetworkEventRunner g_EventRunner = nullptr;
int32_t g_EventMap = -1;
// Depth of the poll and of running events: objects destroyed inside wait until it is 0.
int32_t g_Busy = 0;
// Owned here until FreeRetired deletes them. Nothing checks for duplicates, so an object must be
// retired once: callers clear its table entry first.
std::vector<ztSocket*> g_RetiredSockets;
std::vector<ztServer*> g_RetiredServers;

void FreeRetired() {
  if (g_Busy > 0) return;
  // The lists are swapped into locals before the deletes, so a destructor that retired something
  // more would not change a vector being walked; the loop runs again for such late arrivals.
  while (!g_RetiredSockets.empty() || !g_RetiredServers.empty()) {
    std::vector<ztSocket*> sockets;
    sockets.swap(g_RetiredSockets);
    std::vector<ztServer*> servers;
    servers.swap(g_RetiredServers);
    for (ztSocket* s : sockets) delete s;
    for (ztServer* s : servers) delete s;
  }
}

using SBusy = SNetworkBusy;

// The map for the next event: the one kept, emptied, or a new one when a script destroyed it.
int32_t EventMap() {
  // Held over both lookup and clear, so another holder of the lock cannot destroy the map between
  // them.
  DsMutexLock lock;
  if (g_EventMap >= 0) {
    if (CDsMap* map = DsMap_Get(g_EventMap)) {
      map->Clear();
      return g_EventMap;
    }
  }
  g_EventMap = DsMap_Create(8);
  return g_EventMap;
}

void Perform(bool always) {
  SBusy busy;
  // An event can be posted from inside a handler. With event map 7, the inner call finds previous
  // 7 and leaves -1, because the inner event has refilled map 7 and the outer data is gone. A map
  // of another kind, say 3, is put back.
  const int32_t previous = Async_LoadMap;
  Async_LoadMap = g_EventMap;
  if (g_EventRunner) g_EventRunner(always);
  Async_LoadMap = previous == g_EventMap ? -1 : previous;
  if (Async_LoadMap == g_EventMap) Async_LoadMap = -1;
}

}  // namespace

SNetworkBusy::SNetworkBusy() { ++g_Busy; }
SNetworkBusy::~SNetworkBusy() {
  // Nesting example: the poll makes the depth 1 and an event 2. A socket destroyed in the handler
  // stays retired when the event ends (1) and is deleted when the poll ends (0).
  --g_Busy;
  FreeRetired();
}

void Network_SetEventRunner(TNetworkEventRunner runner) { g_EventRunner = runner; }
TNetworkEventRunner Network_GetEventRunner() { return g_EventRunner; }
int32_t Network_EventMap() { return g_EventMap; }

void Network_Retire(ztSocket* socket) {
  if (!socket) return;
  // The shutdown happens at once; only the delete may wait for the busy depth.
  socket->Shutdown();
  g_RetiredSockets.push_back(socket);
  FreeRetired();
}
void Network_Retire(ztServer* server) {
  if (!server) return;
  if (server->m_Listener) server->m_Listener->Shutdown();
  g_RetiredServers.push_back(server);
  FreeRetired();
}

void Network_ClearSlots() {
  // Drops the pointers without deleting what they point to, so this is for a table that owns
  // nothing yet; Network_CloseAll is the call that releases objects.
  for (auto& slot : Network_Slots) slot = SSocketSlot{};
}

int32_t Network_AllocSocketSlot() {
  // Takes the lowest free index, so an id is given out again once its entry is cleared. The entry
  // counts as live from here on: the caller must fill it or reset it.
  for (int32_t i = 0; i < NETWORK_MAX_SOCKETS; ++i)
    if (!Network_Slots[i].inUse) {
      Network_Slots[i] = SSocketSlot{};
      Network_Slots[i].inUse = true;
      return i;
    }
  return -1;
}

SSocketSlot* Network_Slot(int32_t id) {
  if (id < 0 || id >= NETWORK_MAX_SOCKETS || !Network_Slots[id].inUse) return nullptr;
  return &Network_Slots[id];
}

ztSocket* Network_SlotSocket(int32_t id) {
  SSocketSlot* slot = Network_Slot(id);
  if (!slot) return nullptr;
  if (slot->socket) return slot->socket;
  return slot->server ? slot->server->m_Listener : nullptr;
}

void Network_DestroySocket(int32_t id) {
  SSocketSlot* slot = Network_Slot(id);
  if (!slot) return;
  // The pointers are copied and the entry cleared first, so a lookup of this id during the
  // teardown already finds nothing.
  ztSocket* socket = slot->socket;
  ztServer* server = slot->server;
  *slot = SSocketSlot{};
  // Clearing serverClient hands a client over to Network_Poll, which skips entries with that flag.
  // This must come before the retire, which may delete the server immediately.
  if (server) {
    // Its clients stay open as ordinary sockets.
    for (auto& other : Network_Slots)
      if (other.inUse && other.serverClient && other.socket && server->RemoveClient(other.socket))
        other.serverClient = false;
    Network_Retire(server);
  }
  if (socket) {
    // Servers have to let go of the socket before it is retired, since it may be deleted right
    // then.
    for (auto& other : Network_Slots)
      if (other.inUse && other.server) other.server->RemoveClient(socket);
    socket->Shutdown();
    socket->m_State = NET_STATE_CLOSED;
    Network_Retire(socket);
  }
}

// Finds the entry by object instead of id and returns the index it freed. On -1 no entry held the
// socket and it has not been retired, so it still belongs to the caller. Unlike
// Network_DestroySocket, this does not touch the client lists of servers.
int32_t Network_CloseSocketObject(ztSocket* socket) {
  for (int32_t i = 0; i < NETWORK_MAX_SOCKETS; ++i) {
    SSocketSlot& slot = Network_Slots[i];
    if (slot.inUse && slot.socket == socket) {
      ztServer* server = slot.server;
      slot = SSocketSlot{};
      Network_Retire(socket);
      Network_Retire(server);
      return i;
    }
  }
  return -1;
}

void Network_CloseAll() {
  for (int32_t i = 0; i < NETWORK_MAX_SOCKETS; ++i) Network_DestroySocket(i);
  Rely_Reset();
  // Inside the poll or a handler this frees nothing; the objects then go when the outermost
  // SNetworkBusy ends.
  FreeRetired();
}

void Network_PollServers() {
  // Keeps a server alive through its own Process if a handler destroys it. The table is a fixed
  // array, so entries may change while the loop runs.
  SBusy busy;
  for (auto& slot : Network_Slots)
    if (slot.inUse && slot.server) slot.server->Process();
}

void Network_Poll() {
  {
    SBusy busy;
    for (int32_t i = 0; i < NETWORK_MAX_SOCKETS; ++i) {
      SSocketSlot& slot = Network_Slots[i];
      if (!slot.inUse) continue;
      if (slot.socket) {
        // Bytes a slow peer left of earlier sends go out as it takes them.
        slot.socket->FlushPending();
        slot.socket->PollConnect();
      }
      // Checked again because a handler run in the meantime may have destroyed this entry; the
      // socket pointer is likewise read afresh below.
      if (!slot.inUse) continue;
      if (slot.server) {
        slot.server->Process();
        continue;
      }
      ztSocket* s = slot.socket;
      // Accepted clients are left to their server, and sockets still connecting or in the
      // handshake have no packets to read yet.
      if (!s || slot.serverClient || s->m_Connecting || s->m_HandshakeRunning || s->m_Descriptor < 0) continue;
      if (s->m_Kind == NET_TCP || s->m_Kind == NET_WS) {
        // An empty receive buffer leaves the socket unread. The null server makes ReadFramed pass
        // packets to Deliver.
        if (!s->m_Receive.empty()) s->ReadFramed(nullptr);
      } else if (s->m_Kind == NET_UDP || s->m_Kind == NET_WS_UDP) {
        if (!s->m_Receive.empty()) s->ReadDatagrams();
      }
    }
    Rely_Tick();
  }
  // Outside an event no map is current for scripts.
  Async_LoadMap = -1;
}

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, int32_t otherPort,
                              const char* address, bool connected) {
  // Here "id" is the server and "socket" the client, while a connect result puts the socket's own
  // id in both.
  const int32_t map = EventMap();
  DsMap_AddRealById(map, "type", connected ? 1.0 : 2.0);
  DsMap_AddRealById(map, "id", serverId);
  DsMap_AddRealById(map, "socket", socketId);
  DsMap_AddRealById(map, "port", port);
  DsMap_AddRealById(map, "other_port", otherPort);
  DsMap_AddStringById(map, "ip", address);
  Perform(false);
}

void Network_PostConnectResult(ztSocket* socket, bool succeeded) {
  const int32_t map = EventMap();
  DsMap_AddRealById(map, "type", 4.0);
  DsMap_AddRealById(map, "socket", socket->m_SocketId);
  DsMap_AddRealById(map, "id", socket->m_SocketId);
  DsMap_AddRealById(map, "succeeded", succeeded ? 1.0 : 0.0);
  DsMap_AddStringById(map, "ip", socket->m_Address);
  DsMap_AddRealById(map, "port", socket->m_Port);
  Perform(false);
}

void Network_PostDataEvent(ztSocket* socket, int32_t bufferId, int32_t size) {
  // The socket is read only before Perform, because the handler may destroy it.
  const int32_t map = EventMap();
  DsMap_AddRealById(map, "type", 3.0);
  DsMap_AddRealById(map, "id", socket->m_SocketId);
  DsMap_AddRealById(map, "buffer", bufferId);
  DsMap_AddRealById(map, "size", size);
  DsMap_AddStringById(map, "ip", socket->m_Address);
  DsMap_AddRealById(map, "port", socket->m_Port);
  Perform(true);
}

namespace {

// The bytes of a send: null when the buffer is missing or the size does not fit its used bytes.
const uint8_t* SendBytes(int32_t bufferId, int32_t size) {
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer || size < 0 || size > buffer->UsedSize()) return nullptr;
  // A buffer without storage still yields a non-null address, so a send of 0 bytes is not taken
  // for a missing buffer.
  static const uint8_t kNone = 0;
  return buffer->m_pData ? buffer->m_pData : &kNone;
}

}  // namespace

int32_t Network_SendPacket(int32_t id, int32_t bufferId, int32_t size) {
  ztSocket* socket = Network_SlotSocket(id);
  const uint8_t* bytes = SendBytes(bufferId, size);
  if (!socket || !bytes) return -1;
  return socket->SendPacket(bytes, size);
}

int32_t Network_SendRaw(int32_t id, int32_t bufferId, int32_t size) {
  ztSocket* socket = Network_SlotSocket(id);
  const uint8_t* bytes = SendBytes(bufferId, size);
  if (!socket || !bytes) return -1;
  if (Network_Settings.trace) Network_HexDump("WRI : ", bytes, size);
  // A stream goes through SendStream so that new bytes queue behind those still kept for the peer;
  // a direct Send could overtake them.
  if (socket->m_Kind == NET_UDP || socket->m_Kind == NET_WS_UDP) return socket->Send(bytes, size);
  return socket->SendStream(bytes, size);
}

int32_t Network_SendUdp(int32_t id, const char* host, int32_t port, int32_t bufferId, int32_t size, bool framed) {
  SSocketSlot* slot = Network_Slot(id);
  ztSocket* socket = Network_SlotSocket(id);
  const uint8_t* bytes = SendBytes(bufferId, size);
  if (!socket || !bytes) return -1;
  // A non-null socket implies a live slot, so the dereference holds. Reliable sending needs a
  // framed datagram and a socket of the entry's own, not a server's listener.
  if (framed && slot->socket && socket->m_Reliable) return Rely_SendReliable(id, host, port, bufferId, size);
  return socket->SendTo(host, port, bytes, size, framed);
}

int32_t Network_SendBroadcast(int32_t id, int32_t port, int32_t bufferId, int32_t size) {
  ztSocket* socket = Network_SlotSocket(id);
  const uint8_t* bytes = SendBytes(bufferId, size);
  if (!socket || !bytes) return -1;
  // Broadcast reports success as 0, which becomes the size: 20 bytes sent return 20, while a
  // failure code passes through.
  const int32_t r = ztSocketM::Broadcast(socket, port, bytes, size);
  return r == 0 ? size : r;
}
