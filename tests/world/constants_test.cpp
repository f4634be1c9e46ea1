// The constant table: the built-in constants with their flag-dependent
// entries, lookups by name, checked option constants and identifier
// resolution against the assets of a loaded game.
#include <cstring>
#include <vector>

#include "foundation/constants.h"
#include "host/dialogs.h"
#include "interpreter/scripts.h"
#include "runner/game_header.h"
#include "world/room_table.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// The constant table, the two run flags and the message hook are global, so the fixture resets
// them around each test.
class ConstantsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // A game loaded earlier in the process may have set the flag.
    Run_CommandLineFlags.steam = false;
    Code_Constant_Free();
    Host_SetMessageHook([this](const std::string& text) { messages_.push_back(text); });
  }
  void TearDown() override {
    // The hook captures this, so it must be gone before the fixture is destroyed.
    Host_SetMessageHook({});
    Code_Constant_Free();
    Run_Version2 = false;
    Run_CommandLineFlags.steam = false;
    WorldTest::TearDown();
  }
  // Reads val without looking at the kind, so it suits real constants only. A missing name fails
  // the test but still returns a number that no case expects, so the remaining checks go on.
  static double Value(const char* name) {
    const SValue* v = Code_Constant_Find(name);
    EXPECT_NE(v, nullptr) << name;
    return v ? v->val : -12345;
  }
  std::vector<std::string> messages_;
};

TEST_F(ConstantsTest, BuiltInValuesAndTheirFlags) {
  Run_Version2 = false;
  Code_Constant_Init();
  struct SCase {
    const char* name;
    double value;
  };
  // Colours keep blue in the high byte: c_orange is 4235519 = 0x40A0FF, that is blue 64, green 160
  // and red 255.
  const SCase cases[] = {
      {"self", -1}, {"noone", -4}, {"local", -7}, {"c_orange", 4235519}, {"c_silver", 12632256},
      {"bm_inv_src_colour", 4}, {"bm_src_alpha_sat", 11}, {"mb_any", -1}, {"mb_middle", 3},
      {"vk_f10", 121}, {"vk_f11", 128}, {"vk_f12", 129}, {"vk_ralt", 165}, {"gp_axisrv", 32788},
      {"ev_clean_up", 12}, {"ev_trigger", 11}, {"ev_user15", 25}, {"ev_close_button", 30},
      {"ev_system_event", 75}, {"cr_none", -1}, {"cr_size_nesw", -6}, {"cr_size_all", -22},
      {"os_psp", 2}, {"os_uwp", 18}, {"phy_joint_angle", 8}, {"phy_joint_motor_speed", 7},
      {"phy_joint_frequency", 18}, {"audio_3d", 2}, {"ugc_match_ControllerBindings", 11},
      {"buffer_text", 13}, {"buffer_seek_end", 2}, {"dll_stdcall", 1}, {"timezone_utc", 1},
  };
  for (const SCase& c : cases) EXPECT_EQ(Value(c.name), c.value) << c.name;
  uint64_t bits;
  // pi is the single-precision value widened to double: its low 29 bits are zero, where the double
  // nearest to pi ends in 54442D18. Comparing the bits pins this down, which a check with a
  // tolerance would let slip.
  std::memcpy(&bits, &Code_Constant_Find("pi")->val, 8);
  EXPECT_EQ(bits, 0x400921FB60000000ull);
  // The beginning of a longer name, here cr_size_nesw, must not match.
  EXPECT_EQ(Code_Constant_Find("cr_size_ne"), nullptr);
  // Version-2 names are missing while the flag is clear.
  for (const char* name : {"tf_point", "mip_on", "ev_cleanup", "ev_pre_create", "ev_gesture_tap",
                           "ev_global_gesture_rotate_end"})
    EXPECT_EQ(Code_Constant_Find(name), nullptr) << name;

  Code_Constant_Free();
  EXPECT_EQ(Code_Constant_Count(), 0);
  // Both flags have to be set before Init, which picks the entries by them. Version 2 brings in
  // the names missing above and drops os_psp; steam drops dll_cdecl.
  Run_Version2 = true;
  Run_CommandLineFlags.steam = true;
  Code_Constant_Init();
  EXPECT_EQ(Value("tf_anisotropic"), 2);
  EXPECT_EQ(Value("ev_cleanup"), 12);
  EXPECT_EQ(Value("ev_pre_create"), 14);
  EXPECT_EQ(Value("ev_gesture_rotate_end"), 12);
  EXPECT_EQ(Value("ev_global_gesture_tap"), 64);
  EXPECT_EQ(Code_Constant_Find("os_psp"), nullptr);
  EXPECT_EQ(Code_Constant_Find("dll_cdecl"), nullptr);
}

