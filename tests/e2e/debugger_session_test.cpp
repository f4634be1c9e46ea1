// The IDE debugger against the real vantor binary, second part: watches
// built from the wire format and evaluated at a break, the data writers
// (arrays, buffers in chunks, lists at their page bounds, stacks, queues,
// priority queues and grids, values set and read back, a surface's pixels,
// the render state and the surface list), the profiler's block of the frame
// status, and stepping in, over and out of a script with the call stack
// reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "assembler.h"
#include "code_builders.h"
#include "ide_client.h"
#include "ide_upload.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The game file and options.ini asking for the debugger.
std::string WriteGame(const CTempFolder& folder, const std::string& text) {
  WriteBytes(folder.File("game.ios"), Game(text));
  const std::string options = "[iOS]\nNewDebugger=1\n";
  WriteBytes(folder.File("options.ini"), std::vector<uint8_t>(options.begin(), options.end()));
  return folder.File("game.ios");
}

// A loop adding 0 .. n-1 to a list held in a global.
std::string FillList(const std::string& list, int n) {
  return Store("global.i", Num(0)) + "fill:\n" + Var("global.i") + Num(n) + "    cmp.v.v lt\n    bf filled\n" +
         Drop(Call("ds_list_add", {Var(list), Var("global.i")})) +
         Store("global.i", Var("global.i") + Num(1) + "    add.v.v\n") + "    b fill\nfilled:\n";
}

// Counts frames in its step event and calls game_end after 40 (which does
// nothing on this platform: the run ends at --max-frames).
std::string StepCounter() {
  return Store("global.count", Var("global.count") + Num(1) + "    add.v.v\n") + Var("global.count") + Num(40) +
         "    cmp.v.v gt\n    bf done\n" + Drop(Call("game_end")) + "done:\n";
}

// A game with the debugger on at port: scripts first (what comes before the
// objects), then object ctl, whose create and step events run the code given,
// in room r0. The room is small: a run drawn offscreen draws its frames left
// after the session at a cost that grows with the window's pixels.
std::string DebuggedGame(int port, const std::string& create, const std::string& step = StepCounter(),
                         const std::string& scripts = "") {
  return "debugger on\ndebugger_port " + std::to_string(port) + "\n" + scripts + "object ctl\n  event create\n" +
         create + "  end\n  event step\n" + step + "  end\nend\nroom r0 width 32 height 32\n  instance ctl 0 0\nend\n";
}

// What the IDE's thread found wrong, reported once the run has ended.
struct SIdeChecks {
  std::vector<std::string> failures;
  void operator()(bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  }
};

// Connects as the IDE and reads the game's structure upload; false (and
// noted) when the game never answered.
bool AttachIde(CIdeClient& client, int port, SIdeChecks& check, SUpload& upload) {
  if (!client.Connect(port)) {
    check(false, "connect");
    return false;
  }
  std::vector<uint8_t> reply;
  if (client.Ask(2, {}, reply)) upload = ParseUpload(reply);
  return true;
}

// Runs the debugged game (killed if it hangs) while the IDE's thread talks
// to it, then joins that thread and reports what it found wrong; the run's
// status must be 0. The game draws nothing: it runs without a display or an
// offscreen context.
SRunResult RunWithIde(const CTempFolder& folder, const std::string& program, const std::string& path,
                      std::thread& ide, const SIdeChecks& check) {
  SRunResult run = RunProgram(folder, {"timeout", "-s", "KILL", "300", program, "--save-dir", folder.File("save"),
                                       "--max-frames", "3000", path});
  ide.join();
  for (const std::string& f : check.failures) ADD_FAILURE() << f;
  EXPECT_EQ(run.status, 0) << run.err;
  return run;
}

// Polls the frame status until the game is paused (at a break or after a step).
bool WaitPaused(CIdeClient& ide) {
  for (int i = 0; i < 100000; ++i) {
    const SFrameStatus s = FrameStatus(ide, 1);
    if (!s.ok) return false;
    if (s.paused) return true;
  }
  return false;
}

// The bytes of one assembled unit, and its variable and string references.
struct SWatchCode {
  std::vector<uint8_t> bytes;
  SAsmUnit unit;
  std::vector<std::string> strings;
};
SWatchCode Assemble(const std::string& text) {
  SWatchCode w;
  SAsmResult r = Asm_Assemble(text);
  if (!r.ok || r.program.units.empty()) return w;
  w.unit = r.program.units[0];
  w.strings = r.program.strings;
  for (uint32_t word : w.unit.words)
    for (int i = 0; i < 4; ++i) w.bytes.push_back(uint8_t(word >> (8 * i)));
  return w;
}

// One watch in the wire layout: global variables and functions fixed up by
// name, string pushes patched into pushes of the watch's own string table.
CPayload& AppendWatch(CPayload& p, uint32_t id, const SWatchCode& w) {
  p.U32(id).String("w").U32(uint32_t(w.bytes.size())).Raw(w.bytes);
  p.U32(uint32_t(w.unit.variables.size()));
  for (const SAsmVariableRef& v : w.unit.variables) {
    const std::string name = v.name.substr(v.name.find('.') == std::string::npos ? 0 : v.name.find('.') + 1);
    p.String(name).U32(uint32_t(v.offsets.size()));
    for (uint32_t at : v.offsets) p.U32(v.scope == AsmScope::Global ? 0 : 1).U32(at);
  }
  p.U32(uint32_t(w.unit.functions.size()));
  for (const SAsmFunctionRef& f : w.unit.functions) {
    p.String(f.name).U32(uint32_t(f.offsets.size()));
    for (uint32_t at : f.offsets) p.U32(at);
  }
  p.U32(uint32_t(w.strings.size()));
  for (const std::string& s : w.strings) p.String(s);
  // Every string push: its operand word follows the instruction word.
  std::vector<uint32_t> patches;
  for (size_t k = 0; k + 1 < w.unit.words.size(); ++k)
    if ((w.unit.words[k] >> 24 & 0x1F) == 0 && (w.unit.words[k] >> 16 & 0xF) == 6 && (w.unit.words[k] & 0x40000000u))
      patches.push_back(uint32_t(k * 4 + 4));
  p.U32(uint32_t(patches.size()));
  for (uint32_t at : patches) p.U32(at);
  return p;
}

