// Reliable datagrams through a peer that loses, repeats, reorders and spoils
// them under a stepped clock; connects left to finish frame by frame and
// their time-outs; raw servers and streams; IPv6 on ::1; the traffic dump.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/text.h"
#include "foundation/timing.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "network/net_address.h"
#include "network/net_protocol.h"
#include "network/net_reliable.h"
#include "network/net_server.h"
#include "network/net_socket.h"
#include "network/net_table.h"
#include "network/network_functions.h"
#include "net_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace nettest;

// Console output of the running test, filled by KeepLine and emptied in SetUp. Tests may also
// clear it midway to look at later lines alone.
std::vector<std::string> g_Lines;
// Installed as the first console callback; it copies the text, so the pointer need not outlive the
// call.
void KeepLine(const char* line) { g_Lines.emplace_back(line); }
bool Logged(const std::string& part) {
  for (const auto& line : g_Lines)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// A datagram socket of the test on the loopback of the family.
struct SPeer {
  int fd = -1;
  // Stays 0 when the socket could not be opened or bound, which the IPv6 test uses to find out
  // whether ::1 exists.
  int32_t port = 0;
  bool v6 = false;
  explicit SPeer(bool ipv6 = false) : v6(ipv6) {
    fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    // Port 0 lets the system pick a free port, and getsockname then reads the choice back into the
    // same structure.
    sockaddr_storage a = Address(0);
    // The length has to be that of the family's own structure, not of the larger sockaddr_storage
    // that holds it.
    bind(fd, reinterpret_cast<sockaddr*>(&a), v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = v6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port) : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
  }
  ~SPeer() { close(fd); }
  // Builds the loopback address of this peer's family with the given port, taken in host byte
  // order. It is used both to bind and to name a destination.
  sockaddr_storage Address(int32_t at) const {
    sockaddr_storage a{};
    if (v6) {
      auto& s = reinterpret_cast<sockaddr_in6&>(a);
      s.sin6_family = AF_INET6;
      s.sin6_addr = in6addr_loopback;
      s.sin6_port = htons(uint16_t(at));
    } else {
      auto& s = reinterpret_cast<sockaddr_in&>(a);
      s.sin_family = AF_INET;
      s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      s.sin_port = htons(uint16_t(at));
    }
    return a;
  }
  void SendTo(int32_t at, const std::string& bytes) const {
    const sockaddr_storage a = Address(at);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a),
           v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
  }
  // The next datagram: waits up to wait ms; "" with nothing there.
  std::string Next(int wait = 5000) const {
    pollfd p{fd, POLLIN, 0};
    // Time-out and error both give "", so a caller that expects a datagram fails on its contents
    // rather than hanging.
    if (poll(&p, 1, wait) <= 0) return {};
    char bytes[2048];
    const ssize_t n = recv(fd, bytes, sizeof bytes, 0);
    // An empty datagram also reads as "" and cannot be told from silence here.
    return n > 0 ? std::string(bytes, size_t(n)) : std::string();
  }
  // Loopback sends are queued before sendto returns: nothing waiting now means nothing was sent.
  bool Quiet() const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }
};

// A reliable-layer datagram: kind, sequence and payload under their CRC.
std::string Rely(uint8_t kind, uint32_t sequence, const std::string& payload) {
  std::string d(12, '\0');
  auto* b = reinterpret_cast<uint8_t*>(d.data());
  PutWord(b + 4, kind);
  PutWord(b + 8, sequence);
  d += payload;
  // Appending the payload may move the string's storage, so the pointer is fetched again before
  // the CRC is written.
  b = reinterpret_cast<uint8_t*>(d.data());
  PutWord(b, CRC32_Compute(b + 4, int32_t(d.size()) - 4));
  return d;
}
// A plain one: CRC and kind, the payload from offset 8.
std::string Plain(const std::string& payload) {
  // The zero fill also sets the kind word at offset 4 to 0, which marks the datagram as plain; no
  // sequence follows it.
  std::string d(8, '\0');
  d += payload;
  auto* b = reinterpret_cast<uint8_t*>(d.data());
  PutWord(b, CRC32_Compute(b + 4, int32_t(d.size()) - 4));
  return d;
}
// An acknowledgement is itself a reliable-layer datagram with its own sequence, and its payload is
// one 4-byte word for each sequence acknowledged. Two of them make 12 + 8 = 20 bytes.
std::string Acks(uint32_t sequence, const std::vector<uint32_t>& acked) {
  std::string words;
  for (uint32_t a : acked) {
    uint8_t w[4];
    PutWord(w, a);
    words.append(reinterpret_cast<char*>(w), 4);
  }
  return Rely(kRelyAcks, sequence, words);
}
// Does no range check: the caller must know that at + 4 bytes are there.
uint32_t WordAt(const std::string& d, size_t at) { return GetWord(reinterpret_cast<const uint8_t*>(d.data()) + at); }
bool CrcHolds(const std::string& d) {
  // The size test comes first so that a short datagram, or the "" of a timed-out Next, gives false
  // without being read.
  return d.size() >= 8 && CRC32_Compute(reinterpret_cast<const uint8_t*>(d.data()) + 4, int32_t(d.size()) - 4) ==
                              WordAt(d, 0);
}

