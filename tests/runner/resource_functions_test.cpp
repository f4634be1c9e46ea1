// The resource area: its registration table, failure values and messages of
// the handlers, asset lookups, script_execute, object parents, rooms and the
// tables behind sprites, backgrounds, fonts and sounds.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "audio/audio_services.h"
#include "audio/sound.h"
#include "drawing/background.h"
#include "drawing/font.h"
#include "drawing/sprite.h"
#include "drawing/texture_handles.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_frame.h"
#include "library/arrays.h"
#include "library/library_call.h"
#include "process_temp.h"
#include "rendering/texture_page_handles.h"
#include "runner/game_header.h"
#include "runner/resource_functions.h"
#include "world/path_table.h"
#include "world/room_table.h"
#include "world/timelines.h"
#include "world/world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using libtest::Real;
using libtest::SCall;
using libtest::Text;

// A game with a little of everything the handlers look at.
const char* const kGame =
    "sprite spr_ball size 16 8 frames 2\n"
    "sprite shared\n"
    "sprite spr_vector form extended kind 1\n"
    "sprite spr_bones form extended kind 2\n"
    "object shared\nend\n"
    "object obj_base\nend\n"
    "object obj_child parent obj_base\nend\n"
    "object obj_grandchild parent obj_child\nend\n"
    "path pth_three\n  point 0 0\n  point 10 0\n  point 10 10\nend\n"
    "script scr_count\n  push.v self.argument_count\n  ret.v\nend\n"
    "script scr_text\n  push.s \"hello\"\n  conv.s.v\n  ret.v\nend\n"
    "room rm_first\nend\n"
    "constant only_a_constant 42\n"
    "option new_audio 0\n";

// Tests call handlers directly through SCall instead of running game code. LoadGame fills the
// tables, CallReal runs one handler and reads its numeric result, and TakeReport empties the error
// state so that one call's report can't decide the check of the next.
class ResourceTest : public WorldTest {
 protected:
  // VMIgnoreErrors is a global, so raising it here obliges TearDown to lower it again.
  void SetUp() override {
    WorldTest::SetUp();
    VMIgnoreErrors = true;
  }
  // The tables freed here are globals that tests fill at run time, so leftovers would shift the
  // indices the next test expects. The font values are the ones FontsPathsAndTimelines reads back
  // as defaults, 1 and 1024. The base TearDown runs last, mirroring SetUp.
  void TearDown() override {
    VMIgnoreErrors = false;
    Background_Free();
    Font_Free();
    Sound_DeleteAll();
    Path_FreeAll();
    TimeLine_FreeAll();
    Game_Options.newAudioEngine = false;
    Font_AntiAlias = true;
    Font_DynamicTextureSize = 1024;
    WorldTest::TearDown();
  }
  // The tests use fixed indices that follow the order of the declarations in kGame: sprites 0 to 3
  // are spr_ball, shared, spr_vector and spr_bones, and objects start with shared at 0 and
  // obj_base at 1. Extra text goes at the end so that it doesn't renumber these. A failed ASSERT
  // here leaves only this helper, not the calling test.
  void LoadGame(const std::string& extra = "") {
    ASSERT_TRUE(Load(std::string(kGame) + extra));
    ASSERT_TRUE(Script_Prepare());
  }
  // The text of the last report, then the state cleared for the next call.
  static std::string TakeReport() {
    // Either a missing ErrorLast or a null string counts as no report and gives "", which is what
    // the silent cases compare with. The text is copied into a std::string before the reset, so
    // the result doesn't depend on the error state afterwards.
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    Error_ResetState();
    VMErrorRaised = false;
    return text;
  }
  // The number is read while the call object still exists; the call and its result end with this
  // function. Tests that need a string or an array keep an SCall of their own.
  static double CallReal(TBuiltinHandler handler, std::vector<SValue> args) {
    SCall call(handler, std::move(args));
    return call.Number();
  }
};

// Looks a function up by name and optionally hands out its argument count and handler. On a miss
// the output variables keep their old contents, so callers have to check the return value before
// using them.
bool Registered(const char* name, int32_t* count = nullptr, TBuiltinHandler* handler = nullptr) {
  int32_t index;
  if (!Code_Function_Find(name, index)) return false;
  const char* n;
  TBuiltinHandler h;
  int32_t argc, flag;
  Code_Function_GetInfo(index, n, h, argc, flag);
  if (count) *count = argc;
  if (handler) *handler = h;
  return true;
}