// Watches evaluated; per id the reply's value as text, or the raw u64 of an array.
struct SWatchReply {
  std::vector<std::string> values;
  std::vector<uint64_t> addresses;
  bool ok = false;
  std::string why;
};
SWatchReply Evaluate(CIdeClient& ide, const std::vector<SWatchCode>& watches) {
  SWatchReply out;
  CPayload p;
  p.U32(uint32_t(watches.size()));
  for (size_t k = 0; k < watches.size(); ++k) AppendWatch(p, uint32_t(100 + k), watches[k]);
  std::vector<uint8_t> reply;
  for (const SWatchCode& w : watches)
    if (w.bytes.empty()) return out.why = "not assembled", out;
  if (!ide.Ask(10, p.b, reply)) return out.why = "no reply", out;
  CWireReader r(reply, 12);
  if (r.U32() != watches.size()) return out.why = "count", out;
  for (size_t k = 0; k < watches.size(); ++k) {
    if (r.U32() != 100 + k) return out.why = "id " + std::to_string(k), out;
    CWireReader peek(reply, r.At());
    const uint32_t kind = peek.U32() & 0x00FFFFFF;
    out.addresses.push_back(kind == 2 ? peek.U64() : 0);
    out.values.push_back(r.Value());
  }
  out.ok = r.AtEnd();
  return out;
}

// A breakpoint condition: a watch's layout without its id.
std::vector<uint8_t> ConditionCode(const SWatchCode& w) {
  CPayload p;
  AppendWatch(p, 0, w);
  return std::vector<uint8_t>(p.b.begin() + 4, p.b.end());
}
// Command 9's payload: the breakpoint at the address set (1) or cleared (0), with its condition.
std::vector<uint8_t> Breakpoint(uint64_t at, uint32_t set, const std::vector<uint8_t>& condition) {
  return CPayload().U32(1).U64(at).U32(set).U32(uint32_t(condition.size())).Raw(condition).b;
}
// The address of the test object's step event in the structure upload (0 when none came).
uint64_t StepEventAddress(const SUpload& upload) {
  const auto found = upload.eventAddress.find("vnl_Object_ctl_3_0");
  return found == upload.eventAddress.end() ? 0 : found->second;
}

// Connects as the IDE and finds the test object's step event: 0 (noted)
// when the game never answered or its upload has no such event.
uint64_t AttachAtStepEvent(CIdeClient& client, int port, SIdeChecks& check) {
  SUpload upload;
  if (!AttachIde(client, port, check, upload)) return 0;
  const uint64_t step = StepEventAddress(upload);
  check(step != 0, "upload");
  return step;
}

// One data structure through command 13: its entries as texts.
std::vector<std::string> ReadStructure(CIdeClient& ide, uint32_t kind, uint32_t index, int32_t start) {
  std::vector<uint8_t> reply;
  if (!ide.Ask(13, CPayload().U32(1).U32(kind).U32(index).U32(uint32_t(start)).b, reply)) return {"no reply"};
  CWireReader r(reply, 12);
  if (r.U32() != 1 || r.U32() != kind || r.U32() != index) return {"bad header"};
  if (r.U32() != uint32_t(start < 0 ? 0 : start)) return {"bad start"};
  const uint32_t first = r.U32();
  if (first == 0xFFFFFFFFu) return {"missing"};
  std::vector<std::string> out;
  if (kind == 5) {
    const uint32_t h = r.U32(), columns = r.U32();
    out.push_back(std::to_string(first) + "x" + std::to_string(h) + " columns " + std::to_string(columns));
    for (uint32_t i = 0; r.Ok() && i < columns * h; ++i) out.push_back(r.Value());
  } else {
    const uint32_t n = r.U32();
    out.push_back("size " + std::to_string(first) + " n " + std::to_string(n));
    for (uint32_t i = 0; r.Ok() && i < n; ++i) {
      std::string entry = r.Value();
      if (kind == 4) {
        char t[32];
        std::snprintf(t, sizeof t, "@%g", r.F64());
        entry += t;
      }
      out.push_back(entry);
    }
  }
  if (!r.AtEnd()) out.push_back("trailing bytes");
  return out;
}

bool SetValue(CIdeClient& ide, uint32_t kind, uint32_t index, uint32_t x, uint32_t y, const std::string& text) {
  std::vector<uint8_t> reply;
  if (!ide.Ask(17, CPayload().U32(kind).U32(index).U32(x).U32(y).U32(1).String(text).b, reply)) return false;
  CWireReader r(reply, 12);
  return r.U32() == 1 && r.AtEnd();
}

// A buffer chunk: "size offset n first-byte last-byte", or "missing".
std::string ReadBuffer(CIdeClient& ide, int32_t id, uint32_t chunk) {
  std::vector<uint8_t> reply;
  if (!ide.Ask(16, CPayload().U32(1).U32(uint32_t(id)).U32(chunk).b, reply)) return "no reply";
  CWireReader r(reply, 12);
  if (r.U32() != 1 || r.U32() != uint32_t(id)) return "bad header";
  const uint32_t size = r.U32();
  if (size == 0xFFFFFFFFu) return r.AtEnd() ? "missing" : "trailing bytes";
  r.U32();
  r.U32();
  r.U32();
  const uint32_t offset = r.U32(), n = r.U32();
  const std::vector<uint8_t> bytes = r.Bytes(n);
  if (!r.AtEnd() || bytes.empty()) return "bad body";
  return std::to_string(size) + " " + std::to_string(offset) + " " + std::to_string(n) + " " +
         std::to_string(bytes.front()) + " " + std::to_string(bytes.back());
}

