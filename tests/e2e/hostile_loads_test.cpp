// Game files that are built to hurt the load: code that would read pushed
// numbers as a string or a value in a conversion to a type past string, and
// a variable index far past the variable chunk's own counts. Each ends the
// way others do: a clear load error, or the game runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Creates(const std::string& code) {
  return "object a\n  event create\n" + code + "  end\nend\nroom r\n  instance a 0 0\nend\n";
}

struct SCase {
  const char* name;
  std::string game;
  int status;
  std::vector<std::string> lines;
  std::string error;  // in standard error; empty: no error report at all
};

void Check(const SRunResult& run, const SCase& c) {
  EXPECT_EQ(run.status, c.status) << run.out.substr(0, 3000) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, c.lines, missing)) << "missing " << missing << " in\n" << run.out;
  if (c.error.empty()) EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
  else EXPECT_NE(run.err.find(c.error), std::string::npos) << c.error << " in\n" << run.err.substr(0, 3000);
}

// Two numbers pushed, then converted from a string (type 1) to type 2: the
// conversion would take them for a string record's pointer. The 8 bytes
// are taken off as a number after it.
std::string NumbersAsString(const std::string& push, const std::string& to) {
  return "    " + push + " 0x1111\n    " + push + " 0x2222\n    conv.s." + to + "\n    popz.d\n";
}

TEST(HostileLoads, ConversionsPastStringCheckTheirSource) {
  const std::string notString = "reads a string from an item that is not one";
  const std::string notValue = "reads a value from an item that is not one";
  // Four numbers whose top 16 bytes read as a value of kind string (1).
  const std::string numbersAsValue =
      "    pushi.e 1\n    pushi.e 0\n    pushi.e 0x1111\n    pushi.e 0x2222\n    conv.v.n\n    popz.d\n    popz.d\n";
  const std::vector<SCase> cases = {
      {"to none", Creates(NumbersAsString("pushi.e", "n")), 1, {}, notString},
      {"to undefined", Creates(NumbersAsString("pushi.e", "u")), 1, {}, notString},
      {"to int16", Creates(NumbersAsString("pushi.e", "e")), 1, {}, notString},
      {"to a watch string", Creates(NumbersAsString("pushi.e", "w")), 1, {}, notString},
      {"to none, other compilers' shapes", "shapes other\n" + Creates(NumbersAsString("pushi.e", "n")), 1, {},
       notString},
      {"to none, old format", "format 14\n" + Creates(NumbersAsString("push.i", "n")), 1, {}, notString},
      {"to none, global initialisation",
       "global_init\n" + NumbersAsString("push.e", "n") + "end\n" + Creates(Show(Str("created"))), 1, {}, notString},
      {"from a variable to none", Creates(numbersAsValue), 1, {}, notValue},
      // A real string to a type no conversion makes: a runtime error.
      {"a string to none", Creates("    push.s \"x\"\n    conv.s.n\n    popz.s\n"), 255, {},
       "DoConv :: Execution Error"},
      {"a string to a real", Creates(Show(Str("12") + "    conv.v.d\n    push.d 1\n    add.d.d\n    conv.d.v\n")), 0,
       {"13"}, ""},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    Check(RunGame(folder, Game(c.game), {}, 1), c);
  }
}

uint32_t U32At(const std::vector<uint8_t>& file, size_t at) {
  uint32_t v;
  std::memcpy(&v, &file[at], 4);
  return v;
}
void PutU32(std::vector<uint8_t>& file, size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); }

// Gives every instance variable of the VARI chunk (new layout: a 12-byte
// head, then 20-byte entries {name, scope, index, occurrences, first}) the
// index, and with uses false no occurrences.
std::vector<uint8_t> WithInstanceIndex(std::vector<uint8_t> file, int32_t index, bool uses) {
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + U32At(file, at + 4)) {
    if (std::memcmp(&file[at], "VARI", 4) != 0) continue;
    const size_t end = at + 8 + U32At(file, at + 4);
    for (size_t entry = at + 8 + 12; entry + 20 <= end; entry += 20) {
      if (int32_t(U32At(file, entry + 4)) != -1) continue;
      PutU32(file, entry + 8, uint32_t(index));
      if (!uses) PutU32(file, entry + 12, 0);
    }
  }
  return file;
}