TEST_F(ResourceTest, RegistrationFollowsTheContentVersion) {
  // Both content versions run in one test, so the same list of names is checked for presence in
  // one round and for absence in the other.
  for (int major : {1, 2}) {
    Code_Function_Free();  // only this load's registrations
    ASSERT_TRUE(Load("major " + std::to_string(major) + "\n"));
    bool v2 = major == 2;
    for (const char* name : {"object_get_depth", "object_set_depth", "room_set_view"})
      EXPECT_EQ(Registered(name), !v2) << name << " " << major;
    for (const char* name : {"room_set_viewport", "room_get_viewport", "room_get_camera", "room_set_camera",
                             "sprite_set_speed", "sprite_get_speed_type", "sprite_get_speed"})
      EXPECT_EQ(Registered(name), v2) << name << " " << major;
    int32_t count = 0;
    // script_execute has a call index of its own; its entry is in the table.
    bool any = false;
    // The table is walked by entry rather than asked through Code_Function_Find, since the entry
    // itself is what has to be found here.
    for (int32_t i = 0; i < Code_Function_Count; ++i)
      if (std::string(Code_Function_Table[i]->name) == "script_execute") {
        any = true;
        // No fixed count would fit: ScriptExecuteCapsArgumentsAndRestoresTheCount calls this
        // handler with 1, 3 and 21 values.
        EXPECT_EQ(Code_Function_Table[i]->argumentCount, -1);
      }
    EXPECT_TRUE(any);
    ASSERT_TRUE(Registered("sprite_add", &count));
    EXPECT_EQ(count, 6);
    ASSERT_TRUE(Registered("room_set_background", &count));
    EXPECT_EQ(count, 12);
    TBuiltinHandler a = nullptr, b = nullptr;
    // Both spellings of a pair have to lead to the same handler pointer, so an alias bound to a
    // separate function with equal behaviour would still fail.
    const std::pair<const char*, const char*> aliases[] = {
        {"sound_delete", "audio_delete"}, {"room_name", "room_get_name"},
        {"background_create_color", "background_create_colour"}};
    for (auto [first, second] : aliases) {
      // a and b keep their pointers from the previous pair, so a failed lookup has to stop the
      // test before the comparison reads stale values.
      ASSERT_TRUE(Registered(first, nullptr, &a) && Registered(second, nullptr, &b)) << first;
      EXPECT_EQ(a, b) << first;
    }
    // Registration order: each family in its listed order.
    int32_t i1, i2, i3;
    // For major 2 the third lookup has to fail, and false == false lets the assertion pass. i3
    // then holds nothing useful, which is why it is read only inside the !v2 branch.
    ASSERT_TRUE(Code_Function_Find("sprite_name", i1) && Code_Function_Find("asset_get_type", i2) &&
                Code_Function_Find("object_get_depth", i3) == !v2);
    EXPECT_LT(i1, i2);
    if (!v2) {
      int32_t set;
      ASSERT_TRUE(Code_Function_Find("object_set_depth", set));
      EXPECT_EQ(set, i3 + 1) << "object_set_depth follows object_get_depth";
    }
    // Each round ends by rebuilding the fixture, so the second load starts from a fresh world. The
    // framework's own TearDown later pairs with the last SetUp called here.
    TearDown();
    SetUp();
  }
}

// Every query of an index that names nothing gives its fixed failure value.
TEST_F(ResourceTest, FailureValuesOfAbsentResources) {
  LoadGame();
  // Arguments are kept as plain doubles and turned into SValues just before each call, which keeps
  // the table constant and short.
  struct SCase {
    const char* name;
    TBuiltinHandler handler;
    std::vector<double> args;
    double expected;
  };
  // The failure value differs between handlers and has to be pinned one by one:
  // background_get_preload gives -1 but sound_get_preload gives 0. Index 0 is absent for
  // backgrounds and fonts because kGame declares none. In the room_get_camera case room 0 exists,
  // and it is view 8 that lies past the last slot.
  const SCase cases[] = {
      {"sprite_exists", F_Sprite_Exists, {99}, 0},
      {"sprite_get_width", F_Sprite_Get_Width, {99}, -1},
      {"sprite_get_transparent", F_Sprite_Get_Transparent, {-1}, -1},
      {"sprite_get_bbox_left", F_Sprite_Get_BBox_Left, {99}, -1},
      {"sprite_delete", F_Sprite_Delete, {99}, -1},
      {"sprite_duplicate", F_Sprite_Duplicate, {99}, -1},
      {"sprite_replace", F_Sprite_Replace, {99, 0, 1, 0, 0, 0, 0}, -1},
      {"background_get_width", F_Background_Get_Width, {0}, -1},
      {"background_get_preload", F_Background_Get_Preload, {0}, -1},
      {"sound_get_kind", F_Sound_Get_Kind, {3}, -1},
      {"sound_get_preload", F_Sound_Get_Preload, {3}, 0},
      {"font_get_size", F_Font_Get_Size, {0}, 0},
      {"font_get_first", F_Font_Get_First, {0}, -1},
      {"path_get_closed", F_Path_Get_Closed, {9}, 0},
      {"path_get_kind", F_Path_Get_Kind, {9}, -1},
      {"path_get_point_x", F_Path_Get_Point_X, {9, 0}, -1},
      {"path_get_x", F_Path_Get_X, {9, 0.5}, -1},
      {"timeline_size", F_TimeLine_Size, {4}, -1},
      {"timeline_max_moment", F_TimeLine_Max_Moment, {4}, -1},
      {"object_get_sprite", F_OBJECT_Get_Sprite, {77}, -1},
      {"object_get_solid", F_OBJECT_Get_Solid, {77}, 0},
      {"object_is_ancestor", F_OBJECT_Is_Ancestor, {77, -1}, 0},
      {"room_instance_add", F_ROOM_Instance_Add, {9, 0, 0, 0}, -1},
      {"room_get_camera", F_ROOM_Get_Camera, {0, 8}, -1},
      {"room_duplicate", F_ROOM_Duplicate, {9}, -1},
      {"script_exists", F_Script_Exists, {9}, 0},
  };
  // Each case checks the value and the silence. Taking the report inside the loop also clears it,
  // so a message is blamed on the handler that caused it.
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double d : c.args) args.push_back(Real(d));
    EXPECT_EQ(CallReal(c.handler, args), c.expected) << c.name;
    EXPECT_EQ(TakeReport(), "") << c.name << " reports nothing";
  }
  for (TBuiltinHandler names : {F_Sprite_Name, F_Background_Name, F_Sound_Name, F_Font_Name, F_Path_Name,
                                F_TimeLine_Name, F_OBJECT_Name, F_ROOM_Name, F_Script_Name})
    EXPECT_EQ(SCall(names, {Real(99)}).String(), "<undefined>");
  // These two answer with an empty string, unlike the name handlers above, which share
  // "<undefined>".
  EXPECT_EQ(SCall(F_Font_Get_FontName, {Real(0)}).String(), "");
  EXPECT_EQ(SCall(F_Script_Get_Text, {Real(99)}).String(), "");
  // An index that does exist has to give the values declared in kGame, which shows that the
  // failure values above aren't simply constant answers.
  EXPECT_EQ(SCall(F_Sprite_Name, {Real(0)}).String(), "spr_ball");
  EXPECT_EQ(CallReal(F_Sprite_Get_Width, {Real(0)}), 16);
  EXPECT_EQ(CallReal(F_Sprite_Get_Number, {Real(0)}), 2);
}

