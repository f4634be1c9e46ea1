// Games through the vantor binary against peers in the test on 127.0.0.1:
// datagrams out and their answers in as Networking events (plain and
// reliable), two runners over a connection, and a refused connect.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "code_builders.h"
#include "ide_client.h"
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

// A datagram socket of the test on 127.0.0.1 that answers the first datagram it gets.
struct SAnsweringPeer {
  int fd = -1;
  int port = 0;
  std::string received;
  SAnsweringPeer() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SAnsweringPeer() { close(fd); }
  // Runs the game at its own frame rate (no --no-frame-limit: frames measure
  // time, not how fast this machine spins through an empty room) while the
  // peer answers whenever the datagram comes, however late under load; the
  // game ends on the answer's event, a minute of frames bounds a peer that
  // never answers, and the peer waits until the game has ended.
  SRunResult Run(const std::string& gameText, const std::function<std::vector<std::string>(const std::string&)>& answer,
                 const std::vector<std::string>& options = {}) {
    int stop[2];
    if (pipe(stop) != 0) return {};
    std::thread answering([&] {
      pollfd p[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(p, 2, 600000) <= 0 || !(p[0].revents & POLLIN)) return;
      char bytes[2048];
      sockaddr_in from{};
      socklen_t fromLength = sizeof from;
      const ssize_t n = recvfrom(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n <= 0) return;
      received.assign(bytes, size_t(n));
      for (const std::string& reply : answer(received))
        sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    });
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(gameText));
    std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", "3600",
                                          folder.File("game.ios")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const SRunResult run = RunVantor(folder, arguments);
    const bool told = write(stop[1], "x", 1) == 1;
    answering.join();
    close(stop[0]);
    close(stop[1]);
    EXPECT_TRUE(told);
    return run;
  }
};

// A game that sends "ping" with the send built-in on a datagram socket (made
// reliable when asked) and prints the first Networking event, then ends.
std::string PingGame(int port, bool reliable) {
  std::string start;
  start += Store("global.s", Call("network_create_socket", {Num(1)}));
  if (reliable) start += Drop(Call("network_set_config", {Num(2), Var("global.s")}));
  start += Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)}));
  start += Drop(Call("buffer_write", {Var("global.b"), Num(11), Str("ping")}));
  start += Print({Str("sent"), Call("network_send_udp", {Var("global.s"), Str("127.0.0.1"), Num(port), Var("global.b"), Num(4)})});
  std::string event;
  event += Print({Str("event"), Find("type"), Find("id"), Find("size"), Find("ip"), Find("port"),
                  Call("buffer_read", {Find("buffer"), Num(11)})});
  event += "    push.i 99\n    pop.v.i self.room\n";
  return "global_init\n" + start + "end\nobject watcher\n  event other 68\n" + event +
         "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
}

