// Sockets, servers and reliable datagrams over the loopback, against a peer
// written here from the wire format; the events a script would see.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../library/library_call.h"
#include "foundation/text.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_map.h"
#include "library/library_services.h"
#include "network/net_protocol.h"
#include "network/net_reliable.h"
#include "network/net_server.h"
#include "network/net_socket.h"
#include "network/net_table.h"
#include "network/network_functions.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;
using namespace NetProtocol;

// One Networking event as a script sees it: its keys' values and the buffer's bytes.
struct SEvent {
  std::map<std::string, std::string> values;
  std::string bytes;
  double Real(const char* key) const { return values.count(key) ? std::stod(values.at(key)) : -999; }
};
std::vector<SEvent> g_Events;

void RecordEvent(bool) {
  SEvent e;
  CDsMap* map = DsMap_Get(Async_LoadMap);
  ASSERT_NE(map, nullptr);
  for (const char* key : {"type", "id", "socket", "port", "other_port", "ip", "buffer", "size", "succeeded"}) {
    SValue k{};
    SValue_SetString(k, key);
    if (SValue* v = map->FindValue(k)) e.values[key] = v->kind == VALUE_STRING ? TextOf(*v) : std::to_string(v->val);
    SValue_Clear(k);
  }
  if (e.values.count("buffer"))
    if (IBuffer* b = Buffer_Get(int32_t(e.Real("buffer")))) e.bytes.assign(reinterpret_cast<char*>(b->m_pData), size_t(e.Real("size")));
  g_Events.push_back(e);
}

std::string Packet(const std::string& payload) {
  std::string p(12, '\0');
  PutWord(reinterpret_cast<uint8_t*>(p.data()), kPacketMagic);
  PutWord(reinterpret_cast<uint8_t*>(p.data()) + 4, 12);
  PutWord(reinterpret_cast<uint8_t*>(p.data()) + 8, uint32_t(payload.size()));
  return p + payload;
}

struct Network : LibraryTest {
  TNetworkEventRunner saved = nullptr;
  void SetUp() override {
    LibraryTest::SetUp();
    Buffer_FreeAll();
    Network_CloseAll();
    g_Events.clear();
    saved = Network_GetEventRunner();
    Network_SetEventRunner(RecordEvent);
    Network_Settings = SNetworkSettings{};
  }
  void TearDown() override {
    Network_CloseAll();
    Network_SetEventRunner(saved);
    Network_Settings = SNetworkSettings{};
    LibraryTest::TearDown();
  }
  static int32_t PortOf(int fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(a).sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
  }
  int32_t Server(bool raw, int32_t kind = 0, int32_t maximum = 8) {
    const double id = CallReal(raw ? F_NETWORK_Create_Server_Raw : F_NETWORK_Create_Server,
                               {Real(kind), Real(0), Real(maximum)});
    EXPECT_GE(id, 0);
    return int32_t(id);
  }
  int32_t ServerPort(int32_t id) { return PortOf(Network_Slots[id].server->m_Listener->m_Descriptor); }
  static int Dial(int32_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // Polls until the test holds or a generous number of frames passed.
  template <typename F>
  bool PollUntil(F&& done) {
    for (int i = 0; i < 4000; ++i) {
      Network_Poll();
      if (done()) return true;
      usleep(1000);
    }
    return false;
  }
  static std::string ReadN(int fd, size_t n) {
    std::string out;
    char chunk[256];
    while (out.size() < n) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      const ssize_t r = recv(fd, chunk, std::min(sizeof chunk, n - out.size()), 0);
      if (r <= 0) break;
      out.append(chunk, size_t(r));
    }
    return out;
  }
  static std::string Login() {
    std::string l(16, '\0');
    auto* b = reinterpret_cast<uint8_t*>(l.data());
    PutWord(b, kLoginWord1);
    PutWord(b + 4, kLoginWord2);
    PutWord(b + 8, 16);
    PutWord(b + 12, 0);
    return l;
  }
};

