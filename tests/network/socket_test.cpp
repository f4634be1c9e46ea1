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
#include "net_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace nettest;

// Walks one framed connection through greeting, login, data and close, counting events: 1 after
// the login, 4 after three packets, 5 after the close. The indexes into g_Events below rely on
// that order.
TEST_F(Network, HandshakeFramedPacketsSplitAndEmptyThenDisconnect) {
  const int32_t server = Server(false);
  const int fd = Dial(ServerPort(server));
  // The client count rises on accept, before any login, so it can be awaited while g_Events is
  // still empty.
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
  // In the connect event "id" is the server and "socket" the accepted client. Data events carry
  // that client in "id" instead, as checked further down.
  const double client = g_Events[0].Real("socket");

  // A packet split over frames after its header, then an empty one and
  // another in one piece.
  const std::string first = Packet("hello, world");
  // The packet is 24 bytes, a 12-byte header and 12 of payload, so 15 bytes deliver the whole
  // header and only "hel".
  send(fd, first.data(), 15, 0);
  // Polling with the packet incomplete must keep the partial bytes and raise nothing; the count
  // stays at the single connect event.
  for (int i = 0; i < 20; ++i) Network_Poll();
  EXPECT_EQ(g_Events.size(), 1u);
  // The missing 9 bytes, a bare 12-byte header and a 15-byte packet travel in one send, so the
  // reader has to find three message ends in one run of bytes.
  const std::string rest = first.substr(15) + Packet("") + Packet("xyz");
  send(fd, rest.data(), rest.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 4; }));
  EXPECT_EQ(g_Events[1].bytes, "hello, world");
  EXPECT_EQ(g_Events[2].Real("size"), 0);
  EXPECT_EQ(g_Events[3].bytes, "xyz");
  EXPECT_EQ(g_Events[3].Real("id"), client);
  // The async map id is back at -1 once the events have been delivered.
  EXPECT_EQ(Async_LoadMap, -1);

  close(fd);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 5; }));
  EXPECT_EQ(g_Events[4].Real("type"), 2);
  EXPECT_EQ(g_Events[4].Real("socket"), client);
  EXPECT_EQ(g_Events[4].values["ip"], g_Events[0].values["ip"]);
  EXPECT_EQ(g_Events[4].Real("other_port"), g_Events[0].Real("other_port"));
}

TEST_F(Network, WrongLoginClosesWithoutEventAndFullServerSaysBye) {
  // The last argument caps the server at one client, which the second half of the test needs.
  const int32_t server = Server(false, 0, 1);
  const int32_t port = ServerPort(server);
  const int bad = Dial(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 1; }));
  EXPECT_EQ(ReadN(bad, 18).size(), 18u);
  const std::string wrong(16, 'x');
  send(bad, wrong.data(), wrong.size(), 0);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 0; }));
  // An empty read after the greeting shows that a refused login gets no answer bytes, just the
  // close.
  EXPECT_EQ(ReadN(bad, 1), "");
  // Neither a connect nor a disconnect is reported, since the client never got past its login.
  EXPECT_TRUE(g_Events.empty());
  close(bad);

  const int first = Dial(port);
  ASSERT_TRUE(PollUntil([&] { return Network_Slots[server].server->m_ClientCount == 1; }));
  const int second = Dial(port);
  std::string bye;
  // The check uses a zero timeout so that it never blocks the frames the server needs to accept
  // and refuse the second client. The result is not asserted because the read below fails if
  // nothing came.
  PollUntil([&] {
    pollfd p{second, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  });
  EXPECT_EQ(ReadN(second, 6), "VN:BYE");
  // Turning the second client away leaves the first one connected and counted.
  EXPECT_EQ(Network_Slots[server].server->m_ClientCount, 1);
  close(first);
  close(second);
}

TEST_F(Network, EngineClientConnectsToEngineServerAndBothWaysArrive) {
  const int32_t server = Server(false);
  const int32_t client = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(0)}));
  // The blocking handshake services this program's own server meanwhile.
  EXPECT_EQ(CallReal(F_NETWORK_Connect, {Real(client), Text("127.0.0.1"), Real(ServerPort(server))}), 0);
  // The one event is the server's connect, raised while the client was still inside its blocking
  // call. The client gets its result as the return value, not as an event.
  ASSERT_EQ(g_Events.size(), 1u);
  const int32_t accepted = int32_t(g_Events[0].Real("socket"));
  const int32_t buffer = Buffer_Create(5, BUFFER_FIXED, 1);
  memcpy(Buffer_Get(buffer)->m_pData, "ping!", 5);
  // The return value counts the 12-byte header: 5 + 12 = 17, and 4 + 12 = 16 for the shorter send,
  // which takes just "ping" from the same buffer.
  EXPECT_EQ(CallReal(F_NETWORK_Send_Packet, {Real(client), Real(buffer), Real(5)}), 17);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Packet, {Real(accepted), Real(buffer), Real(4)}), 16);
  ASSERT_TRUE(PollUntil([&] { return g_Events.size() == 3; }));
  // Keyed by receiving socket, because the two messages may be reported in either order. The loop
  // starts at 1 to skip the connect event.
  std::map<double, std::string> byId;
  for (size_t i = 1; i < 3; ++i) byId[g_Events[i].Real("id")] = g_Events[i].bytes;
  EXPECT_EQ(byId[accepted], "ping!");
  EXPECT_EQ(byId[client], "ping");
}