// Adds to the Network fixture what these tests change for the whole process: console capture, the
// stepped clock and the forced address family.
struct Transport : Network {
  void SetUp() override {
    Network::SetUp();
    g_Lines.clear();
    Console_SetOutput({KeepLine, nullptr, nullptr, nullptr});
  }
  // The console, clock and family outlive a test, so all three are put back whether or not the
  // test changed them; otherwise the next test would run on a stopped clock or over IPv6.
  void TearDown() override {
    Network::TearDown();
    Console_SetOutput({nullptr, nullptr, nullptr, nullptr});
    Timing_UseSteppedClock(false);
    ztSocketM::ForceNetworkFamily(-1);
  }
  // The stepped clock: the poll's timers move only when the test moves them.
  static void FakeClock() {
    Timing_Init();
    Timing_UseSteppedClock(true);
  }
  static int32_t Buffer(const std::string& bytes) {
    const int32_t id = Buffer_Create(int32_t(bytes.size()), BUFFER_FIXED, 1);
    // An empty string gives a zero-size buffer, and nothing is copied into it.
    if (!bytes.empty()) memcpy(Buffer_Get(id)->m_pData, bytes.data(), bytes.size());
    return id;
  }
  // A datagram socket on a port the system picks, with the reliable layer switched on for it by
  // option 2.
  int32_t ReliableSocket() {
    const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
    CallReal(F_NETWORK_Set_Config, {Real(2), Real(udp)});
    return udp;
  }
};