TEST(DebuggerSession, WatchesDataWritersSurfacesAndTheProfilerBlock) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  std::string create;
  create += Store("global.count", Num(0));
  create += Store("global.arr", Call("array_create", {Num(3), Num(4)}));
  create += Store("global.buf", Call("buffer_create", {Num(3000), Num(0), Num(1)}));
  create += Drop(Call("buffer_fill", {Var("global.buf"), Num(0), Num(1), Num(7), Num(3000)}));
  create += Drop(Call("buffer_poke", {Var("global.buf"), Num(2999), Num(1), Num(9)}));
  create += Store("global.lst", Call("ds_list_create"));
  create += FillList("global.lst", 60);
  create += Store("global.stk", Call("ds_stack_create"));
  create += Drop(Call("ds_stack_push", {Var("global.stk"), Num(1)}));
  create += Drop(Call("ds_stack_push", {Var("global.stk"), Num(2)}));
  create += Store("global.que", Call("ds_queue_create"));
  create += Drop(Call("ds_queue_enqueue", {Var("global.que"), Num(1)}));
  create += Drop(Call("ds_queue_enqueue", {Var("global.que"), Num(2)}));
  create += Store("global.pq", Call("ds_priority_create"));
  create += Drop(Call("ds_priority_add", {Var("global.pq"), Str("low"), Num(1)}));
  create += Drop(Call("ds_priority_add", {Var("global.pq"), Str("high"), Num(5)}));
  create += Store("global.small", Call("ds_grid_create", {Num(20), Num(20)}));
  create += Drop(Call("ds_grid_set", {Var("global.small"), Num(3), Num(19), Num(8)}));
  create += Store("global.big", Call("ds_grid_create", {Num(30), Num(30)}));
  create += Store("global.surf", Call("surface_create", {Num(4), Num(2)}));
  create += Drop(Call("surface_set_target", {Var("global.surf")}));
  create += Drop(Call("draw_clear", {Num(255)}));
  create += Drop(Call("surface_reset_target"));
  const std::string game = DebuggedGame(port, create);
  const std::string path = WriteGame(folder, game);

  SIdeChecks check;
  SFrameStatus profiled;
  SWatchReply watches;
  std::vector<std::string> listAll, listFrom50, listFrom7, stack, queue, priority, small, big, smallColumn3;
  std::vector<std::string> stackSet, queueSet, prioritySet, gridSet;
  std::string bufferChunk5, bufferChunk0, bufferMissing;
  std::vector<uint8_t> arrays, pixels, texturePixels, vmState;
  bool allSet = false;
  uint64_t stepAddress = 0;
  std::thread ide([&] {
    CIdeClient client;
    SUpload upload;
    if (!AttachIde(client, port, check, upload)) return;
    check(upload.whole, "upload");
    const uint64_t step = StepEventAddress(upload);
    stepAddress = step;
    // The profiler on (flag bit 0), then the game started: a later status
    // carries the frames profiled since the one before.
    FrameStatus(client, 1, 1);
    client.Send(4);
    for (int i = 0; i < 2000 && profiled.profiledFrames <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      profiled = FrameStatus(client, 2, 1);
      if (!profiled.ok) break;
    }
    FrameStatus(client, 3, 0);
    client.Send(9, CPayload().U32(1).U64(step).U32(1).U32(0).b);
    if (!WaitPaused(client)) return check(false, "break");

    watches = Evaluate(client, {Assemble("    push.d 2.5\n    conv.d.v\n    ret.v\n"),
                                // An integer division by zero: a runtime error.
                                Assemble("    push.i 1\n    push.i 0\n    div.i.i\n    conv.i.v\n    ret.v\n"),
                                Assemble("    push.s \"text\"\n    conv.s.v\n    ret.v\n"),
                                Assemble("    push.v global.surf\n    ret.v\n"),
                                Assemble("    push.v global.arr\n    ret.v\n"),
                                Assemble("    push.v global.buf\n    ret.v\n")});
    if (!watches.ok || watches.values.size() != 6) return check(false, "watch reply: " + watches.why);
    const int32_t surface = std::atoi(watches.values[3].c_str());
    const int32_t buffer = std::atoi(watches.values[5].c_str());

    client.Ask(12, CPayload().U32(2).U64(watches.addresses[4]).U32(uint32_t(-1)).U64(0x5000).U32(0).b, arrays);
    listAll = ReadStructure(client, 0, 0, -1);
    listFrom50 = ReadStructure(client, 0, 0, 50);
    listFrom7 = ReadStructure(client, 0, 0, 58);
    stack = ReadStructure(client, 2, 0, 0);
    queue = ReadStructure(client, 3, 0, 0);
    priority = ReadStructure(client, 4, 0, -1);
    small = ReadStructure(client, 5, 0, -1);
    smallColumn3 = ReadStructure(client, 5, 0, 3);
    big = ReadStructure(client, 5, 1, -1);
    bufferChunk5 = ReadBuffer(client, buffer, 5);
    bufferChunk0 = ReadBuffer(client, buffer, 0);
    bufferMissing = ReadBuffer(client, 77, 0);
    allSet = SetValue(client, 2, 0, 0, 0, "top") && SetValue(client, 3, 0, 1, 0, "tail") &&
             SetValue(client, 4, 0, 1, 0, "new") && SetValue(client, 5, 0, 3, 19, "cell") &&
             !SetValue(client, 2, 0, 2, 0, "past") && !SetValue(client, 4, 5, 0, 0, "none");
    stackSet = ReadStructure(client, 2, 0, -1);
    queueSet = ReadStructure(client, 3, 0, -1);
    prioritySet = ReadStructure(client, 4, 0, -1);
    gridSet = ReadStructure(client, 5, 0, 3);
    client.Ask(18, CPayload().U32(2).U32(uint32_t(surface)).U32(0).U32(999).U32(0).b, pixels);
    // The surface's texture by its id (flag 1): the same pixels, no surface.
    {
      CWireReader r(pixels, 16);
      const int32_t texture = r.S32();
      client.Ask(18, CPayload().U32(1).U32(uint32_t(texture)).U32(1).b, texturePixels);
    }
    client.Ask(11, CPayload().U32(2 | 4).b, vmState);
    client.Send(9, CPayload().U32(1).U64(step).U32(0).U32(0).b);
    client.Send(4);
    FinishUnpaced(client);
  });
  SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "3000", path});
  ide.join();
  for (const std::string& f : check.failures) ADD_FAILURE() << f;
  EXPECT_EQ(run.status, 0) << run.err;

  EXPECT_TRUE(profiled.ok);
  EXPECT_GT(profiled.profiledFrames, 0);

  ASSERT_EQ(watches.values.size(), 6u);
  EXPECT_EQ(watches.values[0], "2.5");
  EXPECT_EQ(watches.values[1], "\"Unable to evaluate\"");
  EXPECT_EQ(watches.values[2], "\"text\"");
  EXPECT_EQ(watches.values[4], "<2>");
  EXPECT_NE(watches.addresses[4], 0u);

  // The array: one row of three 4s from row -1; an address that names no array reads as one without rows.
  {
    CWireReader r(arrays, 12);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U64(), watches.addresses[4]);
    EXPECT_EQ(r.U32(), 1u);  // rows
    EXPECT_EQ(r.U32(), 0u);  // first row
    EXPECT_EQ(r.U32(), 1u);  // rows sent
    EXPECT_EQ(r.U32(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Value(), "4");
    EXPECT_EQ(r.U64(), 0x5000u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_TRUE(r.AtEnd());
  }
  // 60 entries: none from -1, ten from 50, two from 58.
  EXPECT_EQ(listAll, (std::vector<std::string>{"size 60 n 0"}));
  ASSERT_EQ(listFrom50.size(), 11u);
  EXPECT_EQ(listFrom50[1], "50");
  EXPECT_EQ(listFrom50[10], "59");
  EXPECT_EQ(listFrom7, (std::vector<std::string>{"size 60 n 2", "58", "59"}));
  EXPECT_EQ(stack, (std::vector<std::string>{"size 2 n 2", "2", "1"}));
  EXPECT_EQ(queue, (std::vector<std::string>{"size 2 n 2", "1", "2"}));
  EXPECT_EQ(priority, (std::vector<std::string>{"size 2 n 2", "\"low\"@1", "\"high\"@5"}));
  ASSERT_EQ(small.size(), 401u);
  EXPECT_EQ(small[0], "20x20 columns 20");
  EXPECT_EQ(small[1 + 3 * 20 + 19], "8");
  ASSERT_EQ(smallColumn3.size(), 21u);
  EXPECT_EQ(smallColumn3[20], "8");
  EXPECT_EQ(big, (std::vector<std::string>{"30x30 columns 0"}));
  EXPECT_EQ(bufferChunk5, "3000 2048 952 7 9");
  EXPECT_EQ(bufferChunk0, "3000 0 1024 7 7");
  EXPECT_EQ(bufferMissing, "missing");
  EXPECT_TRUE(allSet);
  EXPECT_EQ(stackSet, (std::vector<std::string>{"size 2 n 2", "\"top\"", "1"}));
  EXPECT_EQ(queueSet, (std::vector<std::string>{"size 2 n 2", "1", "\"tail\""}));
  EXPECT_EQ(prioritySet, (std::vector<std::string>{"size 2 n 2", "\"low\"@1", "\"new\"@5"}));
  ASSERT_EQ(gridSet.size(), 21u);
  EXPECT_EQ(gridSet[20], "\"cell\"");

  // The surface's 4 x 2 pixels, all red; an unknown surface reads -1.
  {
    CWireReader r(pixels, 12);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_GE(r.S32(), 0);  // its texture
    EXPECT_EQ(r.S32(), std::atoi(watches.values[3].c_str()));
    EXPECT_EQ(r.U32(), 4u);
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 32u);
    const std::vector<uint8_t> rgba = r.Bytes(32);
    ASSERT_EQ(rgba.size(), 32u);
    for (int p = 0; p < 8; ++p) {
      EXPECT_EQ(rgba[p * 4], 255) << p;
      EXPECT_EQ(rgba[p * 4 + 1], 0) << p;
      EXPECT_EQ(rgba[p * 4 + 2], 0) << p;
    }
    EXPECT_EQ(r.S32(), -1);
    EXPECT_TRUE(r.AtEnd());
  }
  {
    CWireReader r(texturePixels, 12);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_GE(r.S32(), 0);
    EXPECT_EQ(r.S32(), -1);  // a texture, not a surface
    const uint32_t w = r.U32(), h = r.U32();
    EXPECT_GE(w, 4u);
    EXPECT_GE(h, 2u);
    EXPECT_EQ(r.U32(), w * h * 4);
    const std::vector<uint8_t> rgba = r.Bytes(w * h * 4);
    ASSERT_EQ(rgba.size(), size_t(w) * h * 4);
    EXPECT_EQ(rgba[0], 255);  // the surface's first pixel, red
    EXPECT_EQ(rgba[1], 0);
    EXPECT_TRUE(r.AtEnd());
  }
  // The state at the break with the render state and the surface list.
  {
    CWireReader r(vmState, 12);
    EXPECT_EQ(r.U32(), 1u);
    r.U32();
    r.U64();
    EXPECT_EQ(r.U64(), stepAddress);
    r.U32();
    r.U32();
    r.U32();
    EXPECT_EQ(r.U32(), 0u);           // locals not asked for
    EXPECT_EQ(r.U32(), 0u);           // built-ins not asked for
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // no call stack asked for
    EXPECT_EQ(r.U32(), 0u);           // globals not asked for
    r.String();
    for (int i = 0; i < 6; ++i) r.U32();
    EXPECT_EQ(r.U32(), 0u);  // instances not asked for
    EXPECT_EQ(r.U32(), 38u);
    for (int i = 0; i < 35; ++i) r.U32();
    EXPECT_EQ(r.U32() >> 24, 255u);  // the draw colour's alpha byte
    EXPECT_EQ(r.U32(), 255u);        // the draw alpha
    EXPECT_EQ(r.U32(), 0u);          // not in 3D mode
    EXPECT_GE(r.S32(), 1);           // textures
    r.S32();                         // the application surface
    std::vector<uint32_t> surfaces;
    for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) surfaces.push_back(r.U32());
    EXPECT_NE(std::find(surfaces.begin(), surfaces.end(), uint32_t(std::atoi(watches.values[3].c_str()))),
              surfaces.end());
    EXPECT_EQ(r.String(), "");
    EXPECT_TRUE(r.AtEnd());
  }
}

