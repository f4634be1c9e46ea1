// A game's datagram socket through the vantor binary against a peer in the
// test on 127.0.0.1: the framed datagram the game sends, the peer's answer
// arriving as a Networking event with its map and buffer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "code_builders.h"
#include "network/net_protocol.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Find(const std::string& key) { return Call("ds_map_find_value", {Var("self.async_load"), Str(key)}); }
std::string Print(const std::vector<std::string>& values) {
  std::string code = Call("string", {values[0]});
  for (size_t i = 1; i < values.size(); ++i) code += Str(" ") + "    add.v.v\n" + Call("string", {values[i]}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

TEST(NetworkEndToEnd, AFramedDatagramGoesOutAndTheAnswerArrivesAsAnEvent) {
  const int peer = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(peer, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  std::string received;
  std::thread answer([&] {
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return;
    char bytes[256];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(peer, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n <= 0) return;
    received.assign(bytes, size_t(n));
    // The answer: a framed datagram with the payload "pong" and trailing bytes past it.
    std::string reply(12, '\0');
    auto* b = reinterpret_cast<uint8_t*>(reply.data());
    NetProtocol::PutWord(b, NetProtocol::kPacketMagic);
    NetProtocol::PutWord(b + 4, 12);
    NetProtocol::PutWord(b + 8, 4);
    reply += "pong";
    sendto(peer, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
  });

  CTempFolder folder;
  std::string start;
  start += Store("global.s", Call("network_create_socket", {Num(1)}));
  start += Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)}));
  start += Drop(Call("buffer_write", {Var("global.b"), Num(11), Str("ping")}));
  start += Print({Str("sent"), Call("network_send_udp", {Var("global.s"), Str("127.0.0.1"), Num(port), Var("global.b"), Num(4)})});
  std::string event;
  event += Print({Str("event"), Find("type"), Find("id"), Find("size"), Find("ip"), Find("port"),
                  Call("buffer_read", {Find("buffer"), Num(11)})});
  event += "    push.i 99\n    pop.v.i self.room\n";
  const std::string game = "global_init\n" + start + "end\nobject watcher\n  event other 68\n" + event +
                           "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  SRunResult run = RunGame(folder, Game(game), {}, 3000000);
  answer.join();
  close(peer);
  EXPECT_NE(run.out.find("sent 16\n"), std::string::npos) << run.out << run.err;
  ASSERT_EQ(received.size(), 16u);
  EXPECT_EQ(received.substr(12), "ping");
  EXPECT_NE(run.out.find("event 3 0 4 127.0.0.1 " + std::to_string(port) + " pong\n"), std::string::npos)
      << run.out << run.err;
}

}  }  // namespace
