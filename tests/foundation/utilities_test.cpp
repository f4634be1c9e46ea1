#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/array_class.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/utilities.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

TEST(UtilitiesTest, HashToNewline) {
  struct Case {
    bool version2;
    std::string text;
    std::string after;
    int32_t count;
  };
  const Case cases[] = {
      {false, "a#b\\#c", "a\rb#c", 5},
      {false, "##", "\r\r", 2},
      {false, "\\\\#", "\\#", 2},      // only the backslash right before '#' goes
      {false, "end\\", "end\\", 4},
      {false, "\xC3\xA9#", "\xC3\xA9\r", 2},  // counted in code points
      {true, "a#b\\#c", "a#b\\#c", 6},  // version-2 content is left alone
  };
  for (const Case& c : cases) {
    Run_Version2 = c.version2;
    std::string buffer = c.text;
    EXPECT_EQ(Support_HashToNewline(buffer.data()), c.count) << c.text;
    EXPECT_STREQ(buffer.c_str(), c.after.c_str());
  }
  Run_Version2 = false;
  EXPECT_EQ(Support_HashToNewline(nullptr), 0);
}

TEST(UtilitiesTest, GetEnvCopiesTheValue) {
  setenv("VANTOR_TEST_VARIABLE", "some value", 1);
  char* copy = Support_GetEnv("VANTOR_TEST_VARIABLE");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "some value");
  EXPECT_NE(copy, getenv("VANTOR_TEST_VARIABLE"));
  MemoryManager::Free(copy);
  unsetenv("VANTOR_TEST_VARIABLE");
  EXPECT_EQ(Support_GetEnv("VANTOR_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(Support_IsBigEndian(), 0);
}

// Holes left by slots stored directly are filled first, in order; then items
// append, the storage growing as needed.
TEST(UtilitiesTest, PointerArrayFillsHolesBeforeAppending) {
  int a = 0, b = 0;
  cARRAY_CLASS<int*> list;
  list.SetCapacity(4);
  list.items[0] = &a;
  list.items[2] = &a;
  list.items[4 - 1] = nullptr;
  list.used = 3;
  EXPECT_EQ(list.Add(&b), 1);
  EXPECT_EQ(list.Add(&b), 3);
  EXPECT_EQ(list.Add(&b), 4);
  for (int i = 5; i < 100000; ++i) ASSERT_EQ(list.Add(&b), i);
  EXPECT_EQ(list.used, 100000);
  EXPECT_GE(list.capacity, list.used);
  list.FreeItems();
  EXPECT_EQ(list.Add(&a), 0);
  list.FreeItems();
}

}  }  // namespace
