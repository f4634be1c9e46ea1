// The IDE debugger against the real vantor binary on 127.0.0.1: the ping,
// the login, the structure upload read chunk by chunk, a breakpoint taken
// from the upload, the pause with the interpreter's state, data structures,
// watches, hostile requests, and the resume that lets the game end.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "code_builders.h"
#include "ide_client.h"
#include "ide_upload.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// A game that waits for the debugger: its step event counts frames and ends
// the game after 30 of them; data structures and globals to inspect; two
// code units to borrow as watches.
std::string DebuggedGame(int port) {
  std::string create;
  create += Store("global.count", Num(0));
  create += Store("global.lst", Call("ds_list_create"));
  create += Drop(Call("ds_list_add", {Var("global.lst"), Num(5)}));
  create += Drop(Call("ds_list_add", {Var("global.lst"), Str("five")}));
  create += Store("global.map", Call("ds_map_create"));
  create += Drop(Call("ds_map_add", {Var("global.map"), Str("k"), Num(7)}));
  create += Store("global.grid", Call("ds_grid_create", {Num(2), Num(3)}));
  create += Drop(Call("ds_grid_set", {Var("global.grid"), Num(1), Num(2), Num(9)}));
  create += Store("global.stk", Call("ds_stack_create"));
  create += Drop(Call("ds_stack_push", {Var("global.stk"), Num(1)}));
  create += Drop(Call("ds_stack_push", {Var("global.stk"), Num(2)}));
  create += Store("global.big", Call("ds_grid_create", {Num(30), Num(30)}));
  std::string step;
  step += Store("global.count", Var("global.count") + Num(1) + "    add.v.v\n");
  step += Var("global.count") + Num(30) + "    cmp.v.v gt\n    bf done\n" + Drop(Call("game_end")) + "done:\n";
  return "debugger on\ndebugger_port " + std::to_string(port) +
         "\ncode watch_value\n" + Num(2.5) + "    ret.v\nend\ncode watch_divide\n" + Num(1) + Num(0) +
         "    div.v.v\n    ret.v\nend\nscript helper\n" + Num(1) + "    ret.v\nend\n"
         "object ctl\n  event create\n" + create + "  end\n  event step\n" + step +
         "  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
}

std::string WriteGameFile(const CTempFolder& folder, const std::vector<uint8_t>& game) {
  WriteBytes(folder.File("game.ios"), game);
  return folder.File("game.ios");
}

void WriteOptions(const CTempFolder& folder, const std::string& text) {
  WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(text.begin(), text.end()));
}

// One data structure through command 13: its values as texts, or "missing".
std::vector<std::string> ReadDs(CIdeClient& ide, uint32_t kind, uint32_t index, int32_t start) {
  std::vector<uint8_t> reply;
  if (!ide.Ask(13, CPayload().U32(1).U32(kind).U32(index).U32(uint32_t(start)).b, reply)) return {"no reply"};
  CWireReader r(reply, 12);
  if (r.U32() != 1 || r.U32() != kind || r.U32() != index) return {"bad header"};
  r.U32();
  std::vector<std::string> out;
  const uint32_t first = r.U32();
  if (first == 0xFFFFFFFFu) return {"missing"};
  if (kind == 5) {
    const uint32_t h = r.U32(), columns = r.U32();
    out.push_back(std::to_string(first) + "x" + std::to_string(h) + " columns " + std::to_string(columns));
    for (uint32_t i = 0; i < columns * h; ++i) out.push_back(r.Value());
  } else {
    const uint32_t n = r.U32();
    out.push_back("size " + std::to_string(first));
    for (uint32_t i = 0; i < n; ++i) {
      if (kind == 1) {
        const std::string key = r.Value();
        out.push_back(key + "=" + r.Value());
      }
      else out.push_back(r.Value());
    }
  }
  if (!r.AtEnd()) out.push_back("trailing bytes");
  return out;
}

bool PingAnswered(CIdeClient& ide) {
  std::vector<uint8_t> reply;
  return ide.Ask(15, {}, reply) && reply.size() == 16 && NetProtocol::GetWord(reply.data() + 4) == 16 &&
         NetProtocol::GetWord(reply.data() + 8) == 15 && NetProtocol::GetWord(reply.data() + 12) == 0xFFFFFFFFu;
}