// The reported messages, each with its result.
TEST_F(ResourceTest, MessagesOfMisuse) {
  LoadGame();
  struct SCase {
    TBuiltinHandler handler;
    std::vector<double> args;
    const char* message;
    double expected;
  };
  // Sprite 2 is the vector sprite and sprite 3 the skeleton one, so the order of the two indices
  // decides whether source or destination is blamed. sprite_duplicate on them reports and gives 0,
  // whereas on the absent sprite 99 it is silent and gives -1. In the room_tile_add case both room
  // 9 and background 3 are missing, and the background is the one named.
  const SCase cases[] = {
      {F_Background_Delete, {5}, "Trying to delete non-existing background.", 0},
      {F_Background_Duplicate, {5}, "Trying to duplicate non-existing background.", -1},
      {F_Background_Assign, {5, 6}, "Error assigning a background.", 0},
      {F_Sound_Delete, {5}, "Trying to delete non-existing sound.", 0},
      {F_Font_Add_Sprite, {99, 32, 1, 0}, "Trying to create font from non-existing sprite.", -1},
      {F_Font_Delete, {5}, "Trying to delete non-existing font.", 0},
      {F_Path_Duplicate, {9}, "Trying to duplicate non-existing path.", 0},
      {F_Path_Assign, {9, 0}, "Error assigning a path.", 0},
      {F_Path_Delete, {9}, "Trying to delete non-existing path.", 0},
      {F_Path_Append, {9, 8}, "Appending to non-existing path.", 0},
      {F_Path_Append, {0, 8}, "Appending a non-existing path.", 0},
      {F_TimeLine_Delete, {3}, "Trying to delete non-existing timeline.", 0},
      {F_Script_Execute, {9}, "Trying to execute non-existing script.", 0},
      {F_OBJECT_Delete, {77}, "Trying to delete non-existing object.", 0},
      {F_OBJECT_Set_Parent, {1, 77}, "Setting a non-existing parent.", 0},
      {F_ROOM_Assign, {0, 9}, "Error assigning a room.", 0},
      {F_ROOM_Tile_Add, {9, 3, 0, 0, 1, 1, 0, 0, 0}, "Background does not exist.", -1},
      {F_Sprite_Duplicate, {3}, "sprite_duplicate: not supported for skeleton based sprites", 0},
      {F_Sprite_Duplicate, {2}, "sprite_duplicate: not supported for vector sprites", 0},
      {F_Sprite_Assign, {0, 99}, "Cannot assign to or from non-existing sprite", 0},
      {F_Sprite_Assign, {2, 0}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite", 0},
      {F_Sprite_Assign, {0, 3}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite", 0},
      {F_Sprite_Merge, {99, 0}, "Cannot merge to or from non-existing sprite", 0},
      {F_Sprite_Merge, {0, 2}, "sprite_merge: not supported for vector sprites - source sprite is a vector sprite", 0},
      {F_Sprite_Set_Precise, {2, 1}, "sprite_set_precise: can't set precise collision on vector sprite", 0},
      {F_Sprite_Save, {2, 0, 0}, "sprite_save: not supported for vector sprites", 0},
  };
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double d : c.args) args.push_back(Real(d));
    EXPECT_EQ(CallReal(c.handler, args), c.expected) << c.message;
    std::string report = TakeReport();
    // Searching for the message instead of comparing whole strings leaves room for other text
    // around it in the report.
    EXPECT_NE(report.find(c.message), std::string::npos) << c.message << " got: " << report;
  }
  // Appending onto a missing path names only the first failure.
  { SCall call(F_Path_Append, {Real(9), Real(0)}); }
  EXPECT_EQ(TakeReport().find("Appending a non-existing"), std::string::npos);
}