TEST_F(Transport, ReliableSendsAreResentUntilAcknowledgedOneAFrame) {
  FakeClock();
  const int32_t udp = ReliableSocket();
  SPeer peer;
  for (const char* text : {"one", "two"})
    EXPECT_EQ(CallReal(F_NETWORK_Send_Udp, {Real(udp), Text("127.0.0.1"), Real(peer.port), Real(Buffer(text)), Real(3)}), 3);
  // The two initialisers run left to right, so first is the datagram that was sent first. The
  // sends returned 3, the payload alone, without the 12-byte header.
  const std::string first = peer.Next(), second = peer.Next();
  ASSERT_TRUE(CrcHolds(first) && CrcHolds(second));
  // The kind is a little-endian word, so its value sits in byte 4; later checks look at that byte
  // alone.
  EXPECT_EQ(first.substr(4, 4), std::string("\1\0\0\0", 4));
  EXPECT_EQ(first.substr(12), "one");
  EXPECT_EQ(second.substr(12), "two");
  EXPECT_EQ(WordAt(second, 8), WordAt(first, 8) + 1);

  // Both lost: nothing before 3 s, then one resend a frame, oldest first.
  Timing_Sleep(2'900'000);
  Network_Poll();
  EXPECT_TRUE(peer.Quiet());
  Timing_Sleep(200'000);
  Network_Poll();
  // The resend is the same datagram byte for byte. Keeping its sequence is what lets a receiver
  // recognise it as a repeat.
  EXPECT_EQ(peer.Next(), first);
  EXPECT_TRUE(peer.Quiet());
  // The clock has not moved: the second was already due and waited only because one resend goes
  // out in a frame.
  Network_Poll();
  EXPECT_EQ(peer.Next(), second);
  EXPECT_TRUE(peer.Quiet());

  // Acknowledged: no more resends; the engine acknowledges the acknowledgement a second later.
  const int32_t enginePort = PortOf(Network_Slots[udp].socket->m_Descriptor);
  // One datagram with sequence 500 settles both payloads at once and empties the pending list.
  peer.SendTo(enginePort, Acks(500, {WordAt(first, 8), WordAt(second, 8)}));
  ASSERT_TRUE(PollUntil([] { return Rely_PendingCount() == 0; }));
  Timing_Sleep(1'100'000);
  Network_Poll();
  const std::string ack = peer.Next();
  ASSERT_TRUE(CrcHolds(ack));
  EXPECT_EQ(uint8_t(ack[4]), kRelyAcks);
  // 12 bytes of header and a single listed sequence, the 500 of the peer's own acknowledgement.
  EXPECT_EQ(ack.size(), 16u);
  EXPECT_EQ(WordAt(ack, 12), 500u);
  // Acknowledgements take their sequence from the same rising counter as the payloads.
  EXPECT_GT(WordAt(ack, 8), WordAt(second, 8));
  peer.SendTo(enginePort, Acks(501, {WordAt(ack, 8)}));
  ASSERT_TRUE(PollUntil([] { return Rely_PendingCount() == 0; }));
  // Past the resend interval again, so a payload wrongly kept would be sent now. Two polls follow
  // because two payloads could be waiting and each frame resends one.
  Timing_Sleep(3'100'000);
  Network_Poll();
  Network_Poll();
  // Only the acknowledgement of 501 may come now; the payloads never again.
  for (std::string d = peer.Next(0); !d.empty(); d = peer.Next(0)) EXPECT_EQ(uint8_t(d[4]), kRelyAcks);
}

TEST_F(Transport, ReliableReceiveDeliversEachPayloadOnceInArrivalOrder) {
  FakeClock();
  const int32_t udp = ReliableSocket();
  const int32_t enginePort = PortOf(Network_Slots[udp].socket->m_Descriptor);
  SPeer peer;
  std::string spoiled = Rely(kRelyReliable, 14, "e");
  // Changes the payload from "e" to "E" after the CRC was made. The intact 14 sent last must still
  // be delivered, so a spoiled datagram may not mark its sequence as received.
  spoiled.back() ^= 0x20;
  // Repeated, reordered and spoiled on the way; a plain datagram from offset 8 among them.
  const std::string sent[] = {Rely(kRelyReliable, 10, "a"), Rely(kRelyReliable, 11, "b"), Rely(kRelyReliable, 11, "b"),
                              Rely(kRelyReliable, 13, "d"), spoiled, Rely(kRelyReliable, 12, "c"),
                              Plain("plain"), Rely(kRelyReliable, 10, "a"),
                              Rely(kRelyReliable, 14, "e")};
  for (const auto& d : sent) peer.SendTo(enginePort, d);
  // The intact "e" is sent last, so its arrival means that all nine datagrams have been handled.
  ASSERT_TRUE(PollUntil([] { return !g_Events.empty() && g_Events.back().bytes == "e"; }));
  std::vector<std::string> got;
  for (const auto& e : g_Events) got.push_back(e.bytes);
  // Nine sent, six delivered: the repeats of 11 and 10 and the spoiled 14 are gone. "d" (13) comes
  // before "c" (12) because a gap in the sequence holds nothing back.
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "d", "c", "plain", "e"}));
  EXPECT_EQ(g_Events[0].Real("port"), peer.port);
  EXPECT_EQ(g_Events[0].values["ip"], "127.0.0.1");
  const std::string from = "127.0.0.1:" + std::to_string(peer.port);
  EXPECT_TRUE(Logged("Already received packet 11 from " + from)) << g_Lines.size();
  EXPECT_TRUE(Logged("Already received packet 10 from " + from));
  EXPECT_TRUE(Logged("RELY: crc on incoming packet from " + from + " does not match, discarding!"));

  // One acknowledgement a second at most, listing each sequence once in arrival order.
  Network_Poll();
  EXPECT_TRUE(peer.Quiet());
  Timing_Sleep(1'100'000);
  Network_Poll();
  const std::string ack = peer.Next();
  ASSERT_TRUE(CrcHolds(ack));
  // Five different sequences make 12 + 20 = 32 bytes. The plain datagram carries no sequence and
  // is not listed.
  ASSERT_EQ(ack.size(), 12u + 5 * 4);
  std::vector<uint32_t> listed;
  for (size_t at = 12; at < ack.size(); at += 4) listed.push_back(WordAt(ack, at));
  EXPECT_EQ(listed, (std::vector<uint32_t>{10, 11, 13, 12, 14}));
  // Once sent, the list is not repeated on the next frame.
  Network_Poll();
  EXPECT_TRUE(peer.Quiet());
}