// The reflected CRC-32 (0xEDB88320) from 0xFFFFFFFF, not inverted at the end.
uint32_t Crc(const std::string& bytes, size_t from) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = from; i < bytes.size(); ++i) {
    crc ^= uint8_t(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}
uint32_t WordAt(const std::string& bytes, size_t at) {
  return NetProtocol::GetWord(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
}

TEST(NetworkEndToEnd, AFramedDatagramGoesOutAndTheAnswerArrivesAsAnEvent) {
  SAnsweringPeer peer;
  const SRunResult run = peer.Run(
      PingGame(peer.port, false),
      [](const std::string&) {
        // A framed datagram with the payload "pong".
        std::string reply(12, '\0');
        auto* b = reinterpret_cast<uint8_t*>(reply.data());
        NetProtocol::PutWord(b, NetProtocol::kPacketMagic);
        NetProtocol::PutWord(b + 4, 12);
        NetProtocol::PutWord(b + 8, 4);
        return std::vector<std::string>{reply + "pong"};
      },
      {"-networkdebug"});
  EXPECT_NE(run.out.find("sent 16\n"), std::string::npos) << run.out << run.err;
  ASSERT_EQ(peer.received.size(), 16u);
  EXPECT_EQ(peer.received.substr(12), "ping");
  EXPECT_NE(run.out.find("event 3 0 4 127.0.0.1 " + std::to_string(peer.port) + " pong\n"), std::string::npos)
      << run.out << run.err;
  // -networkdebug dumps what came in: the whole datagram, header and payload.
  EXPECT_NE(run.out.find("RCV : \n00000000 ::  de c0 ad de 0c 00 00 00 04 00 00 00 70 6f 6e 67\t . . . . . . . . . . . . p o n g\n"),
            std::string::npos)
      << run.out;
}

TEST(NetworkEndToEnd, AReliableDatagramCarriesItsCheckAndTheReliableAnswerArrivesOnce) {
  SAnsweringPeer peer;
  const SRunResult run = peer.Run(PingGame(peer.port, true), [](const std::string& got) {
    // A spoiled copy, then the answer twice: one event, "pong".
    std::string reply(12, '\0');
    auto* b = reinterpret_cast<uint8_t*>(reply.data());
    NetProtocol::PutWord(b + 4, 1);
    NetProtocol::PutWord(b + 8, WordAt(got, 8) + 1000);
    reply += "pong";
    NetProtocol::PutWord(reinterpret_cast<uint8_t*>(reply.data()), Crc(reply, 4));
    std::string spoiled = reply;
    spoiled[13] ^= 1;
    return std::vector<std::string>{spoiled, reply, reply};
  });
  EXPECT_NE(run.out.find("sent 4\n"), std::string::npos) << run.out << run.err;
  ASSERT_EQ(peer.received.size(), 16u);
  EXPECT_EQ(WordAt(peer.received, 0), Crc(peer.received, 4));
  EXPECT_EQ(WordAt(peer.received, 4), 1u);
  EXPECT_EQ(peer.received.substr(12), "ping");
  const std::string from = "127.0.0.1:" + std::to_string(peer.port);
  EXPECT_NE(run.out.find("RELY: crc on incoming packet from " + from + " does not match, discarding!\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("event 3 0 4 127.0.0.1 " + std::to_string(peer.port) + " pong\n"), std::string::npos)
      << run.out << run.err;
  EXPECT_EQ(run.out.find("event 3"), run.out.rfind("event 3")) << run.out;
}

// Runs body when the event's type is k.
std::string WhenType(int k, const std::string& body) {
  const std::string skip = "nottype" + std::to_string(k);
  return Find("type") + "    push.i " + std::to_string(k) + "\n    cmp.i.v eq\n    bf " + skip + "\n" + body + skip + ":\n";
}

int FreePort() { return FreeLoopbackPort(); }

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
  // The client too waits at its game's speed: its frames bound time, not spin.
  WriteBytes(clientFolder.File("game.ios"), Game(client));
  const SRunResult clientRun = RunVantor(clientFolder, {"--save-dir", clientFolder.File("save"), "--max-frames", "3600",
                                                        clientFolder.File("game.ios")});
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

TEST(NetworkEndToEnd, ConnectsLeftToTheFrameEndInOneResultEvent) {
  // A listener of the test (the kernel answers the connect) and a port nobody listens on.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(listener, 4);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  struct Case {
    int port;
    const char* expected;
  } cases[] = {{port, "result 4 0 0 1 127.0.0.1 "}, {FreePort(), "result 4 0 0 0 127.0.0.1 "}};
  for (const Case& c : cases) {
    std::string start = Drop(Call("network_set_config", {Num(1), Num(1)}));
    start += Store("global.s", Call("network_create_socket", {Num(0)}));
    start += Print({Str("started"), Call("network_connect_raw", {Var("global.s"), Str("127.0.0.1"), Num(c.port)})});
    const std::string event = WhenType(4, Print({Str("result"), Find("type"), Find("socket"), Find("id"), Find("succeeded"),
                                                 Find("ip"), Find("port")}) +
                                              "    push.i 99\n    pop.v.i self.room\n");
    const std::string game = "global_init\n" + start + "end\nobject watcher\n  event other 68\n" + event +
                             "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(game));
    const SRunResult run =
        RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3600", folder.File("game.ios")});
    EXPECT_NE(run.out.find("started 0\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find(c.expected + std::to_string(c.port) + "\n"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.out.find("result"), run.out.rfind("result")) << run.out;
  }
  close(listener);
}

}  }  // namespace