TEST_F(ConstantsTest, CaseRulesAndShadowing) {
  Code_Constant_Init();
  EXPECT_EQ(Value("VK_LEFT"), 37) << "lookups by name ignore case";
  EXPECT_EQ(Value("Os_Amazon"), 19) << "the platform's too";
  // Apart from case the whole name has to match: too short, too long, a trailing space and an
  // empty name all fail.
  for (const char* name : {"c_re", "c_redd", "vk_left ", ""}) EXPECT_EQ(Code_Constant_Find(name), nullptr) << name;
  SValue result = SValue_MakeUndefined();
  EXPECT_FALSE(Code_Constant_Resolve("VK_LEFT", result)) << "resolution compares exactly";
  // A failed resolve leaves -1 in the result, and the asset test below counts on that too.
  EXPECT_EQ(result.val, -1);
  EXPECT_TRUE(Code_Constant_Resolve("vk_left", result));
  EXPECT_EQ(result.val, 37);

  // An option constant named like a built-in shadows it, with the value 0.
  EXPECT_TRUE(Code_Constant_AddChecked("c_red"));
  EXPECT_EQ(Value("c_red"), 0);
  EXPECT_TRUE(Code_Constant_Resolve("c_red", result));
  EXPECT_EQ(result.val, 0);

  // Any later entry shadows the rows, whatever its value; the rows stay listed.
  SValue text = SValue_MakeUndefined();
  SValue_InitString(text, "amazon");
  Code_Constant_Add("os_amazon", text);
  // The checks below read the string after this release, so the table has to hold its own copy or
  // reference.
  SValue_Clear(text);
  ASSERT_EQ(SValue_Kind(*Code_Constant_Find("OS_AMAZON")), VALUE_STRING);
  EXPECT_STREQ(Code_Constant_Find("OS_AMAZON")->pRefString->m_pString, "amazon");
  EXPECT_TRUE(Code_Constant_Resolve("os_amazon", result));
  EXPECT_EQ(SValue_Kind(result), VALUE_STRING);
  SValue_Clear(result);
  // Shadowing affects lookups only. By index the platform's row and the added string are both
  // present, hence 2.
  int32_t amazons = 0;
  for (int32_t i = 0; i < Code_Constant_Count(); ++i) amazons += std::strcmp(Code_Constant_Name(i), "os_amazon") == 0;
  EXPECT_EQ(amazons, 2);

  EXPECT_TRUE(Code_Constant_AddChecked("  my_const\t "));
  EXPECT_EQ(Value("my_const"), 0);
  EXPECT_EQ(Value("MY_CONST"), 0);
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(Code_Constant_AddChecked("2fast"));
  EXPECT_FALSE(Code_Constant_AddChecked("   "));
  EXPECT_FALSE(Code_Constant_AddChecked("a-b"));
  ASSERT_EQ(messages_.size(), 3u);
  // The name is trimmed before it goes into the message and is followed by two spaces. The blank
  // name therefore leaves three in a row: one before the empty name and two after it.
  EXPECT_EQ(messages_[0], "Constant name 2fast  is not valid.");
  EXPECT_EQ(messages_[1], "Constant name   is not valid.");
  SValue_Clear(result);
}