TEST(DebuggerEndToEnd, TheIdeConnectsBreaksInspectsAndResumes) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  // The ping's receiver.
  const int pingSocket = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in pingAddress{};
  pingAddress.sin_family = AF_INET;
  pingAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(pingSocket, reinterpret_cast<sockaddr*>(&pingAddress), sizeof pingAddress), 0);
  socklen_t length = sizeof pingAddress;
  getsockname(pingSocket, reinterpret_cast<sockaddr*>(&pingAddress), &length);
  WriteOptions(folder, "[iOS]\nNewDebugger=1\ndebugIP=127.0.0.1:" + std::to_string(ntohs(pingAddress.sin_port)) + "\n");

  std::vector<std::string> failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
    return ok;
  };
  std::string ping;
  SUpload upload;
  std::vector<uint8_t> sideFile, vmState;
  SFrameStatus before, atBreak;
  std::vector<std::string> list, map, stack, grid, bigGrid, missing, listAfterSet;
  std::string secondGreeting;
  bool setAnswered = false, closedOnZeroSize = false, reconnected = false;
  std::thread ide([&] {
    pollfd p{pingSocket, POLLIN, 0};
    if (poll(&p, 1, kIdeWaitMs) > 0) {
      char bytes[64];
      const ssize_t n = recv(pingSocket, bytes, sizeof bytes, 0);
      if (n > 0) ping.assign(bytes, size_t(n));
    }
    CIdeClient client;
    if (!check(client.Connect(port), "connect and log in")) return;
    // A second IDE is turned away.
    {
      CIdeClient second;
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(port));
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        pollfd q{fd, POLLIN, 0};
        // The refusal comes on the game's next frame.
        for (int i = 0; i < 100 && secondGreeting.size() < 6 && poll(&q, 1, kIdeWaitMs) > 0; ++i) {
          char b[32];
          const ssize_t n = recv(fd, b, sizeof b, 0);
          if (n <= 0) break;
          secondGreeting.append(b, size_t(n));
        }
      }
      close(fd);
    }
    std::vector<uint8_t> reply;
    if (check(client.Send(2) && client.Reply(reply), "structure upload")) upload = ParseUpload(reply);
    check(client.Send(21) && client.Reply(sideFile), "side file");
    before = FrameStatus(client, 77);
    // Hostile breakpoints first: wild, misaligned, inside the code but past it.
    const uint64_t step = upload.eventAddress.count("vnl_Object_ctl_3_0") ? upload.eventAddress["vnl_Object_ctl_3_0"]
                                                                             : 0;
    client.Send(9, CPayload().U32(3).U64(0x1234).U32(1).U32(0).U64(step + 2).U32(1).U32(0).U64(step + (1u << 20))
                       .U32(1).U32(0).b);
    // A breakpoint count far past the packet: refused whole.
    client.Send(9, CPayload().U32(0x40000000).U64(step).U32(1).U32(0).b);
    // Objects not in the object table are never read.
    if (client.Ask(8, CPayload().U32(2).U64(0).U64(0xDEADBEEF0).b, reply)) {
      CWireReader r(reply, 12);
      check(r.U32() == 2 && r.U64() == 0 && r.U32() == 0 && r.U64() == 0xDEADBEEF0 && r.U32() == 0 && r.AtEnd(),
            "unknown object addresses answer not found");
    }
    // A watch whose patch offset lies past its code is refused; the game answers on.
    const std::vector<uint8_t>& valueCode = upload.code["watch_value"];
    client.Send(10, CPayload().U32(1).U32(7).String("w").U32(uint32_t(valueCode.size())).Raw(valueCode).U32(0).U32(0)
                        .U32(0).U32(1).U32(4096).b);
    // A string longer than the packet.
    client.Send(10, CPayload().U32(1).U32(7).U32(1000).b);
    check(PingAnswered(client), "ping after hostile packets");
    // The real breakpoint at the step event's first instruction, then the start.
    client.Send(9, CPayload().U32(1).U64(step).U32(1).U32(0).b);
    client.Send(4);
    for (int i = 0; i < 100000; ++i) {
      atBreak = FrameStatus(client, 1);
      if (!atBreak.ok || atBreak.paused) break;
    }
    check(client.Ask(11, CPayload().U32(1 | 8 | 32).b, vmState), "vm state");
    // Data structures by the ids the create event gave them (created in this
    // order; the runner makes maps 0 and 1 at start-up, pad 0's discovery
    // event among them).
    list = ReadDs(client, 0, 0, -1);
    map = ReadDs(client, 1, 2, -1);
    grid = ReadDs(client, 5, 0, -1);
    stack = ReadDs(client, 2, 0, -1);
    bigGrid = ReadDs(client, 5, 1, -1);
    missing = ReadDs(client, 0, 99, -1);
    if (client.Ask(17, CPayload().U32(0).U32(0).U32(1).U32(0).U32(1).String("set").b, reply)) {
      CWireReader r(reply, 12);
      setAnswered = r.U32() == 1 && r.AtEnd();
    }
    listAfterSet = ReadDs(client, 0, 0, -1);
    // Clear the breakpoint and resume: the game runs on to its last frame.
    client.Send(9, CPayload().U32(1).U64(step).U32(0).U32(0).b);
    client.Send(4);
    check(PingAnswered(client), "ping after resume");
    // A request claiming size 0 closes the connection.
    client.Send(15, {}, 0);
    closedOnZeroSize = client.ClosedByPeer();
    // Another IDE may connect to the game running on; it turns frame limiting
    // off, so the frames left run back to back.
    CIdeClient again;
    reconnected = again.Connect(port);
    if (reconnected) FinishUnpaced(again);
  });

  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1500",
                                      WriteGameFile(folder, Game(DebuggedGame(port)))});
  ide.join();
  close(pingSocket);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("[DbgServer]" + std::to_string(port) + "\n"), std::string::npos) << run.out;
  // The ping: a framed 8-byte "VNS:Ping".
  ASSERT_EQ(ping.size(), 20u);
  EXPECT_EQ(NetProtocol::GetWord(reinterpret_cast<const uint8_t*>(ping.data())), NetProtocol::kPacketMagic);
  EXPECT_EQ(ping.substr(12), "VNS:Ping");
  EXPECT_EQ(secondGreeting.substr(0, 6), "VN:BYE");

  // The upload: the chunks in order, read to the packet's end, matching the game.
  EXPECT_TRUE(upload.whole);
  EXPECT_EQ(upload.tags, (std::vector<uint32_t>{0x5645525F, 0x434F4445, 0x4F424A5F, 0x53435254, 0x46554E43,
                                                  0x43434F44, 0x544D4C4E}));
  EXPECT_EQ(upload.rooms, (std::vector<std::string>{"r0"}));
  EXPECT_TRUE(upload.eventAddress.count("vnl_Object_ctl_3_0"));
  EXPECT_FALSE(upload.code["vnl_Object_ctl_3_0"].empty());
  // No side file: the 12-byte answer.
  EXPECT_EQ(sideFile.size(), 12u);

  EXPECT_TRUE(before.ok);
  EXPECT_EQ(before.paused, 1u);
  EXPECT_EQ(before.word, 77u);
  EXPECT_TRUE(atBreak.ok);
  EXPECT_EQ(atBreak.paused, 1u);

  // The state at the break: the step event's code at its first instruction, self the instance.
  {
    CWireReader r(vmState, 12);
    EXPECT_EQ(r.U32(), 1u);  // paused
    r.U32();
    r.U64();
    EXPECT_EQ(r.U64(), upload.eventAddress["vnl_Object_ctl_3_0"]);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 100001u);  // self
    r.U32();
    EXPECT_EQ(r.U32(), 0u);  // locals not asked for
    EXPECT_EQ(r.U32(), 1u);  // built-ins of self follow
    EXPECT_EQ(r.U32(), 100001u);
    EXPECT_EQ(r.U32(), 0u);  // object_index
    for (int i = 0; i < 78; ++i) r.U32();
    for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
      r.S32();
      r.Value();
    }
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no call stack asked for
    std::map<std::string, std::string> globals;
    for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
      const int32_t slot = r.S32();
      globals[upload.globals[slot]] = r.Value();
    }
    EXPECT_EQ(globals["count"], "0");
    EXPECT_EQ(globals["lst"], "0");
    r.String();
    for (int i = 0; i < 6; ++i) r.U32();
    EXPECT_EQ(r.U32(), 1u);  // one instance
    EXPECT_EQ(r.U32(), 100001u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.String(), "");
    EXPECT_TRUE(r.AtEnd());
  }
  EXPECT_EQ(list, (std::vector<std::string>{"size 2", "5", "\"five\""}));
  EXPECT_EQ(map, (std::vector<std::string>{"size 1", "\"k\"=7"}));
  EXPECT_EQ(stack, (std::vector<std::string>{"size 2", "2", "1"}));
  EXPECT_EQ(grid, (std::vector<std::string>{"2x3 columns 2", "0", "0", "0", "0", "0", "9"}));
  EXPECT_EQ(bigGrid, (std::vector<std::string>{"30x30 columns 0"}));
  EXPECT_EQ(missing, (std::vector<std::string>{"missing"}));
  EXPECT_TRUE(setAnswered);
  EXPECT_EQ(listAfterSet, (std::vector<std::string>{"size 2", "5", "\"set\""}));
  EXPECT_TRUE(closedOnZeroSize);
  EXPECT_TRUE(reconnected);
  EXPECT_NE(run.out.find("Breakpoint at 0x1234 ignored"), std::string::npos);
}