// Watch and condition code comes from the IDE: code that never ends is cut
// off, instance built-ins called while no script runs find no instance, a
// condition that fails pauses, and the instance view of a game without
// physics reads zeros where the physics module is absent. The game runs from
// a folder of its own that holds no physics module; a run that hangs is
// killed, so a regression fails rather than waits.
TEST(DebuggerSession, EvaluationsFromTheIdeAreBoundedAndSafe) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  const std::string game = DebuggedGame(port, Store("global.count", Num(0)));
  const std::string path = WriteGame(folder, game);
  const std::string program = folder.File("vantor");
  std::error_code linkError;
  std::filesystem::create_hard_link(VANTOR_BINARY, program, linkError);
  if (linkError) std::filesystem::copy_file(VANTOR_BINARY, program);
  ASSERT_FALSE(std::filesystem::exists(folder.File("vantor_physics.so")));

  // A branch to itself, as the IDE sends it: 54 bytes.
  const std::vector<uint8_t> spinPacket = CPayload().U32(1).U32(100).String("w").U32(4).U32(0x16000000u).U32(0)
                                              .U32(0).U32(0).U32(0).b;
  const SWatchCode spin = Assemble("spin:\n    b spin\n");
  const SWatchCode divide = Assemble("    push.i 1\n    push.i 0\n    div.i.i\n    conv.i.v\n    ret.v\n");
  struct SBuiltinCase {
    const char* name;
    std::string expected;
  };
  const SBuiltinCase builtins[] = {
      {"move_random", "0"}, {"motion_set", "0"}, {"place_free", "1"}, {"move_snap", "0"}, {"motion_add", "0"},
  };
  std::vector<SWatchCode> builtinWatches;
  for (const SBuiltinCase& c : builtins)
    builtinWatches.push_back(Assemble(Call(c.name, {Num(4), Num(4)}) + "    ret.v\n"));

  SIdeChecks check;
  std::string spinBeforeStart, spinAtBreak;
  SWatchReply noInstance;
  bool pausedOnError = false, pausedOnSpin = false;
  std::vector<uint8_t> instance;
  std::thread ide([&] {
    CIdeClient client;
    const uint64_t step = AttachAtStepEvent(client, port, check);
    if (!step) return;
    std::vector<uint8_t> reply;
    // Before the start no script runs.
    if (client.Send(10, spinPacket) && client.Reply(reply)) {
      CWireReader r(reply, 12);
      if (r.U32() == 1 && r.U32() == 100) spinBeforeStart = r.Value();
    }
    noInstance = Evaluate(client, builtinWatches);
    // A condition that raises a runtime error pauses the game.
    client.Send(9, Breakpoint(step, 1, ConditionCode(divide)));
    client.Send(4);
    pausedOnError = WaitPaused(client);
    if (!pausedOnError) return;
    check(client.Ask(7, CPayload().U32(1).U32(100001).b, instance), "instance view");
    const SWatchReply looped = Evaluate(client, {spin});
    spinAtBreak = looped.values.empty() ? looped.why : looped.values[0];
    // So does one that runs past its bound.
    client.Send(9, Breakpoint(step, 0, {}));
    client.Send(9, Breakpoint(step, 1, ConditionCode(spin)));
    client.Send(4);
    pausedOnSpin = WaitPaused(client);
    client.Send(9, Breakpoint(step, 0, {}));
    client.Send(4);
    FinishUnpaced(client);
  });
  const SRunResult run = RunWithIde(folder, program, path, ide, check);

  EXPECT_EQ(spinBeforeStart, "\"Unable to evaluate\"");
  EXPECT_EQ(spinAtBreak, "\"Unable to evaluate\"");
  ASSERT_EQ(noInstance.values.size(), std::size(builtins)) << noInstance.why;
  for (size_t k = 0; k < std::size(builtins); ++k)
    EXPECT_EQ(noInstance.values[k], builtins[k].expected) << builtins[k].name;
  EXPECT_TRUE(pausedOnError);
  EXPECT_TRUE(pausedOnSpin);
  // The instance's view: id, object, 11 motion fields, 9 of the sprite, 12
  // alarms, 7 of the path, 7 more, 4 of the box, 4 of the sprite's size,
  // then the 18 physics fields, zeros with no module open.
  CWireReader r(instance, 12);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 100001u);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 100001u);
  for (int k = 0; k < 1 + 11 + 9 + 12 + 7 + 7 + 4 + 4; ++k) r.U32();
  for (int k = 0; k < 18; ++k) EXPECT_EQ(r.U32(), 0u) << "physics field " << k;
  EXPECT_TRUE(r.Ok());
}