// Count, Name and Value list the built-in constants in their order (each
// kind of run its own), the platform's after them, then the added entries;
// the flags are read when Init runs, not later.
TEST_F(ConstantsTest, EntriesInOrderForEachKindOfRun) {
  struct SCase {
    bool version2, steam;
    int32_t count;         // built-in and platform entries
    int32_t lastBuiltIn;   // index of buffer_seek_end, followed by the platform's os_amazon
  };
  // Steam removes 2 entries and version 2 adds 34 on balance: 549 - 2 = 547, 549 + 34 = 583, 583 -
  // 2 = 581. After the last built-in come 72 platform entries in each run, for example 549 - 476 -
  // 1.
  const SCase cases[] = {{false, false, 549, 476}, {false, true, 547, 474}, {true, false, 583, 510},
                         {true, true, 581, 508}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "version2 " << c.version2 << " steam " << c.steam);
    Run_Version2 = c.version2;
    Run_CommandLineFlags.steam = c.steam;
    Code_Constant_Init();
    // Turned over after Init to expose a late read: in the first case a table that looked at the
    // flags now would count 581 instead of 549.
    Run_Version2 = !c.version2;
    Run_CommandLineFlags.steam = !c.steam;
    ASSERT_EQ(Code_Constant_Count(), c.count);
    EXPECT_EQ(Code_Constant_Find("tf_point") != nullptr, c.version2);
    EXPECT_EQ(Code_Constant_Find("os_psp") != nullptr, !c.version2);
    EXPECT_EQ(Code_Constant_Find("dll_cdecl") != nullptr, !c.steam);
    EXPECT_STREQ(Code_Constant_Name(0), "self");
    EXPECT_EQ(Code_Constant_Value(0)->val, -1);
    EXPECT_STREQ(Code_Constant_Name(c.lastBuiltIn), "buffer_seek_end");
    EXPECT_STREQ(Code_Constant_Name(c.lastBuiltIn + 1), "os_amazon");
    EXPECT_EQ(Code_Constant_Value(c.lastBuiltIn + 1)->val, 19);
    EXPECT_STREQ(Code_Constant_Name(c.count - 1), "fb_login_forcing_safari");
    // The audio constants are defined twice: both are listed, each a real.
    std::vector<int32_t> audio3d;
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(SValue_Kind(*Code_Constant_Value(i)), VALUE_REAL) << Code_Constant_Name(i);
      if (std::strcmp(Code_Constant_Name(i), "audio_3d") == 0) audio3d.push_back(i);
    }
    EXPECT_EQ(audio3d.size(), 2u);

    Code_Constant_AddReal("added_first", 1);
    Code_Constant_AddReal("added_second", 2);
    ASSERT_EQ(Code_Constant_Count(), c.count + 2);
    EXPECT_STREQ(Code_Constant_Name(c.count), "added_first");
    EXPECT_EQ(Code_Constant_Value(c.count + 1)->val, 2);
    // One below the first index and one past the last: with 549 rows the added entries sit at 549
    // and 550, so 551 is the first index without an entry.
    for (int32_t index : {-1, c.count + 2}) {
      EXPECT_EQ(Code_Constant_Name(index), nullptr) << index;
      EXPECT_EQ(Code_Constant_Value(index), nullptr) << index;
    }
    // Freed, nothing is left; a new Init starts from nothing added.
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_EQ(Code_Constant_Name(0), nullptr);
    EXPECT_EQ(Code_Constant_Find("self"), nullptr);
    EXPECT_EQ(Code_Constant_Find("added_first"), nullptr);
  }
  Run_Version2 = false;
  Run_CommandLineFlags.steam = false;
  Code_Constant_Init();
  EXPECT_EQ(Code_Constant_Count(), 549);
  EXPECT_EQ(Code_Constant_Find("added_first"), nullptr);
  // Init again selects the rows anew; what was added stays after them.
  Code_Constant_AddReal("kept", 3);
  Code_Constant_Init();
  // The second Init replaces the 549 rows instead of adding them again, so the one added entry
  // makes 550.
  ASSERT_EQ(Code_Constant_Count(), 550);
  EXPECT_STREQ(Code_Constant_Name(549), "kept");
}

TEST_F(ConstantsTest, OptionConstantsStopAtTheFirstInvalidName) {
  Option_ConstantNames = {"first_ok", "2bad", "never_defined"};
  // Names are defined one by one, so first_ok stays in the table although the call as a whole
  // fails at 2bad.
  EXPECT_FALSE(Code_Constant_Prepare());
  EXPECT_NE(Code_Constant_Find("first_ok"), nullptr);
  EXPECT_EQ(Code_Constant_Find("never_defined"), nullptr);
  EXPECT_EQ(messages_, (std::vector<std::string>{"Constant name 2bad  is not valid."}));
  // The list is global, so names left here could be defined by a later test that calls Prepare.
  Option_ConstantNames.clear();
}

TEST_F(ConstantsTest, TrimDropsControlAndHighBytes) {
  char* out = nullptr;
  // The bytes C3 A9 are one accented letter in UTF-8. They go from both ends along with the
  // control byte and the newline, while the space between x and y stays.
  Support_TrimString(out, "\x01 \xC3\xA9x y\xC3\xA9\n");
  EXPECT_STREQ(out, "x y");
  Support_TrimString(out, " \t ");
  EXPECT_STREQ(out, "");
  Support_TrimString(out, nullptr);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ConstantsTest, AssetsComeBeforeConstantsInTheirOrder) {
  Code_Constant_Init();
  // Sprites and objects are each numbered from 0. shared is sprite 1 but object 0, so the value
  // alone shows which table answered.
  ASSERT_TRUE(Load("sprite c_red\n"
                   "sprite shared\n"
                   "object shared\nend\n"
                   "object only_object\nend\n"
                   "script my_script\n  exit.i\nend\n"
                   "room my_room\nend\n"
                   "path my_path\n  point 0 0\nend\n"
                   "constant SleepyOption 3\n"));
  // Prepare has to follow Load, which supplies the option names. It defines SleepyOption as 0, not
  // as the 3 in the game text.
  ASSERT_TRUE(Code_Constant_Prepare());
  SValue result = SValue_MakeUndefined();
  struct SCase {
    const char* name;
    bool found;
    double value;
  };
  const SCase cases[] = {
      {"c_red", true, 0},          // the sprite, not the colour
      {"shared", true, 1},         // sprites before objects
      {"only_object", true, 1},    // object index
      {"my_path", true, 0},
      {"my_script", true, 0},
      {"my_room", true, 0},
      {"SleepyOption", true, 0},   // an option constant
      {"sleepyoption", false, -1},
      {"nothing_here", false, -1},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Code_Constant_Resolve(c.name, result), c.found) << c.name;
    EXPECT_EQ(result.val, c.value) << c.name;
  }
  SValue_Clear(result);
}

}  }  // namespace
