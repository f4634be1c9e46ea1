/*
 * Runs the accepting side of the network without blocking. Init opens the listener and puts it in
 * entry 0 of the client table; each later call of Process takes one look at the sockets. On stream
 * servers that look accepts waiting connections and lets ReadFramed cut each client's bytes into
 * messages, which come back through HandlePacket; on datagram servers it drains the single socket
 * into HandlePacket. A non-raw client moves from login to connected there, and only then does its
 * data go on. Handlers may close clients or the server in the middle of a look, so the table is
 * searched again before a client is reused.
 */
#include "network/net_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "foundation/console.h"
#include "foundation/timing.h"
#include "network/debug_server.h"
#include "network/net_address.h"
#include "network/net_protocol.h"
#include "network/net_reliable.h"
#include "network/net_socket.h"
#include "network/net_table.h"

namespace {
// Connections one look takes at most: the system queues no more, and a
// flood that refills the queue as fast as it is taken still leaves the frame.
constexpr int32_t kAcceptsPerLook = SOMAXCONN;
}  // namespace

ztServer::ztServer(bool raw) : m_Raw(raw) { m_Datagram.assign(65536, 0); }

ztServer::~ztServer() {
  delete m_Listener;
  m_Listener = nullptr;
}

// Call this after Init when the listener must know the id: Init itself does not copy m_SocketId to
// the new listener.
void ztServer::SetSlotId(int32_t id) {
  m_SocketId = id;
  if (m_Listener) m_Listener->m_SocketId = id;
}

// Returns 0 only once the listener is bound and stored. Failures after its creation delete the
// local object and leave m_Listener as it was, so a first Init that fails leaves Process with
// nothing to do.
int ztServer::Init(int32_t kind, int32_t port, int32_t maximum, bool debugger) {
  m_Kind = kind;
  m_MaxClients = maximum;
  if (kind == NET_BLUETOOTH || kind < 0 || kind > NET_WS_UDP) return -1;
  auto* listener = new ztSocket(kind);
  listener->m_Debugger = debugger;
  listener->Init();
  if (listener->m_Descriptor < 0) {
    DebugConsole->Output("Error: Can't open main server socket\n");
    delete listener;
    return -1;
  }
  sockaddr_storage any;
  socklen_t length = ztSocketM::AnyAddress(port, any);
  // The any-address filled in above stands unless a bind host is set; a host that does not resolve
  // fails Init instead of falling back to every interface.
  if (!m_BindHost.empty() && !ztSocketM::ResolveWithPort(m_BindHost.c_str(), port, any, length)) {
    DebugConsole->Output("cannot bind port \n");
    delete listener;
    return -1;
  }
  if (int r = listener->Bind(reinterpret_cast<sockaddr*>(&any), length); r != 0) {
    DebugConsole->Output("cannot bind port \n");
    delete listener;
    return r < 0 ? r : -1;
  }
  if (kind == NET_TCP) {
    // Connections that come together wait in the system's queue until the
    // next look takes them all; a short queue would turn the rest away for
    // the client's retry, a second or more later.
    if (int r = listener->Listen(SOMAXCONN); r != 0) {
      DebugConsole->Output("cannot listen on selected port\n");
      delete listener;
      return r < 0 ? r : -1;
    }
  }
  m_Listener = listener;
  m_Listener->m_Port = port;
  // The table never changes size after this. With the listener in entry 0, 1023 of the 1024
  // entries remain for clients.
  m_Clients.assign(NET_SERVER_TABLE, nullptr);
  m_Clients[0] = m_Listener;
  return 0;
}

// Takes the lowest free entry, or returns -1 when the table is full. The client count is left to
// the caller, while RemoveClient lowers it itself.
int32_t ztServer::AddToTable(ztSocket* client) {
  for (int32_t i = 0; i < int32_t(m_Clients.size()); ++i)
    if (!m_Clients[i]) {
      m_Clients[i] = client;
      return i;
    }
  return -1;
}