// Watches whose built-ins report errors, in a run that shows errors (as an
// IDE starts it): the error is the evaluation's answer, with no error pause
// inside the request, so the watches' reply comes first under its own
// command and the ping's after it. Built-ins called with fewer arguments than
// they take read undefined values past those given: an error, "Unable to
// evaluate". So is code that would read two pushed numbers as a string (or
// four as a value) in a conversion to a type past string: it fails the
// checks that game code passes at load.
TEST(DebuggerSession, WatchesWhoseBuiltinsReportErrorsAreAnswered) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  const std::string game =
      DebuggedGame(port, Store("global.count", Num(0)) + Store("global.lst", Call("ds_list_create")));
  const std::string path = WriteGame(folder, game);
  struct SCase {
    const char* name;
    SWatchCode code;
    const char* expected;  // null: any value
  };
  const std::string kTwoNumbers = "    pushi.e 0x1111\n    pushi.e 0x2222\n";
  const SCase cases[] = {
      {"ds_list_add of a missing list", Assemble(Call("ds_list_add", {Num(9999), Num(1)}) + "    ret.v\n"), nullptr},
      {"ds_grid_get of a missing grid",
       Assemble(Call("ds_grid_get", {Num(9999), Num(0), Num(0)}) + "    ret.v\n"), nullptr},
      {"ds_list_set with one argument",
       Assemble(Call("ds_list_set", {Var("global.lst")}) + "    ret.v\n"), "\"Unable to evaluate\""},
      {"mp_grid_path with none", Assemble(Call("mp_grid_path") + "    ret.v\n"), "\"Unable to evaluate\""},
      {"window_set_colour with none", Assemble(Call("window_set_colour") + "    ret.v\n"), "\"Unable to evaluate\""},
      {"numbers as a string to none", Assemble(kTwoNumbers + "    conv.s.n\n    conv.d.v\n    ret.v\n"),
       "\"Unable to evaluate\""},
      {"numbers as a string to int16", Assemble(kTwoNumbers + "    conv.s.e\n    conv.d.v\n    ret.v\n"),
       "\"Unable to evaluate\""},
      {"numbers as a value to none",
       Assemble("    pushi.e 1\n    pushi.e 0\n" + kTwoNumbers + "    conv.v.n\n    popz.d\n    conv.d.v\n    ret.v\n"),
       "\"Unable to evaluate\""},
      {"a value after them", Assemble("    push.d 2.5\n    conv.d.v\n    ret.v\n"), "2.5"},
  };
  std::vector<uint32_t> commands;
  std::vector<std::string> values;
  bool pingAfter = false;
  std::thread ide([&] {
    CIdeClient client;
    if (!client.Connect(port)) return;
    client.Send(4);
    CPayload p;
    p.U32(uint32_t(std::size(cases)));
    for (size_t k = 0; k < std::size(cases); ++k) AppendWatch(p, uint32_t(100 + k), cases[k].code);
    // The watches, a ping and a resume (which lets a paused game go on).
    client.Send(10, p.b);
    client.Send(15);
    client.Send(4);
    for (int k = 0; k < 2; ++k) {
      std::vector<uint8_t> reply;
      if (!client.Reply(reply)) break;
      CWireReader r(reply, 8);
      commands.push_back(r.U32());
      if (commands.back() != 10 || r.U32() != std::size(cases)) continue;
      for (size_t i = 0; r.Ok() && i < std::size(cases); ++i)
        values.push_back(r.U32() == 100 + i ? r.Value() : "bad id");
    }
    std::vector<uint8_t> reply;
    pingAfter = client.Ask(15, {}, reply);
    FinishUnpaced(client);
  });
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "300", path});
  ide.join();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(commands, (std::vector<uint32_t>{10, 15}));
  ASSERT_EQ(values.size(), std::size(cases));
  for (size_t k = 0; k < std::size(cases); ++k) {
    if (cases[k].expected) {
      EXPECT_EQ(values[k], cases[k].expected) << cases[k].name;
    }
  }
  EXPECT_TRUE(pingAfter);
}

