/*
 * Builds small games as assembler text, runs them through the vantor binary and compares what they
 * print with fixed answers. The library calls sit in global-initialisation code, where PrintLine
 * turns a family's results into one line that starts with its name, so a failing family can be
 * told from the output. State that a later call needs, such as an array, a seed or a time zone, is
 * set up by code placed before that family's line. Two of the tests run their game in both code
 * layouts.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Builders of global-initialisation code in the assembler's syntax: each
// expression leaves one value on the stack.
std::string Global(const std::string& name) { return "  push.v global." + name + "\n"; }
// Takes the bare name and adds the global. prefix itself, so StoreGlobal("d", ...) is read back by
// Global("d").
std::string StoreGlobal(const std::string& name, const std::string& expression) {
  return Store("global." + name, expression);
}
// Prints the family's name and the text of each value, separated by blanks.
std::string PrintLine(const std::string& family, const std::vector<std::string>& values) {
  // One text stays on the stack throughout: each turn appends a blank and then the value, passed
  // through string so that add.v.v joins texts even when the value is a number. Two zeros under
  // "events" print "events 0 0". The last popz.v drops the result of show_debug_message.
  std::string code = Str(family);
  for (const std::string& v : values) code += Str(" ") + "  add.v.v\n" + Call("string", {v}) + "  add.v.v\n";
  return code + "  call.i show_debug_message 1\n  popz.v\n";
}

TEST(LibraryEndToEnd, EveryFamilyPrintsItsLine) {
  std::string code;
  // Edge cases with one settled answer: 2.5 rounds to the even 2, y grows downwards so the
  // direction to (1, -1) is 45, the median of four values is the upper middle one (3), and clamp
  // with its bounds swapped (8, 2) gives 2.
  code += PrintLine(
      "maths",
      {Call("round", {Num(2.5)}), Call("sign", {Num(-0.5)}), Call("point_direction", {Num(0), Num(0), Num(1), Num(-1)}),
       Call("median", {Num(1), Num(2), Num(3), Num(4)}), Call("lengthdir_x", {Num(10), Num(60)}),
       Call("sin", {"  push.d 3.141592653589793\n  conv.d.v\n"}), Call("clamp", {Num(5), Num(8), Num(2)}),
       Call("angle_difference", {Num(10), Num(350)}), Call("max", {Num(3), Num(7), Num(5)})});
  code += PrintLine("types", {Call("typeof", {Num(1.5)}), Call("is_string", {Str("a")}),
                              Call("typeof", {Call("int64", {Num(3)})}), Call("is_bool", {Call("bool", {Num(1)})})});
  code += StoreGlobal("arr", Call("array_create", {Num(3), Num(7)}));
  // Writing index 4 of a three-element array grows it to length 5, while index 0 keeps its 7.
  code += Drop(Call("array_set", {Global("arr"), Num(4), Num(9)}));
  code += PrintLine("arrays",
                    {Call("array_length_1d", {Global("arr")}), Call("array_get", {Global("arr"), Num(4)}),
                     Call("array_get", {Global("arr"), Num(0)}), Call("array_equals", {Global("arr"), Global("arr")})});
  // The seed is set twice, and each time the very next draw is irandom(1000000): the first is kept
  // in a global, the second opens the printed line. Another draw put between a seeding and its
  // irandom would make the two differ.
  code += Drop(Call("random_set_seed", {Num(42)}));
  code += StoreGlobal("first", Call("irandom", {Num(1000000)}));
  code += Drop(Call("random_set_seed", {Num(42)}));
  code +=
      PrintLine("random", {Call("irandom", {Num(1000000)}), Global("first"), Call("irandom_range", {Num(5), Num(5)}),
                           Call("random_get_seed"), Call("choose", {Str("x")}), Call("irandom", {Num(0)})});
  // Lengths count characters, not bytes (two characters in five bytes give 2), replaced text is
  // not searched again (aaa becomes six letters), and string_count counts overlapping matches, so
  // aa occurs 3 times in aaaa.
  code +=
      PrintLine("strings", {Call("string_upper", {Str("abc")}), Call("string_length", {Str("\xC3\xA9\xE2\x82\xAC")}),
                            Call("string_pos", {Str("c"), Str("abc")}),
                            Call("string_replace_all", {Str("aaa"), Str("a"), Str("aa")}),
                            Call("string_format", {Num(3.14159), Num(3), Num(2)}), Call("chr", {Num(8364)}),
                            Call("string_count", {Str("aa"), Str("aaaa")})});
  code += Drop(Call("date_set_timezone", {Num(1)}));
  code += StoreGlobal("d", Call("date_create_datetime", {Num(2024), Num(2), Num(29), Num(13), Num(45), Num(30)}));
  // 29 February 2024 has 59 days of its year before it, a month after 31 January 2023 runs over
  // into March (3), and 2100 is no leap year, so its 29 February is invalid (0).
  code += PrintLine("dates",
                    {Call("date_get_year", {Global("d")}), Call("date_get_day_of_year", {Global("d")}),
                     Call("date_get_month",
                          {Call("date_inc_month", {Call("date_create_date", {Num(2023), Num(1), Num(31)}), Num(1)})}),
                     Call("date_valid_date", {Num(2100), Num(2), Num(29)}), Call("date_time_string", {Global("d")})});
  code += Drop(Call("variable_global_set", {Str("vg"), Num(12)}));
  code += PrintLine("variables", {Call("variable_global_exists", {Str("vg")}), Call("variable_global_get", {Str("vg")}),
                                  Call("variable_global_exists", {Str("nope")})});
  code += Drop(Call("game_set_speed", {Num(30), Num(0)}));
  // The same speed read in two units: 30 steps a second, and 1000000 / 30 = 33333.33 microseconds
  // a step.
  code += PrintLine("misc",
                    {Call("game_get_speed", {Num(0)}), Call("game_get_speed", {Num(1)}), Call("alarm_get", {Num(0)})});
  // This game declares no objects, so neither call finds an event to run and both answer 0.
  code += PrintLine("events", {Call("event_user", {Num(0)}), Call("event_perform", {Num(3), Num(0)})});

  // Date texts follow the user's locale: the run uses the C locale.
  setenv("LC_ALL", "C", 1);
  // Old and new code layouts alike.
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\nglobal_init\n" + code + "end\n"));
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    for (const char* line : {"maths 2 -1 45 3 5 0 2 20 7", "types number 1 int64 1", "arrays 5 9 7 1",
                             "strings ABC 2 3 aaaaaa  3.14 \xE2\x82\xAC 3", "dates 2024 59 3 0 13:45:30",
                             "variables 1 12 0", "misc 30 33333.33 -1", "events 0 0"})
      EXPECT_NE(run.out.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << run.out;
    // The same seed gives the same number again.
    size_t at = run.out.find("random ");
    // The drawn number is not fixed in the test, so this line is taken apart instead of compared
    // whole. The check must come before substr, as at + 7 skips the seven characters of "random "
    // and means nothing when the line was not found.
    ASSERT_NE(at, std::string::npos) << run.out;
    std::istringstream line(run.out.substr(at + 7, run.out.find('\n', at) - at - 7));
    std::string again, first, rest;
    line >> again >> first;
    std::getline(line, rest);
    EXPECT_EQ(again, first);
    // Reading with >> stops before the blank after the second number, so the rest begins with one.
    EXPECT_EQ(rest, " 5 42 x 0");
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  }
}

// base64 over texts: padding, and a decode that stops at a character outside
// the alphabet with what it decoded before it.
TEST(LibraryEndToEnd, Base64OverTexts) {
  // Two bytes need one padding sign (YWI=). In YW*j the two characters before the star carry 12
  // bits, enough for the single byte a.
  const std::string code =
      PrintLine("base64", {Call("base64_encode", {Str("abc")}), Call("base64_encode", {Str("ab")}),
                           Call("base64_decode", {Str("YWJj")}), Call("base64_decode", {Str("YW*j")}),
                           Call("base64_decode", {Call("base64_encode", {Str("Vantor!")})})});
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("global_init\n" + code + "end\n"));
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("base64 YWJj YWI= abc a Vantor!\n"), std::string::npos) << run.out;
}

// Event built-ins on an instance the global code creates: its create event
// prints, runs its ancestor's create event (the parent has none) and its user
// event 2, which reads and writes its variables by name.
TEST(LibraryEndToEnd, EventsRunOnACreatedInstance) {
  const std::string print = "  call.i show_debug_message 1\n  popz.v\n";
  // Declaration order matters: instance_create_depth names its object by index, and 2 is low, the
  // third declared. User events are numbered from 10 among the other events, so event_user(2) runs
  // "other 12".
  std::string game =
      "object top\n  event create\n" + Str("events inherited") + print + "  end\nend\n" +
      "object middle parent top\nend\n" +
      "object low parent middle\n  event create\n" + Str("events create") + print +
      Drop(Call("event_inherited")) + Drop(Call("event_user", {Num(2)})) + "  end\n" +
      "  event other 12\n" + Drop(Call("variable_instance_set", {"  push.v self.id\n", Str("hp"), Num(7)})) +
      Str("events user ") + Call("string", {Call("variable_instance_get", {"  push.v self.id\n", Str("hp")})}) +
      "  add.v.v\n" + print + "  end\nend\n" + "global_init\n" +
      Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(2)})) + "end\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + game));
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    // The order shows that event_inherited runs the ancestor's event to its end before low's
    // create event goes on to event_user.
    EXPECT_TRUE(HasLinesInOrder(run.out, {"events create", "events inherited", "events user 7"}, missing))
        << "missing " << missing << " in\n" << run.out;
  }
}

}  }  // namespace