// These handlers complain on standard output rather than through the error state. Between the
// start and the end of the capture only EXPECT checks are used, because an ASSERT that left early
// would leave the capture open and break the next test that starts one.
TEST_F(ResourceTest, ConsoleLinesOfTextureAndSpeedHandlers) {
  LoadGame();
  ::testing::internal::CaptureStdout();
  // An absent sprite gives 0 while the existing vector sprite 2 gives -1, so the two complaints
  // can be told apart by result as well as by text.
  EXPECT_EQ(CallReal(F_Sprite_Prefetch, {Real(99)}), 0);
  EXPECT_EQ(CallReal(F_Sprite_Prefetch, {Real(2)}), -1);
  EXPECT_EQ(CallReal(F_Sprite_Flush, {Real(0)}), 0);
  EXPECT_EQ(CallReal(F_Background_Flush, {Real(4)}), 0);
  EXPECT_EQ(CallReal(F_Sprite_Get_Speed, {Real(50)}), -1);
  {
    SValue array{};
    SValue fill{};
    Array_Create(array, 3, fill);
    // The row reference stays in use between the calls. The copies made below share the same
    // array, so an entry changed through it is seen by the next call.
    SRefArrayRow& row = array.pRefArray->rows[0];
    SValue_SetReal(row.items[0], 0);
    // The three entries are a valid sprite, a value of the wrong type and an absent id. The output
    // has to hold a line for entry 1 and another for id 42, so the walk goes on after a bad entry
    // and still ends with 0.
    SValue_SetString(row.items[1], "spr_ball");
    SValue_SetReal(row.items[2], 42);
    // Each call owns a reference of its own.
    auto shared = [&array] {
      SValue copy{};
      SValue_Copy(copy, array);
      return copy;
    };
    EXPECT_EQ(CallReal(F_Sprite_Prefetch_Multi, {shared()}), 0);
    // With 42 replaced by 2, the last entry is now the vector sprite. That one isn't skipped like
    // the others but turns the result into -1.
    SValue_SetReal(row.items[2], 2);
    EXPECT_EQ(CallReal(F_Sprite_Flush_Multi, {shared()}), -1) << "a vector sprite stops the walk";
    // Gives up the test's own reference, after the calls have used theirs.
    SValue_Clear(array);
  }
  // A plain number in place of the array is refused at once with -1.
  EXPECT_EQ(CallReal(F_Background_Prefetch_Multi, {Real(3)}), -1);
  EXPECT_EQ(CallReal(F_Sprite_Unsupported, {}), -1);
  std::string out = ::testing::internal::GetCapturedStdout();
  // The lines are looked for anywhere in the output, so their order isn't checked. Each includes
  // its newline, so text appended to a message would fail.
  for (const char* line :
       {"sprite_prefetch: Sprite id 99 not found\n", "sprite_prefetch: not supported for vector sprites (sprite id 2)\n",
        "background_flush: Background id 4 not found\n", "Sprite id 50 not found\n",
        "sprite_prefetch_multi: array entry 1 has wrong type\n", "sprite_prefetch_multi: Sprite id 42 not found\n",
        "sprite_flush_multi: not supported for vector sprites (sprite id 2)\n",
        "background_prefetch_multi: parameter should be array of sprite indices\n", "unsupported function\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
}

// The tree at the start is obj_grandchild under obj_child under obj_base, with shared outside it.
// The steps build on one another, so reordering them changes the expected values.
TEST_F(ResourceTest, ObjectParentsAndTheRefusedCycle) {
  LoadGame();
  const int32_t base = Object_Find("obj_base"), child = Object_Find("obj_child"),
                grandchild = Object_Find("obj_grandchild"), shared = Object_Find("shared");
  // The pointer is used across many calls below; it stays usable because obj_child itself is not
  // deleted in this test.
  CGameObject* c = Object_Get(child);
  // Onto itself: nothing, silently.
  { SCall call(F_OBJECT_Set_Parent, {Real(child), Real(child)}); }
  EXPECT_EQ(c->m_parentIndex, base);
  EXPECT_EQ(TakeReport(), "");
  // A cycle: child under its own grandchild is refused and the parent kept.
  { SCall call(F_OBJECT_Set_Parent, {Real(child), Real(grandchild)}); }
  EXPECT_NE(TakeReport().find("Creating a cycle in the parent relation."), std::string::npos);
  // A parent is held twice, as an index and as a pointer, so a refused change has to leave both as
  // they were.
  EXPECT_EQ(c->m_parentIndex, base);
  EXPECT_EQ(c->m_pParent, Object_Get(base));
  { SCall call(F_OBJECT_Set_Parent, {Real(base), Real(base)}); }
  { SCall call(F_OBJECT_Set_Parent, {Real(base), Real(grandchild)}); }
  // Setting obj_base under itself is the silent case, so the report comes from the second call,
  // which would close the ring base, grandchild, child, base.
  EXPECT_NE(TakeReport().find("Creating a cycle"), std::string::npos);
  EXPECT_EQ(Object_Get(base)->m_parentIndex, -1);
  // A sound change: pointer and index follow.
  { SCall call(F_OBJECT_Set_Parent, {Real(grandchild), Real(shared)}); }
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Object_Get(grandchild)->m_parentIndex, shared);
  EXPECT_EQ(Object_Get(grandchild)->m_pParent, Object_Get(shared));
  // -1 clears the index only.
  { SCall call(F_OBJECT_Set_Parent, {Real(child), Real(-1)}); }
  EXPECT_EQ(c->m_parentIndex, -1);
  EXPECT_EQ(CallReal(F_OBJECT_Get_Parent, {Real(child)}), -1);
  // Ancestors by index: -1 ends every chain.
  EXPECT_EQ(CallReal(F_OBJECT_Is_Ancestor, {Real(base), Real(-1)}), 1);
  // After the move the chain from obj_grandchild is shared and then -1, so shared is found and
  // obj_base, an ancestor before, no longer is.
  EXPECT_EQ(CallReal(F_OBJECT_Is_Ancestor, {Real(grandchild), Real(shared)}), 1);
  EXPECT_EQ(CallReal(F_OBJECT_Is_Ancestor, {Real(grandchild), Real(base)}), 0);
  // Deleting a parent leaves no pointer to it behind.
  EXPECT_EQ(CallReal(F_OBJECT_Delete, {Real(shared)}), 1);
  // obj_grandchild was moved under shared above, so without this clearing it would keep a pointer
  // to a deleted object.
  EXPECT_EQ(Object_Get(grandchild)->m_pParent, nullptr);
  EXPECT_EQ(CallReal(F_OBJECT_Exists, {Real(shared)}), 0);
  // Flags and new types.
  int32_t added = int32_t(CallReal(F_OBJECT_Add, {}));
  // The generated name ends in the index of the new object, so the expected text has to be built
  // from the returned value.
  EXPECT_EQ(SCall(F_OBJECT_Name, {Real(added)}).String(), "__newobject" + std::to_string(added));
  { SCall call(F_OBJECT_Set_Solid, {Real(added), Real(1)}); }
  { SCall call(F_OBJECT_Set_Visible, {Real(added), Real(0)}); }
  // Solid and visible were given opposite values, so handlers that mixed up the two flags would
  // fail here.
  EXPECT_EQ(CallReal(F_OBJECT_Get_Solid, {Real(added)}), 1);
  EXPECT_EQ(CallReal(F_OBJECT_Get_Visible, {Real(added)}), 0);
}

TEST_F(ResourceTest, AssetLookupOrders) {
  // The fixture doesn't reset the constant table, so this test does so at both ends. Otherwise its
  // constants could answer lookups in later tests.
  Code_Constant_Init();
  LoadGame();
  ASSERT_TRUE(Code_Constant_Prepare());
  SValue words{};
  SValue_InitString(words, "words");
  Code_Constant_Add("text_constant", words);
  // The local string is released before the lookup, which still has to give "words", so the
  // constant must not depend on this value.
  SValue_Clear(words);
  Code_Constant_AddReal("spr_ball", 77);  // assets come first
  EXPECT_EQ(SCall(F_Asset_Get_Index, {Text("text_constant")}).String(), "words");
  EXPECT_EQ(CallReal(F_Asset_Get_Index, {Text("spr_ball")}), 0);
  Code_Constant_AddReal("late_constant", 5);
  Code_Constant_AddReal("late_constant", 6);
  EXPECT_EQ(CallReal(F_Asset_Get_Index, {Text("late_constant")}), 6) << "the newest definition";
  // "shared" is sprite 1 and object 0: the two lookups disagree on purpose.
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("shared")}), 0);
  // asset_get_index finds the sprite named shared and gives its index 1, while the type lookup
  // above finds the object of that name and gives type 0.
  EXPECT_EQ(CallReal(F_Asset_Get_Index, {Text("shared")}), 1);
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("spr_ball")}), 1);
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("pth_three")}), 5);
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("scr_text")}), 6);
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("rm_first")}), 3);
  EXPECT_EQ(CallReal(F_Asset_Get_Index, {Text("scr_text")}), Script_Find("scr_text"));
  // asset_get_type doesn't consult constants: a constant declared in kGame gives the same -1 as an
  // unknown name, although asset_get_index did find constants above.
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("only_a_constant")}), -1);
  EXPECT_EQ(CallReal(F_Asset_Get_Index, {Text("nothing_at_all")}), -1);
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text("nothing_at_all")}), -1);
  // kGame declares no background or timeline, so one of each is made at run time and looked up by
  // the name it was given.
  int32_t background = int32_t(CallReal(F_Background_Create_Colour, {Real(4), Real(4), Real(0)}));
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text(Background_GetName(background))}), 4);
  int32_t timeline = int32_t(CallReal(F_TimeLine_Add, {}));
  EXPECT_EQ(CallReal(F_Asset_Get_Type, {Text(TimeLine_GetName(timeline))}), 8);
  Code_Constant_Init();
}