// A watch or breakpoint condition that a runtime error ends gives no value,
// wherever the error falls: also inside the straight run of instructions
// that ends the code, whose end leaves a whole value on top while the
// stack at the error holds narrower items. Numbers pushed there would
// otherwise be read as a value (here a string record at an address the
// request chose, which "Unable to evaluate" would then release). The
// controls: a value that the code leaves by running off its end, as before.
TEST(DebuggerSession, WatchesAndConditionsThatAnErrorEndsGiveNoValue) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  const std::string game = DebuggedGame(port, Store("global.count", Num(0)));
  const std::string path = WriteGame(folder, game);
  // Under the error's 4-byte zero: a string kind, no flags and the high half
  // of a pointer, as the 16 bytes of a value would lie.
  const std::string kFakeString = "    push.i 1\n    push.i 0\n    push.i 1094795585\n";
  const std::string kDivideByZero = "    push.i 1\n    push.i 0\n    div.i.i\n";
  struct SCase {
    const char* name;
    SWatchCode code;
    const char* expected;
  };
  const SCase cases[] = {
      {"error, then a conversion to a value", Assemble(kFakeString + kDivideByZero + "    conv.i.v\n"),
       "\"Unable to evaluate\""},
      {"error, then two conversions", Assemble(kFakeString + kDivideByZero + "    conv.i.d\n    conv.d.v\n"),
       "\"Unable to evaluate\""},
      {"error, then a value pushed", Assemble(kFakeString + kDivideByZero + "    push.d 3.5\n    conv.d.v\n"),
       "\"Unable to evaluate\""},
      {"error, then a return", Assemble(kFakeString + kDivideByZero + "    conv.i.v\n    ret.v\n"),
       "\"Unable to evaluate\""},
      {"a value at the end", Assemble(kFakeString + "    push.d 2.5\n    conv.d.v\n"), "2.5"},
      {"a real at the end", Assemble("    push.i 1\n    push.d 7\n"), "7"},
      {"a value returned", Assemble("    push.d 4.5\n    conv.d.v\n    ret.v\n"), "4.5"},
  };
  SIdeChecks check;
  SWatchReply watches, atBreak;
  bool pausedOnCondition = false, pingAfter = false;
  std::thread ide([&] {
    CIdeClient client;
    const uint64_t step = AttachAtStepEvent(client, port, check);
    if (!step) return;
    std::vector<uint8_t> reply;
    std::vector<SWatchCode> codes;
    for (const SCase& c : cases) codes.push_back(c.code);
    watches = Evaluate(client, codes);
    // The same code as a breakpoint condition: its failure pauses the game,
    // and the watches then run inside the paused event.
    client.Send(9, Breakpoint(step, 1, ConditionCode(cases[0].code)));
    client.Send(4);
    pausedOnCondition = WaitPaused(client);
    if (pausedOnCondition) atBreak = Evaluate(client, codes);
    client.Send(9, Breakpoint(step, 0, {}));
    client.Send(4);
    pingAfter = client.Ask(15, {}, reply);
    FinishUnpaced(client);
  });
  const SRunResult run = RunWithIde(folder, VANTOR_BINARY, path, ide, check);
  EXPECT_TRUE(pausedOnCondition);
  EXPECT_TRUE(pingAfter);
  for (const SWatchReply* reply : {&watches, &atBreak}) {
    ASSERT_EQ(reply->values.size(), std::size(cases)) << reply->why;
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(reply->values[k], cases[k].expected) << cases[k].name;
  }
}

// A debug side file giving code units 0..63 each a source text of its own
// (200 lines) and a line table that puts every instruction word on a line
// of its own, so that each step reaches the next instruction.
std::vector<uint8_t> SideFile() {
  constexpr uint32_t kUnits = 64, kWords = 200;
  std::vector<uint8_t> f;
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i))); };
  auto put = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  f = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
  const size_t dbgi = f.size() + 12, scpt = dbgi + 4 * kUnits + 12;
  for (const char* id : {"DBGI", "SCPT"}) {
    f.insert(f.end(), id, id + 4);
    u32(4 + 4 * kUnits);
    u32(kUnits);
    for (uint32_t k = 0; k < kUnits; ++k) u32(0);
  }
  f.insert(f.end(), {'D', 'A', 'T', 'A'});
  const size_t dataSize = f.size();
  u32(0);
  std::string text;
  for (uint32_t k = 0; k < kWords + 1; ++k) text += "l\n";
  for (uint32_t k = 0; k < kUnits; ++k) {
    put(dbgi + 4 * k, uint32_t(f.size()));
    u32(2 * (kWords + 1));
    for (uint32_t w = 0; w <= kWords; ++w) {
      u32(4 * w);
      u32(2 * w);
    }
    put(scpt + 4 * k, uint32_t(f.size()));
    u32(uint32_t(f.size() + 4));
    f.insert(f.end(), text.begin(), text.end());
    f.push_back(0);
    while (f.size() % 4) f.push_back(0);
  }
  put(dataSize, uint32_t(f.size() - dataSize - 4));
  put(4, uint32_t(f.size() - 8));
  return f;
}

// Where the game stands at a pause: the code and offset, and the call
// stack's entries (code addresses, newest first).
struct SStop {
  uint64_t code = 0;
  uint32_t pc = 0;
  std::vector<uint64_t> callers;
  bool ok = false;
};
SStop StopOf(CIdeClient& ide) {
  SStop s;
  std::vector<uint8_t> reply;
  if (!ide.Ask(11, CPayload().U32(64).b, reply)) return s;
  CWireReader r(reply, 12);
  if (r.U32() != 1) return s;
  r.U32();
  r.U64();
  s.code = r.U64();
  s.pc = r.U32();
  r.U32();
  r.U32();
  if (r.U32() != 0 || r.U32() != 0) return s;
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) r.Value();
  for (uint32_t n = r.U32(), i = 0; r.Ok() && i < n; ++i) {
    s.callers.push_back(r.U64());
    r.U32();
    r.U32();
    r.U32();
    for (uint32_t a = r.U32(), k = 0; r.Ok() && k < a; ++k) r.Value();
    for (uint32_t v = r.U32(), k = 0; r.Ok() && k < v; ++k) {
      r.S32();
      r.Value();
    }
  }
  s.ok = r.Ok();
  return s;
}

SStop Step(CIdeClient& ide, uint32_t mode) {
  ide.Send(6, CPayload().U32(mode).b);
  if (!WaitPaused(ide)) return SStop{};
  return StopOf(ide);
}

