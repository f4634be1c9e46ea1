// Peers that do not play along, through the vantor binary on 127.0.0.1: a
// peer that never reads what the game sends, connects that are never
// answered, debugger connections that never log in, and packet headers that
// announce more than ever comes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code_builders.h"
#include "foundation/digest.h"
#include "ide_client.h"
#include "ide_upload.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Int(int v) { return "    push.i " + std::to_string(v) + "\n    conv.i.v\n"; }

// A TCP listener of the test on 127.0.0.1 with the given backlog.
struct SListener {
  int fd = -1;
  int port = 0;
  explicit SListener(int backlog) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, backlog);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~SListener() { close(fd); }
};

int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The number after "name " on the output, or -1e300 when missing.
double Value(const std::string& out, const std::string& name) {
  const size_t at = out.find(name + " ");
  return at == std::string::npos ? -1e300 : std::atof(out.c_str() + at + name.size() + 1);
}

// A peer that accepts and never reads: a send larger than the socket takes
// goes on without the game waiting for it (the rest is kept and sent as the
// peer takes it); another send while more than the socket layer keeps waits
// is refused. The game's later frames run: it ends on its own.
TEST(NetworkPeers, ASendToAPeerThatDoesNotReadKeepsTheFramesRunning) {
  SListener listener(4);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::atomic<bool> hadToClose{false};
  std::thread peer([&] {
    const int client = accept(listener.fd, nullptr, nullptr);
    // Never reads; unblocks a game stuck in its send only after a long wait.
    pollfd p{stop[0], POLLIN, 0};
    if (poll(&p, 1, 120000) <= 0) hadToClose = true;
    close(client);
  });
  const int big = 70 << 20;
  std::string start = Store("global.s", Call("network_create_socket", {Int(0)}));
  start += Print({Str("connected"), Call("network_connect_raw", {Var("global.s"), Str("127.0.0.1"), Int(listener.port)})});
  start += Store("global.b", Call("buffer_create", {Int(big), Int(0), Int(1)}));
  start += Print({Str("sent"), Call("network_send_packet", {Var("global.s"), Var("global.b"), Int(big)})});
  start += Print({Str("again"), Call("network_send_raw", {Var("global.s"), Var("global.b"), Int(1)})});
  const std::string step = Print({Str("frame")});
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nobject ticker\n  event step\n" + step +
                                              "  end\nend\nroom r0\n  instance ticker 0 0\nend\n"),
                                 {}, 5);
  const bool told = write(stop[1], "x", 1) == 1;
  peer.join();
  close(stop[0]);
  close(stop[1]);
  EXPECT_TRUE(told);
  EXPECT_FALSE(hadToClose) << "the game waited for a peer that does not read";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("connected 0\n"), std::string::npos) << run.out;
  EXPECT_EQ(Value(run.out, "sent"), double(big + 12)) << run.out;
  EXPECT_EQ(Value(run.out, "again"), -1.0) << run.out;
  const size_t frames = Occurrences(run.out, "frame\n");
  EXPECT_EQ(frames, 5u) << run.out;
}

// A blocking connect waits no longer than the time-outs network_set_timeout
// gave the socket: to a listener whose backlog is full (the connect itself is
// never answered) and to one that never sends the greeting.
TEST(NetworkPeers, ABlockingConnectWaitsNoLongerThanTheSocketTimeouts) {
  struct SCase {
    const char* name;
    bool fullBacklog;
  };
  for (const SCase c : {SCase{"full backlog", true}, SCase{"no greeting", false}}) {
    SListener listener(0);
    std::vector<int> fillers;
    if (c.fullBacklog) {
      // A backlog of 0 holds one connection; further handshakes are dropped.
      for (int i = 0; i < 2; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(listener.port));
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
      }
    }
    std::string start = Store("global.s", Call("network_create_socket", {Int(0)}));
    start += Drop(Call("network_set_timeout", {Var("global.s"), Int(300), Int(300)}));
    start += Print({Str("before"), Call("get_timer")});
    start += Print({Str("connected"), Call("network_connect", {Var("global.s"), Str("127.0.0.1"), Int(listener.port)})});
    start += Print({Str("after"), Call("get_timer")});
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nroom r0\nend\n"), {}, 1);
    for (int fd : fillers) close(fd);
    EXPECT_EQ(run.status, 0) << c.name << run.err;
    EXPECT_NE(Value(run.out, "connected"), 0.0) << c.name << run.out;
    // 300 ms asked; the fixed waits are 5 s (greeting) and 50 s (connect).
    const double waitedMs = (Value(run.out, "after") - Value(run.out, "before")) / 1000;
    EXPECT_LT(waitedMs, 3000) << c.name << run.out;
  }
}