TEST_F(Network, BuiltinsRefuseBadIdsOversizedSendsAndTheSixtyFifthSocket) {
  const int32_t buffer = Buffer_Create(4, BUFFER_FIXED, 1);
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket, {Real(1)}));
  // In order: an unused slot, a negative id, 5 bytes from a 4-byte buffer, a buffer id that does
  // not exist, a negative size, and an id just past a table of 64.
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
  // Unlike the sends, a connect on an unused id answers 0, and destroying an id far out of range
  // only has to be harmless.
  EXPECT_EQ(CallReal(F_NETWORK_Connect_Raw, {Real(40), Text("127.0.0.1"), Real(1)}), 0);
  CallReal(F_NETWORK_Destroy, {Real(1000)});
  // Starts at 1 because the datagram socket above already holds a slot. A server needs a slot of
  // the same table, so it is refused as well once that is full.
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
  // The word at offset 8 is the payload length. 0xFFFFFFF0 is far above the limit of 1,048,576 set
  // above, and would be -16 if read as a signed number.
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
  // The intact datagram goes last and serves as the end marker: once "abcdef" is reported,
  // everything sent before it has been dealt with.
  sendto(peer, framed.data(), framed.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  g_Events.clear();
  ASSERT_TRUE(PollUntil([&] { return !g_Events.empty() && g_Events.back().bytes == "abcdef"; }));
  // Bytes 1..7 come as they are (not the framing words); 8..11 and the liar are dropped.
  for (auto& e : g_Events) EXPECT_LE(e.bytes.size(), 7u);
  // One event for each length from 1 to 7 plus the marker; the empty datagram raises none.
  EXPECT_EQ(g_Events.size(), 1u + 7u);
  close(peer);
}

TEST_F(Network, ReliableDatagramsDropCorruptAndDuplicateAndBoundSpoofedPeers) {
  const int32_t udp = int32_t(CallReal(F_NETWORK_Create_Socket_Ext, {Real(1), Real(0)}));
  CallReal(F_NETWORK_Set_Config, {Real(2), Real(udp)});
  const uint8_t payload[] = {'o', 'k'};
  // 12 bytes of header (CRC, kind, sequence) and 2 of payload. The CRC covers everything from
  // offset 4, here 10 bytes, so it has to be written last.
  std::vector<uint8_t> d(14);
  PutWord(d.data() + 4, kRelyReliable);
  PutWord(d.data() + 8, 77);
  memcpy(d.data() + 12, payload, 2);
  PutWord(d.data(), CRC32_Compute(d.data() + 4, int32_t(d.size()) - 4));
  ztSocket* s = Network_Slots[udp].socket;
  EXPECT_NE(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);
  EXPECT_EQ(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);  // duplicate
  // Turns 'k' into 'j' under an unchanged CRC. The same flip further down restores the datagram.
  d[13] ^= 1;
  EXPECT_EQ(Rely_Receive(udp, d.data(), int32_t(d.size()), "127.0.0.1", 5), nullptr);  // bad CRC
  for (int32_t n = 0; n < 12; ++n) Rely_Receive(udp, d.data(), n, "127.0.0.1", 5);
  // Spoofed senders: peers stay bounded.
  d[13] ^= 1;
  // Each port makes a new sender, so sequence 77 is no duplicate for it and every call asks for
  // another peer, three times as many as may be kept.
  for (int32_t i = 0; i < 3 * RELY_MAX_PEERS; ++i) Rely_Receive(udp, d.data(), int32_t(d.size()), "10.0.0.1", i);
  EXPECT_LE(Rely_PeerCount(), RELY_MAX_PEERS);
  // An empty reliable payload is a 12-byte datagram: -4.
  const int32_t empty = Buffer_Create(0, BUFFER_FIXED, 1);
  EXPECT_EQ(CallReal(F_NETWORK_Send_Udp, {Real(udp), Text("127.0.0.1"),
                                          Real(PortOf(s->m_Descriptor)), Real(empty), Real(0)}),
            -4);
}

}  }  // namespace