// A listening socket on a free loopback port; -1 when none was found.
int TakeFreePort(int& port) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    port = FreeLoopbackPort();
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (port > 0 && port < 65535 - 4 && taken >= 0 && bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      listen(taken, 1);
      return taken;
    }
    if (taken >= 0) close(taken);
  }
  return -1;
}

// The server moves on from a taken port to the first free one after it (the
// next may be held too, here by a bound socket, as by whatever else runs on
// the machine): the IDE finds it there.
TEST(DebuggerEndToEnd, ATakenPortMovesTheServerToTheNext) {
  CTempFolder folder;
  int port = 0;
  const int taken = TakeFreePort(port);
  ASSERT_GE(taken, 0) << "no free loopback port";
  const int next = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port + 1));
  const bool nextHeld = next >= 0 && bind(next, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  WriteOptions(folder, "[iOS]\nNewDebugger=1\ndebugIP=127.0.0.1:9\n");
  int connected = -1;
  std::thread ide([&] {
    CIdeClient client;
    connected = client.ConnectToFirst(port + 1, 4);
    if (connected < 0) return;
    client.Send(4);
    // Stay until the game has ended.
    FinishUnpaced(client);
  });
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1500",
                                      WriteGameFile(folder, Game(DebuggedGame(port)))});
  ide.join();
  close(taken);
  if (next >= 0) close(next);
  ASSERT_GT(connected, port + (nextHeld ? 1 : 0)) << run.out;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Creating Debugger server port:" + std::to_string(port) + "\n"), std::string::npos);
  EXPECT_NE(run.out.find("[DbgServer]" + std::to_string(connected) + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("[DbgServer]" + std::to_string(port) + "\n"), std::string::npos) << run.out;
}