TEST_F(Transport, SpoofedSendersKeepPeakMemoryBounded) {
  // Spoofed reliable senders, each new: the peers stay capped and the process's peak barely moves.
  auto peakKiB = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0L;
  };
  const int32_t udp = ReliableSocket();
  const std::string d = Rely(kRelyReliable, 7, std::string(64, 'x'));
  // Read after the socket and the datagram exist, so that only the flood is measured.
  const long before = peakKiB();
  char sender[32];
  for (int32_t i = 0; i < 40'000; ++i) {
    // Spreads i over the last three numbers, giving each sender its own address: 39,999 = 156 *
    // 256 + 63 becomes 10.0.156.63.
    snprintf(sender, sizeof sender, "10.%d.%d.%d", (i >> 16) & 255, (i >> 8) & 255, i & 255);
    Rely_Receive(udp, reinterpret_cast<const uint8_t*>(d.data()), int32_t(d.size()), sender, 1000 + i % 50000);
  }
  EXPECT_LE(Rely_PeerCount(), RELY_MAX_PEERS);
  // A peer is over a kilobyte: 40,000 kept would add more than 40 MiB.
  EXPECT_LT(peakKiB() - before, 8 * 1024);
}

TEST_F(Transport, ConnectsLeftToTheFrameReportOneResultEach) {
  FakeClock();
  // Option 1 makes connects return at once and finish during later polls; option 0 sets the
  // connect time-out, here 2000 ms.
  CallReal(F_NETWORK_Set_Config, {Real(1), Real(1)});
  CallReal(F_NETWORK_Set_Config, {Real(0), Real(2000)});
  // A listener, a port nobody listens on, and a listener whose queue is full (its connects never answer).
  const int open = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The chosen port is not written back into a, so the same address with port 0 serves for the
  // other sockets below.
  bind(open, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(open, 4);
  const int full = socket(AF_INET, SOCK_STREAM, 0);
  bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(full, 0);
  // Takes the only place in the queue of a listener that never accepts. The poll below waits until
  // it is really queued, since a connect made earlier could take that place and succeed.
  const int filler = Dial(PortOf(full));
  pollfd queued{full, POLLIN, 0};
  ASSERT_EQ(poll(&queued, 1, 5000), 1);
  // Binds a socket to get a free port and closes it at once, so a connect there is refused instead
  // of left unanswered.
  const int closedPort = [&] {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    const int32_t port = PortOf(s);
    close(s);
    return port;
  }();

  struct Case {
    int32_t port;
    double succeeded;
  } cases[] = {{PortOf(open), 1}, {closedPort, 0}, {PortOf(full), 0}};
  // Expected results are kept by socket id, because the order in which the connects finish is not
  // fixed.
  std::map<double, double> expected;
  for (const Case& c : cases) {
    const int32_t id = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
    // 0 only says that the attempt has started, even for the two that will fail; the outcome comes
    // as an event.
    EXPECT_EQ(CallReal(F_NETWORK_Connect_Raw, {Real(id), Text("127.0.0.1"), Real(c.port)}), 0);
    expected[id] = c.succeeded;
  }
  // The answered ones come within frames; the unanswered one only after the time-out.
  ASSERT_TRUE(PollUntil([] { return g_Events.size() == 2; }));
  // 1.9 s is still inside the 2 s limit, so the third connect must stay silent; the next step
  // takes it to 2.1 s and over.
  Timing_Sleep(1'900'000);
  for (int i = 0; i < 5; ++i) Network_Poll();
  EXPECT_EQ(g_Events.size(), 2u);
  Timing_Sleep(200'000);
  for (int i = 0; i < 5; ++i) Network_Poll();
  ASSERT_EQ(g_Events.size(), 3u);
  for (const auto& e : g_Events) {
    // Type 4 reports a finished connect. It names the socket in both "socket" and "id", and
    // "succeeded" tells the outcome.
    EXPECT_EQ(e.Real("type"), 4);
    EXPECT_EQ(e.Real("socket"), e.Real("id"));
    EXPECT_EQ(e.Real("succeeded"), expected[e.Real("id")]) << e.Real("id");
    EXPECT_EQ(e.values.at("ip"), "127.0.0.1");
  }
  EXPECT_EQ(g_Events[2].Real("port"), PortOf(full));

  // The framed connect to this program's own server: its handshake, then one result.
  g_Events.clear();
  const int32_t server = Server(false);
  const int32_t client = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  EXPECT_EQ(CallReal(F_NETWORK_Connect, {Real(client), Text("127.0.0.1"), Real(ServerPort(server))}), 0);
  // Searches all events, as the server's own connect event arrives in the same list.
  ASSERT_TRUE(PollUntil([&] {
    for (const auto& e : g_Events)
      if (e.Real("type") == 4) return true;
    return false;
  }));
  std::set<double> types;
  for (const auto& e : g_Events) types.insert(e.Real("type"));
  EXPECT_EQ(types, (std::set<double>{1, 4}));
  // The client's result is the last event, after the server's type 1 for the same connection.
  EXPECT_EQ(g_Events.back().Real("succeeded"), 1);
  EXPECT_EQ(g_Events.back().Real("id"), client);
  close(filler);
  close(full);
  close(open);
}

TEST_F(Transport, ABlockingConnectThatIsNeverAnsweredTimesOut) {
  // This test stays on the real clock, because the connect blocks inside one call and nothing
  // could step the clock meanwhile. 200 ms keeps the wait short.
  CallReal(F_NETWORK_Set_Config, {Real(0), Real(200)});
  const int full = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(full, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(full, 0);
  const int filler = Dial(PortOf(full));
  pollfd queued{full, POLLIN, 0};
  ASSERT_EQ(poll(&queued, 1, 5000), 1);
  const int32_t id = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  // In blocking mode the time-out is the return value, -5, and the slot's descriptor is negative
  // afterwards.
  EXPECT_EQ(CallReal(F_NETWORK_Connect_Raw, {Real(id), Text("127.0.0.1"), Real(PortOf(full))}), -5);
  EXPECT_LT(Network_Slots[id].socket->m_Descriptor, 0);
  EXPECT_TRUE(Logged("Socket timeout connecting"));
  close(filler);
  close(full);
}

TEST_F(Transport, RawServersAndStreamsCarryBytesAsTheyAre) {
  // A raw server: no greeting, and whatever arrives in a frame is one message.
  const int32_t server = Server(true);
  const int fd = Dial(ServerPort(server));
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 1; }));
  EXPECT_EQ(g_Events[0].Real("type"), 1);
  const double accepted = g_Events[0].Real("socket");
  send(fd, "abc", 3, 0);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 2; }));
  EXPECT_EQ(g_Events[1].bytes, "abc");
  EXPECT_EQ(g_Events[1].Real("id"), accepted);
  // A raw send returns just the payload's 4 bytes, where a framed one would add 12.
  EXPECT_EQ(CallReal(F_NETWORK_Send_Raw, {Real(accepted), Real(Buffer("xyz!")), Real(4)}), 4);
  EXPECT_EQ(ReadN(fd, 4), "xyz!");
  pollfd nothing{fd, POLLIN, 0};
  // Nothing is left after the four bytes, so neither a greeting nor a header came along with them.
  EXPECT_EQ(poll(&nothing, 1, 0), 0);
  close(fd);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 3; }));
  EXPECT_EQ(g_Events[2].Real("type"), 2);
  EXPECT_EQ(g_Events[2].Real("socket"), accepted);

  // A raw client: its sends go out bare, the peer's bytes come as they are.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  const int32_t client = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  // The system completes the connection through the listener's queue, so this blocking call
  // returns before the test calls accept.
  EXPECT_EQ(CallReal(F_NETWORK_Connect_Raw, {Real(client), Text("127.0.0.1"), Real(PortOf(listener))}), 0);
  const int other = accept(listener, nullptr, nullptr);
  ASSERT_GE(other, 0);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Raw, {Real(client), Real(Buffer("hello")), Real(5)}), 5);
  EXPECT_EQ(ReadN(other, 5), "hello");
  g_Events.clear();
  send(other, "world", 5, 0);
  ASSERT_TRUE(PollUntil([&] { return !g_Events.empty(); }));
  EXPECT_EQ(g_Events[0].bytes, "world");
  EXPECT_EQ(g_Events[0].Real("id"), client);
  close(other);
  close(listener);

  // A datagram server reads every waiting datagram in one frame.
  const int32_t udpServer = Server(false, 1);
  SPeer peer;
  for (const char* d : {"d1", "d2", "d3"}) peer.SendTo(ServerPort(udpServer), d);
  // Waits on the server's own descriptor instead of polling the engine, so all three datagrams are
  // still unread when the single Network_Poll below runs.
  pollfd p{Network_Slots[udpServer].server->m_Listener->m_Descriptor, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  g_Events.clear();
  Network_Poll();
  ASSERT_EQ(g_Events.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // These 2-byte datagrams are shorter than a header and are handed on as they are, even though
    // the server is not a raw one.
    EXPECT_EQ(g_Events[i].bytes, "d" + std::to_string(i + 1));
    EXPECT_EQ(g_Events[i].Real("port"), peer.port);
  }
}

