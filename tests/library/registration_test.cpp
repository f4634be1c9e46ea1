/*
 * Pins the order in which two library areas enter their built-ins in the global function table.
 * Registered runs one area on an empty table and hands back the names, so that positions start at
 * 0, and IndexOf turns names into positions to compare. The table is shared state, so each use
 * empties it again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "library/library_services.h"

namespace { namespace VANTOR_UNITY_ID {

std::vector<std::string> Registered(void (*area)()) {
  // Entries left by another area would shift the positions, so the table is emptied before the
  // area runs as well as after.
  Code_Function_Free();
  area();
  std::vector<std::string> names;
  // The names are copied into strings, so the list outlives the table emptied below.
  for (int32_t i = 0; i < Code_Function_Count; ++i) names.push_back(Code_Function_Table[i]->name);
  Code_Function_Free();
  return names;
}

int32_t IndexOf(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return int32_t(i);
  return -1;
}

TEST(Registration, MathAreaInOrder) {
  std::vector<std::string> names = Registered(InitMathFunctions);
  ASSERT_EQ(names.size(), 117u);
  EXPECT_EQ(names.front(), "is_bool");
  EXPECT_EQ(names.back(), "angle_difference");
  const char* order[] = {"typeof", "array_length_1d", "array_copy", "random", "randomise", "abs", "log10", "sin",
                         "darctan2", "logn", "min", "median", "choose", "clamp", "ptr", "string_format",
                         "string_hash_to_newline", "point_distance", "dot_product_3d_normalized",
                         "math_set_epsilon"};
  // Starting at -1 lets a name at position 0 pass, while a missing name, also -1, still fails the
  // strict comparison.
  int32_t last = -1;
  for (const char* name : order) {
    int32_t index = IndexOf(names, name);
    EXPECT_GT(index, last) << name;
    last = index;
  }
  // Registered left the table empty, so the area is entered again to look at the entries
  // themselves.
  Code_Function_Free();
  InitMathFunctions();
  int32_t clamp = -1, randomize = -1, randomise = -1;
  ASSERT_TRUE(Code_Function_Find("clamp", clamp));
  ASSERT_TRUE(Code_Function_Find("randomize", randomize));
  ASSERT_TRUE(Code_Function_Find("randomise", randomise));
  EXPECT_EQ(Code_Function_Table[clamp]->flag, 1);
  EXPECT_EQ(Code_Function_Table[clamp]->argumentCount, 3);
  EXPECT_EQ(Code_Function_Table[randomize]->handler, Code_Function_Table[randomise]->handler);
  Code_Function_Free();
}

TEST(Registration, MiscAreaShiftsWithoutTheExternalsInSteamMode) {
  bool saved = Run_CommandLineFlags.steam;
  Run_CommandLineFlags.steam = false;
  std::vector<std::string> plain = Registered(InitMiscFunctions);
  Run_CommandLineFlags.steam = true;
  std::vector<std::string> steam = Registered(InitMiscFunctions);
  // Restored before the first ASSERT, which leaves the test on failure and would otherwise leave
  // the flag changed.
  Run_CommandLineFlags.steam = saved;
  ASSERT_EQ(plain.size(), steam.size() + 21);
  EXPECT_EQ(IndexOf(steam, "external_call"), -1);
  // The 21 entries that steam mode leaves out stand in one run from external_define up to
  // window_handle, so the names checked below sit 21 places earlier there.
  EXPECT_EQ(IndexOf(plain, "external_define") + 21, IndexOf(plain, "window_handle"));
  for (const char* name : {"window_handle", "show_debug_message", "alarm_get", "date_current_datetime",
                           "date_get_timezone", "game_get_speed"})
    EXPECT_EQ(IndexOf(plain, name), IndexOf(steam, name) + 21) << name;
  EXPECT_EQ(plain.back(), "game_get_speed");
  EXPECT_EQ(IndexOf(plain, "date_get_timezone") - IndexOf(plain, "date_current_datetime"), 48);
}

}  }  // namespace