// The login words are a setting: an IDE with other words is refused, one
// with the words of options.ini gets in; words that do not parse are
// reported and the protocol's own stay.
TEST(DebuggerEndToEnd, TheLoginWordsComeFromTheSettings) {
  struct SCase {
    std::string setting;
    uint32_t word1, word2;
    bool loggedIn;
    bool reported;
  };
  const SCase cases[] = {
      {"0x11223344,0x55667788", 0x11223344u, 0x55667788u, true, false},
      {"0x11223344,0x55667788", NetProtocol::kLoginWord1, NetProtocol::kLoginWord2, false, false},
      {"0x11223344", NetProtocol::kLoginWord1, NetProtocol::kLoginWord2, true, true},
  };
  for (const SCase& c : cases) {
    CTempFolder folder;
    const int port = FreeLoopbackPort();
    WriteOptions(folder, "[iOS]\nNewDebugger=1\ndebugIP=127.0.0.1:9\ndebugLogin=" + c.setting + "\n");
    bool loggedIn = false, laterIn = true;
    std::thread ide([&] {
      CIdeClient client;
      loggedIn = client.Connect(port, c.word1, c.word2);
      if (!loggedIn) {
        client.ClosedByPeer();
        // An IDE with the settings' words then logs in and lets the game
        // end, rather than leave it waiting out its frames.
        CIdeClient later;
        laterIn = later.Connect(port, 0x11223344u, 0x55667788u);
        if (!laterIn) return;
        later.Send(4);
        FinishUnpaced(later);
        return;
      }
      client.Send(4);  // resume
      FinishUnpaced(client);
    });
    SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "300",
                                        WriteGameFile(folder, Game(DebuggedGame(port)))});
    ide.join();
    EXPECT_EQ(loggedIn, c.loggedIn) << c.setting;
    EXPECT_TRUE(laterIn) << c.setting;
    EXPECT_EQ(run.err.find("debugLogin") != std::string::npos, c.reported) << run.err;
    if (!c.loggedIn) { EXPECT_NE(run.out.find("ERROR: login failed"), std::string::npos) << run.out; }
  }
}