TEST_F(Transport, AnIPv6NetworkServesAndSendsOverTheLoopback) {
  SPeer probe(true);
  if (probe.port == 0) GTEST_SKIP() << "no IPv6 loopback here";
  // Has to come before the server and the sockets are created, so that they are opened for IPv6.
  // TearDown lifts it again.
  ztSocketM::ForceNetworkFamily(1);
  const int32_t server = Server(false);
  const int32_t client = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  EXPECT_EQ(CallReal(F_NETWORK_Connect, {Real(client), Text("::1"), Real(ServerPort(server))}), 0);
  ASSERT_EQ(g_Events.size(), 1u);
  EXPECT_EQ(g_Events[0].Real("type"), 1);
  EXPECT_EQ(g_Events[0].values["ip"], "::1");
  // 3 bytes of payload and the 12-byte header.
  EXPECT_EQ(CallReal(F_NETWORK_Send_Packet, {Real(client), Real(Buffer("six")), Real(3)}), 15);
  ASSERT_TRUE(PollUntil([] { return g_Events.size() == 2; }));
  EXPECT_EQ(g_Events[1].bytes, "six");

  // Datagrams both ways, framed out and unwrapped in.
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
  EXPECT_EQ(CallReal(F_NETWORK_Send_Udp, {Real(udp), Text("::1"), Real(probe.port), Real(Buffer("v6")), Real(2)}), 14);
  // The peer sees the header on the wire, while the engine strips it from "back" before raising
  // the event.
  EXPECT_EQ(probe.Next(), Packet("v6"));
  probe.SendTo(PortOf(Network_Slots[udp].socket->m_Descriptor), Packet("back"));
  ASSERT_TRUE(PollUntil([] { return g_Events.size() == 3; }));
  EXPECT_EQ(g_Events[2].bytes, "back");
  EXPECT_EQ(g_Events[2].values["ip"], "::1");
  EXPECT_EQ(g_Events[2].Real("port"), probe.port);
}

