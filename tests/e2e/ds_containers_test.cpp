// A written game builds a container of every kind in its global
// initialisation code, prints it, writes it, reads it back into a new one
// and prints that, through the real vantor binary.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Expressions of the game's code in the assembler's syntax: each leaves one
// value on the stack.
struct SExpr {
  // Whole assembler lines, each ended by a newline, so pieces can be joined by plain
  // concatenation.
  std::string code;
};
// The stream's default format keeps six significant digits, enough for the small whole numbers
// used here: N(42) gives "push.d 42", then the conversion to a variant that built-ins take as an
// argument.
SExpr N(double value) {
  std::ostringstream text;
  text << "push.d " << value << "\nconv.d.v\n";
  return {text.str()};
}
// The text goes between the quotes unescaped, so it must not hold a quote or a line break.
SExpr S(const std::string& text) { return {"push.s \"" + text + "\"\nconv.s.v\n"}; }
SExpr G(const std::string& name) { return {"push.v global." + name + "\n"}; }
// Arguments go on the stack last first: the first argument ends on top.
SExpr Fn(const std::string& name, std::vector<SExpr> args) {
  std::string code;
  // Fn("ds_list_add", {G("l"), N(7), S("seven")}) emits "seven", then 7, then global.l. An
  // argument may itself be a call, since it too leaves exactly one value.
  for (auto arg = args.rbegin(); arg != args.rend(); ++arg) code += arg->code;
  return {code + "call.i " + name + " " + std::to_string(args.size()) + "\n"};
}

// Collects statements in the order they are to run. Each one takes off the single value its
// expression left, so the stack is level between statements.
struct CProgram {
  std::string code;
  void Do(const SExpr& e) { code += e.code + "popz.v\n"; }
  void Let(const std::string& name, const SExpr& e) { code += e.code + "pop.v.v global." + name + "\n"; }
  void Print(const SExpr& e) { Do(Fn("show_debug_message", {e})); }
  // A label line, then the value.
  void Show(const std::string& label, const SExpr& e) {
    // The label gets a line of its own because After looks for a whole line equal to it. Labels
    // must differ from one another, as only the first match is found.
    Print(S(label));
    Print(e);
  }
  // Writes the container, reads the text into a new one of its kind and
  // prints both texts.
  void RoundTrip(const std::string& kind, const std::string& name, const SExpr& fresh) {
    Let(name + "_text", Fn("ds_" + kind + "_write", {G(name)}));
    // The fresh expression is code, not a container: it runs here, so the copy has its own id
    // before the read fills it.
    Let(name + "_copy", fresh);
    Do(Fn("ds_" + kind + "_read", {G(name + "_copy"), G(name + "_text")}));
    Show(kind + " text", G(name + "_text"));
    // Written before the caller changes the copy, so this text must equal the first one.
    Show(kind + " again", Fn("ds_" + kind + "_write", {G(name + "_copy")}));
  }
};