// Debugger connections that never log in do not keep the IDE out: it logs in
// past one of them, and past more of them than the server keeps waiting.
TEST(NetworkPeers, DebuggerConnectionsThatNeverLogInDoNotKeepTheIdeOut) {
  for (const int silent : {1, 6}) {
    CTempFolder folder;
    const int port = FreeLoopbackPort();
    const std::string options = "[iOS]\nNewDebugger=1\n";
    WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(options.begin(), options.end()));
    bool loggedIn = false;
    std::vector<int> idle;
    std::thread ide([&] {
      // The silent ones first: each is greeted and then says nothing.
      for (int i = 0; i < silent; ++i) {
        int fd = -1;
        for (int tries = 0; tries < kIdeWaitMs / 20 && fd < 0; ++tries) {
          fd = ConnectTo(port);
          if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<uint8_t> greeting(NetProtocol::kGreetingSize);
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && poll(&p, 1, kIdeWaitMs) > 0) recv(fd, greeting.data(), greeting.size(), MSG_WAITALL);
        idle.push_back(fd);
      }
      CIdeClient client;
      loggedIn = client.Connect(port);
      if (!loggedIn) return;
      client.Send(4);  // resume
      FinishUnpaced(client);
    });
    // 30 frames once resumed, then the game ends.
    std::string step = Store("global.count", Var("global.count") + Num(1) + "    add.v.v\n");
    step += Var("global.count") + Num(30) + "    cmp.v.v gt\n    bf done\n" + Drop(Call("game_end")) + "done:\n";
    const std::string game = "debugger on\ndebugger_port " + std::to_string(port) +
                             "\nglobal_init\n" + Store("global.count", Num(0)) +
                             "end\nobject ctl\n  event step\n" + step + "  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
    WriteBytes(folder.File("game.ios"), Game(game));
    const SRunResult run =
        RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1500", folder.File("game.ios")});
    ide.join();
    for (int fd : idle) close(fd);
    EXPECT_TRUE(loggedIn) << silent << " silent\n" << run.out;
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

// A connection to the game's server once it listens (a minute at most).
int ConnectWhenListening(int port) {
  int fd = -1;
  for (int tries = 0; tries < kIdeWaitMs / 20 && fd < 0; ++tries) {
    fd = ConnectTo(port);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fd;
}

// A connection that completes before the deadline, or -1.
int ConnectBefore(int port, std::chrono::steady_clock::time_point deadline) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EINPROGRESS) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLOUT, 0};
    int error = -1;
    socklen_t length = sizeof error;
    if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return fd;
}

