// Stream sockets of games through the vantor binary against a peer of the
// test on 127.0.0.1: bytes that only look like a packet header's start are
// data, the connect handshake waits while its answer is not alone, and the
// debugger's ping socket holds an entry of the socket table.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

#include "code_builders.h"
#include "ide_client.h"
#include "network/net_protocol.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Num(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }
std::string Word(uint32_t value) {
  std::string bytes(4, '\0');
  NetProtocol::PutWord(reinterpret_cast<uint8_t*>(bytes.data()), value);
  return bytes;
}

// A listener of the test whose one accepted peer runs the given exchange;
// the peer stays open until the game has ended.
struct SStreamPeer {
  int listener = -1;
  int port = 0;
  SStreamPeer() {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SStreamPeer() { close(listener); }

  SRunResult Run(const std::string& gameText, int frames, const std::function<void(int)>& exchange) {
    int stop[2];
    if (pipe(stop) != 0) return {};
    std::thread peer([&] {
      pollfd p[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (poll(p, 2, 600000) <= 0 || !(p[0].revents & POLLIN)) return;
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      exchange(fd);
      pollfd wait{stop[0], POLLIN, 0};
      poll(&wait, 1, 600000);
      close(fd);
    });
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(gameText));
    const SRunResult run = RunVantor(
        folder, {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames), folder.File("game.ios")});
    const bool told = write(stop[1], "x", 1) == 1;
    peer.join();
    close(stop[0]);
    close(stop[1]);
    EXPECT_TRUE(told);
    return run;
  }
};

std::string WatcherGame(const std::string& start, const std::string& event) {
  return "global_init\n" + start + "end\nobject watcher\n  event other 68\n" + event +
         "  end\nend\nroom r0\n  instance watcher 0 0\nend\n";
}

// Five bytes that begin like a data packet's header, alone on a raw stream:
// the reader delivers them as they are, it does not wait for a header.
TEST(NetworkStreams, BytesLikeAHeaderStartAreDeliveredAsRawData) {
  SStreamPeer peer;
  std::string start = Store("global.s", Call("network_create_socket", {Num(0)}));
  start += Print({Str("connected"), Call("network_connect_raw", {Var("global.s"), Str("127.0.0.1"), Num(peer.port)})});
  const std::string event = Print({Str("data"), Loaded("type"), Loaded("size"),
                                   Call("buffer_read", {Loaded("buffer"), Num(1)}),
                                   Call("buffer_read", {Loaded("buffer"), Num(1)})}) +
                            "    push.i 99\n    pop.v.i self.room\n";
  const SRunResult run = peer.Run(WatcherGame(start, event), 3600, [](int fd) {
    const std::string bytes = Word(NetProtocol::kPacketMagic) + std::string(1, '\x0c');
    send(fd, bytes.data(), bytes.size(), 0);
  });
  EXPECT_NE(run.out.find("connected 0\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("data 3 5 222 192\n"), std::string::npos) << run.out << run.err;
}

// The server's answer and more bytes wait together: the handshake keeps
// waiting for exactly the answer's 12 bytes instead of failing.
// (Three seconds of frames leave the peer time to answer on a busy machine.)
TEST(NetworkStreams, TheHandshakeWaitsWhileMoreThanTheAnswerWaits) {
  SStreamPeer peer;
  std::string start = Drop(Call("network_set_config", {Num(1), Num(1)}));
  start += Store("global.s", Call("network_create_socket", {Num(0)}));
  start += Print({Str("started"), Call("network_connect", {Var("global.s"), Str("127.0.0.1"), Num(peer.port)})});
  const std::string event = Print({Str("result"), Loaded("type"), Loaded("succeeded")});
  const SRunResult run = peer.Run(WatcherGame(start, event), 180, [](int fd) {
    const std::string greeting(NetProtocol::kGreeting, NetProtocol::kGreetingSize);
    send(fd, greeting.data(), greeting.size(), 0);
    char login[16];
    size_t got = 0;
    pollfd p{fd, POLLIN, 0};
    while (got < sizeof login && poll(&p, 1, 60000) > 0) {
      const ssize_t n = recv(fd, login + got, sizeof login - got, 0);
      if (n <= 0) return;
      got += size_t(n);
    }
    const std::string answer = Word(NetProtocol::kAnswerWord1) + Word(NetProtocol::kAnswerWord2) + Word(12) + "more";
    send(fd, answer.data(), answer.size(), 0);
  });
  EXPECT_NE(run.out.find("started 0\n"), std::string::npos) << run.out << run.err;
  EXPECT_NE(run.out.find("handshake wait2 peek 16\n"), std::string::npos) << run.out << run.err;
  EXPECT_EQ(run.out.find("result"), std::string::npos) << run.out;
}

// With the IDE's address and port the debugger starts and its ping socket
// takes the first entry, so the game's first socket is 1; an address
// without its port starts no debugger.
TEST(NetworkStreams, TheDebuggersPingSocketHoldsAnEntry) {
  const struct {
    std::string debugIP;
    bool debugger;
    const char* socket;
  } kCases[] = {
      {"127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_DGRAM)), true, "socket 1\n"},
      {"127.0.0.1", false, "socket 0\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.debugIP);
    CTempFolder folder;
    const std::string options = "[iOS]\ndebugIP=" + c.debugIP + "\n";
    WriteBytes(folder.File("options.ini"), {options.begin(), options.end()});
    const std::string game = "debugger on\ndebugger_port " + std::to_string(FreeLoopbackPort()) + "\nglobal_init\n" +
                             Print({Str("socket"), Call("network_create_socket", {Num(1)})}) +
                             "end\nroom r0\nend\n";
    WriteBytes(folder.File("game.ios"), Game(game));
    const SRunResult run =
        RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "2", folder.File("game.ios")});
    EXPECT_EQ(run.out.find("Creating Debugger server") != std::string::npos, c.debugger) << run.out;
    EXPECT_EQ(run.out.find("DebuggerCreateIPSocket") != std::string::npos, c.debugger) << run.out;
    EXPECT_NE(run.out.find(c.socket), std::string::npos) << run.out << run.err;
  }
}

}  }  // namespace