std::string ContainersGame(int format) {
  CProgram p;
  p.Let("s", Fn("ds_stack_create", {}));
  p.Do(Fn("ds_stack_push", {G("s"), N(1), S("two"), N(3)}));
  p.RoundTrip("stack", "s", Fn("ds_stack_create", {}));
  // Taken from the copy: 3 was pushed last and comes off first, which leaves the size at 2.
  p.Show("stack pop", Fn("ds_stack_pop", {G("s_copy")}));
  p.Show("stack size", Fn("ds_stack_size", {G("s_copy")}));

  p.Let("q", Fn("ds_queue_create", {}));
  p.Do(Fn("ds_queue_enqueue", {G("q"), N(5), S("x")}));
  p.RoundTrip("queue", "q", Fn("ds_queue_create", {}));
  // The front value, 5, leaves the queue; "x" stays as its tail.
  p.Show("queue dequeue", Fn("ds_queue_dequeue", {G("q_copy")}));
  p.Show("queue tail", Fn("ds_queue_tail", {G("q_copy")}));

  p.Let("l", Fn("ds_list_create", {}));
  p.Do(Fn("ds_list_add", {G("l"), N(7), S("seven")}));
  p.RoundTrip("list", "l", Fn("ds_list_create", {}));
  // Positions count from 0, so 1 is the second value, "seven".
  p.Show("list value", Fn("ds_list_find_value", {G("l_copy"), N(1)}));

  p.Let("m", Fn("ds_map_create", {}));
  p.Do(Fn("ds_map_add", {G("m"), S("name"), S("vantor")}));
  p.Do(Fn("ds_map_add", {G("m"), S("n"), N(42)}));
  p.RoundTrip("map", "m", Fn("ds_map_create", {}));
  p.Show("map value", Fn("ds_map_find_value", {G("m_copy"), S("n")}));
  p.Do(Fn("ds_map_secure_save", {G("m"), S("secure.dat")}));
  // The load returns the id of a map it makes itself, so no ds_map_create comes before it.
  p.Let("m_secure", Fn("ds_map_secure_load", {S("secure.dat")}));
  p.Show("secure value", Fn("ds_map_find_value", {G("m_secure"), S("name")}));

  p.Let("p", Fn("ds_priority_create", {}));
  p.Do(Fn("ds_priority_add", {G("p"), S("low"), N(1)}));
  p.Do(Fn("ds_priority_add", {G("p"), S("high"), N(9)}));
  p.RoundTrip("priority", "p", Fn("ds_priority_create", {}));
  // Finding the maximum removes nothing.
  p.Show("priority max", Fn("ds_priority_find_max", {G("p_copy")}));
  p.Show("priority delete min", Fn("ds_priority_delete_min", {G("p_copy")}));

  p.Let("g", Fn("ds_grid_create", {N(3), N(2)}));
  p.Do(Fn("ds_grid_set", {G("g"), N(2), N(1), S("corner")}));
  // The region's corners are inclusive: four cells go from 0 to 4, which gives the sum of 16
  // below. The string at (2, 1) lies outside it.
  p.Do(Fn("ds_grid_add_region", {G("g"), N(0), N(0), N(1), N(1), N(4)}));
  // The copy starts as 1 x 1, so a width of 3 afterwards shows that reading resizes it.
  p.RoundTrip("grid", "g", Fn("ds_grid_create", {N(1), N(1)}));
  p.Show("grid width", Fn("ds_grid_width", {G("g_copy")}));
  p.Show("grid cell", Fn("ds_grid_get", {G("g_copy"), N(2), N(1)}));
  p.Show("grid sum", Fn("ds_grid_get_sum", {G("g_copy"), N(0), N(0), N(1), N(1)}));

  // Every kind has its own ids; destroying the originals leaves the copies.
  const std::vector<std::pair<std::string, int>> kinds = {{"m", 1}, {"l", 2}, {"s", 3}, {"q", 4}, {"g", 5}, {"p", 6}};
  const std::map<int, std::string> names = {{1, "map"}, {2, "list"}, {3, "stack"}, {4, "queue"}, {5, "grid"},
                                            {6, "priority"}};
  for (const auto& [name, kind] : kinds) {
    // The global keeps the old id after the destroy, so ds_exists can still be asked about it. No
    // container is created from here on, so a freed id cannot be taken again.
    p.Do(Fn("ds_" + names.at(kind) + "_destroy", {G(name)}));
    p.Show("exists " + names.at(kind), Fn("ds_exists", {G(name), N(kind)}));
    p.Show("copy exists " + names.at(kind), Fn("ds_exists", {G(name + "_copy"), N(kind)}));
  }
  return "format " + std::to_string(format) + "\nproject \"Containers\"\nglobal_init\n" + p.code + "end\n";
}

// The line after the label, or "" when the label is not printed.
std::string After(const std::string& out, const std::string& label) {
  std::istringstream lines(out);
  std::string line;
  // Whole lines are compared, which keeps "exists map" apart from "copy exists map".
  while (std::getline(lines, line))
    if (line == label) return std::getline(lines, line) ? line : "";
  return "";
}

class DsContainers : public ::testing::TestWithParam<int> {};

TEST_P(DsContainers, EveryKindIsBuiltPrintedWrittenAndReadBack) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(ContainersGame(GetParam())));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err;
  const std::map<std::string, std::string> headers = {{"stack", "66000000"}, {"queue", "CA000000"},
                                                      {"list", "2E010000"},  {"map", "92010000"},
                                                      {"priority", "F6010000"}, {"grid", "5A020000"}};
  for (const auto& [kind, header] : headers) {
    // A label that was not printed gives "", which fails the header check; without that check, two
    // missing texts would count as equal below.
    std::string text = After(run.out, kind + " text");
    EXPECT_EQ(text.substr(0, 8), header) << kind << "\n" << run.out;
    EXPECT_EQ(After(run.out, kind + " again"), text) << kind;
  }
  const std::map<std::string, std::string> values = {
      {"stack pop", "3"},          {"stack size", "2"},        {"queue dequeue", "5"},
      {"queue tail", "x"},         {"list value", "seven"},    {"map value", "42"},
      {"secure value", "vantor"},  {"priority max", "high"},   {"priority delete min", "low"},
      {"grid width", "3"},         {"grid cell", "corner"},    {"grid sum", "16"},
  };
  for (const auto& [label, value] : values) EXPECT_EQ(After(run.out, label), value) << label << "\n" << run.out;
  for (const char* kind : {"map", "list", "stack", "queue", "grid", "priority"}) {
    EXPECT_EQ(After(run.out, std::string("exists ") + kind), "0") << kind;
    EXPECT_EQ(After(run.out, std::string("copy exists ") + kind), "1") << kind;
  }
}

// Both format levels must give the same output, so the expectations do not depend on the
// parameter.
INSTANTIATE_TEST_SUITE_P(FormatLevels, DsContainers, ::testing::Values(17, 14));

}  }  // namespace
