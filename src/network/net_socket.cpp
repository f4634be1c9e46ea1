/*
 * Wraps one system socket and turns its bytes into messages and back. Outgoing stream packets go
 * through SendStream, which keeps what the system will not take yet in a queue that FlushPending
 * empties in order. Incoming stream bytes pass through ReadHeader and ReadFramed, datagrams
 * through ReadDatagrams; both end in Deliver, which copies the payload into an engine buffer and
 * posts an event, unless a server's HandlePacket takes the message first. Connecting is either
 * polled frame by frame or waited for in ConnectHandshake. Shutdown is the common way to close,
 * and it also drops the queue.
 */
#include "network/net_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/console.h"
#include "foundation/timing.h"
#include "foundation/value_stream.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "network/net_address.h"
#include "network/net_protocol.h"
#include "network/net_reliable.h"
#include "network/net_server.h"
#include "network/net_table.h"

SNetworkSettings Network_Settings;
int32_t Network_LastError = 0;

namespace {
// The sum of m_PendingBytes over all sockets. KeepPending, FlushPending and DropPending change
// both numbers together; changing one alone would make the overall bound in SendStream drift.
size_t g_PendingAll = 0;
// Sends smaller than this share the last chunk kept, so a run of small sends
// to a slow peer costs one allocation per chunk rather than one per send.
constexpr size_t kSharedChunkBytes = 64 << 10;
}  // namespace

size_t Network_PendingBytesAll() { return g_PendingAll; }

// Prints 16 bytes a row: 20 bytes give the rows 00000000 and 00000010, the second with four bytes.
// A full row takes 12 + 48 + 1 + 32 = 93 characters, so text[160] has room to spare.
void Network_HexDump(const char* title, const uint8_t* bytes, int32_t length) {
  DebugConsole->Output("%s", title);
  for (int32_t line = 0; line < length; line += 16) {
    char text[160];
    int at = snprintf(text, sizeof text, "%08x :: ", unsigned(line));
    const int32_t end = line + 16 < length ? line + 16 : length;
    for (int32_t i = line; i < end; ++i) at += snprintf(text + at, sizeof text - at, " %02x", bytes[i]);
    at += snprintf(text + at, sizeof text - at, "\t");
    for (int32_t i = line; i < end; ++i)
      at += snprintf(text + at, sizeof text - at, " %c", isalnum(bytes[i]) ? char(bytes[i]) : '.');
    DebugConsole->Output("%s\n", text);
  }
}

ztSocket::ztSocket(int32_t kind) : m_Kind(kind) {
  m_IPv6 = ztSocketM::IsIPv6Network();
  Network_LastError = 0;
}

// Takes over an open descriptor, which the destructor closes.
ztSocket::ztSocket(int descriptor, int32_t kind, bool receiveBuffer) : m_Descriptor(descriptor), m_Kind(kind) {
  m_IPv6 = ztSocketM::IsIPv6Network();
  Network_LastError = 0;
  if (receiveBuffer) AllocReceiveBuffer(4096);
}

// Shutdown also takes bytes still queued here out of the overall total.
ztSocket::~ztSocket() {
  FreeBuffers();
  Shutdown();
}

void ztSocket::AllocReceiveBuffer(int32_t size) { m_Receive.assign(size_t(size), 0); }

// Swapping with an empty vector gives the memory back; clear would keep the capacity.
void ztSocket::FreeBuffers() {
  std::vector<uint8_t>().swap(m_Receive);
  std::vector<uint8_t>().swap(m_Copy);
}