// A VARI entry may give an instance variable any index that fits an
// operand. One past the chunk's instance count is no slot of the name list:
// the name is not taken as naming that slot, so neither the object
// runtime's global object (whose properties, parseInt among them, are found
// by name) nor an instance set by name grows its slots to it. The runs are
// killed after two minutes, so a run that grows to gigabytes fails rather
// than waits, and one that grows past 1 GiB fails.
TEST(HostileLoads, AVariableIndexPastTheChunkGrowsNothing) {
  constexpr int32_t kFar = 0x0FFFFFFF - 100000;
  // Object-runtime game: parseInt named by code that never runs.
  const std::string objectRuntime = "window 640 480 0x8000\ncode unused\n    push.v self.parseInt\n    popz.v\nend\n"
                                    "room r\n  creation_code\n" +
                                    Str("loaded") + "    call.i \"$PRINT\" 1\n    popz.v\n  end\nend\n";
  // A plain game whose VARI names far (with no occurrence left) and sets far by name.
  const std::string byName =
      "code unused\n    push.v self.far\n    popz.v\nend\n" +
      Creates(Drop(Call("variable_instance_set", {Var("self.id"), Str("far"), Num(5)})) +
              Show(Call("variable_instance_get", {Var("self.id"), Str("far")})));
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    std::string line;
  } cases[] = {
      {"the object runtime's global object", WithInstanceIndex(Game(objectRuntime), kFar, true), "loaded"},
      {"an instance variable set by name", WithInstanceIndex(Game(byName), kFar, false), "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), c.file);
    const std::vector<std::string> command = {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir",
                                              folder.File("save"), "--max-frames", "1", "--no-frame-limit",
                                              folder.File("game.ios")};
    const SRunResult run = RunProgram(folder, command);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {c.line}, missing)) << run.out.substr(0, 3000);
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
    // Slots to the index would take 4 GiB (the plain runner's peak).
    if (PlainRunsLeftOut()) continue;
    const SRunResult plain = RunProgram(folder, OnPlainRunner(command));
    EXPECT_EQ(plain.out, run.out) << plain.err.substr(0, 3000);
    EXPECT_LT(plain.maxRssKb, 1024L * 1024) << "the slots grew to the index";
  }
}


// Old files size a level's locals by the local slots its code names. The
// object runtime's preparation lets a slot past the variable tables pass,
// but a local slot past the local table gets no cell of the locals: a store
// into it keeps nothing, a read of it reports an unknown variable, and the
// locals stay small (a cell for every slot to the far one would take 4 GiB).
TEST(HostileLoads, ALocalSlotPastTheLocalTableGrowsNothing) {
  const std::string far = "local.$" + std::to_string(0x0FFFFFFF);
  const std::string named = Num(5) + "    pop.v.v local.n\n" + Show(Var("local.n"));
  const std::string store = Num(1) + "    pop.v.v " + far + "\n";
  auto game = [](const std::string& code) {
    return "format 14\nwindow 640 480 0x8000\nroom r\n  creation_code\n" + code + "  end\nend\n";
  };
  const SCase cases[] = {
      {"store", game(named + store + Show(Str("stored"))), 0, {"5", "stored"}, ""},
      {"read", game(named + store + Show(Var(far))), 255, {"5"},
       "Variable Get -7.<unknown variable>(268435455, -2147483648)"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(c.game));
    const std::vector<std::string> command = {"timeout", "-s", "KILL", "120", VANTOR_BINARY, "--save-dir",
                                              folder.File("save"), "--max-frames", "1", "--no-frame-limit",
                                              folder.File("game.ios")};
    Check(RunProgram(folder, command), c);
    // The plain runner's peak.
    if (PlainRunsLeftOut()) continue;
    const SRunResult plain = RunProgram(folder, OnPlainRunner(command));
    Check(plain, c);
    EXPECT_LT(plain.maxRssKb, 1024L * 1024) << "the locals grew to the slot";
  }
}

}  }  // namespace
