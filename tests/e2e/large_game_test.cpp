// Games of thousands of code units load, run and are freed (run under the
// sanitizers by the suite: the test has no time limit of its own); the load
// bench meets 50,000 and 100,000 units, where a cost per unit that grows
// shows. A game at the runner's limit of object types loads; one past it is
// refused, and so is an object_add past it.
#include <gtest/gtest.h>

#include "code_builders.h"
#include "large_game.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

struct SLargeCase {
  const char* what;
  int formatLevel;
  int32_t scripts;
  int32_t events;
};

void PrintTo(const SLargeCase& c, std::ostream* out) { *out << c.what; }

class LargeGame : public ::testing::TestWithParam<SLargeCase> {};

TEST_P(LargeGame, LoadsRunsAndEnds) {
  const SLargeCase& c = GetParam();
  SLargeGameShape shape;
  shape.formatLevel = c.formatLevel;
  shape.scripts = c.scripts;
  shape.objects = 5000;
  shape.events = c.events;
  shape.globals = 500;
  shape.instanceNames = 500;
  shape.strings = 2000;
  shape.stringLength = 40;
  ASSERT_GE(LargeGame_Units(shape), c.scripts + c.events);
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(GameWriter_BuildFromText(LargeGame_Text(shape), file, error)) << error;

  CTempFolder folder;
  SRunResult run = RunGame(folder, file, {}, 2);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  // The global initialisation printed what the last script returned: calls
  // resolved to the right one of all the scripts.
  EXPECT_NE(run.out.find(std::to_string(c.scripts - 1) + "\n"), std::string::npos) << run.out.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Units, LargeGame,
                         ::testing::Values(SLargeCase{"ten thousand", 17, 5000, 4999},
                                           SLargeCase{"old layout", 14, 4000, 4000}),
                         [](const ::testing::TestParamInfo<SLargeCase>& info) {
                           return info.param.formatLevel > 14 ? std::string("TenThousand") : std::string("OldLayout");
                         });

// A game of count object types: the first, "a", with the create event's
// code and one instance in the room, then empty ones.
std::vector<uint8_t> TypesGame(const std::string& create, int32_t count) {
  std::string text = "object a\n  event create\n" + create + "  end\nend\n";
  for (int32_t i = 1; i < count; ++i) text += "object o" + std::to_string(i) + "\nend\n";
  return Game(text + "room r\n  instance a 0 0\nend\n");
}

// A game of as many object types as the runner takes loads and runs; one
// more is refused at load with its count and the limit (the file is sound:
// no word of damage).
class ObjectTypeLimit : public ::testing::TestWithParam<int32_t> {};

TEST_P(ObjectTypeLimit, TypesUpToTheLimitRunAndOneMoreIsRefused) {
  const int32_t count = GetParam();
  CTempFolder folder;
  SRunResult run = RunGame(
      folder, TypesGame("    push.s \"ready\"\n    conv.s.v\n    call.i show_debug_message 1\n    popz.v\n", count),
      {}, 1);
  if (count <= 100000) {
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 2000);
    EXPECT_EQ(run.out, "ready\n") << run.err.substr(0, 2000);
    return;
  }
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const std::string said = "Error on load\nThe game has " + std::to_string(count) +
                           " object types, more than the runner's limit of 100000\n";
  EXPECT_NE(run.err.find(said), std::string::npos) << run.err.substr(0, 2000);
  EXPECT_EQ(run.err.find("chunk"), std::string::npos) << run.err.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Counts, ObjectTypeLimit, ::testing::Values(100000, 100001));

// object_add gives the indices below the same limit and refuses the rest
// (an index of 100000 and above is an instance id): a game of 99,990 types
// adds twelve, gets 99990 to 99999, then -1 twice, each refusal reported
// without ending the game. Each index it gave names its type: an instance
// made of it is what with and instance_number find.
TEST(ObjectAddLimit, AddsStopBelowTheInstanceIds) {
  constexpr int32_t kLoaded = 99990;
  constexpr int kAdds = 12;
  std::string create;
  for (int k = 0; k < kAdds; ++k) {
    const std::string tag = "a" + std::to_string(k);
    // with (t) counts the instances it visits into global.n.
    const std::string with = Var("global.t") + "    conv.v.i\n    pushenv " + tag + "_end\n" + tag + "_body:\n" +
                             Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n") + tag +
                             "_end:\n    popenv " + tag + "_body\n";
    create += Store("global.t", Call("object_add")) + Store("global.n", Num(0)) + Var("global.t") + Num(0) +
              "    cmp.v.v ge\n    bf " + tag + "_none\n" +
              Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), Var("global.t")})) + with + tag +
              "_none:\n" +
              Print({Str("added"), Var("global.t"), Var("global.n"), Call("instance_number", {Var("global.t")})});
  }
  CTempFolder folder;
  // Headless: a refused call is reported and the game goes on.
  const SRunResult run = RunGame(folder, TypesGame(create, kLoaded), {"-headless"}, 1);
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 2000);
  std::string expected;
  for (int32_t index = kLoaded; index < 100000; ++index) expected += "added " + std::to_string(index) + " 1 1\n";
  // -1 names no type: nothing is made, and instance_number(-1) counts self.
  expected += "added -1 0 1\nadded -1 0 1\n";
  EXPECT_EQ(run.out, expected) << run.err.substr(0, 2000);
  EXPECT_EQ(Occurrences(run.err, "object_add :: every object index below the runner's limit of 100000 is taken\n"), 2u)
      << run.err.substr(0, 2000);
}

}  }  // namespace