TEST(DebuggerSession, StepsIntoOverAndOutOfAScriptWithTheCallStack) {
  CTempFolder folder;
  const int port = FreeLoopbackPort();
  std::string step;
  step += Store("global.a", Num(1));
  step += Drop(Call("helper"));
  step += Store("global.b", Num(2));
  step += StepCounter();
  const std::string game = DebuggedGame(port, Store("global.count", Num(0)), step,
                                        "script helper\n" + Store("global.h", Num(3)) + Num(4) + "    ret.v\nend\n");
  const std::string path = WriteGame(folder, game);
  WriteBytes(folder.File("game.ztdebug"), SideFile());

  SIdeChecks check;
  uint64_t event = 0, helper = 0;
  SStop atBreak, inHelper, out, overEnd;
  uint32_t beforeCall = 0;
  std::vector<uint64_t> overCodes;
  std::thread ide([&] {
    CIdeClient client;
    SUpload upload;
    if (!AttachIde(client, port, check, upload)) return;
    event = StepEventAddress(upload);
    helper = upload.scriptAddress.count("helper") ? upload.scriptAddress["helper"] : 0;
    if (!event || !helper) return check(false, "upload");
    client.Send(9, CPayload().U32(1).U64(event).U32(1).U32(0).b);
    client.Send(4);
    if (!WaitPaused(client)) return check(false, "break");
    atBreak = StopOf(client);
    // Into: instruction by instruction until the script runs.
    SStop s = atBreak;
    for (int i = 0; i < 40 && s.ok && s.code == event; ++i) {
      beforeCall = s.pc;
      s = Step(client, 0);
    }
    inHelper = s;
    // Out: back in the event, past the call.
    out = Step(client, 2);
    // The next frame from its break: over the call, never inside the script.
    client.Send(4);
    if (!WaitPaused(client)) return check(false, "second break");
    s = StopOf(client);
    for (int i = 0; i < 40 && s.ok && s.code == event && s.pc <= beforeCall; ++i) {
      s = Step(client, 1);
      overCodes.push_back(s.code);
    }
    overEnd = s;
    client.Send(9, CPayload().U32(1).U64(event).U32(0).U32(0).b);
    client.Send(4);
    FinishUnpaced(client);
  });
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3000", path});
  ide.join();
  for (const std::string& f : check.failures) ADD_FAILURE() << f;
  EXPECT_EQ(run.status, 0) << run.err;

  EXPECT_TRUE(atBreak.ok);
  EXPECT_EQ(atBreak.code, event);
  EXPECT_EQ(atBreak.pc, 0u);
  EXPECT_TRUE(atBreak.callers.empty());
  // Stepped into the script: the event is its caller.
  EXPECT_TRUE(inHelper.ok);
  EXPECT_EQ(inHelper.code, helper);
  EXPECT_EQ(inHelper.callers, (std::vector<uint64_t>{event}));
  // Stepped out: the event again, after the call, with no caller.
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.code, event);
  EXPECT_GT(out.pc, beforeCall);
  EXPECT_TRUE(out.callers.empty());
  // Stepped over: the same place reached without entering the script.
  EXPECT_TRUE(overEnd.ok);
  EXPECT_EQ(overEnd.pc, out.pc);
  for (uint64_t code : overCodes) EXPECT_EQ(code, event);
}

}  }  // namespace

