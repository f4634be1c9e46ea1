/*
 * Checks the tables that turn variable names into slots and ids and back: global names, instance
 * names, the flat list of lower format levels, and the locals of each code entry. An id is the
 * slot plus a base of 100000. Tables and mode switches are global, so the fixture sets them up
 * before each test; Game_FormatLevel and Game_ObjectRuntime decide which table a lookup uses.
 * LocalsImage builds the bytes from which Code_Variable_LoadLocals fills the table of locals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/vm_frame.h"

namespace { namespace VANTOR_UNITY_ID {

// Starts each test at format level 17 without the object runtime, with fresh lists of 4 global and
// 6 instance slots. The flat list is not reset here.
struct VariableNamesTest : ::testing::Test {
  void SetUp() override {
    Game_FormatLevel = 17;
    Game_ObjectRuntime = false;
    // The int only lends its address, which tells the global object from an instance. Nothing may
    // look inside it, as there is no CObjectBase there.
    GlobalObject = reinterpret_cast<CObjectBase*>(&globalStandIn);
    Code_Variable_Init(4, 6);
    // This slot is far beyond the instance list, so the name is kept apart from it and gets the id
    // 10100000.
    Code_Variable_SetName("arguments", VARIABLE_SCOPE_SELF, 10000000);
  }
  void TearDown() override {
    // Both pointers may refer to the fixture or to locals of a test, which are about to go away.
    GlobalObject = nullptr;
    VMCurrentFrame = nullptr;
    Code_Variable_LoadLocals({}, {});
  }
  int globalStandIn = 0;
  int instanceStandIn = 0;
  CObjectBase* instance() { return reinterpret_cast<CObjectBase*>(&instanceStandIn); }
};

TEST_F(VariableNamesTest, SetNameRecordsByScope) {
  EXPECT_EQ(Code_Variable_SetName("x", VARIABLE_SCOPE_SELF, 3), 100003);
  EXPECT_EQ(Code_Variable_SetName("score", VARIABLE_SCOPE_GLOBAL, 1), 100001);
  EXPECT_EQ(Code_Variable_SetName("tmp", VARIABLE_SCOPE_LOCAL, 2), 100002);
  EXPECT_EQ(Code_Variable_FindInstanceSlot("x"), 3);
  // A local name gets an id back but is not entered among the instance names.
  EXPECT_EQ(Code_Variable_FindInstanceSlot("tmp"), -1);
  // The used count is the highest named slot plus one: slot 3 gives 4, and the far slot of
  // arguments does not count. Likewise global slot 1 gives 2 below.
  EXPECT_EQ(Code_Variable_InstanceNames.used, 4);
  EXPECT_EQ(Code_Variable_GlobalNames.used, 2);

  // References resolve through the globals first, then the instance names.
  Code_Variable_SetName("both", VARIABLE_SCOPE_SELF, 0);
  Code_Variable_SetName("both", VARIABLE_SCOPE_GLOBAL, 3);
  struct Case { const char* name; int32_t id; };
  // both sits in instance slot 0 and global slot 3, so 100003 shows that the global won. x has the
  // same id from instance slot 3: an id alone does not tell the scope.
  const Case refs[] = {{"score", 100001}, {"x", 100003}, {"both", 100003}, {"arguments", 10100000}, {"nothing", -1}};
  for (const Case& c : refs) EXPECT_EQ(Code_Variable_SetName(c.name, VARIABLE_SCOPE_REFERENCE, 0), c.id) << c.name;
}

TEST_F(VariableNamesTest, GetNameByScope) {
  Code_Variable_SetName("x", VARIABLE_SCOPE_SELF, 3);
  Code_Variable_SetName("score", VARIABLE_SCOPE_GLOBAL, 1);
  struct Case { int32_t scope; int32_t id; const char* name; };
  // The first six cases all read the instance names, whichever way that scope is written. 99999
  // lies below the id base, and scope -3 has no names to look in.
  const Case cases[] = {
      {VARIABLE_SCOPE_SELF, 100003, "x"},
      {-9, 100003, "x"},
      {-11, 100003, "x"},
      {100007, 100003, "x"},              // an instance id as scope
      {VARIABLE_SCOPE_SELF, 10100000, "arguments"},  // beyond the list: found in the map
      {VARIABLE_SCOPE_SELF, 100005, "<unknown variable>"},
      {VARIABLE_SCOPE_GLOBAL, 100001, "score"},
      {VARIABLE_SCOPE_GLOBAL, 100002, "<unknown variable>"},  // beyond the used count
      {VARIABLE_SCOPE_GLOBAL, 99999, "<unknown variable>"},
      {-3, 100003, "<unknown variable>"},
  };
  for (const Case& c : cases) {
    const char* name = Code_Variable_GetName("code", c.scope, c.id);
    ASSERT_NE(name, nullptr) << c.scope << " " << c.id;
    EXPECT_STREQ(name, c.name) << c.scope << " " << c.id;
  }
  EXPECT_STREQ(Code_Variable_GetNameById("code", VARIABLE_SCOPE_SELF, 5), "<unknown built-in variable>");
}

TEST_F(VariableNamesTest, RuntimeNamesReuseFreeInstanceSlots) {
  Code_Variable_SetName("a", VARIABLE_SCOPE_SELF, 0);
  // Leaves slot 1 as a hole between a and c, so b fills it and d has to go after c.
  Code_Variable_SetName("c", VARIABLE_SCOPE_SELF, 2);
  EXPECT_EQ(Code_Variable_FindOrAddSlot(instance(), "a"), 0);
  EXPECT_EQ(Code_Variable_FindOrAddSlot(instance(), "b"), 1);  // the free slot below used
  EXPECT_EQ(Code_Variable_FindOrAddSlot(instance(), "d"), 3);
  EXPECT_EQ(Code_Variable_FindOrAddSlot(instance(), "b"), 1);
  // n7 needs an eighth slot where 6 were made, so the list grows once, to 6 + 8 = 14.
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(Code_Variable_FindOrAddSlot(instance(), ("n" + std::to_string(i)).c_str()), i);
  }
  EXPECT_EQ(Code_Variable_InstanceNames.capacity, 14);  // grown by the step of 8
  EXPECT_EQ(Code_Variable_FindSlot(instance(), "n7"), 7);
  EXPECT_STREQ(Code_Variable_GetName("code", VARIABLE_SCOPE_SELF, 100007), "n7");
}

TEST_F(VariableNamesTest, GlobalObjectUsesGlobalListOnlyInClassicMode) {
  Code_Variable_SetName("lives", VARIABLE_SCOPE_GLOBAL, 2);
  Code_Variable_SetName("hp", VARIABLE_SCOPE_SELF, 1);
  EXPECT_EQ(Code_Variable_FindSlot(GlobalObject, "lives"), 2);
  EXPECT_EQ(Code_Variable_FindSlot(GlobalObject, "hp"), -1);
  // Slots 0 and 1 lie free below lives, and the lowest one is taken. The name stays out of the
  // instance list.
  EXPECT_EQ(Code_Variable_FindOrAddSlot(GlobalObject, "fresh"), 0);
  EXPECT_EQ(Code_Variable_FindSlot(instance(), "fresh"), -1);
  // From here the same object is looked up in the instance names, so the two results swap.
  Game_ObjectRuntime = true;
  EXPECT_EQ(Code_Variable_FindSlot(GlobalObject, "hp"), 1);
  EXPECT_EQ(Code_Variable_FindSlot(GlobalObject, "lives"), -1);
}

TEST_F(VariableNamesTest, FindIdByMode) {
  Code_Variable_SetName("g", VARIABLE_SCOPE_GLOBAL, 1);
  Code_Variable_SetName("i", VARIABLE_SCOPE_SELF, 2);
  struct Case { const char* name; int32_t mode; int32_t id; };
  // Mode 0 searches the global names, 1 the instance names and 3 both. Mode 2, for locals, needs a
  // current frame and is checked with the locals table.
  const Case cases[] = {
      {"g", 0, 100001}, {"g", 1, -1}, {"g", 3, 100001},
      {"i", 1, 100002}, {"i", 0, -1}, {"i", 3, 100002}, {"none", 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Code_Variable_FindId(c.name, c.mode), c.id) << c.name << " " << c.mode;
}

TEST_F(VariableNamesTest, GlobalNamesResolveToTheirLowestSlot) {
  Code_Variable_SetName("hp", VARIABLE_SCOPE_GLOBAL, 3);
  // hp now stands in slots 3 and 1; the lower slot wins, not the one named first.
  Code_Variable_SetName("hp", VARIABLE_SCOPE_GLOBAL, 1);
  EXPECT_EQ(Code_Variable_FindId("hp", 0), 100001);
  // A slot named again: its old name resolves to the next slot that holds it.
  Code_Variable_SetName("mp", VARIABLE_SCOPE_GLOBAL, 1);
  EXPECT_EQ(Code_Variable_FindId("hp", 0), 100003);
  EXPECT_EQ(Code_Variable_SetName("mp", VARIABLE_SCOPE_REFERENCE, 0), 100001);
  Code_Variable_SetName("lives", VARIABLE_SCOPE_GLOBAL, 3);
  // Slot 3 was the last to hold hp, so the name is gone altogether.
  EXPECT_EQ(Code_Variable_FindId("hp", 0), -1);
  EXPECT_EQ(Code_Variable_FindSlot(GlobalObject, "lives"), 3);
  // Slots at or past the used count are not searched.
  Code_Variable_GlobalNames.used = 2;
  // lives is in slot 3, past the lowered count, while mp in slot 1 is still within it.
  EXPECT_EQ(Code_Variable_FindId("lives", 0), -1);
  EXPECT_EQ(Code_Variable_FindId("mp", 0), 100001);
  Code_Variable_GlobalNames.used = 4;
  // Names added at run time, and a fresh start forgets them all.
  EXPECT_EQ(Code_Variable_FindOrAddSlot(GlobalObject, "fresh"), 0);
  EXPECT_EQ(Code_Variable_FindId("fresh", 0), 100000);
  Code_Variable_Init(4, 6);
  EXPECT_EQ(Code_Variable_FindId("mp", 0), -1);
  EXPECT_EQ(Code_Variable_FindId("fresh", 0), -1);
}

TEST_F(VariableNamesTest, ManyFlatNamesKeepTheirSlots) {
  Game_FormatLevel = 14;
  // The list may already hold names from other tests, so the ids are checked relative to this one,
  // not against fixed numbers.
  int32_t first = Code_Variable_FindOrAdd("flat_0");
  for (int i = 1; i < 5000; ++i) {
    ASSERT_EQ(Code_Variable_FindOrAdd(("flat_" + std::to_string(i)).c_str()), first + i) << i;
  }
  // Asking for a known name must return its old id rather than add it again. Steps of 499 sample
  // the names from 0 to 4990.
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(Code_Variable_FindOrAdd(("flat_" + std::to_string(i)).c_str()), first + i) << i;
    EXPECT_EQ(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_SELF, first + i), "flat_" + std::to_string(i));
  }
}

TEST_F(VariableNamesTest, FlatListOfOlderGameData) {
  Game_FormatLevel = 14;
  int32_t p = Code_Variable_FindOrAdd("p");
  int32_t q = Code_Variable_FindOrAdd("q");
  EXPECT_EQ(q, p + 1);
  EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_SELF, q), "q");
  // The flat list lasts the process (other tests add to it): past its end is unknown.
  EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_GLOBAL, VARIABLE_ID_BASE + Code_Variable_FlatCount),
               "<unknown variable>");
  EXPECT_STREQ(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_GLOBAL, 99999), "<unknown variable>");
}

// Old files record no counts: objects get a cell for every flat entry.
TEST_F(VariableNamesTest, CellCountsOfOldAndNewFiles) {
  Game_FormatLevel = 14;
  Code_Variable_FindOrAdd("cell_a");
  Code_Variable_FindOrAdd("cell_b");
  int32_t flat = Code_Variable_FlatCount;
  EXPECT_EQ(Code_Variable_CellCount(0), flat);
  // A recorded count above the length of the flat list is kept.
  EXPECT_EQ(Code_Variable_CellCount(flat + 3), flat + 3);
  Game_FormatLevel = 17;
  EXPECT_EQ(Code_Variable_CellCount(5), 5);
  EXPECT_EQ(Code_Variable_CellCount(0), 0);
  // A negative count gives no cells instead of being passed on.
  EXPECT_EQ(Code_Variable_CellCount(-1), 0);
}

// Builds a game-data image: texts first, then the locals record at the end.
struct LocalsImage {
  std::vector<uint8_t> bytes{0, 0, 0, 0};  // offset 0 means no text
  // Must be set after the last text and before the first word of the record. Name offsets count
  // from the start of bytes, not from here.
  size_t recordStart = 0;

  // Stores the closing zero as well, and returns the offset of the first character for use in the
  // record.
  uint32_t Text(const char* text) {
    uint32_t offset = uint32_t(bytes.size());
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
    return offset;
  }
  // Writes the lowest byte first whatever the machine's own order: 2 becomes 2, 0, 0, 0.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  // The span points into bytes, so it is to be taken once the image is complete; a later append
  // may move the storage.
  std::span<const uint8_t> Record() const { return std::span(bytes).subspan(recordStart); }
};

TEST_F(VariableNamesTest, LocalsTableFromFuncRecord) {
  LocalsImage image;
  uint32_t step = image.Text("obj_player_Step_0");
  uint32_t draw = image.Text("obj_player_Draw_0");
  uint32_t i = image.Text("i"), dx = image.Text("dx"), arguments = image.Text("arguments");
  image.recordStart = image.bytes.size();
  // The record begins with the number of code entries. Each entry is its local count and name
  // offset, then two words per local, of which the second is the offset of the local's name.
  image.U32(2);
  image.U32(3); image.U32(step);
  image.U32(0); image.U32(arguments); image.U32(0); image.U32(i); image.U32(0); image.U32(dx);
  image.U32(1); image.U32(draw);
  image.U32(0); image.U32(arguments);

  ASSERT_TRUE(Code_Variable_LoadLocals(image.Record(), image.bytes));
  ASSERT_EQ(Code_Variable_LocalsCount, 2);
  struct Case { const char* code; int32_t id; const char* name; };
  // Ids count within one code entry: 100001 is i in the Step entry but unknown in Draw, which has
  // a single local.
  const Case cases[] = {
      {"obj_player_Step_0", 100001, "i"},
      {"obj_player_Step_0", 100002, "dx"},
      {"obj_player_Step_0", 100003, "<unknown variable>"},  // beyond the local count
      {"obj_player_Draw_0", 100000, "arguments"},
      {"obj_player_Draw_0", 100001, "<unknown variable>"},
      {"obj_other", 100000, "<unknown variable>"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Code_Variable_GetName(c.code, VARIABLE_SCOPE_LOCAL, c.id), c.name) << c.code << " " << c.id;
  }
  // Scope -12 reads the locals too.
  EXPECT_STREQ(Code_Variable_GetName("obj_player_Step_0", -12, 100002), "dx");

  // Code_Variable_FindId takes no code name: in mode 2 it goes by the name of the current frame's
  // unit, and without a frame it finds nothing.
  CCodeUnit unit(-1, false);
  unit.name = "obj_player_Step_0";
  SVMFrame frame{};
  frame.unit = &unit;
  VMCurrentFrame = &frame;
  EXPECT_EQ(Code_Variable_FindId("dx", 2), 100002);
  EXPECT_EQ(Code_Variable_FindId("dx", 1), -1);
  VMCurrentFrame = nullptr;
  EXPECT_EQ(Code_Variable_FindId("dx", 2), -1);
}

TEST_F(VariableNamesTest, FirstLocalsEntryOfACodeNameWins) {
  LocalsImage image;
  uint32_t code = image.Text("vnl_Script_twice");
  uint32_t a = image.Text("a"), b = image.Text("b");
  image.recordStart = image.bytes.size();
  image.U32(2);
  image.U32(1); image.U32(code); image.U32(0); image.U32(a);
  image.U32(1); image.U32(code); image.U32(0); image.U32(b);
  ASSERT_TRUE(Code_Variable_LoadLocals(image.Record(), image.bytes));
  EXPECT_STREQ(Code_Variable_GetName("vnl_Script_twice", VARIABLE_SCOPE_LOCAL, 100000), "a");
  // A new record replaces the table.
  EXPECT_FALSE(Code_Variable_LoadLocals({}, {}));
  EXPECT_STREQ(Code_Variable_GetName("vnl_Script_twice", VARIABLE_SCOPE_LOCAL, 100000), "<unknown variable>");
}

TEST_F(VariableNamesTest, MalformedLocalsRecordKeepsWhatWasRead) {
  struct Case { const char* what; uint32_t badName; uint32_t count; };
  // A badName of 0 means that the valid code name is used, which leaves the count as the sole
  // fault in that case.
  const Case cases[] = {
      {"name offset past the data", 1000000, 1},
      {"local count past the record", 0, 0x7FFFFFFF},
      {"negative local count", 0, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    LocalsImage image;
    uint32_t good = image.Text("good_code");
    uint32_t x = image.Text("x");
    image.recordStart = image.bytes.size();
    // Announces two entries: the first is sound and the second carries the damage, so x must still
    // be found after a load that returns false.
    image.U32(2);
    image.U32(1); image.U32(good); image.U32(0); image.U32(x);
    image.U32(c.count); image.U32(c.badName == 0 ? good : c.badName);
    image.U32(0); image.U32(x);
    EXPECT_FALSE(Code_Variable_LoadLocals(image.Record(), image.bytes)) << c.what;
    // Leaves open whether the damaged entry is counted as well.
    ASSERT_GE(Code_Variable_LocalsCount, 1) << c.what;
    EXPECT_STREQ(Code_Variable_GetName("good_code", VARIABLE_SCOPE_LOCAL, 100000), "x") << c.what;
  }
  // A truncated count word.
  const uint8_t tiny[2] = {1, 0};
  // Two bytes cannot hold the four-byte count, so the load fails and the names kept by the last
  // case above are dropped.
  EXPECT_FALSE(Code_Variable_LoadLocals(tiny, tiny));
  EXPECT_EQ(Code_Variable_LocalsCount, 0);
}

}  }  // namespace