// Sends the bytes in pieces of the given sizes, a pause between them so that
// the game reads each piece apart (any link may split a request so).
void SendInPieces(int fd, const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
  size_t at = 0;
  for (size_t piece : pieces) {
    if (at > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    send(fd, bytes.data() + at, piece, MSG_NOSIGNAL);
    at += piece;
  }
  if (at < bytes.size()) send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
}

// A connection of its own: the greeting read (retrying while the game still
// holds the IDE before, which it lets go on a later frame), then the login
// in pieces.
int LogInInPieces(int port, const std::vector<size_t>& pieces) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kIdeWaitMs / 20; ++tries) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    char greeting[NetProtocol::kGreetingSize];
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        recv(fd, greeting, sizeof greeting, MSG_WAITALL) != NetProtocol::kGreetingSize) {
      close(fd);
      fd = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (fd < 0) return -1;
  std::vector<uint8_t> login(16);
  NetProtocol::PutWord(login.data(), NetProtocol::kLoginWord1);
  NetProtocol::PutWord(login.data() + 4, NetProtocol::kLoginWord2);
  NetProtocol::PutWord(login.data() + 8, 16);
  SendInPieces(fd, login, pieces);
  uint8_t answer[NetProtocol::kAnswerSize];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kIdeWaitMs) <= 0 || recv(fd, answer, sizeof answer, MSG_WAITALL) != NetProtocol::kAnswerSize ||
      NetProtocol::GetWord(answer) != NetProtocol::kAnswerWord1) {
    close(fd);
    return -1;
  }
  return fd;
}

// What came back for a ping: "answered", "closed" or "other".
std::string PingOutcome(int fd, const std::vector<uint8_t>& request, const std::vector<size_t>& pieces) {
  SendInPieces(fd, request, pieces);
  uint8_t reply[16];
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, kIdeWaitMs) <= 0) return "no answer";
  const ssize_t n = recv(fd, reply, sizeof reply, MSG_WAITALL);
  if (n == 0) return "closed";
  if (n == 16 && NetProtocol::GetWord(reply) == NetProtocol::kDebugMagic && NetProtocol::GetWord(reply + 4) == 16 &&
      NetProtocol::GetWord(reply + 8) == 15)
    return "answered";
  return "other";
}

// The bytes of a request are kept across reads until it is whole, its header
// included; so is the login's, and so are those of a large request. A header
// that is malformed once whole still closes the connection.
TEST(DebuggerEndToEnd, RequestsArrivingInPiecesAreAnswered) {
  std::vector<uint8_t> ping(16), malformed(16);
  NetProtocol::PutWord(ping.data(), NetProtocol::kDebugMagic);
  NetProtocol::PutWord(ping.data() + 4, NetProtocol::kDebugHeaderWord);
  NetProtocol::PutWord(ping.data() + 8, 16);
  NetProtocol::PutWord(ping.data() + 12, 15);
  malformed = ping;
  NetProtocol::PutWord(malformed.data(), 0x12345678u);
  // A request of 1 MiB (the ping and what pads it): the reader's buffer grows
  // through the pieces as they come.
  std::vector<uint8_t> large = ping;
  large.resize(size_t(1) << 20);
  NetProtocol::PutWord(large.data() + 8, uint32_t(large.size()));
  const std::vector<size_t> byBytes(16, 1), bySixteenths(16, large.size() / 16);
  const struct {
    const char* name;
    std::vector<size_t> login;
    const std::vector<uint8_t>& request;
    std::vector<size_t> pieces;
    const char* outcome;
  } kCases[] = {
      {"ping in 7 + 9", {16}, ping, {7, 9}, "answered"},
      {"ping a byte at a time", {16}, ping, byBytes, "answered"},
      {"header of 11 + 5", {16}, ping, {11, 5}, "answered"},
      {"login in 5 + 11", {5, 11}, ping, {16}, "answered"},
      {"login a byte at a time", byBytes, ping, {16}, "answered"},
      {"malformed header in 5 + 11", {16}, malformed, {5, 11}, "closed"},
      {"ping of 1 MiB in 16 pieces", {16}, large, bySixteenths, "answered"},
  };
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  WriteOptions(folder, "[iOS]\nNewDebugger=1\ndebugIP=127.0.0.1:9\n");
  std::vector<std::string> outcomes;
  std::thread ide([&] {
    for (const auto& c : kCases) {
      const int fd = LogInInPieces(port, c.login);
      outcomes.push_back(fd < 0 ? "no login" : PingOutcome(fd, c.request, c.pieces));
      if (fd >= 0) close(fd);
    }
    CIdeClient client;
    if (!client.Connect(port)) return;
    client.Send(4);
    FinishUnpaced(client);
  });
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "300",
                                      WriteGameFile(folder, Game(DebuggedGame(port)))});
  ide.join();
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(outcomes.size(), std::size(kCases)) << run.out;
  for (size_t i = 0; i < outcomes.size(); ++i) EXPECT_EQ(outcomes[i], kCases[i].outcome) << kCases[i].name;
}

}  }  // namespace