TEST_F(Network, HandshakeFramedPacketsSplitAndEmptyThenDisconnect) {
  const int32_t server = Server(false);
  const int fd = Dial(ServerPort(server));
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 1; }));
  EXPECT_EQ(ReadN(fd, 18), std::string(kGreeting, 18));
  const std::string login = Login();
  send(fd, login.data(), login.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 1; }));
  const std::string answer = ReadN(fd, 12);
  ASSERT_EQ(answer.size(), 12u);
  EXPECT_EQ(GetWord(reinterpret_cast<const uint8_t*>(answer.data())), kAnswerWord1);
  EXPECT_EQ(g_Events[0].Real("type"), 1);
  EXPECT_EQ(g_Events[0].Real("id"), server);
  EXPECT_EQ(g_Events[0].values["ip"], "127.0.0.1");
  const double client = g_Events[0].Real("socket");

  // A packet split over frames, then an empty one and another in one piece.
  const std::string first = Packet("hello, world");
  send(fd, first.data(), 7, 0);
  for (int i = 0; i < 20; ++i) Network_Poll();
  EXPECT_EQ(g_Events.size(), 1u);
  const std::string rest = first.substr(7) + Packet("") + Packet("xyz");
  send(fd, rest.data(), rest.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 4; }));
  EXPECT_EQ(g_Events[1].bytes, "hello, world");
  EXPECT_EQ(g_Events[2].Real("size"), 0);
  EXPECT_EQ(g_Events[3].bytes, "xyz");
  EXPECT_EQ(g_Events[3].Real("id"), client);
  EXPECT_EQ(Async_LoadMap, -1);

  close(fd);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 5; }));
  EXPECT_EQ(g_Events[4].Real("type"), 2);
  EXPECT_EQ(g_Events[4].Real("socket"), client);
  EXPECT_EQ(g_Events[4].values["ip"], g_Events[0].values["ip"]);
  EXPECT_EQ(g_Events[4].Real("other_port"), g_Events[0].Real("other_port"));
}

TEST_F(Network, WrongLoginClosesWithoutEventAndFullServerSaysBye) {
  const int32_t server = Server(false, 0, 1);
  const int32_t port = ServerPort(server);
  const int bad = Dial(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 1; }));
  EXPECT_EQ(ReadN(bad, 18).size(), 18u);
  const std::string wrong(16, 'x');
  send(bad, wrong.data(), wrong.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 0; }));
  EXPECT_EQ(ReadN(bad, 1), "");
  EXPECT_TRUE(g_Events.empty());
  close(bad);

  const int first = Dial(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 1; }));
  const int second = Dial(port);
  std::string bye;
  PollUntil([&] {
    pollfd p{second, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  });
  EXPECT_EQ(ReadN(second, 6), "VN:BYE");
  EXPECT_EQ(Network_Slots[server].server->m_ClientCount, 1);
  close(first);
  close(second);
}

TEST_F(Network, EngineClientConnectsToEngineServerAndBothWaysArrive) {
  const int32_t server = Server(false);
  const int32_t client = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  // The blocking handshake services this program's own server meanwhile.
  EXPECT_EQ(CallReal(F_NETWORK_Connect, {Real(client), Text("127.0.0.1"), Real(ServerPort(server))}), 0);
  ASSERT_EQ(g_Events.size(), 1u);
  const int32_t accepted = int32_t(g_Events[0].Real("socket"));
  const int32_t buffer = Buffer_Create(5, BUFFER_FIXED, 1);
  memcpy(Buffer_Get(buffer)->m_pData, "ping!", 5);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Packet, {Real(client), Real(buffer), Real(5)}), 17);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Packet, {Real(accepted), Real(buffer), Real(4)}), 16);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 3; }));
  std::map<double, std::string> byId;
  for (size_t i = 1; i < 3; ++i) byId[g_Events[i].Real("id")] = g_Events[i].bytes;
  EXPECT_EQ(byId[accepted], "ping!");
  EXPECT_EQ(byId[client], "ping");
}