TEST_F(ResourceTest, ScriptExecuteCapsArgumentsAndRestoresTheCount) {
  LoadGame();
  // scr_count returns its own argument_count, so the result of each call shows how many values
  // reached the script.
  int32_t count = Script_Find("scr_count");
  std::vector<SValue> args{Real(count)};
  // Twenty values follow the script index, numbers at even i and strings at odd i, so the ones
  // past the limit include strings as well.
  for (int i = 0; i < 20; ++i) args.push_back(i % 2 ? Text("s" + std::to_string(i)) : Real(i));
  // 7 matches neither the 20 values passed nor the 15 the script sees, so finding it again
  // afterwards proves that the caller's count was put back.
  VMArgumentCount = 7;
  EXPECT_EQ(CallReal(F_Script_Execute, args), 15);
  EXPECT_EQ(VMArgumentCount, 7);
  // The script index isn't counted: three values passed mean two arguments for the script.
  EXPECT_EQ(CallReal(F_Script_Execute, {Real(count), Real(1), Real(2)}), 2);
  EXPECT_EQ(CallReal(F_Script_Execute, {Real(count)}), 0);
  {
    SCall text(F_Script_Execute, {Real(Script_Find("scr_text")), Text("ignored")});
    // A string result has to come through script_execute unchanged, not only numbers.
    EXPECT_EQ(text.String(), "hello");
  }
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(ResourceTest, SpriteChangesMarkEveryInstanceShowingTheSprite) {
  LoadGame();
  CGameInstance* shown = Make("obj_base");
  CGameInstance* hidden = Make("obj_child");
  CGameInstance* other = Make("obj_child");
  // Two instances show sprite 0 and one shows sprite 1, so a change to sprite 0 has to reach the
  // first two and leave the third alone.
  for (CGameInstance* i : {shown, hidden}) i->m_spriteIndex = 0;
  other->m_spriteIndex = 1;
  CGameRoom* room = Room_Running();
  // Moves the instance from the active to the deactivated list by hand, flag included. It shows
  // that marking also has to visit deactivated instances, which would otherwise come back with an
  // outdated box.
  room->UnlinkActive(hidden);
  hidden->SetDeactivated(true);
  room->AppendDeactivated(hidden);
  // Cleared only after the sprites are assigned and the lists changed, so that a mark found later
  // comes from the sprite call.
  for (CGameInstance* i : {shown, hidden, other}) i->m_bboxDirty = 0;
  { SCall call(F_Sprite_Set_Precise, {Real(0), Real(1)}); }
  EXPECT_EQ(Sprite_Get(0)->m_precise, 1);
  EXPECT_EQ(shown->m_bboxDirty, 1);
  EXPECT_EQ(hidden->m_bboxDirty, 1);
  EXPECT_EQ(other->m_bboxDirty, 0);
  // The manual box is kept only in manual mode.
  { SCall call(F_Sprite_Set_BBox, {Real(0), Real(1), Real(2), Real(3), Real(4)}); }
  // The sprite is 16 wide, so its right edge stays at 15 and the 3 just passed has no effect.
  EXPECT_EQ(CallReal(F_Sprite_Get_BBox_Right, {Real(0)}), 15);
  { SCall call(F_Sprite_Set_BBox_Mode, {Real(0), Real(2)}); }
  { SCall call(F_Sprite_Set_BBox, {Real(0), Real(1), Real(2), Real(3), Real(4)}); }
  // After mode 2 is set, the same call takes effect and its 3 becomes the right edge.
  EXPECT_EQ(CallReal(F_Sprite_Get_BBox_Right, {Real(0)}), 3);
  { SCall call(F_Sprite_Set_Offset, {Real(0), Real(5), Real(6)}); }
  EXPECT_EQ(CallReal(F_Sprite_Get_XOffset, {Real(0)}), 5);
  // Made and copied at run time; deleted ones answer -1.
  int32_t made = int32_t(CallReal(F_Sprite_Create_From_Screen, {Real(0), Real(0), Real(4), Real(4), Real(0), Real(0),
                                                                  Real(0), Real(0)}));
  // kGame fills sprite slots 0 to 3, so the next one is 4, and the generated name uses that
  // number.
  EXPECT_EQ(made, 4);
  EXPECT_EQ(SCall(F_Sprite_Name, {Real(made)}).String(), "__newsprite4");
  int32_t copy = int32_t(CallReal(F_Sprite_Duplicate, {Real(0)}));
  EXPECT_EQ(CallReal(F_Sprite_Get_Width, {Real(copy)}), 16);
  EXPECT_EQ(CallReal(F_Sprite_Delete, {Real(copy)}), 1);
  EXPECT_EQ(CallReal(F_Sprite_Get_Width, {Real(copy)}), -1);
  EXPECT_EQ(CallReal(F_Sprite_Get_Transparent, {Real(copy)}), -1);
  // A missing file fails and leaves no slot; a URL gets its slot at once,
  // filled when the download ends.
  EXPECT_EQ(CallReal(F_Sprite_Add, {Text("missing.png"), Real(1), Real(0), Real(0), Real(0), Real(0)}), -1);
  // Six slots are the four of kGame, the screen sprite 4 and the copy 5. Deleting the copy kept
  // its slot, and the failed add didn't take a new one.
  EXPECT_EQ(Sprite_Count(), 6);
  EXPECT_EQ(CallReal(F_Sprite_Add, {Text("https://example.invalid/a.png"), Real(1), Real(0), Real(0), Real(0),
                                    Real(0)}),
            6);
  EXPECT_EQ(Sprite_Count(), 7);
  EXPECT_EQ(SCall(F_Sprite_Name, {Real(6)}).String(), "__newsprite6");
}

TEST_F(ResourceTest, RoomRecords) {
  LoadGame();
  CGameRoom* room = Room_Get(0);
  // A copy rather than a reference, so that it keeps the old contents for the comparison after the
  // calls.
  RoomBackground before = room->m_backgrounds[0];
  // 8 and -1 lie just outside the slots 0 to 7. Comparing slot 0 afterwards shows that -1 wasn't
  // pulled up to it.
  for (double slot : {8.0, -1.0}) {
    SCall call(F_ROOM_Set_Background,
               {Real(0), Real(slot), Real(1), Real(1), Real(3), Real(5), Real(6), Real(0), Real(0), Real(1), Real(2),
                Real(0.5)});
  }
  EXPECT_EQ(room->m_backgrounds[0].index, before.index);
  {
    SCall call(F_ROOM_Set_Background, {Real(0), Real(7), Real(1), Real(1), Real(3), Real(5), Real(6), Real(0),
                                       Real(0), Real(1), Real(2), Real(0.5)});
  }
  // Slot 7 is the last valid one, and the fifth argument, 3, is the index it stores.
  EXPECT_EQ(room->m_backgrounds[7].index, 3);
  EXPECT_FLOAT_EQ(room->m_backgrounds[7].alpha, 0.5f);
  {
    SCall view(F_ROOM_Get_Viewport, {Real(0), Real(8)});
    // A slot out of range still gives an array of five zeros, so a script can index the result
    // without checking it first. The kind and length are asserted because the loop reads through
    // the pointer.
    ASSERT_EQ(view.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(view.result.pRefArray->rows[0].length, 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(view.result.pRefArray->rows[0].items[i].val, 0);
  }
  { SCall set(F_ROOM_Set_Viewport, {Real(0), Real(1), Real(1), Real(2), Real(3), Real(4), Real(5)}); }
  {
    SCall view(F_ROOM_Get_Viewport, {Real(0), Real(1)});
    // The five values after room and slot come back in the order they were given: the first is 1,
    // the last is 5.
    EXPECT_EQ(view.result.pRefArray->rows[0].items[0].val, 1);
    EXPECT_EQ(view.result.pRefArray->rows[0].items[4].val, 5);
  }
  int32_t background = int32_t(CallReal(F_Background_Create_Gradient, {Real(8), Real(8), Real(0), Real(1), Real(0)}));
  EXPECT_EQ(Background_Count(), 1) << "exactly one background";
  struct SAlpha {
    double alpha;
    uint32_t colour;
  };
  // The alpha is limited to 0 to 1, scaled by 255 and cut to the top byte over white. 1.5 becomes
  // 1 and gives FF, -1 becomes 0 and gives 00, and 0.5 gives 127.5, cut to 127 or 7F.
  for (SAlpha a : {SAlpha{1.5, 0xFFFFFFFFu}, SAlpha{-1, 0x00FFFFFFu}, SAlpha{0.5, 0x7FFFFFFFu}}) {
    double id = CallReal(F_ROOM_Tile_Add_Ext, {Real(0), Real(background), Real(0), Real(0), Real(8), Real(8), Real(1),
                                               Real(2), Real(3), Real(2), Real(2), Real(a.alpha)});
    ASSERT_GT(id, 0);
    // New tiles go to the end of the records, so the last one belongs to the call just made.
    EXPECT_EQ(room->m_tileRecords.back().colour, a.colour) << a.alpha;
    EXPECT_EQ(room->m_tileRecords.back().id, int32_t(id));
  }
  EXPECT_EQ(CallReal(F_ROOM_Tile_Add, {Real(9), Real(background), Real(0), Real(0), Real(1), Real(1), Real(0), Real(0),
                                       Real(0)}),
            -1);
  EXPECT_EQ(TakeReport(), "") << "a missing room alone is silent";
  { SCall clear(F_ROOM_Tile_Clear, {Real(0)}); }
  EXPECT_TRUE(room->m_tileRecords.empty());
  { SCall caption(F_ROOM_Set_Caption, {Real(0), Text("Title")}); }
  EXPECT_STREQ(room->m_pCaption, "Title");
  double id = CallReal(F_ROOM_Instance_Add, {Real(0), Real(3.5), Real(4), Real(1)});
  EXPECT_EQ(room->m_instanceRecords.back().id, int32_t(id));
  // Positions in the record are whole numbers: 3.5 is cut to 3.
  EXPECT_EQ(room->m_instanceRecords.back().x, 3);
}

TEST_F(ResourceTest, FontsPathsAndTimelines) {
  LoadGame();
  EXPECT_EQ(CallReal(F_Font_Add_Get_Enable_AA, {}), 1);
  EXPECT_EQ(CallReal(F_Font_Get_Dynamic_Texture_Size, {}), 1024);
  int32_t font = int32_t(CallReal(F_Font_Add_Sprite, {Real(0), Real(65), Real(1), Real(0)}));
  // Two frames give 'A' and 'B' and an added space: the first is the space,
  // the last the first plus the three glyphs.
  EXPECT_EQ(CallReal(F_Font_Get_First, {Real(font)}), 32);
  // The last value isn't the highest code, which is 66 for 'B', but 32 + 3 = 35.
  EXPECT_EQ(CallReal(F_Font_Get_Last, {Real(font)}), 35);
  // Asserted because the lines below index the glyphs.
  ASSERT_EQ(Font_Get(font)->GlyphCount(), 3);
  EXPECT_EQ(Font_Get(font)->GlyphAt(1)->code, 65);
  EXPECT_EQ(Font_Get(font)->GlyphAt(2)->code, 66);
  // An existing font and a missing sprite: the sprite message and 0.
  EXPECT_EQ(CallReal(F_Font_Replace_Sprite, {Real(font), Real(99), Real(32), Real(1), Real(0)}), 0);
  EXPECT_NE(TakeReport().find("Trying to replace font from non-existing sprite."), std::string::npos);
  // A deleted slot and an existing sprite: the font message, and the slot is filled.
  EXPECT_EQ(CallReal(F_Font_Delete, {Real(font)}), 1);
  EXPECT_EQ(CallReal(F_Font_Replace_Sprite, {Real(font), Real(0), Real(48), Real(1), Real(0)}), 1);
  EXPECT_NE(TakeReport().find("Trying to replace non-existing font."), std::string::npos);
  // The added space takes glyph 0 again, so the sprite's first frame, now code 48, is glyph 1.
  EXPECT_EQ(Font_Get(font)->GlyphAt(1)->code, 48);
  // A number past the font table gives 0 even though the sprite exists, unlike the deleted slot
  // above, which was filled.
  EXPECT_EQ(CallReal(F_Font_Replace_Sprite_Ext, {Real(font + 5), Real(0), Text("az"), Real(1), Real(0)}), 0);
  // Drops whatever the font calls left, so that the final check for silence speaks only for the
  // path and timeline calls.
  TakeReport();

  // A point past the end of an existing path gives 0, or 1 for its speed, whereas a missing path
  // gives -1 for the point.
  EXPECT_EQ(CallReal(F_Path_Get_Point_X, {Real(0), Real(99)}), 0);
  EXPECT_EQ(CallReal(F_Path_Get_Point_Speed, {Real(0), Real(99)}), 1);
  EXPECT_EQ(CallReal(F_Path_Get_Point_X, {Real(0), Real(1)}), 10);
  EXPECT_EQ(CallReal(F_Path_Get_Number, {Real(0)}), 3);
  int32_t path = int32_t(CallReal(F_Path_Add, {}));
  { SCall append(F_Path_Append, {Real(path), Real(0)}); }
  EXPECT_EQ(CallReal(F_Path_Get_Number, {Real(path)}), 3);
  EXPECT_EQ(SCall(F_Path_Name, {Real(path)}).String(), "__newpath" + std::to_string(path));
  { SCall kind(F_Path_Set_Kind, {Real(path), Real(1)}); }
  EXPECT_EQ(CallReal(F_Path_Get_Kind, {Real(path)}), 1);

  int32_t timeline = int32_t(CallReal(F_TimeLine_Add, {}));
  // An empty timeline answers 0 to both questions, which sets it apart from a missing one with -1.
  EXPECT_EQ(CallReal(F_TimeLine_Size, {Real(timeline)}), 0);
  EXPECT_EQ(CallReal(F_TimeLine_Max_Moment, {Real(timeline)}), 0);
  { SCall add(F_TimeLine_Moment_Add_Script, {Real(timeline), Real(10), Real(0)}); }
  { SCall add(F_TimeLine_Moment_Add_Script, {Real(timeline), Real(10), Real(1)}); }
  { SCall add(F_TimeLine_Moment_Add_Script, {Real(timeline), Real(4), Real(1)}); }
  // Three adds make two moments, because the second add at 10 goes to the moment already there.
  EXPECT_EQ(CallReal(F_TimeLine_Size, {Real(timeline)}), 2);
  EXPECT_EQ(CallReal(F_TimeLine_Max_Moment, {Real(timeline)}), 10);
  EXPECT_EQ(TimeLine_ScriptOf(TimeLine_Get(timeline)->GetMomentEvent(1)), 1);
  EXPECT_EQ(TakeReport(), "");
}

// Files named by scripts are looked for in the save area and the bundle only.
TEST_F(ResourceTest, ResourceFilesStayInsideTheirAreas) {
  LoadGame();
  std::filesystem::path save = ProcessTempPath("vantor_resource_test_save");
  std::filesystem::create_directories(save);
  Platform_SetSaveDirectory(save.string());
  // The temporary stream closes at the end of the statement, so the bytes are on disk before the
  // handler looks for the file.
  std::ofstream(save / "beep.wav") << "RIFF";
  std::filesystem::path outside = ProcessTempPath("vantor_resource_outside") + ".wav";
  std::ofstream(outside) << "RIFF";

  int32_t sound = int32_t(CallReal(F_Sound_Add, {Text("beep.wav"), Real(1), Real(1)}));
  EXPECT_GE(sound, 0);
  EXPECT_EQ(CallReal(F_Sound_Get_Kind, {Real(sound)}), 1);
  EXPECT_EQ(CallReal(F_Sound_Get_Preload, {Real(sound)}), 1);
  // The file does exist, so the refusal comes from where it lies and not from a failed search. The
  // next call tries to reach it by climbing out with a relative name.
  EXPECT_EQ(CallReal(F_Sound_Add, {Text(outside.string()), Real(0), Real(0)}), -1);
  EXPECT_EQ(CallReal(F_Sound_Add, {Text("../" + outside.filename().string()), Real(0), Real(0)}), -1);
  // A font file outside both areas is not read: no font is made.
  EXPECT_EQ(CallReal(F_Font_Add, {Text(outside.string()), Real(12), Real(0), Real(0), Real(32), Real(127)}), -1);
  // With the new audio engine the legacy handlers do nothing.
  Game_Options.newAudioEngine = true;
  EXPECT_EQ(CallReal(F_Sound_Add, {Text("beep.wav"), Real(1), Real(1)}), 0);
  // 0 without a report tells this apart from deleting an absent sound, which does report. The
  // sound survives it, as the delete after switching back gives 1.
  EXPECT_EQ(CallReal(F_Sound_Delete, {Real(sound)}), 0);
  EXPECT_EQ(TakeReport(), "");
  Game_Options.newAudioEngine = false;
  EXPECT_EQ(CallReal(F_Sound_Delete, {Real(sound)}), 1);

  // The save directory is reset before the folder is removed, so that later tests aren't left with
  // one that no longer exists.
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
  std::filesystem::remove(outside);
}

TEST(TextureHandles, UnknownNumbersNameNoTexture) {
  uint8_t entry[22] = {};
  entry[20] = 3;  // texture id 3, not in the table
  // The address of entry serves as the owner key, and the release at the end has to pass the same
  // one.
  const int64_t handle = TexturePageHandle_Register(entry, &entry);
  // Besides numbers that were never registered, the list holds a properly registered handle and
  // the raw address of its entry. Both lead to a texture id without a texture, so they have to
  // give -1 too.
  for (int64_t value : {int64_t(-1), int64_t(0), int64_t(5), int64_t(0x7FFF0000), int64_t(-77), handle,
                        int64_t(reinterpret_cast<uintptr_t>(entry))})
    EXPECT_EQ(Texture_ResolveSlot(value), -1) << value;
  // entry lives on the stack, so its registration has to go before the test returns.
  TexturePageHandle_ReleaseOwner(&entry);
}

}  }  // namespace
