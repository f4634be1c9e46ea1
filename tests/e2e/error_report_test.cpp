// A runtime error's report through the vantor binary when the room or the
// object it names has a long name: the report keeps its error, the line
// that says where it happened and the stack frame; a name past the limit is
// shown cut at a character boundary and marked, and standard error stays
// valid UTF-8. For the room's creation code, an instance's creation code and
// a create event, ASCII and two-byte names, as usual and with the report's
// own memory refused. A long variable name, and its object's, leave the end
// of the message in place. A long debug message is split between characters.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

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

}  // namespace VANTOR_UNITY_ID
}  // namespace
