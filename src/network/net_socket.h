// The engine's socket object over non-blocking BSD sockets: the connect
// handshake, framed data packets, raw streams and datagrams, the per-frame
// readers and the delivery of each received message to scripts as a new
// buffer. Everything runs on the main thread, polled once a frame.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <vector>

class ztServer;

// Socket kinds the scripts pass.
enum ENetSocketKind : int32_t { NET_TCP = 0, NET_UDP = 1, NET_BLUETOOTH = 2, NET_WS = 3, NET_WS_UDP = 4 };
// Socket states.
enum ENetSocketState : int32_t { NET_STATE_NEW = 0, NET_STATE_LOGIN = 1, NET_STATE_CONNECTED = 2, NET_STATE_CLOSED = 3 };

class ztSocket {
 public:
  explicit ztSocket(int32_t kind);
  // An accepted connection; with receiveBuffer a 4096-byte receive buffer.
  ztSocket(int descriptor, int32_t kind, bool receiveBuffer);
  ~ztSocket();
  ztSocket(const ztSocket&) = delete;
  ztSocket& operator=(const ztSocket&) = delete;

  void AllocReceiveBuffer(int32_t size);
  void FreeBuffers();
  // Creates and configures the descriptor of a listening socket: 0, or -1.
  int Init();
  int Bind(const sockaddr* address, socklen_t length);
  int Listen(int backlog);
  int Accept();
  int Recv(void* buffer, int n);
  int RecvFrom(void* buffer, int n);
  int Send(const void* bytes, int n);
  // Bytes on a stream without waiting for the peer: what the socket takes
  // goes now, the rest is kept and sent by FlushPending in later frames, in
  // order. n when taken; -1 on a failed connection, when the bytes kept could
  // not be allocated, or when the send would take the bytes waiting past
  // NET_MAX_PENDING_BYTES for this socket or NET_MAX_PENDING_ALL_BYTES for
  // all of them (a send the peers must drain first; refused before any byte
  // goes, so no message is cut).
  int SendStream(const void* bytes, int n);
  // Sends what the socket takes of the kept bytes; false when the connection failed.
  bool FlushPending();
  size_t PendingBytes() const { return m_PendingBytes; }
  int BytesAvailable() const;
  // One framed packet: length + 12 when all went out or was kept for the
  // peer (streams, SendStream), else -1.
  int SendPacket(const void* bytes, int32_t length);
  // One datagram to a host, framed or raw: its length, or -2 / -3 / a resolver code.
  int SendTo(const char* host, int32_t port, const void* bytes, int32_t length, bool framed);
  // The stream reader: whether anything was read. Packets go to the server, else to Deliver.
  bool ReadFramed(ztServer* server);
  void ReadDatagrams();
  void Deliver(int32_t length, const uint8_t* bytes);
  void ReadPeerName();
  void PollConnect();
  int SetTimeouts(int32_t read, int32_t write);
  int ClearLinger();
  int ConnectHandshake(const char* host, int32_t port);
  void Shutdown();
  // One step of the non-blocking client handshake: 1 wait, 2 done, 0 failed.
  int HandshakeStep();

  int m_Descriptor = -1;
  int32_t m_Kind = 0;
  sockaddr_storage m_PeerAddress{};
  socklen_t m_PeerLength = 0;
  int32_t m_State = NET_STATE_NEW;
  bool m_Debugger = false;
  bool m_Connecting = false;
  bool m_HandshakeWanted = false;
  bool m_HandshakeRunning = false;
  bool m_Reliable = false;
  int32_t m_HandshakeState = 0;
  int64_t m_HandshakeTime = 0;
  int64_t m_ConnectStart = 0;
  std::vector<uint8_t> m_Receive;
  std::vector<uint8_t> m_SendBuffer;
  std::vector<uint8_t> m_Copy;
  int32_t m_SocketId = -1;
  char m_Address[64] = {};
  int32_t m_Port = 0;
  int32_t m_OtherPort = 0;
  int32_t m_ReadTimeout = 120;
  int32_t m_WriteTimeout = 120;
  // network_set_timeout was called: the blocking connect and handshake wait
  // no longer than these (milliseconds).
  bool m_TimeoutsSet = false;
  // When a server accepted this client (microseconds of Timing_Time).
  int64_t m_AcceptedAt = 0;
  // 0 no packet in progress, -1 unknown size (deliver what arrives), > 0 the packet's whole size.
  int64_t m_Expected = 0;
  int64_t m_Accumulated = 0;
  bool m_IPv6 = false;

 private:
  // Reads the next header: false when the connection had to be closed. A
  // header not yet whole of a peer that speaks in headers stays in progress
  // (accumulated bytes, no expected size).
  bool ReadHeader(bool& readAny);
  // Grows the receive buffer of a packet in progress that filled it, for
  // bytes waiting: false when it could not be (the connection is closed).
  bool MakeRoom(int waiting);
  bool SpeaksInHeaders() const { return m_Debugger || m_State == NET_STATE_LOGIN; }
  // Stream bytes the peer has not taken yet: chunks in order, the first from
  // m_PendingAt on. A send keeps its own chunk (small ones share one), so
  // keeping bytes never copies those already kept.
  std::deque<std::vector<uint8_t>> m_Pending;
  size_t m_PendingAt = 0;
  size_t m_PendingBytes = 0;
  // A refused send was reported; the next report waits until the bytes have gone.
  bool m_RefusalReported = false;
  // Keeps bytes for the peer: false when they could not be allocated.
  bool KeepPending(const uint8_t* bytes, size_t n);
  void DropPending();
  // Blocking wait for exactly n bytes of the handshake: n, or less after the time-out.
  int ReadExact(int32_t n);
  // How long the blocking handshake waits for each answer: 5 s, or less by network_set_timeout.
  int32_t HandshakeWaitMs() const;
  void Fail();
};

// The most bytes a stream socket keeps for a peer that reads slowly; a send
// that would keep more is refused (one larger packet is taken when nothing waits).
constexpr size_t NET_MAX_PENDING_BYTES = size_t(64) << 20;
// The most bytes all stream sockets together keep; a send that would keep
// more is refused (one larger packet is taken when nothing waits anywhere).
constexpr size_t NET_MAX_PENDING_ALL_BYTES = size_t(128) << 20;
// The bytes all stream sockets keep for their peers.
size_t Network_PendingBytesAll();

// Settings of the socket layer.
struct SNetworkSettings {
  int32_t connectTimeoutMs = 50000;
  bool nonBlockingConnects = false;
  // The largest message a peer may announce; a bigger one is refused.
  int64_t maxMessageBytes = int64_t(16) << 20;
  // -networkdebug: traced traffic as hex dumps.
  bool trace = false;
};
extern SNetworkSettings Network_Settings;
// The last network error of the module: 0, a resolver code, -1, -5 or -6.
extern int32_t Network_LastError;

// The hex dump of traced traffic, lines of 16 bytes.
void Network_HexDump(const char* title, const uint8_t* bytes, int32_t length);
// A new descriptor for the socket (family by its IPv6 flag, datagram for kind 1), or -1.
int ztSocketM_CreateDescriptor(ztSocket* socket);