TEST_F(Transport, TracedTrafficIsDumpedSixteenBytesALine) {
  std::string bytes = "ABCDEFGHIJKLMNOP";
  // The explicit length keeps the leading zero byte, which would otherwise end the literal at
  // once.
  bytes += std::string("\0!z\xff", 4);
  Network_HexDump("RCV : ", reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  ASSERT_EQ(g_Lines.size(), 3u);
  EXPECT_EQ(g_Lines[0], "RCV : ");
  EXPECT_EQ(g_Lines[1],
            "00000000 ::  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50\t A B C D E F G H I J K L M N O P");
  // The second row starts at offset 0x10 = 16 and holds the last 4 bytes without padding. 0x00 and
  // 0xff are not printable and show as dots.
  EXPECT_EQ(g_Lines[2], "00000010 ::  00 21 7a ff\t . . z .");

  // With tracing on, a received message and a sent packet are dumped as well.
  Network_Settings.trace = true;
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
  SPeer peer;
  peer.SendTo(PortOf(Network_Slots[udp].socket->m_Descriptor), "hi");
  // Drops the lines of the direct dump above, so the matches below can come only from the received
  // "hi", 68 69 in hex.
  g_Lines.clear();
  ASSERT_TRUE(PollUntil([] { return !g_Events.empty(); }));
  EXPECT_TRUE(Logged("RCV : "));
  EXPECT_TRUE(Logged("00000000 ::  68 69\t h i"));
}

}  }  // namespace
