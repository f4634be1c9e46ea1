// Counted loops in the shapes other compilers emit (generic pushes, double
// constants taken by double instructions), run by the vantor program: over
// locals, a global and a self variable, counting up and down, with either
// branch sense, and with the loop's variable changing kind midway.
#include <gtest/gtest.h>

#include <string>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Prints the value on top and drops show_debug_message's result.
std::string Show(const std::string& read) { return "  " + read + "\n  call.i show_debug_message 1\n  popz.v\n"; }

// for (v = from; v cmp bound; v op= step) body, the update branching back
// to the comparison (bf: the loop goes on while it holds, bt: while it fails).
std::string Loop(const std::string& v, const std::string& from, const std::string& bound, const std::string& cmp,
                 const std::string& branch, const std::string& step, const std::string& op, const std::string& body,
                 const std::string& label) {
  return "  push.d " + from + "\n  pop.v.d " + v + "\n" + label + ":\n  push.v " + v + "\n  " + bound + "\n  " + cmp +
         "\n  " + branch + " " + label + "_done\n" + body + "  push.v " + v + "\n  " + step + "\n  " + op +
         "\n  pop.v.v " + v + "\n  b " + label + "\n" + label + "_done:\n";
}

// n = n + 1 for the variable n.
std::string Count(const std::string& n) {
  return "  push.v " + n + "\n  push.d 1.0\n  add.d.v\n  pop.v.v " + n + "\n";
}

struct SCase {
  const char* name;
  std::string code;  // global initialisation code
  const char* printed;
};

TEST(CountedLoops, RunAsTheirInstructionsSay) {
  const SCase cases[] = {
      {"the process bench's sum: s = s + i * 0.5 for i below 1000",
       "  push.d 0.0\n  pop.v.d local.s\n" +
           Loop("local.i", "0.0", "push.d 1000.0", "cmp.d.v lt", "bf", "push.d 1.0", "add.d.v",
                "  push.v local.s\n  push.v local.i\n  push.d 0.5\n  mul.d.v\n  add.v.v\n  pop.v.v local.s\n", "sum") +
           Show("push.v local.s") + Show("push.v local.i"),
       "249750\n1000\n"},
      {"a global counted down by halves until it is at most 0 (bt)",
       "  push.d 0.0\n  pop.v.d local.n\n" +
           Loop("global.g", "10.0", "push.d 0.0", "cmp.d.v le", "bt", "push.d 0.5", "sub.d.v", Count("local.n"),
                "down") +
           Show("push.v local.n") + Show("push.v global.g"),
       "20\n0\n"},
      {"a self variable stepped by a 32-bit integer until it is 100000 (ne)",
       "  push.d 0.0\n  pop.v.d local.n\n" +
           Loop("self.k", "0.0", "push.i 100000", "cmp.i.v ne", "bf", "push.i 2500", "add.i.v", Count("local.n"),
                "up") +
           Show("push.v local.n") + Show("push.v self.k"),
       "40\n100000\n"},
      {"a variable that becomes an int64 at 4, then 6: the general forms from there",
       "  push.d 0.0\n  pop.v.d local.t\n" +
           Loop("local.i", "0.0", "push.d 10.0", "cmp.d.v lt", "bf", "push.d 1.0", "add.d.v",
                "  push.v local.i\n  push.d 4.0\n  cmp.d.v eq\n  bf keep\n  push.l 6\n  pop.v.l local.i\nkeep:\n"
                "  push.v local.t\n  push.v local.i\n  add.v.v\n  pop.v.v local.t\n",
                "kinds") +
           Show("push.v local.t") + Show("push.v local.i"),
       "36\n10\n"},
  };
  for (const SCase& c : cases) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("global_init\n.locals 4\n" + c.code + "end\n"));
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.out << run.err;
    EXPECT_EQ(run.out, c.printed) << c.name << "\n" << run.err;
  }
}

// A loop's variable turned into a string midway: its update fails with the
// runtime error of an add, after what the loop printed before it.
TEST(CountedLoops, AVariableTurnedToTextFailsInItsUpdate) {
  CTempFolder folder;
  SRunResult run = RunGame(
      folder, Game("global_init\n.locals 2\n" +
                   Loop("local.i", "0.0", "push.d 5.0", "cmp.d.v lt", "bf", "push.d 1.0", "add.d.v",
                        Show("push.v local.i") +
                            "  push.v local.i\n  push.d 2.0\n  cmp.d.v eq\n  bf keep\n  push.s \"x\"\n"
                            "  pop.v.s local.i\nkeep:\n",
                        "text") +
                   Show("push.v local.i") + "end\n"));
  const std::string shown = run.out + run.err;
  EXPECT_EQ(run.status, 255) << shown;
  EXPECT_EQ(run.out.rfind("0\n1\n2\n", 0), 0u) << shown.substr(0, 2000);
  EXPECT_EQ(run.out.find("\n3\n"), std::string::npos) << shown.substr(0, 2000);
  EXPECT_NE(shown.find("FATAL ERROR in"), std::string::npos) << shown.substr(0, 2000);
  EXPECT_NE(shown.find("DoAdd :: Execution Error"), std::string::npos) << shown.substr(0, 2000);
}

}  }  // namespace
