// A runtime error's report through the vantor binary when the room or the
// object it names has a long name: the report keeps its error, the line
// that says where it happened and the stack frame; a name past the limit is
// shown cut at a character boundary and marked, and standard error stays
// valid UTF-8. For the room's creation code, an instance's creation code and
// a create event, ASCII and two-byte names, as usual and with the report's
// own memory refused. A long variable name, and its object's, leave the end
// of the message in place, and so does every other message that quotes a
// name. A long debug message is split between characters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "code_builders.h"
#include "error_rows.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

enum class EPlace { kRoomCode, kInstanceCode, kCreateEvent };

// A name of exactly bytes bytes: "rm_" or "ob_", then "x" or "Ä" (two bytes)
// repeated, one "x" at the end when the count is odd. A cut at 960 bytes
// falls inside an "Ä".
std::string LongName(const char* start, size_t bytes, bool twoByte) {
  std::string name = start;
  while (name.size() + (twoByte ? 2 : 1) <= bytes) name += twoByte ? "\xC3\x84" : "x";
  if (name.size() < bytes) name += "x";
  return name;
}

// A name as a report shows it: whole up to 960 bytes (256 in an error's
// message), else its first bytes up to a character boundary and "...(cut
// from N bytes)".
std::string Shown(const std::string& name, size_t limit = 960) {
  if (name.size() <= limit) return name;
  size_t kept = limit;
  while ((static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) --kept;
  return name.substr(0, kept) + "...(cut from " + std::to_string(name.size()) + " bytes)";
}

// True when text is well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t code = n == 1 ? lead : lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Asks for 1.6 MB (refused when the run refuses requests past 1 MB), then
// reads a variable that was never set: a runtime error.
const std::string kCode =
    "    push.i 0\n    conv.i.v\n    push.i 100000\n    conv.i.v\n    call.i array_create 2\n    popz.v\n"
    "    push.v self.nosuch\n    call.i show_debug_message 1\n    popz.v\n";

using TReportCase = std::tuple<EPlace, size_t, bool, bool>;  // place, name bytes, two-byte letters, memory refused

std::string CaseName(const TReportCase& c) {
  const char* places[] = {"RoomCode", "InstanceCode", "CreateEvent"};
  return std::string(places[int(std::get<0>(c))]) + std::to_string(std::get<1>(c)) +
         (std::get<2>(c) ? "TwoByte" : "Ascii") + (std::get<3>(c) ? "MemoryRefused" : "");
}

class LongNameReport : public ::testing::TestWithParam<TReportCase> {};

TEST_P(LongNameReport, KeepsTheErrorItsPlaceAndItsStack) {
  const auto [place, bytes, twoByte, refused] = GetParam();
  const std::string name = LongName(place == EPlace::kRoomCode ? "rm_" : "ob_", bytes, twoByte);
  ASSERT_EQ(name.size(), bytes);
  std::string game, header, unit;
  switch (place) {
    case EPlace::kRoomCode:
      game = "object o\nend\nroom " + name + "\n  instance o 0 0\n  creation_code\n" + kCode + "  end\nend\n";
      header = "FATAL ERROR in\nroom creation code\nfor room " + Shown(name) + ":\n\n\n";
      unit = "vnl_Room_" + name + "_Create";
      break;
    case EPlace::kInstanceCode:
      game = "object " + name + "\nend\nroom r\n  instance " + name + " 0 0\n  instance_code\n" + kCode +
             "  end\nend\n";
      header = "FATAL ERROR in\ncreation code of instance 100001\nfor object " + Shown(name) + ":\n\n\n";
      unit = "vnl_RoomCC_r_0";
      break;
    case EPlace::kCreateEvent:
      game = "object " + name + "\n  event create\n" + kCode + "  end\nend\nroom r\n  instance " + name + " 0 0\nend\n";
      header = "FATAL ERROR in\naction number 1\nof Create Event\nfor object " + Shown(name) + ":\n\n\n";
      unit = "vnl_Object_" + name + "_0_0";
      break;
  }
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunVantor(
      folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")}, 0,
      {{"VANTOR_TEST_FAIL_ALLOC", refused ? "past 1000000 then all" : ""}});
  const std::string err = run.err.size() > 6000 ? run.err.substr(0, 6000) + "..." : run.err;
  EXPECT_EQ(run.status, 255) << err;
  EXPECT_TRUE(IsUtf8(run.err)) << err;
  EXPECT_EQ(Occurrences(run.err, "ERROR!!! :: " + std::string(92, '#') + "\n"), 1u) << err;
  // The error names the code unit, or the instance's object, which may be the long name.
  const std::string message =
      refused ? "Out of memory running " + Shown(unit, 256) + "\n"
              : "Variable " + (place == EPlace::kRoomCode ? std::string("o") : Shown(name, 256)) +
                    ".nosuch(100000, -2147483648) not set before reading it.\n";
  EXPECT_NE(run.err.find(header + message), std::string::npos) << err;
  if (refused) {
    const std::string note = "(memory was refused while this report was made: no call stack)\n";
    EXPECT_NE(run.err.find("\n" + std::string(92, '#') + "\n" + note), std::string::npos) << err;
  } else {
    // Our writer gives the code no line table: the place is its unit, at line -1.
    EXPECT_NE(run.err.find(message + "at " + Shown(unit) + "\n" + std::string(92, '#') + "\n"), std::string::npos)
        << err;
    EXPECT_NE(run.err.find(std::string(92, '-') + "\nstack frame is\n" + Shown(unit) + " (line -1)\n"),
              std::string::npos)
        << err;
  }
  // A name past every limit is nowhere whole; a short one is nowhere cut.
  if (bytes > 960) {
    EXPECT_EQ(run.err.find(name), std::string::npos) << err;
  }
  if (bytes < 200) {
    EXPECT_EQ(run.err.find("...(cut from"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameReport,
                         ::testing::Combine(::testing::Values(EPlace::kRoomCode, EPlace::kInstanceCode,
                                                              EPlace::kCreateEvent),
                                            ::testing::Values(size_t(100), size_t(900), size_t(100000)),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<TReportCase>& info) { return CaseName(info.param); });

// A read of a variable that was never set names the variable and its
// object, each cut as a name within a message is (256 bytes), so the message
// keeps its end whatever the lengths; the place and the stack stay.
struct SVariableNameCase {
  const char* what;
  size_t variableBytes;
  bool twoByte;
  size_t objectBytes;  // 0: the object is "o"
};

void PrintTo(const SVariableNameCase& c, std::ostream* out) { *out << c.what; }

class LongVariableName : public ::testing::TestWithParam<SVariableNameCase> {};

TEST_P(LongVariableName, TheMessageKeepsItsEnd) {
  const SVariableNameCase& c = GetParam();
  const std::string variable = LongName("va_", c.variableBytes, c.twoByte);
  const std::string object = c.objectBytes ? LongName("ob_", c.objectBytes, c.twoByte) : "o";
  const std::string game = "object " + object + "\n  event create\n    push.v self." + variable +
                           "\n    call.i show_debug_message 1\n    popz.v\n  end\nend\nroom r\n  instance " + object +
                           " 0 0\nend\n";
  CTempFolder folder;
  const SRunResult run = RunGame(folder, Game(game), {}, 2);
  const std::string err = run.err.size() > 6000 ? run.err.substr(0, 6000) + "..." : run.err;
  EXPECT_EQ(run.status, 255) << err;
  EXPECT_TRUE(IsUtf8(run.err)) << err;
  const std::string unit = "vnl_Object_" + object + "_0_0";
  const std::string message = "Variable " + Shown(object, 256) + "." + Shown(variable, 256) +
                              "(100000, -2147483648) not set before reading it.\n";
  EXPECT_NE(run.err.find("for object " + Shown(object) + ":\n\n\n" + message + "at " + Shown(unit) + "\n"),
            std::string::npos)
      << err;
  EXPECT_NE(run.err.find(std::string(92, '-') + "\nstack frame is\n" + Shown(unit) + " (line -1)\n"),
            std::string::npos)
      << err;
  // A name past the limit is nowhere whole; short names are nowhere cut.
  if (c.variableBytes > 256) {
    EXPECT_EQ(run.err.find(variable), std::string::npos) << err;
  } else {
    EXPECT_EQ(run.err.find("...(cut from"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, LongVariableName,
    ::testing::Values(SVariableNameCase{"Ascii100", 100, false, 0}, SVariableNameCase{"Ascii960", 960, false, 0},
                      SVariableNameCase{"Ascii100000", 100000, false, 0},
                      SVariableNameCase{"TwoByte100", 100, true, 0}, SVariableNameCase{"TwoByte960", 960, true, 0},
                      SVariableNameCase{"TwoByte100000", 100000, true, 0},
                      SVariableNameCase{"TwoByte100000WithItsObject", 100000, true, 100000}),
    [](const ::testing::TestParamInfo<SVariableNameCase>& info) { return std::string(info.param.what); });

// A debug message of 3,000 bytes of two-byte letters after "xx" is printed
// in pieces of at most 1,023 bytes, each ending at a character boundary:
// standard output stays valid UTF-8, and the pieces make up the text.
TEST(ConsoleLines, ALongMessageIsSplitBetweenCharacters) {
  std::string text = "xx";
  while (text.size() < 3000) text += "\xC3\x84";
  CTempFolder folder;
  const SRunResult run = RunGame(folder,
                                 Game("object o\n  event create\n    push.s \"" + text +
                                      "\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n  end\nend\n"
                                      "room r\n  instance o 0 0\nend\n"),
                                 {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(IsUtf8(run.out));
  const size_t at = run.out.find("xx");
  ASSERT_NE(at, std::string::npos) << run.out;
  std::string joined, line;
  size_t lines = 0;
  for (size_t i = at; i < run.out.size() && joined.size() < text.size(); ++i) {
    if (run.out[i] != '\n') {
      line += run.out[i];
      continue;
    }
    EXPECT_LE(line.size(), 1023u);
    joined += line;
    line.clear();
    ++lines;
  }
  EXPECT_EQ(lines, 3u);
  EXPECT_TRUE(joined == text);
}

// Every error message that quotes a name (an object's, a variable's, a
// script's code unit, a room's, a layer's, a function's) shows it as the one
// cutter does: whole up to its limit, else cut between characters and marked
// "...(cut from N bytes)", the message's own end (its closing quote and the
// words after the name) kept. Names of 256, 257, 1,000 and 100,000 bytes,
// ASCII and of two- and three-byte letters, each holding '%' signs that must
// never be read as a format. The rows are games that one game starts in turn
// (ztw_player_run), where an error ends the started game and not the run, so
// the whole table is one run of vantor; -noerrors keeps the starting game's
// row marks from ending it, as -headless would, without -headless's end
// after a room's creation code.

// What a message quotes, of exactly bytes bytes: start, then a unit of
// letters and '%' signs repeated ("%s%n%d_", or "Ä€%" of two-, three- and
// one-byte characters), then 'x' to the length. A cut at 256 or 960 bytes
// falls inside a character in the multi-byte names.
std::string QuotedName(const std::string& start, size_t bytes, bool multiByte) {
  const std::string unit = multiByte ? "\xC3\x84\xE2\x82\xAC%" : "%s%n%d_";
  std::string name = start;
  while (name.size() + unit.size() <= bytes) name += unit;
  while (name.size() < bytes) name += "x";
  return name;
}

struct SQuotedKind {
  const char* kind;
  const char* start;  // what the quoted name begins with
  size_t limit;       // 256 within a message, 960 in a report's header
  // The game whose first step or room makes the error; quoted is the name as the message quotes it.
  std::function<std::string(const std::string& quoted)> game;
  std::string before, after;  // the message around the shown name
  bool headless = true;       // else its runs are not headless (which ends a run after a room's creation code)
};

// A game of one object ctl whose create event runs code, in room r.
std::string CtlGame(const std::string& before, const std::string& code) {
  return before + "object ctl\n  event create\n" + code + "  end\nend\nroom r\n  instance ctl 0 0\nend\n";
}

const std::vector<SQuotedKind>& Kinds() {
  static const std::vector<SQuotedKind> kinds = {
      {"object store", "ob_", 256,
       [](const std::string& q) { return CtlGame("object " + q + "\nend\n", Store("0.x", Num(1))); },
       "Unable to find any instance for object index '0' name '", "'\n"},
      {"object read", "ob_", 256,
       [](const std::string& q) { return CtlGame("object " + q + "\nend\n", Drop(Var("0.x"))); },
       "Unable to find any instance for object index '0' name '", "'\n"},
      {"physics property", "ob_", 256,
       [](const std::string& q) {
         return "object " + q + "\n  event create\n" + Store("self.phy_active", Num(1)) + "  end\nend\nroom r\n" +
                "  instance " + q + " 0 0\nend\n";
       },
       "Can not set the physics property for object \"", "\", as physics have not been enabled for this object.\n"},
      {"instance variable", "va_", 256, [](const std::string& q) { return CtlGame("", Drop(Var("self." + q))); },
       "Variable ctl.", "(100000, -2147483648) not set before reading it.\n"},
      {"local variable", "lo_", 256,
       [](const std::string& q) { return CtlGame("", Drop("    pushloc.v " + q + "\n")); },
       "local variable ", "(100000, -2147483648) not set before reading it.\n"},
      {"global variable", "gl_", 256,
       [](const std::string& q) { return CtlGame("", Drop("    pushglb.v " + q + "\n")); },
       "global variable name '", "' index (100000) not set before reading it.\n"},
      {"script", "vnl_Script_sc_", 256,
       [](const std::string& q) {
         return CtlGame("script " + q.substr(11) + "\n" + Drop(Call("action_execute_script", {Num(0)})) + "end\n",
                        Drop(Call("action_execute_script", {Num(0)})));
       },
       "Execution Error - stack overflow running ", ": runs started inside runs nest too deep\n"},
      {"layer", "la_", 256,
       [](const std::string& q) {
         return CtlGame("", Drop(Call("instance_create_layer", {Num(0), Num(0), Str(q), Num(0)})));
       },
       "instance_create_layer :: specified layer \"", "\" does not exist\n"},
      {"function", "fn_", 256, [](const std::string& q) { return CtlGame("", Drop(Call("\"" + q + "\""))); },
       "Error on load\nUnable to find function ", "\n"},
      {"room", "rm_", 960,
       [](const std::string& q) {
         return "object o\nend\nroom " + q + "\n  instance o 0 0\n  creation_code\n" + Drop(Var("self.nosuch")) +
                "  end\nend\n";
       },
       "ERROR in\nroom creation code\nfor room ", ":\n\n\nVariable o.nosuch", false},
  };
  return kinds;
}

struct SQuotedRow {
  std::string name;
  const SQuotedKind* kind;
  std::string quoted;
};

// The rows of the kinds whose runs are headless, or of the others.
std::vector<SQuotedRow> Rows(bool headless) {
  std::vector<SQuotedRow> rows;
  for (const SQuotedKind& kind : Kinds()) {
    if (kind.headless != headless) continue;
    for (size_t bytes : {size_t(256), size_t(257), size_t(1000), size_t(100000)})
      for (bool multiByte : {false, true})
        rows.push_back({std::string(kind.kind) + " " + std::to_string(bytes) + (multiByte ? " multi-byte" : " ascii"),
                        &kind, QuotedName(kind.start, bytes, multiByte)});
  }
  return rows;
}

// Writes the rows' games into the save area and runs the starting game:
// each start runs the first row not yet run (a file in the save area marks
// it) after its marks (marks(row)); the run ends with its frames (a game
// that another started has ended does not end the run with game_end).
SRunResult RunRowGames(const std::vector<SQuotedRow>& rows, const std::vector<size_t>& which,
                       const std::function<std::string(const SQuotedRow&)>& marks, bool headless) {
  CTempFolder folder;
  std::string step;
  for (size_t k : which) {
    const std::string ran = "ran" + std::to_string(k), next = "next" + std::to_string(k);
    WriteBytes(folder.File("save/row" + std::to_string(k) + ".ios"), Game(rows[k].kind->game(rows[k].quoted)));
    step += Call("file_exists", {Str(ran)}) + "    conv.v.b\n    bt " + next + "\n" +
            Drop(Call("file_text_close", {Call("file_text_open_write", {Str(ran)})})) + marks(rows[k]) +
            Drop(Call("ztw_player_run", {Str("row" + std::to_string(k) + ".ios"), Str("row_save")})) +
            "    b done\n" + next + ":\n";
  }
  step += Print({Str("every row ran")}) + Drop(Call("game_end")) + "done:\n";
  WriteBytes(folder.File("game.ios"), Game("object starter\n  event step\n" + step +
                                           "  end\nend\nroom r0\n  instance starter 0 0\nend\n"));
  std::vector<std::string> arguments = {"--save-dir",       folder.File("save"), "--max-frames",
                                        std::to_string(4 * which.size() + 4), "--no-frame-limit",
                                        folder.File("game.ios")};
  if (headless) arguments.push_back("-headless");
  // A script's runs inside runs stop ten deep.
  const SRunResult run = RunVantor(folder, arguments, 0, {{"VANTOR_TEST_LIMITS", "recursion=20"}});
  EXPECT_NE(run.out.find("every row ran\n"), std::string::npos) << run.out.substr(0, 3000);
  return run;
}

// The row's message, its name shown whole or cut and marked, in err, which
// is well-formed UTF-8 and, past every limit (the report's 960 bytes, where
// its stack lines name a code unit), nowhere holds the whole name.
void ExpectQuoted(const SQuotedRow& row, const std::string& err) {
  const std::string shown = Shown(row.quoted, row.kind->limit);
  const std::string part = err.size() > 4000 ? err.substr(0, 4000) + "..." : err;
  EXPECT_NE(err.find(row.kind->before + shown + row.kind->after), std::string::npos) << part;
  EXPECT_TRUE(IsUtf8(err)) << part;
  if (row.quoted.size() > 960) {
    EXPECT_EQ(err.find(row.quoted), std::string::npos) << part;
  }
}

TEST(QuotedNames, EveryMessageCutsANameWithTheMarkAndKeepsItsEnd) {
  const std::vector<SQuotedRow> rows = Rows(true);
  ExpectErrorRowsInOneRun(
      RowNames(rows),
      [&](const std::vector<size_t>& which) {
        return RunRowGames(rows, which, [](const SQuotedRow& row) { return RowMarks(row.name); }, true);
      },
      [&](size_t k, const std::string&, const std::string& err) { ExpectQuoted(rows[k], err); });
}

// A room's creation code runs only where runs are not headless; there a
// row's error ends its game as the box does, and the rows' messages differ,
// so each is looked for in the whole error output.
TEST(QuotedNames, TheReportOfARoomsCreationCodeCutsItsName) {
  const std::vector<SQuotedRow> rows = Rows(false);
  ExpectEachRowInOneRun(
      RowNames(rows),
      [&](const std::vector<size_t>& which) {
        return RunRowGames(rows, which, [](const SQuotedRow& row) { return Print({Str(row.name)}); }, false);
      },
      [&](size_t k, const std::string&, const SRunResult& run) { ExpectQuoted(rows[k], run.err); });
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