// Hundreds of connections one after the other, each holding 11 bytes of a
// login: the debug server takes every connection as it comes (those past the
// few it keeps waiting go), so they are all in within the bound and the IDE
// that connects after them logs in.
TEST(NetworkPeers, HalfLoginsDoNotHoldTheIdeBack) {
  constexpr int kHalfLogins = 300;
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  const std::string options = "[iOS]\nNewDebugger=1\n";
  WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(options.begin(), options.end()));
  int opened = 0;
  bool loggedIn = false, inTime = false;
  std::vector<int> halves;
  std::thread ide([&] {
    const int first = ConnectWhenListening(port);
    if (first < 0) return;
    halves.push_back(first);
    // Generous: the server takes them in a second or two even under load;
    // one that takes only a few a second needs nearly a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint8_t login[NetProtocol::kLoginSize];
    NetProtocol::PutWord(login, NetProtocol::kLoginWord1);
    NetProtocol::PutWord(login + 4, NetProtocol::kLoginWord2);
    NetProtocol::PutWord(login + 8, NetProtocol::kLoginSize);
    NetProtocol::PutWord(login + 12, 0);
    for (opened = 0; opened < kHalfLogins; ++opened) {
      const int fd = opened == 0 ? first : ConnectBefore(port, deadline);
      if (fd < 0) break;
      if (opened > 0) halves.push_back(fd);
      send(fd, login, 11, MSG_NOSIGNAL);
    }
    CIdeClient client;
    loggedIn = client.Connect(port);
    inTime = std::chrono::steady_clock::now() < deadline;
    if (!loggedIn) return;
    client.Send(4);  // resume
    FinishUnpaced(client);
  });
  std::string step = Store("global.count", Var("global.count") + Num(1) + "    add.v.v\n");
  step += Var("global.count") + Num(30) + "    cmp.v.v gt\n    bf done\n" + Drop(Call("game_end")) + "done:\n";
  const std::string game = "debugger on\ndebugger_port " + std::to_string(port) + "\nglobal_init\n" +
                           Store("global.count", Num(0)) + "end\nobject ctl\n  event step\n" + step +
                           "  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run =
      RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1500", folder.File("game.ios")});
  ide.join();
  for (int fd : halves) close(fd);
  EXPECT_EQ(opened, kHalfLogins);
  EXPECT_TRUE(loggedIn);
  EXPECT_TRUE(inTime) << "the half logins and the IDE's took past the bound";
  EXPECT_EQ(run.status, 0) << run.err;
}