// Only forgets the socket: closing and freeing stay with the caller. The count drops only when an
// entry was found, so removing a socket twice does no harm, and the listener cannot be removed
// this way.
int ztServer::RemoveClient(ztSocket* socket) {
  for (auto& entry : m_Clients)
    if (entry == socket && entry != m_Listener) {
      entry = nullptr;
      --m_ClientCount;
      return 1;
    }
  return 0;
}

void ztServer::Process() {
  if (!m_Listener || m_Listener->m_Descriptor < 0) return;
  if (m_Kind == NET_TCP || m_Kind == NET_WS)
    ProcessStream();
  else
    ProcessDatagram();
}

void ztServer::Refuse(ztSocket* client, bool fresh) {
  using namespace NetProtocol;
  client->ReadPeerName();
  DebugConsole->Output("Client Refused: %s\n", client->m_Address);
  if (client->Send(kRefusal, kRefusalSize) != kRefusalSize) DebugConsole->Output("send error\n");
  client->Shutdown();
  // A fresh client is known to Accept alone and can be deleted. One refused at login is still
  // inside its own ReadFramed call, which touches its members after HandlePacket returns, so it
  // goes to Network_Retire instead.
  if (fresh) {
    delete client;
  } else {
    client->m_State = NET_STATE_CLOSED;
    Network_Retire(client);
  }
}

int32_t ztServer::DebuggerCount(int32_t state) const {
  int32_t count = 0;
  for (ztSocket* c : m_Clients) count += c && c != m_Listener && c->m_State == state ? 1 : 0;
  return count;
}

// Debuggers are counted by state, because m_ClientCount also includes those still waiting to log
// in. With four waiting, a fifth connection pushes out the one with the smallest m_AcceptedAt; on
// equal times the earlier table entry goes.
bool ztServer::AdmitDebugger() {
  // The logged-in IDEs are the clients the maximum counts.
  if (DebuggerCount(NET_STATE_CONNECTED) >= m_MaxClients) return false;
  // A connection that never logs in holds no place another needs: past a few
  // waiting ones, the one that has waited longest goes.
  if (DebuggerCount(NET_STATE_LOGIN) < NET_DEBUGGER_WAITING_LOGINS) return true;
  ztSocket* oldest = nullptr;
  for (ztSocket* c : m_Clients)
    if (c && c != m_Listener && c->m_State == NET_STATE_LOGIN && (!oldest || c->m_AcceptedAt < oldest->m_AcceptedAt))
      oldest = c;
  if (oldest) {
    DebugConsole->Output("Client(%d) Disconnected: %s\n", oldest->m_SocketId, oldest->m_Address);
    RemoveClient(oldest);
    oldest->m_State = NET_STATE_CLOSED;
    Network_Retire(oldest);
  }
  return true;
}

bool ztServer::Accept() {
  using namespace NetProtocol;
  // False here ends the accept loop in ProcessStream. A refused connection still returns true, so
  // those queued behind it get their turn in the same look.
  const int descriptor = m_Listener->Accept();
  if (descriptor < 0) return false;
  auto* client = new ztSocket(descriptor, m_Kind, true);
  client->m_AcceptedAt = Timing_Time();
  if (m_Listener->m_Debugger ? !AdmitDebugger() : m_ClientCount >= m_MaxClients) {
    Refuse(client);
    return true;
  }
  int32_t id = -1;
  if (m_Listener->m_Debugger) {
    client->m_Debugger = true;
  } else {
    id = Network_AllocSocketSlot();
    if (id < 0) {
      Refuse(client);
      return true;
    }
    Network_Slots[id].serverClient = true;
    Network_Slots[id].socket = client;
  }
  if (AddToTable(client) < 0) {
    // The slot already points at the client, and Refuse deletes it: clear the slot first or it
    // would keep a dangling pointer.
    if (id >= 0) Network_Slots[id] = SSocketSlot{};
    Refuse(client);
    return true;
  }
  ++m_ClientCount;
  client->ReadPeerName();
  DebugConsole->Output("Client(%d) Connected: %s\n", id, client->m_Address);
  client->m_Port = m_Listener->m_Port;
  if (id >= 0) client->m_SocketId = id;
  if (!m_Raw) {
    // The connect event waits for the login in HandlePacket. A raw server has no login, so it
    // posts the event right below.
    client->m_State = NET_STATE_LOGIN;
    if (client->Send(kGreeting, kGreetingSize) != kGreetingSize) {
      // Without its greeting the client can never log in: close it.
      DebugConsole->Output("send error\n");
      RemoveClient(client);
      if (id >= 0) Network_CloseSocketObject(client);
      else delete client;
    }
    return true;
  }
  client->m_State = NET_STATE_CONNECTED;
  Network_PostConnectEvent(m_SocketId, id, client->m_Port, client->m_OtherPort, client->m_Address, true);
  return true;
}