namespace { namespace VANTOR_UNITY_ID {

// A watch is a frame of its own: an exception its code does not catch is its
// answer ("Unable to evaluate") and never reaches the handlers of the game
// paused under it; one it catches is answered, and one whose finally block
// hooks and throws again, or whose exceptions run through a chain of
// finally blocks, runs to its bound. The game pauses inside a try
// block (past its hook) and inside a script called from one, and goes on
// there afterwards; in games of both runtimes, each a case of its own. In
// the object runtime a watch that begins a for-in walk and is left by an
// uncaught throw or a runtime error gives its walk back with its frame,
// and one that throws an object runs none of its code to make its text.
struct SThrowCase {
  bool objectRuntime, inScript;
  const char* name;
};
void PrintTo(const SThrowCase& c, std::ostream* out) { *out << c.name; }

class DebuggerSessionWatchThrows : public ::testing::TestWithParam<SThrowCase> {};

TEST_P(DebuggerSessionWatchThrows, AWatchThatThrowsLeavesThePausedGame) {
  const bool objectRuntime = GetParam().objectRuntime, inScript = GetParam().inScript;
  const std::string hook = "    push.i -1\n    conv.i.v\n    push.i @c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
                           "    popz.v\n";
  auto mark = [](const std::string& name) {
    return Store("global." + name, Var("global." + name) + Num(1) + "    add.v.v\n");
  };
  const std::string tryBlock = hook + mark("body") + Drop(Call("helper")) + mark("after") +
                               "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b c_end\nc:\n    pop.v.v global.e\n" +
                               "    call.i \"@@try_unhook@@\" 0\n    popz.v\n" + mark("caught") +
                               "    call.i \"@@finish_catch@@\" 0\n    popz.v\nc_end:\n";
  const std::string helper = mark("helper") + mark("helperEnd") + "    push.i 0\n    conv.i.v\n    ret.v\n";
  const std::string throwing = "    push.s \"W\"\n    conv.s.v\n    call.i \"@@throw@@\" 1\n    ret.v\n";
  // try { throw "x" } catch (e) { return e + "!" }
  const std::string catching = hook + "    push.s \"x\"\n    conv.s.v\n    call.i \"@@throw@@\" 1\n    popz.v\n"
                               "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b c_end\nc:\n"
                               "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    push.s \"!\"\n    conv.s.v\n    add.v.v\n"
                               "    ret.v\nc_end:\n    push.i 0\n    conv.i.v\n    ret.v\n";
  // try { throw } finally { try { throw } finally ... }, until the bound:
  // each finally block hooks a try statement of its own and throws again.
  const std::string finallyHook = "    push.i @l\n    conv.i.v\n    push.i -1\n    conv.i.v\n"
                                  "    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  const std::string raise = "    push.s \"y\"\n    conv.s.v\n    call.i \"@@throw@@\" 1\n    popz.v\n";
  const std::string looping = finallyHook + raise + "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b out\nl:\n"
                              "    popz.v\n" + finallyHook + raise + "out:\n    push.i 0\n    conv.i.v\n    ret.v\n";
  // while (true) try { throw 1 } finally { try { throw 1 } finally { ...
  // } } with 300 finally blocks, each throw caught outside them all: every
  // block's checks are made once, so the chain costs what its instructions
  // cost until the bound.
  std::string chain, closing;
  for (int k = 1; k <= 300; ++k) {
    std::string f = "f";
    f += std::to_string(k);
    chain += "    push.i @" + f + "\n    conv.i.v\n    push.i -1\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
             "    popz.v\n    push.d 1\n    conv.d.v\n    call.i \"@@throw@@\" 1\n    popz.v\n"
             "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b " + f + "_end\n" + f + ":\n    popz.v\n"
             "    call.i \"@@try_unhook@@\" 0\n    popz.v\n";
    closing = "    call.i \"@@finish_finally@@\" 0\n    popz.v\n" + f + "_end:\n" + closing;
  }
  // Once through the chain, the same code answers.
  auto chained = [&](bool again) {
    return "top:\n    push.i -1\n    conv.i.v\n    push.i @c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n"
           "    popz.v\n" + chain + closing + "    call.i \"@@try_unhook@@\" 0\n    popz.v\n    b top\nc:\n"
           "    popz.v\n    call.i \"@@try_unhook@@\" 0\n    popz.v\n    call.i \"@@finish_catch@@\" 0\n"
           "    popz.v\n" + (again ? "    b top\n" : "    push.s \"through\"\n    conv.s.v\n    ret.v\n");
  };
  std::string counters;
  for (const char* name : {"count", "body", "after", "caught", "helper", "helperEnd"})
    counters += Store(std::string("global.") + name, Num(0));
  const std::string show = Print({Var("global.body"), Var("global.after"), Var("global.caught"),
                                  Var("global.helper"), Var("global.helperEnd")});
  // (Object runtime) a script that throws once the game steps, for a map
  // callback in a watch.
  const std::string thrower = "script thrower\n" + Var("global.count") + Num(0) + "    cmp.v.v gt\n    bf calm\n" +
                              Drop(Call("\"@@throw@@\"", {Num(0)})) + "calm:\n" + Num(0) + "    ret.v\nend\n";
  {
    CTempFolder folder;
    const int port = FreeLoopbackPort();
    const std::string game = std::string(objectRuntime ? "window 640 480 0x8000\n" : "") + "debugger on\ndebugger_port " + std::to_string(port) +
                             "\nglobal_init\n" + counters + "end\nscript helper\n" + helper +
                             "end\n" + (objectRuntime ? thrower : "") + "object ctl\n  event create\n" + counters + "  end\n  event step\n" + tryBlock + StepCounter() + Var("global.count") +
                             Num(50) + "    cmp.v.v eq\n    bf shown\n" + show + "shown:\n  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
    const std::string path = WriteGame(folder, game);
    SIdeChecks check;
    SWatchReply answers;
    std::thread ide([&] {
      CIdeClient client;
      SUpload upload;
      if (!AttachIde(client, port, check, upload)) return;
      uint64_t code = 0;
      if (inScript && upload.scriptAddress.count("helper")) code = upload.scriptAddress["helper"];
      if (!inScript) code = StepEventAddress(upload);
      if (!code) return check(false, "upload");
      // In the try block past its hook (36 bytes); in the script, past its
      // first line (28 bytes).
      const uint64_t at = code + (inScript ? 28 : 36);
      FrameStatus(client, 1);
      client.Send(4);
      FrameStatus(client, 2);
      client.Send(9, CPayload().U32(1).U64(at).U32(1).U32(0).b);
      if (!WaitPaused(client)) return check(false, "break " + std::to_string(FrameStatus(client, 1).ok));
      // The chain's cost does not depend on where the game paused: once.
      std::vector<SWatchCode> watches = {Assemble(throwing), Assemble(catching), Assemble(looping),
                                         Assemble(chained(false))};
      if (!inScript) watches.push_back(Assemble(chained(true)));
      // In the object runtime, a for-in walk begun and left by a throw
      // nothing catches, and by a runtime error: its record goes with the
      // evaluation's frame.
      if (objectRuntime) {
        const std::string walk = "    push.d 1\n    conv.d.v\n    push.s \"a\"\n    conv.s.v\n"
                                 "    call.i \"@@NewObject@@\" 2\n    call.i \"@@ForInIterator@@\" 1\n";
        watches.push_back(Assemble(walk + throwing));
        watches.push_back(Assemble(walk + "    push.i 1\n    push.i 0\n    div.i.i\n    conv.i.v\n    ret.v\n"));
        // A text on the watch's stack and [1, 2, 3].map(thrower): the first
        // throw ends the watch's frame, the next ones pass it as nothing.
        watches.push_back(Assemble("    push.s \"s0\"\n    push.i 100001\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n" +
                                   Num(3) + Num(2) + Num(1) + "    call.i \"@@NewArray@@\" 3\n    dup.v 0\n"
                                   "    push.v objvalue.map\n    call.v 1\n    ret.v\n"));
        // An object whose toString is helper, thrown: no report is made of
        // what a watch throws, so nothing makes its text (helper never
        // runs: the counts below stay).
        watches.push_back(Assemble("    push.i 100000\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n" +
                                   Str("toString") + "    call.i \"@@NewObject@@\" 2\n    call.i \"@@throw@@\" 1\n"
                                   "    ret.v\n"));
      }
      answers = Evaluate(client, watches);
      client.Send(9, CPayload().U32(1).U64(at).U32(0).U32(0).b);
      client.Send(4);
      FinishUnpaced(client);
    });
    SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3000", path});
    ide.join();
    for (const std::string& f : check.failures) ADD_FAILURE() << objectRuntime << inScript << " " << f;
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t walks = objectRuntime ? 4 : 0;
    ASSERT_EQ(answers.values.size(), (inScript ? 4u : 5u) + walks) << objectRuntime << inScript << " " << answers.why
                                                                    << "\n" << run.out;
    EXPECT_EQ(answers.values[0], "\"Unable to evaluate\"");
    EXPECT_EQ(answers.values[1], "\"x!\"");
    EXPECT_EQ(answers.values[2], "\"Unable to evaluate\"");
    EXPECT_EQ(answers.values[3], "\"through\"");
    for (size_t k = 4; k < answers.values.size(); ++k) EXPECT_EQ(answers.values[k], "\"Unable to evaluate\"") << k;
    // The paused step went on where it stood: every step ran its try block
    // and the script to their ends, and nothing was caught.
    EXPECT_NE(run.out.find("50 50 0 50 50\n"), std::string::npos) << objectRuntime << inScript << "\n" << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Pauses, DebuggerSessionWatchThrows,
                         ::testing::Values(SThrowCase{false, false, "InATryBlock"},
                                           SThrowCase{false, true, "InAScript"},
                                           SThrowCase{true, false, "InATryBlockOfTheObjectRuntime"},
                                           SThrowCase{true, true, "InAScriptOfTheObjectRuntime"}),
                         [](const ::testing::TestParamInfo<SThrowCase>& info) { return std::string(info.param.name); });

}  }  // namespace