// The hex MD5 of the bytes, as buffer_md5 gives it.
std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  MD5Context context;
  MD5_Init(&context);
  MD5_Update(&context, bytes.data(), bytes.size());
  MD5_Final(&context);
  std::string text;
  char two[3];
  for (uint8_t b : context.digest) {
    snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

bool SendAll(int fd, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const ssize_t sent = send(fd, bytes, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    n -= size_t(sent);
  }
  return true;
}

// Every other client of a game's server sends one packet header announcing
// the largest packet there may be and nothing more: the runner holds no more
// for them than the bytes that came, under a raw server (the clients are
// connected at once) and a framed one (a header before the login fails it).
// The last client then sends a packet of that largest size in many small
// writes, and it arrives whole. Each runs on the sanitized runner (its
// checks) and on the plain one (its peak).
TEST(NetworkPeers, AnnouncedPacketsCostOnlyTheBytesThatCame) {
  constexpr int kClients = 63;  // every entry of the socket table but the server's
  constexpr uint32_t kLargest = 16u << 20;
  std::vector<uint8_t> payload(kLargest);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = uint8_t((i * 2654435761u) >> 13);
  const std::string whole = "\ndata " + std::to_string(kLargest) + " " + Md5Hex(payload) + "\n";
  for (const bool plain : {false, true})
  for (const bool raw : {true, false}) {
    SCOPED_TRACE(std::string(raw ? "raw server" : "framed server") + (plain ? ", plain runner" : ""));
    const int port = FreeLoopbackPort();
    std::vector<int> clients;
    bool allConnected = true;
    std::thread peers([&] {
      uint8_t header[12];
      NetProtocol::PutWord(header, NetProtocol::kPacketMagic);
      NetProtocol::PutWord(header + 4, NetProtocol::kPacketHeaderSize);
      NetProtocol::PutWord(header + 8, kLargest);
      uint8_t login[NetProtocol::kLoginSize];
      NetProtocol::PutWord(login, NetProtocol::kLoginWord1);
      NetProtocol::PutWord(login + 4, NetProtocol::kLoginWord2);
      NetProtocol::PutWord(login + 8, NetProtocol::kLoginSize);
      NetProtocol::PutWord(login + 12, 0);
      for (int i = 0; i < kClients; ++i) {
        const int fd = i == 0 ? ConnectWhenListening(port) : ConnectTo(port);
        bool sent = fd >= 0;
        if (sent && !raw && i == kClients - 1) {
          // The one that sends the packet logs in first.
          uint8_t greeting[NetProtocol::kGreetingSize], answer[NetProtocol::kAnswerSize];
          pollfd p{fd, POLLIN, 0};
          sent = poll(&p, 1, kIdeWaitMs) > 0 &&
                 recv(fd, greeting, sizeof greeting, MSG_WAITALL) == NetProtocol::kGreetingSize &&
                 SendAll(fd, login, sizeof login) && poll(&p, 1, kIdeWaitMs) > 0 &&
                 recv(fd, answer, sizeof answer, MSG_WAITALL) == NetProtocol::kAnswerSize;
        }
        if (!sent || !SendAll(fd, header, sizeof header)) {
          allConnected = false;
          if (fd >= 0) close(fd);
          return;
        }
        clients.push_back(fd);
      }
      // The last one sends its payload in 4 KiB pieces.
      for (size_t at = 0; at < payload.size(); at += 4096)
        if (!SendAll(clients.back(), payload.data() + at, 4096)) return;
    });
    // Connections and the packet are counted; 30 frames after all are in, the
    // game ends on a room that does not exist (a minute of frames bounds a run
    // where they never are). Only the client that logs in joins a framed server.
    const int joins = raw ? kClients : 1;
    std::string start = Store("global.server", Call(raw ? "network_create_server_raw" : "network_create_server",
                                                    {Int(0), Int(port), Int(kClients)}));
    start += Store("global.joined", Int(0)) + Store("global.whole", Int(0)) + Store("global.after", Int(0));
    std::string event = Loaded("type") + Int(1) + "    cmp.v.v eq\n    bf notjoin\n";
    event += Store("global.joined", Var("global.joined") + Int(1) + "    add.v.v\n") + "notjoin:\n";
    event += Loaded("type") + Int(3) + "    cmp.v.v eq\n    bf notdata\n";
    event += Print({Str("data"), Loaded("size"), Call("buffer_md5", {Loaded("buffer"), Int(0), Loaded("size")})});
    event += Store("global.whole", Int(1)) + "notdata:\n";
    std::string step = Var("global.whole") + Int(1) + "    cmp.v.v eq\n    bf wait\n";
    step += Var("global.joined") + Int(joins) + "    cmp.v.v ge\n    bf wait\n";
    step += Store("global.after", Var("global.after") + Int(1) + "    add.v.v\n");
    step += Var("global.after") + Int(30) + "    cmp.v.v gt\n    bf wait\n    push.i 99\n    pop.v.i self.room\nwait:\n";
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game("global_init\n" + start + "end\nobject watcher\n  event other 68\n" +
                                             event + "  end\n  event step\n" + step +
                                             "  end\nend\nroom r0\n  instance watcher 0 0\nend\n"));
    const std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", "3600",
                                                folder.File("game.ios")};
    const SRunResult run = plain ? RunPlainVantor(folder, arguments) : RunVantor(folder, arguments);
    peers.join();
    for (int fd : clients) close(fd);
    EXPECT_TRUE(allConnected);
    // It ended on purpose, on a room that does not exist, once all were in.
    EXPECT_NE(run.err.find("Unexisting room number: 99"), std::string::npos) << run.err;
    EXPECT_EQ(Occurrences(run.out, whole), 1u)
        << run.out;
    // What 62 buffers of the announced size would hold is about 1 GiB; the
    // packet that came, its copies and the runner itself are far less.
    if (plain) {
      EXPECT_LT(run.maxRssKb, 600L << 10) << run.out;
    }
  }
}