// The values the event needs are copied first, since the client is not touched again once it has
// been handed over for closing. A disconnect is announced only for a client that had reached the
// connected state; one that leaves during login goes without an event, just as it came.
void ztServer::ClientGone(ztSocket* client) {
  const int32_t state = client->m_State;
  DebugConsole->Output("Client(%d) Disconnected: %s\n", client->m_SocketId, client->m_Address);
  const int32_t port = client->m_Port, otherPort = client->m_OtherPort;
  char address[64];
  memcpy(address, client->m_Address, sizeof address);
  RemoveClient(client);
  client->Shutdown();
  client->m_State = NET_STATE_CLOSED;
  if (client->m_Debugger) {
    Network_Retire(client);
    if (state >= NET_STATE_CONNECTED) Debug_ClientGone();
    return;
  }
  const int32_t id = Network_CloseSocketObject(client);
  if (state >= NET_STATE_CONNECTED) Network_PostConnectEvent(m_SocketId, id, port, otherPort, address, false);
}

// Works on a snapshot in which copy[i] and fds[i] belong together, because accepting and event
// handlers change m_Clients during the loop. Clients accepted in this look are first read in the
// next one.
void ztServer::ProcessStream() {
  std::vector<ztSocket*> copy;
  std::vector<pollfd> fds;
  for (ztSocket* c : m_Clients)
    if (c && c->m_Descriptor >= 0) {
      copy.push_back(c);
      fds.push_back(pollfd{c->m_Descriptor, POLLIN, 0});
    }
  const int ready = poll(fds.data(), nfds_t(fds.size()), 0);
  if (ready <= 0) return;
  for (size_t i = 0; i < copy.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ztSocket* c = copy[i];
    if (c == m_Listener) {
      // Every connection waiting is taken now: what each may cost is bounded
      // by the clients kept (and, for the debugger, those waiting to log in).
      for (int32_t n = 0; n < kAcceptsPerLook && m_Listener && m_Listener->m_Descriptor >= 0; ++n)
        if (!Accept()) break;
      continue;
    }
    // An event may have closed this client meanwhile.
    bool present = false;
    // Only pointers are compared here; c may already be freed and must not be dereferenced until
    // it is found in the table.
    for (ztSocket* e : m_Clients) present = present || e == c;
    if (!present || c->m_Descriptor < 0) continue;
    // False means that a socket reported ready gave no bytes, which is how a closed peer shows, or
    // that a packet was refused. A handler may have removed the client by then, and ClientGone
    // must not run for it a second time.
    if (!c->ReadFramed(this)) {
      bool still = false;
      for (ztSocket* e : m_Clients) still = still || e == c;
      if (still) ClientGone(c);
    }
    // A handler can also have closed the listener; the rest of the snapshot is then left alone.
    if (!m_Listener || m_Listener->m_Descriptor < 0) return;
  }
}