TEST_F(Network, BuiltinsRefuseBadIdsOversizedSendsAndTheSixtyFifthSocket) {
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(1)}));
  struct Case {
    TBuiltinHandler handler;
    std::vector<SValue> args;
  } cases[] = {
      {F_NETWORK_Send_Packet, {Real(63), Real(buffer), Real(4)}},
      {F_NETWORK_Send_Raw, {Real(-1), Real(buffer), Real(4)}},
      {F_NETWORK_Send_Udp_Raw, {Real(udp), Text("127.0.0.1"), Real(9), Real(buffer), Real(5)}},
      {F_NETWORK_Send_Udp, {Real(udp), Text("127.0.0.1"), Real(9), Real(buffer + 1), Real(1)}},
      {F_NETWORK_Send_Udp, {Real(udp), Text("127.0.0.1"), Real(9), Real(buffer), Real(-1)}},
      {F_NETWORK_Send_Packet, {Real(64), Real(buffer), Real(1)}},
  };
  for (auto& c : cases) EXPECT_EQ(CallReal(c.handler, c.args), -1);
  EXPECT_EQ(CallReal(F_NETWORK_Connect_Raw, {Real(40), Text("127.0.0.1"), Real(1)}), 0);
  CallReal(F_NETWORK_Destroy, {Real(1000)});
  for (int i = 1; i < NETWORK_MAX_SOCKETS; ++i) EXPECT_GE(CallReal(F_NETWORK_Create_Socket, {Real(0)}), 0);
  EXPECT_EQ(CallReal(F_NETWORK_Create_Socket, {Real(0)}), -1);
  EXPECT_EQ(CallReal(F_NETWORK_Create_Server, {Real(0), Real(0), Real(1015)}), -1);
}

TEST_F(Network, HostileStreamsAndDatagramsAreRefusedSafely) {
  Network_Settings.maxMessageBytes = 1 << 20;
  const int32_t server = Server(true);
  const int fd = Dial(ServerPort(server));
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 1; }));
  // A header announcing 4 GiB closes the connection, nothing is allocated for it.
  std::string huge = Packet("");
  PutWord(reinterpret_cast<uint8_t*>(huge.data()) + 8, 0xFFFFFFF0u);
  send(fd, huge.data(), huge.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 2; }));
  EXPECT_EQ(g_Events[1].Real("type"), 2);
  close(fd);

  // Datagrams of 0 to 11 bytes, and one announcing more than it carries.
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
  const int32_t port = PortOf(Network_Slots[udp].socket->m_Descriptor);
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const std::string framed = Packet("abcdef");
  for (size_t n = 0; n < 12; ++n)
    sendto(peer, framed.data(), n, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  std::string liar = Packet("abc");
  PutWord(reinterpret_cast<uint8_t*>(liar.data()) + 8, 1000);
  sendto(peer, liar.data(), liar.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  sendto(peer, framed.data(), framed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  g_Events.clear();
  ASSERT_TRUE(PollUntil([&] { return !g_Events.empty() && g_Events.back().bytes == "abcdef"; }));
  // Bytes 1..7 come as they are (not the framing words); 8..11 and the liar are dropped.
  for (auto& e : g_Events) EXPECT_LE(e.bytes.size(), 7u);
  EXPECT_EQ(g_Events.size(), 1u + 7u);
  close(peer);
}

TEST_F(Network, ReliableDatagramsDropCorruptAndDuplicateAndBoundSpoofedPeers) {
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
  CallReal(F_NETWORK_Set_Config, {Real(2), Real(udp)});
  const uint8_t payload[] = {'o', 'k'};
  std::vector<uint8_t> d(14);
  PutWord(d.data() + 4, kRelyReliable);
  PutWord(d.data() + 8, 77);
  memcpy(d.data() + 12, payload, 2);
  PutWord(d.data(), CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4));
  ztSocket* s = Network_Slots[udp].socket;
  EXPECT_NE(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);
  EXPECT_EQ(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);  // duplicate
  d[13] ^= 1;
  EXPECT_EQ(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);  // bad CRC
  for (int32_t n = 0; n < 12; ++n) Rely_Receive(udp, d.data(), n, "127.0.0.1", 5);
  // Spoofed senders: peers stay bounded.
  d[13] ^= 1;
  for (int32_t i = 0; i < 3 * RELY_MAX_PEERS; ++i) Rely_Receive(udp, d.data(), int32_t(d.size()), "10.0.0.1", i);
  EXPECT_LE(Rely_PeerCount(), RELY_MAX_PEERS);
  // An empty reliable payload is a 12-byte datagram: -4.
  const int32_t empty = Buffer_Create(0, BUFFER_FIXED, 1);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Udp, {Real(udp), Text("127.0.0.1"),
                                          Real(PortOf(s->m_Descriptor)), Real(empty), Real(0)}),
            -4);
}

}  }  // namespace
