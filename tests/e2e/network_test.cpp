// A game's datagram socket through the vantor binary against a peer in the
// test on 127.0.0.1: the framed datagram the game sends, the peer's answer
// arriving as a Networking event with its map and buffer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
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

// Runs body when the event's type is k.
std::string WhenType(int k, const std::string& body) {
  const std::string skip = "nottype" + std::to_string(k);
  return Find("type") + "    push.i " + std::to_string(k) + "\n    cmp.i.v eq\n    bf " + skip + "\n" + body + skip + ":\n";
}

// A TCP port free on 127.0.0.1 a moment ago.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

// True once a socket listens on the port (read from the kernel's table, so
// that looking makes no connection the server would see).
bool Listening(int port) {
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      const size_t colon = local.rfind(':');
      if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "0A")
        return true;
    }
  }
  return false;
}

TEST(NetworkEndToEnd, TwoRunnersConnectExchangePacketsAndDisconnect) {
  const int port = FreePort();
  // The server greets, echoes every packet back and ends (going to a room that
  // does not exist) once its client has gone.
  std::string serverStart = Store("global.srv", Call("network_create_server", {Num(0), Num(port), Num(4)}));
  serverStart += Print({Str("server"), Var("global.srv")});
  std::string serverEvent;
  serverEvent += WhenType(1, Print({Str("connect"), Find("id"), Find("socket"), Find("ip")}));
  serverEvent += WhenType(3, Print({Str("got"), Find("id"), Find("size"), Call("buffer_read", {Find("buffer"), Num(11)})}) +
                                 Drop(Call("network_send_packet", {Find("id"), Find("buffer"), Find("size")})));
  serverEvent += WhenType(2, Print({Str("disconnect"), Find("id"), Find("socket")}) + "    push.i 99\n    pop.v.i self.room\n");
  const std::string server = "global_init\n" + serverStart + "end\nobject watcher\n  event other 68\n" + serverEvent +
                             "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
  // The client connects, sends "hello" and leaves once the echo has come.
  std::string clientStart = Store("global.s", Call("network_create_socket", {Num(0)}));
  clientStart += Print({Str("connected"), Call("network_connect", {Var("global.s"), Str("127.0.0.1"), Num(port)})});
  clientStart += Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)}));
  clientStart += Drop(Call("buffer_write", {Var("global.b"), Num(11), Str("hello")}));
  clientStart += Print({Str("sent"), Call("network_send_packet", {Var("global.s"), Var("global.b"), Num(6)})});
  std::string clientEvent = WhenType(3, Print({Str("echo"), Find("size"), Call("buffer_read", {Find("buffer"), Num(11)})}) +
                                            Drop(Call("network_destroy", {Var("global.s")})) +
                                            "    push.i 99\n    pop.v.i self.room\n");
  const std::string client = "global_init\n" + clientStart + "end\nobject watcher\n  event other 68\n" + clientEvent +
                             "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";

  CTempFolder serverFolder, clientFolder;
  WriteBytes(serverFolder.File("game.ios"), Game(server));
  // At most a minute of frames at the game's speed, should the client never come.
  auto serverRun = std::async(std::launch::async, [&] {
    return RunVantor(serverFolder, {"--save-dir", serverFolder.File("save"), "--max-frames", "3600",
                                    serverFolder.File("game.ios")});
  });
  for (int i = 0; i < 6000 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Listening(port));
  const SRunResult clientRun = RunGame(clientFolder, Game(client), {}, 3000000);
  const SRunResult serverRunResult = serverRun.get();
  const std::string& out = serverRunResult.out;
  EXPECT_NE(out.find("server 0\n"), std::string::npos) << out << serverRunResult.err;
  EXPECT_NE(out.find("connect 0 1 127.0.0.1\n"), std::string::npos) << out << serverRunResult.err;
  EXPECT_NE(out.find("got 1 6 hello\n"), std::string::npos) << out;
  EXPECT_NE(out.find("disconnect 0 1\n"), std::string::npos) << out;
  EXPECT_LT(out.find("connect 0 1"), out.find("got 1 6")) << out;
  EXPECT_LT(out.find("got 1 6"), out.find("disconnect 0 1")) << out;
  EXPECT_NE(clientRun.out.find("connected 0\n"), std::string::npos) << clientRun.out << clientRun.err;
  EXPECT_NE(clientRun.out.find("sent 18\n"), std::string::npos) << clientRun.out;
  EXPECT_NE(clientRun.out.find("echo 6 hello\n"), std::string::npos) << clientRun.out << clientRun.err;
}

TEST(NetworkEndToEnd, AConnectToAPortNobodyListensOnFails) {
  CTempFolder folder;
  std::string start = Store("global.s", Call("network_create_socket", {Num(0)}));
  start += Print({Str("connected"), Call("network_connect", {Var("global.s"), Str("127.0.0.1"), Num(FreePort())})});
  const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nroom r0\nend\n"), {}, 1);
  EXPECT_NE(run.out.find("connected -1\n"), std::string::npos) << run.out << run.err;
}

}  }  // namespace