void ztServer::ProcessDatagram() {
  ztSocket* s = m_Listener;
  bool grown = false;
  while (s->m_Descriptor >= 0) {
    pollfd p{s->m_Descriptor, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
    const int waiting = s->BytesAvailable();
    // One growth per call at most: 65536 bytes become 98304, and the larger buffer is kept for
    // later calls.
    if (size_t(waiting) > m_Datagram.size() && !grown) {
      m_Datagram.resize(m_Datagram.size() + 32768);
      grown = true;
    }
    const int n = s->RecvFrom(m_Datagram.data(), int(m_Datagram.size()));
    if (n < 1) {
      if (n < 0) return;
      continue;  // an empty datagram: nothing to hand on
    }
    // RecvFrom has just overwritten m_Port with the sender's port.
    s->m_OtherPort = s->m_Port;
    std::vector<uint8_t> datagram(m_Datagram.begin(), m_Datagram.begin() + n);
    HandlePacket(s, datagram.data(), n);
  }
}

// Sorts a message by server kind and client state: login check, debugger request or plain data.
// The login branch returns on each path, so a login message never reaches Deliver.
void ztServer::HandlePacket(ztSocket* client, const uint8_t* bytes, int32_t length) {
  using namespace NetProtocol;
  const bool datagram = m_Kind == NET_UDP || m_Kind == NET_WS_UDP;
  if (!datagram && client->m_State == NET_STATE_LOGIN) {
    // A debugger's login carries the words the settings name.
    const uint32_t word1 = client->m_Debugger ? Debug_Settings.loginWord1 : kLoginWord1;
    const uint32_t word2 = client->m_Debugger ? Debug_Settings.loginWord2 : kLoginWord2;
    // The length test stands first so that the three words are read only when 12 bytes are there.
    const bool loginWords = length >= 12 && GetWord(bytes) == word1 && GetWord(bytes + 4) == word2 &&
                            GetWord(bytes + 8) == uint32_t(kLoginSize);
    if (loginWords && client->m_Debugger && DebuggerCount(NET_STATE_CONNECTED) >= m_MaxClients) {
      // Another IDE logged in first among those waiting.
      RemoveClient(client);
      Refuse(client, false);
      return;
    }
    if (loginWords) {
      uint8_t answer[kAnswerSize];
      PutWord(answer, kAnswerWord1);
      PutWord(answer + 4, kAnswerWord2);
      PutWord(answer + 8, kAnswerSize);
      client->Send(answer, kAnswerSize);
      client->m_State = NET_STATE_CONNECTED;
      if (client->m_Debugger) Debug_ClientLoggedIn(client);
      if (!client->m_Debugger)
        Network_PostConnectEvent(m_SocketId, client->m_SocketId, client->m_Port, client->m_OtherPort,
                                 client->m_Address, true);
      return;
    }
    DebugConsole->Output("ERROR: login failed\n");
    RemoveClient(client);
    client->Shutdown();
    if (client->m_Debugger) Network_Retire(client);
    else Network_CloseSocketObject(client);
    return;
  }
  if (!datagram && client->m_Debugger && client->m_State == NET_STATE_CONNECTED) {
    // A request whose size word is out of bounds ends the connection.
    const uint32_t size = length >= 12 ? GetWord(bytes + 8) : 0;
    if (length < 16 || GetWord(bytes) != kDebugMagic || size < 16 || size > uint32_t(length)) {
      DebugConsole->Output("Debugger packet refused, connection closed\n");
      CloseDebugClient(client);
      return;
    }
    Debug_ProcessPacket(client, bytes, int32_t(size));
    return;
  }
  if (datagram || client->m_State == NET_STATE_CONNECTED) {
    if (datagram && client->m_Reliable) {
      // Reliable datagrams of a server's socket are checked like any other.
      const uint8_t* payload = Rely_Receive(m_SocketId, bytes, length, client->m_Address, client->m_Port);
      // The payload points into bytes, so its length is what remains behind it: a payload starting
      // 20 bytes into a 60-byte datagram has 40.
      if (payload) client->Deliver(int32_t(bytes + length - payload), payload);
      return;
    }
    client->Deliver(length, bytes);
  }
}

void ztServer::CloseDebugClient(ztSocket* client) {
  // A client no longer in the table was already dealt with, so Debug_ClientGone is not called
  // again for it.
  if (!RemoveClient(client)) return;
  client->Shutdown();
  client->m_State = NET_STATE_CLOSED;
  Network_Retire(client);
  Debug_ClientGone();
}