// Makes the descriptor if there is none yet and sets its options. m_Debugger must be set before
// this call, because the linger option is chosen from it.
int ztSocket::Init() {
  if (m_Kind != NET_TCP && m_Kind != NET_UDP) return -1;
  if (m_Descriptor < 0) {
    m_Descriptor = ::socket(m_IPv6 ? AF_INET6 : AF_INET, m_Kind == NET_TCP ? SOCK_STREAM : SOCK_DGRAM,
                            m_Kind == NET_TCP ? 0 : IPPROTO_UDP);
    if (m_Descriptor < 0) {
      DebugConsole->Output("Error: Can't create socket\n");
      return -1;
    }
  }
  if (m_Kind == NET_TCP) {
    const int one = 1;
    if (int r = setsockopt(m_Descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); r != 0) return r;
    // Linger on with zero seconds makes close reset a debugger's connection at once; for other
    // sockets linger is off and close works in the usual way.
    linger l{m_Debugger ? 1 : 0, 0};
    if (int r = setsockopt(m_Descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l); r != 0) return r;
    // The address stays free for the next listener at once.
    setsockopt(m_Descriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  // With V6ONLY off, one IPv6 socket serves IPv4 peers as well.
  if (m_IPv6) {
    const int zero = 0;
    setsockopt(m_Descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  int on = 1;
  if (ioctl(m_Descriptor, FIONBIO, &on) != 0) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
  SetTimeouts(m_ReadTimeout, m_WriteTimeout);
  return 0;
}

int ztSocket::Bind(const sockaddr* address, socklen_t length) {
  const int r = ::bind(m_Descriptor, address, length);
  if (r != 0) {
    int32_t port = 0;
    if (address->sa_family == AF_INET6) port = ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    else port = ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    DebugConsole->Output("Error: Socket %d Can't bind port %d -- %d\n", m_Descriptor, port, errno);
  }
  return r;
}

int ztSocket::Listen(int backlog) {
  const int r = ::listen(m_Descriptor, backlog);
  if (r != 0) DebugConsole->Output("Error: Can't listen to socket\n");
  return r;
}

int ztSocket::Accept() {
  // The call to accept4 overwrites the length with the size it used, so it is set anew each time.
  m_PeerLength = m_IPv6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  return ::accept4(m_Descriptor, reinterpret_cast<sockaddr*>(&m_PeerAddress), &m_PeerLength, SOCK_NONBLOCK);
}

// Zero is left to mean that the peer closed, which ReadExact relies on; a request for no bytes
// therefore gives -1 instead of a misleading 0.
int ztSocket::Recv(void* buffer, int n) {
  if (m_Descriptor < 0 || n <= 0) return -1;
  return int(::recv(m_Descriptor, buffer, size_t(n), MSG_DONTWAIT));
}

// Unlike Recv this accepts n = 0, which ReadDatagrams uses to take an empty datagram off the
// queue. Each success overwrites m_Address and m_Port with the sender, so use them before the next
// call. An address family other than the two below leaves an empty address and port 0.
int ztSocket::RecvFrom(void* buffer, int n) {
  if (m_Descriptor < 0 || n < 0) return -1;
  sockaddr_storage from{};
  socklen_t length = sizeof from;
  const int r = int(::recvfrom(m_Descriptor, buffer, size_t(n), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &length));
  if (r >= 0) {
    char text[64] = {};
    int32_t port = 0;
    if (from.ss_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6&>(from).sin6_addr, text, sizeof text);
      port = ntohs(reinterpret_cast<sockaddr_in6&>(from).sin6_port);
    } else if (from.ss_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in&>(from).sin_addr, text, sizeof text);
      port = ntohs(reinterpret_cast<sockaddr_in&>(from).sin_port);
    }
    memcpy(m_Address, text, sizeof m_Address);
    m_Port = port;
  }
  return r;
}

// Sends directly, past the pending queue, and may take only part of the bytes, so callers compare
// the result with the full size. The handshake and datagrams use it; stream packets go through
// SendStream, or they could overtake queued bytes.
int ztSocket::Send(const void* bytes, int n) {
  if (m_Descriptor < 0) return -1;
  return int(::send(m_Descriptor, bytes, size_t(n), MSG_NOSIGNAL));
}

// Returns n when the whole message was sent or queued, which does not mean the peer has it. After
// -1 no half message is left on an open connection.
int ztSocket::SendStream(const void* bytes, int n) {
  if (m_Descriptor < 0 || n < 0) return -1;
  if (!FlushPending()) return -1;
  const auto* from = static_cast<const uint8_t*>(bytes);
  const size_t size = size_t(n);
  // The whole send may have to wait: it is measured against both bounds
  // before any of it goes.
  const bool overSocket = m_PendingBytes > 0 && m_PendingBytes + size > NET_MAX_PENDING_BYTES;
  const bool overAll = g_PendingAll > 0 && g_PendingAll + size > NET_MAX_PENDING_ALL_BYTES;
  if (overSocket || overAll) {
    // One report per jam: the flag is cleared when the queue empties or is dropped.
    if (!m_RefusalReported)
      DebugConsole->Output("Send of %d bytes refused: %zu bytes wait for this peer, %zu for all peers\n", n,
                           m_PendingBytes, g_PendingAll);
    m_RefusalReported = true;
    return -1;
  }
  // Bytes already waiting must leave first, so the new ones join the end without trying the
  // socket.
  if (m_PendingBytes > 0) return KeepPending(from, size) ? n : -1;
  ssize_t sent = n > 0 ? ::send(m_Descriptor, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) : 0;
  if (sent < 0) {
    // A full system buffer or an interrupted call counts as nothing sent; the bytes are queued
    // below.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    sent = 0;
  }
  // If 300 of 1000 bytes go, the other 700 are queued. Should that fail, the peer would take the
  // next message for the missing 700, so the connection is closed; with nothing sent it stays
  // usable.
  if (size_t(sent) < size && !KeepPending(from + sent, size - size_t(sent))) {
    // Part of the message went and the rest cannot follow: the stream is cut.
    if (sent > 0) Shutdown();
    return -1;
  }
  return n;
}

// Fills the last chunk before opening another. Three sends of 30000 bytes with a chunk capacity of
// 65536 put two in the first chunk and the third in a new one. A send of 64 KB or more that does
// not fit gets a chunk of its own size. The totals change only after the bytes are stored, so a
// failed allocation leaves them right.
bool ztSocket::KeepPending(const uint8_t* bytes, size_t n) {
  if (n == 0) return true;
  try {
    if (!m_Pending.empty() && m_Pending.back().size() + n <= m_Pending.back().capacity()) {
      m_Pending.back().insert(m_Pending.back().end(), bytes, bytes + n);
    } else {
      std::vector<uint8_t> chunk;
      chunk.reserve(n < kSharedChunkBytes ? kSharedChunkBytes : n);
      chunk.assign(bytes, bytes + n);
      m_Pending.push_back(std::move(chunk));
    }
  } catch (const std::bad_alloc&) {
    DebugConsole->Output("Send of %zu bytes refused: no memory to keep them\n", n);
    return false;
  }
  m_PendingBytes += n;
  g_PendingAll += n;
  return true;
}

void ztSocket::DropPending() {
  // This socket's share must leave the overall total before it is set to zero.
  g_PendingAll -= m_PendingBytes;
  m_PendingBytes = 0;
  m_PendingAt = 0;
  std::deque<std::vector<uint8_t>>().swap(m_Pending);
  m_RefusalReported = false;
}

// True means the connection still works, not that the queue is empty: a peer that takes no more
// also gives true. False means the connection failed and the queue has been dropped.
bool ztSocket::FlushPending() {
  while (!m_Pending.empty()) {
    if (m_Descriptor < 0) {
      DropPending();
      return false;
    }
    const std::vector<uint8_t>& front = m_Pending.front();
    const ssize_t sent = ::send(m_Descriptor, front.data() + m_PendingAt, front.size() - m_PendingAt,
                                MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      DropPending();
      return false;
    }
    // The chunk is not moved after a partial send; 400 of 1000 bytes sent leaves m_PendingAt at
    // 400, and the next send starts there with 600.
    m_PendingAt += size_t(sent);
    m_PendingBytes -= size_t(sent);
    g_PendingAll -= size_t(sent);
    if (m_PendingAt == front.size()) {
      m_Pending.pop_front();
      m_PendingAt = 0;
    }
  }
  m_RefusalReported = false;
  return true;
}

// Zero can mean nothing waiting, a closed socket, a failed query or, for datagrams, an empty one
// in the queue. Callers that must tell these apart use poll as well.
int ztSocket::BytesAvailable() const {
  if (m_Descriptor < 0) return 0;
  int n = 0;
  if (ioctl(m_Descriptor, FIONREAD, &n) != 0) return 0;
  return n;
}

// Puts three words before the payload: magic, header size and payload length. The result counts
// the header too. Header and payload go in one call so that a datagram holds both.
int ztSocket::SendPacket(const void* bytes, int32_t length) {
  using namespace NetProtocol;
  if (Network_Settings.trace) Network_HexDump("WRI : ", static_cast<const uint8_t*>(bytes), length);
  m_SendBuffer.resize(size_t(length) + kPacketHeaderSize);
  PutWord(m_SendBuffer.data(), kPacketMagic);
  PutWord(m_SendBuffer.data() + 4, kPacketHeaderSize);
  PutWord(m_SendBuffer.data() + 8, uint32_t(length));
  if (length > 0) memcpy(m_SendBuffer.data() + kPacketHeaderSize, bytes, size_t(length));
  const int n = int(m_SendBuffer.size());
  const int r = m_Kind == NET_UDP || m_Kind == NET_WS_UDP ? Send(m_SendBuffer.data(), n)
                                                          : SendStream(m_SendBuffer.data(), n);
  // The staging area of a large packet is not kept.
  if (m_SendBuffer.capacity() > 65536) std::vector<uint8_t>().swap(m_SendBuffer);
  return r;
}

int ztSocket::SendTo(const char* host, int32_t port, const void* bytes, int32_t length, bool framed) {
  using namespace NetProtocol;
  const size_t header = framed ? kPacketHeaderSize : 0;
  m_SendBuffer.resize(size_t(length) + header);
  if (framed) {
    PutWord(m_SendBuffer.data(), kPacketMagic);
    PutWord(m_SendBuffer.data() + 4, kPacketHeaderSize);
    PutWord(m_SendBuffer.data() + 8, uint32_t(length));
  }
  if (length > 0) memcpy(m_SendBuffer.data() + header, bytes, size_t(length));
  const int32_t r = ztSocketM::SendToHost(this, host, port, m_SendBuffer.data(), int32_t(m_SendBuffer.size()));
  // Any result that is not negative becomes the full size, header included when framed.
  if (r < 0) return r;
  return int(m_SendBuffer.size());
}

void ztSocket::Fail() {
  Shutdown();
  m_Expected = m_Accumulated = 0;
}

// Decides m_Expected: 0 while the header is incomplete, -1 for a raw stream, otherwise the size of
// the whole message with its header. False comes back only when the connection was closed here;
// having nothing to read is true.
bool ztSocket::ReadHeader(bool& readAny) {
  using namespace NetProtocol;
  if (BytesAvailable() <= 0) return true;
  // Reads no further than the header's end and continues where an earlier part stopped, so a
  // header may arrive in several pieces.
  const int n = Recv(m_Receive.data() + m_Accumulated, int(kPacketHeaderSize - m_Accumulated));
  if (n < 1) return true;
  readAny = true;
  m_Accumulated += n;
  if (m_Accumulated < int64_t(kPacketHeaderSize)) {
    // A peer that speaks only in headed messages (an IDE, a client yet to
    // log in) may have its header split by the link: the bytes wait for the
    // rest. Elsewhere fewer bytes than a header are raw data, whatever they
    // look like.
    if (!SpeaksInHeaders()) m_Expected = -1;
    return true;
  }
  const uint32_t magic = GetWord(m_Receive.data()), second = GetWord(m_Receive.data() + 4);
  const uint32_t third = GetWord(m_Receive.data() + 8);
  if (m_State == NET_STATE_LOGIN) {
    // Before its login a client is owed nothing past it: the login names its
    // own size in its third word; any other header is handed on alone and
    // fails the login.
    m_Expected = third == uint32_t(kLoginSize) ? kLoginSize : int64_t(kPacketHeaderSize);
    return true;
  }
  if (magic == kPacketMagic && second == kPacketHeaderSize) {
    // The third word counts the payload only; widening it to 64 bits before adding keeps a value
    // near 4 GB from wrapping to a small size.
    m_Expected = int64_t(third) + kPacketHeaderSize;
  } else if (magic == kDebugMagic && second == kDebugHeaderWord) {
    m_Expected = third;
    // For this magic the third word already includes the header. A smaller value is raised to the
    // header size, since those bytes have been read and must be handed on.
    if (m_Expected < int64_t(kPacketHeaderSize)) m_Expected = kPacketHeaderSize;
  } else {
    m_Expected = -1;
    return true;
  }
  if (m_Expected - int64_t(kPacketHeaderSize) > Network_Settings.maxMessageBytes) {
    DebugConsole->Output("Packet of %lld bytes refused, connection closed\n", (long long)m_Expected);
    Fail();
    return false;
  }
  // The buffer grows as the packet's bytes arrive (ReadFramed), not to what
  // the header announces: a peer that never sends them costs nothing.
  return true;
}

// Grows only when the buffer is full and the packet needs more. With 4096 bytes read, 10000
// expected and 3000 waiting, doubling to 8192 beats 7096; the next growth would be 16384 and is
// cut to 10000.
bool ztSocket::MakeRoom(int waiting) {
  const int64_t size = int64_t(m_Receive.size());
  if (m_Accumulated < size || m_Expected <= size) return true;
  // Doubling keeps a large packet's growth linear in its size; never past
  // what has come and never past the packet.
  int64_t grown = size * 2 > m_Accumulated + waiting ? size * 2 : m_Accumulated + waiting;
  if (grown > m_Expected) grown = m_Expected;
  try {
    m_Receive.resize(size_t(grown));
  } catch (const std::bad_alloc&) {
    DebugConsole->Output("Packet of %lld bytes refused: no memory to receive it, connection closed\n",
                         (long long)m_Expected);
    Fail();
    return false;
  }
  return true;
}

// Reads and hands on messages until the socket has no more. The result tells whether any byte
// came, which ProcessStream uses to notice a closed peer. A partial packet stays in m_Receive,
// with m_Expected and m_Accumulated, for the next call.
bool ztSocket::ReadFramed(ztServer* server) {
  bool readAny = false;
  if (m_Receive.empty()) AllocReceiveBuffer(4096);
  while (m_Descriptor >= 0) {
    if (m_Expected == 0) {
      if (!ReadHeader(readAny)) return false;
      // Still 0 means the header is not complete, so the loop waits for a later call.
      if (m_Expected == 0) break;
    }
    // A packet without payload is complete as soon as its header is read.
    bool handOn = m_Expected > 0 && m_Accumulated >= m_Expected;
    if (!handOn) {
      const int waiting = BytesAvailable();
      if (waiting > 0 && m_Expected > 0 && !MakeRoom(waiting)) return false;
      // A packet is read into the room the buffer has, a raw stream up to its end.
      const int64_t room = int64_t(m_Receive.size());
      // Reading stops at the packet's end, so the next packet's header stays in the system's queue
      // and ReadHeader finds it at the front.
      const int64_t goal = m_Expected > 0 && m_Expected < room ? m_Expected : room;
      if (waiting > 0 && goal > m_Accumulated) {
        const int n = Recv(m_Receive.data() + m_Accumulated, int(goal - m_Accumulated));
        if (n < 1) break;
        readAny = true;
        m_Accumulated += n;
        handOn = m_Expected > 0 && m_Accumulated >= m_Expected;
        if (!handOn && m_Expected < 0 && m_Accumulated >= int64_t(m_Receive.size())) {
          // A raw stream that filled the buffer: deliver it and keep the buffer doubled.
          if (int64_t(m_Receive.size()) * 2 > Network_Settings.maxMessageBytes) {
            handOn = true;
          } else {
            m_Receive.resize(m_Receive.size() * 2);
          }
        }
        if (!handOn) continue;
      } else if (m_Expected < 0 || waiting <= 0) {
        break;
      } else {
        break;
      }
    }
    // A packet (or a full raw buffer) is complete.
    const int32_t length = int32_t(m_Accumulated);
    // The counters are cleared and the bytes copied out before the handler runs, so the next
    // header starts at the front of m_Receive and the message does not depend on that buffer.
    m_Expected = m_Accumulated = 0;
    std::vector<uint8_t> message(m_Receive.begin(), m_Receive.begin() + length);
    if (server)
      server->HandlePacket(this, message.data(), length);
    else
      Deliver(length, message.data());
  }
  // A raw stream names no length, so whatever has come by the end of this call is handed on as one
  // message.
  if (m_Expected < 0 && m_Accumulated > 0) {
    const int32_t length = int32_t(m_Accumulated);
    m_Expected = m_Accumulated = 0;
    std::vector<uint8_t> message(m_Receive.begin(), m_Receive.begin() + length);
    if (server)
      server->HandlePacket(this, message.data(), length);
    else
      Deliver(length, message.data());
  }
  return readAny;
}

void ztSocket::ReadDatagrams() {
  if (m_Receive.empty()) AllocReceiveBuffer(65536);
  bool grown = false;
  // Each pass takes one datagram off the queue or leaves the loop.
  while (m_Descriptor >= 0) {
    const int waiting = BytesAvailable();
    if (waiting <= 0) {
      // An empty datagram still waits with no bytes: take it off the queue.
      pollfd p{m_Descriptor, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
      uint8_t none;
      // Success returns 0 here, and the datagrams behind the empty one still get read; leaving on
      // failure keeps the loop from spinning.
      if (RecvFrom(&none, 0) < 0) break;
      continue;
    }
    if (size_t(waiting) > m_Receive.size() && !grown) {
      m_Receive.resize(m_Receive.size() + 32768);
      grown = true;
    }
    const int n = RecvFrom(m_Receive.data(), int(m_Receive.size()));
    if (n < 1) break;
    std::vector<uint8_t> datagram(m_Receive.begin(), m_Receive.begin() + n);
    if (m_Reliable) {
      // The address and port are those the RecvFrom call above stored for this very datagram.
      const uint8_t* payload = Rely_Receive(m_SocketId, datagram.data(), n, m_Address, m_Port);
      if (payload) Deliver(int32_t(datagram.data() + n - payload), payload);
    } else {
      Deliver(n, datagram.data());
    }
  }
}

// Takes framed and raw bytes alike. If the two framing words are present, the header is cut off
// and its length word decides the size: 9 announced with 5 present is dropped, while 5 announced
// with 9 present delivers 5. The event gets an engine buffer of exactly that size.
void ztSocket::Deliver(int32_t length, const uint8_t* bytes) {
  using namespace NetProtocol;
  if (length < 0) return;
  if (Network_Settings.trace) Network_HexDump("RCV : ", bytes, length);
  if (m_Copy.size() < size_t(length)) m_Copy.resize(size_t(length));
  if (length > 0) memcpy(m_Copy.data(), bytes, size_t(length));
  const uint8_t* payload = m_Copy.data();
  int64_t size = length;
  if (length >= 8 && GetWord(m_Copy.data()) == kPacketMagic && GetWord(m_Copy.data() + 4) == kPacketHeaderSize) {
    // Framing words without a whole header, or a length past what came: nothing to deliver.
    if (length < int32_t(kPacketHeaderSize)) return;
    size = GetWord(m_Copy.data() + 8);
    if (size > int64_t(length) - int64_t(kPacketHeaderSize)) {
      DebugConsole->Output("Packet announcing %lld bytes with %d present dropped\n", (long long)size,
                           length - int32_t(kPacketHeaderSize));
      return;
    }
    payload += kPacketHeaderSize;
  }
  const int32_t id = Buffer_Create(int32_t(size), BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_Get(id);
  // Without a buffer the data is dropped and no event is posted.
  if (!buffer) return;
  if (size > 0) memcpy(buffer->m_pData, payload, size_t(size));
  const SBufferRef ref = Buffer_Ref(id);
  Network_PostDataEvent(this, id, int32_t(size));
  // The event may have deleted it already, and another may have taken its slot.
  if (Buffer_Resolve(ref)) Buffer_Delete(id);
}

// Fills the peer's address and m_OtherPort; if the query fails, both keep their former values. The
// numeric flags for IPv6 avoid a name lookup, which could block.
void ztSocket::ReadPeerName() {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (m_Descriptor < 0 || getpeername(m_Descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
  char text[64] = {};
  if (peer.ss_family == AF_INET6) {
    char service[16];
    getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, text, sizeof text, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    m_OtherPort = ntohs(reinterpret_cast<sockaddr_in6&>(peer).sin6_port);
  } else {
    const auto* a = reinterpret_cast<const uint8_t*>(&reinterpret_cast<sockaddr_in&>(peer).sin_addr);
    snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
    m_OtherPort = ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port);
  }
  memcpy(m_Address, text, sizeof m_Address);
}

// Finishes a connect that runs in the background, first the connection and then the login. Both
// parts can run in one call: when the connection stands and a handshake is wanted, its first step
// follows at once. The flags are cleared before a result is posted, so each attempt reports once.
void ztSocket::PollConnect() {
  if (m_Connecting) {
    pollfd p{m_Descriptor, POLLOUT, 0};
    const bool writable = m_Descriptor >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLOUT | POLLERR | POLLHUP));
    int error = 0;
    if (writable) {
      socklen_t length = sizeof error;
      // A failed connect also makes the socket writable; only SO_ERROR tells the two apart.
      getsockopt(m_Descriptor, SOL_SOCKET, SO_ERROR, &error, &length);
    }
    if (writable && error == 0) {
      m_Connecting = false;
      m_ConnectStart = 0;
      if (m_HandshakeWanted) {
        m_HandshakeState = 0;
        m_HandshakeRunning = true;
      } else {
        Network_PostConnectResult(this, true);
      }
    } else if ((writable && error != 0) ||
               Timing_Time() - m_ConnectStart > int64_t(Network_Settings.connectTimeoutMs) * 1000) {
      // Refused, or no answer within the time-out: one failed result.
      m_Connecting = false;
      m_ConnectStart = 0;
      Shutdown();
      Network_PostConnectResult(this, false);
    }
  }
  if (m_HandshakeRunning) {
    const int step = HandshakeStep();
    if (step == 2 || step == 0) {
      m_HandshakeRunning = false;
      m_HandshakeWanted = false;
      Network_PostConnectResult(this, step == 2);
    }
  }
}

// Does one step without waiting and returns 1 to be called again, 2 when logged in and 0 on
// failure. States run 0, 1, 3: start the clock, answer the greeting, check the answer. On failure
// the socket is closed or already was.
int ztSocket::HandshakeStep() {
  using namespace NetProtocol;
  const int64_t now = Timing_Time();
  const bool expired = now - m_HandshakeTime > int64_t(Network_Settings.connectTimeoutMs) * 1000;
  auto fail = [&] {
    Shutdown();
    return 0;
  };
  if (m_Descriptor < 0) return 0;
  switch (m_HandshakeState) {
    case 0:
      m_HandshakeTime = now;
      DebugConsole->Output("handshake start %lld\n", (long long)now);
      m_HandshakeState = 1;
      return 1;
    case 1: {
      const int n = BytesAvailable();
      DebugConsole->Output("handshake wait1 peek %d\n", n);
      if (n == 0 && expired) {
        DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", (long long)m_HandshakeTime, (long long)now);
        return fail();
      }
      // A partial greeting waits until the time-out and then fails at the size test below; more
      // bytes than the greeting fail there at once.
      if (n <= kGreetingSize - 1 && !expired) {
        DebugConsole->Output("handshake wait1 %d < %d\n", n, kGreetingSize);
        return 1;
      }
      if (n != kGreetingSize) return fail();
      uint8_t greeting[kGreetingSize];
      const int got = Recv(greeting, kGreetingSize);
      DebugConsole->Output("handshake wait1 read %d\n", got);
      if (got != kGreetingSize || memcmp(greeting, kGreeting, kGreetingSize) != 0) return fail();
      uint8_t login[kLoginSize];
      PutWord(login, kLoginWord1);
      PutWord(login + 4, kLoginWord2);
      PutWord(login + 8, kLoginSize);
      PutWord(login + 12, 0);
      if (Send(login, kLoginSize) != kLoginSize) return fail();
      // The clock starts again, so the answer gets a full time-out of its own.
      m_HandshakeTime = now;
      m_HandshakeState = 3;
      return 1;
    }
    case 3: {
      const int n = BytesAvailable();
      DebugConsole->Output("handshake wait2 peek %d\n", n);
      if (n == 0 && expired) return fail();
      // Anything but the answer's size waits (more bytes too: the next frame may tell).
      if (n != kAnswerSize) return 1;
      uint8_t answer[kAnswerSize];
      if (Recv(answer, kAnswerSize) != kAnswerSize) return fail();
      if (GetWord(answer) != kAnswerWord1 || GetWord(answer + 4) != kAnswerWord2 ||
          GetWord(answer + 8) != uint32_t(kAnswerSize))
        return fail();
      DebugConsole->Output("Socket Connected.\n");
      return 2;
    }
    default:
      return 1;
  }
}

// Limits the blocking wait to 5 seconds: a read time-out of 2000 gives 2000, 9000 gives 5000 and a
// negative one gives 0. Without time-outs set it is 5000.
int32_t ztSocket::HandshakeWaitMs() const {
  constexpr int32_t kWaitMs = 5000;
  if (!m_TimeoutsSet) return kWaitMs;
  return m_ReadTimeout < 0 ? 0 : m_ReadTimeout < kWaitMs ? m_ReadTimeout : kWaitMs;
}

// Leaves the bytes at the front of m_Receive, overwriting what was there, and returns how many
// came. Fewer than n means the peer closed, the wait ran out or the socket was shut.
int ztSocket::ReadExact(int32_t n) {
  if (m_Receive.size() < size_t(n)) m_Receive.resize(size_t(n));
  int32_t got = 0;
  const auto start = std::chrono::steady_clock::now();
  while (got < n && m_Descriptor >= 0) {
    const int r = Recv(m_Receive.data() + got, n - got);
    if (r > 0) {
      got += r;
      continue;
    }
    if (r == 0) break;  // the peer closed
    // The clock is looked at only after a read found nothing, so bytes already here are taken even
    // with a wait of 0.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(HandshakeWaitMs())) break;
    // Servers of this program may be the ones to answer.
    Network_PollServers();
    pollfd p{m_Descriptor, POLLIN, 0};
    // Two milliseconds at most, so that the servers polled above are served often without a busy
    // loop.
    poll(&p, 1, 2);
  }
  return got;
}

// With non-blocking connects, 0 means only that the attempt has begun, and PollConnect reports the
// outcome later. Otherwise 0 means the login is complete.
int ztSocket::ConnectHandshake(const char* host, int32_t port) {
  using namespace NetProtocol;
  const int32_t r = ztSocketM::Connect(this, host, port);
  if (r != 0) return r;
  if (Network_Settings.nonBlockingConnects) {
    m_HandshakeWanted = true;
    return 0;
  }
  if (ReadExact(kGreetingSize) != kGreetingSize || memcmp(m_Receive.data(), kGreeting, kGreetingSize) != 0) {
    Shutdown();
    return -1;
  }
  uint8_t login[kLoginSize];
  PutWord(login, kLoginWord1);
  PutWord(login + 4, kLoginWord2);
  PutWord(login + 8, kLoginSize);
  PutWord(login + 12, 0);
  // The order of these tests matters: the login is sent, the answer is read into m_Receive, and
  // only then are its words compared.
  if (Send(login, kLoginSize) != kLoginSize || ReadExact(kAnswerSize) != kAnswerSize ||
      GetWord(m_Receive.data()) != kAnswerWord1 || GetWord(m_Receive.data() + 4) != kAnswerWord2 ||
      GetWord(m_Receive.data() + 8) != uint32_t(kAnswerSize)) {
    Shutdown();
    return -1;
  }
  DebugConsole->Output("Socket Connected.\n");
  return 0;
}

// Without a descriptor the values are just remembered, and Init applies them later. 1500 ms
// becomes 1 second and 500000 microseconds.
int ztSocket::SetTimeouts(int32_t read, int32_t write) {
  m_ReadTimeout = read;
  m_WriteTimeout = write;
  if (m_Descriptor < 0) return 0;
  // Milliseconds.
  timeval r{read / 1000, (read % 1000) * 1000};
  timeval w{write / 1000, (write % 1000) * 1000};
  if (int e = setsockopt(m_Descriptor, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r); e != 0) return e;
  return setsockopt(m_Descriptor, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w);
}

// With linger off, close returns at once and the system still tries to send what it holds.
int ztSocket::ClearLinger() {
  if (m_Descriptor < 0) return -1;
  linger l{0, 0};
  return setsockopt(m_Descriptor, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// May be called again at any time: the descriptor is -1 afterwards and the queue empty, so a
// second call changes nothing. The destructor relies on this after an earlier close.
void ztSocket::Shutdown() {
  // Bytes kept for the peer can no longer go.
  DropPending();
  if (m_Descriptor >= 0) {
    ::shutdown(m_Descriptor, SHUT_RDWR);
    ::close(m_Descriptor);
  }
  m_Descriptor = -1;
}