// Eight raw sockets to peers that never read, each offered 8 MiB a frame
// for five frames: 40 MiB a socket stays under what one socket may keep, but
// the 320 MiB together pass what all of them may keep. Sends past that are
// refused (the console says so once a socket) and the bytes the game took
// stay near the limit; the frames go on.
TEST(NetworkPeers, TheBytesKeptForPeersAreBoundedOverAllSockets) {
  constexpr int kSockets = 8, kFrames = 5, kChunk = 8 << 20;
  SListener listener(kSockets * 2);
  // A small receive window: the peers' side holds next to nothing.
  const int small = 64 << 10;
  setsockopt(listener.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  std::thread peer([&] {
    std::vector<int> clients;
    pollfd p[2] = {{listener.fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
    while (int(clients.size()) < kSockets && poll(p, 2, 120000) > 0 && !(p[1].revents & POLLIN))
      if (p[0].revents & POLLIN) clients.push_back(accept(listener.fd, nullptr, nullptr));
    pollfd wait{stop[0], POLLIN, 0};
    poll(&wait, 1, 120000);
    for (int fd : clients) close(fd);
  });
  std::string start = Store("global.taken", Int(0)) + Store("global.refused", Int(0));
  start += Store("global.b", Call("buffer_create", {Int(kChunk), Int(0), Int(1)}));
  std::string step;
  for (int k = 0; k < kSockets; ++k) {
    const std::string s = "global.s" + std::to_string(k), at = std::to_string(k);
    start += Store(s, Call("network_create_socket", {Int(0)}));
    start += Drop(Call("network_connect_raw", {Var(s), Str("127.0.0.1"), Int(listener.port)}));
    step += Store("global.r", Call("network_send_raw", {Var(s), Var("global.b"), Int(kChunk)}));
    step += Var("global.r") + Int(0) + "    cmp.v.v lt\n    bt refused" + at + "\n";
    step += Store("global.taken", Var("global.taken") + Int(1) + "    add.v.v\n") + "    b next" + at + "\n";
    step += "refused" + at + ":\n" + Store("global.refused", Var("global.refused") + Int(1) + "    add.v.v\n");
    step += "next" + at + ":\n";
  }
  step += Print({Str("sends"), Var("global.taken"), Var("global.refused")});
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nobject sender\n  event step\n" + step +
                                              "  end\nend\nroom r0\n  instance sender 0 0\nend\n"),
                                 {}, kFrames);
  const bool told = write(stop[1], "x", 1) == 1;
  peer.join();
  close(stop[0]);
  close(stop[1]);
  EXPECT_TRUE(told);
  EXPECT_EQ(run.status, 0) << run.err;
  const size_t last = run.out.rfind("sends ");
  ASSERT_NE(last, std::string::npos) << run.out;
  int taken = -1, refused = -1;
  std::istringstream(run.out.substr(last + 6)) >> taken >> refused;
  EXPECT_EQ(taken + refused, kSockets * kFrames) << run.out;
  // 128 MiB kept over all sockets, and what the sockets themselves hold.
  EXPECT_GT(refused, 0) << run.out;
  EXPECT_LE(int64_t(taken) * kChunk, int64_t(256) << 20) << run.out;
  const size_t reports = Occurrences(run.out, "Send of ");
  EXPECT_GE(reports, 1u) << run.out;
  EXPECT_LE(reports, size_t(kSockets)) << run.out;
}

// Time-outs past the 32-bit range are the longest there are: a framed
// connect (to the game's own server) and a raw one still connect.
TEST(NetworkPeers, VeryLongTimeoutsDoNotCutConnectsShort) {
  const int port = FreeLoopbackPort();
  std::string start = Store("global.server", Call("network_create_server", {Int(0), Int(port), Int(4)}));
  for (const char* kind : {"framed", "raw"}) {
    const std::string s = std::string("global.") + kind;
    start += Store(s, Call("network_create_socket", {Int(0)}));
    start += Drop(Call("network_set_timeout", {Var(s), Num(1e12), Num(1e12)}));
    start += Print({Str(kind), Call(std::string(kind) == "raw" ? "network_connect_raw" : "network_connect",
                                    {Var(s), Str("127.0.0.1"), Int(port)})});
  }
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game("global_init\n" + start + "end\nroom r0\nend\n"), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Value(run.out, "framed"), 0.0) << run.out;
  EXPECT_EQ(Value(run.out, "raw"), 0.0) << run.out;
}

}  }  // namespace
