// The script table: SCPT slots, lookups, linking with the global
// initialisation code, and Script_Perform.
#include <cstring>

#include "assembler.h"
#include "foundation/builtins.h"
#include "foundation/game_file.h"
#include "foundation/object.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "runner/code_chunks.h"
#include "vm_eval.h"

namespace { namespace VANTOR_UNITY_ID {

// A game data image of code entries (one per unit of the text) and an SCPT
// chunk whose slots name units by their names ("" for an empty slot).
class ScriptsTest : public VMEvalTest {
 protected:
  // Releases the script table before the base fixture tears down the rest. Glob_CodeIndexes may
  // still point at an array local to a test, so the pointer and its count are dropped here. The
  // base resets GameFile.base but not its size.
  void TearDown() override {
    Script_FreeAll();
    GameFile.size = 0;
    Glob_Count = 0;
    Glob_CodeIndexes = nullptr;
    VMEvalTest::TearDown();
  }

  // Lays out a game data image in the order name, five-word entry and bytecode per unit, then the
  // slot records, then the chunk. Links inside the image are offsets from its start, so the vector
  // can grow and move while it is being filled.
  void Build(const std::string& text, const std::vector<std::string>& slots) {
    SAsmResult assembled = Asm_Assemble(text);
    ASSERT_TRUE(assembled.ok) << assembled.error;
    // Sixteen leading zero bytes keep real data away from offset 0, which is the mark of an empty
    // slot in the entries below.
    image_.assign(16, 0);
    offsets_.clear();
    std::vector<uint32_t> nameAt;
    for (SAsmUnit& u : assembled.program.units) {
      std::string error;
      // Names outside kGlobalNames and function names resolve to -1, so the units given to Build
      // may use listed globals and numbered arguments but no calls.
      ASSERT_TRUE(Asm_Resolve(
          u,
          [](const std::string& name, AsmScope) -> int32_t {
            for (size_t i = 0; i < std::size(kGlobalNames); ++i)
              if (name == kGlobalNames[i]) return int32_t(100000 + i);
            return -1;
          },
          [](const std::string&) { return -1; }, &error))
          << error;
      nameAt.push_back(Put(u.name.c_str(), u.name.size() + 1));
      // A name can end off a four-byte boundary. Padding first makes the size read next equal to
      // the offset where Put stores the head, which is what offsets_ must hold.
      Align();
      uint32_t entry = uint32_t(image_.size());
      // The third word packs two counts: locals in the low 16 bits and the argument word in the
      // high 16 bits.
      uint32_t head[5] = {nameAt.back(), u.ByteSize(), uint32_t(u.localsCount) | (uint32_t(u.ArgumentWord()) << 16), 8,
                          u.entryOffset};
      Put(head, sizeof head);
      Put(u.words.data(), u.ByteSize());
      offsets_.push_back(entry);
    }
    // Slots start as 0, and an empty name leaves them so. A name that matches no unit also leaves
    // an empty slot, without an error.
    std::vector<uint32_t> entries(slots.size(), 0);
    for (size_t s = 0; s < slots.size(); ++s) {
      if (slots[s].empty()) continue;
      for (size_t u = 0; u < assembled.program.units.size(); ++u) {
        if (assembled.program.units[u].name != slots[s]) continue;
        // A record holds the name offset and the unit's position. That position must match the
        // order of offsets_, because the code entries are recorded in that order. Two slots with
        // one name get separate records for the same unit.
        uint32_t record[2] = {nameAt[u], uint32_t(u)};
        entries[s] = Put(record, sizeof record);
      }
    }
    // Storing nothing still aligns the image, so this yields the offset where the count goes next.
    chunk_ = Put(nullptr, 0);
    uint32_t count = uint32_t(slots.size());
    Put(&count, 4);
    Put(entries.data(), entries.size() * 4);
    // The raw pointer is taken after the last Put, because growing the vector can move its
    // storage. Nothing may be added to image_ from here on.
    GameFile.base = image_.data();
    GameFile.size = int32_t(image_.size());
    Code_Area = SCodeArea{0, uint32_t(image_.size())};
    ASSERT_TRUE(Code_RecordEntries(uint32_t(offsets_.size()), offsets_.data(), true));
    Script_Load(image_.data() + chunk_, uint32_t(image_.size() - chunk_), image_.data());
  }

  // Appends at the next multiple of four and returns that offset: with 21 bytes present, the data
  // goes to 24. A null pointer is fine when the size is 0.
  uint32_t Put(const void* data, size_t size) {
    Align();
    uint32_t at = uint32_t(image_.size());
    image_.resize(at + size);
    if (size) std::memcpy(image_.data() + at, data, size);
    return at;
  }
  void Align() {
    while (image_.size() % 4) image_.push_back(0);
  }

  std::vector<uint8_t> image_;
  std::vector<uint32_t> offsets_;
  uint32_t chunk_ = 0;
};

// The order gives each unit its code index, 0 for scr_add up to 4 for vnl_global_init. scr_add
// pushes its second argument first, so with strings the second comes first in the result.
const char* kScripts =
    ".unit scr_add\npush.v argument.$1\npush.v argument.$0\nadd.v.v\nret.v\n"
    ".unit scr_other\npush.d 2\nconv.d.v\nret.v\n"
    ".unit scr_empty\n"
    ".unit scr_bad\npush.i 1\npush.i 0\ndiv.i.i\nret.i\n"
    ".unit vnl_global_init\npush.d 7\npop.v.d global.g\n";

TEST_F(ScriptsTest, SlotsAndLookups) {
  Build(kScripts, {"scr_add", "", "scr_other", "scr_add"});
  EXPECT_EQ(Script_Number(), 4);
  EXPECT_TRUE(Script_Exists(0));
  EXPECT_FALSE(Script_Exists(1));
  // Four slots make 3 the last valid index, so 4 tests the first one past the end.
  EXPECT_FALSE(Script_Exists(4));
  EXPECT_STREQ(Script_GetName(1), "<undefined>");
  EXPECT_STREQ(Script_GetName(2), "scr_other");
  EXPECT_EQ(Script_Find("scr_add"), 3);  // the higher of two of that name
  EXPECT_EQ(Script_Find("scr_missing"), -1);
  EXPECT_EQ(Script_Data(1), nullptr);
  // The text is handed to the caller, who has to release it with VM_Free.
  char* text = Script_Data(0)->GetText();
  EXPECT_STREQ(text, "");
  VM_Free(text);
}

TEST_F(ScriptsTest, LookupsFollowLaterChunksAndRelease) {
  Build(kScripts, {"scr_add", "scr_other", "scr_add"});
  EXPECT_EQ(Script_Find("scr_add"), 2);
  EXPECT_EQ(Script_Find("scr_other"), 1);
  int32_t index = -1;
  ASSERT_TRUE(Code_Function_Find("scr_other", index));
  // A script's function index is its slot added to FUNCTION_SCRIPT_BASE, here slot 1.
  EXPECT_EQ(index, FUNCTION_SCRIPT_BASE + 1);
  // A later chunk with fewer slots, one of them empty.
  Build(kScripts, {"scr_other", "", "scr_empty"});
  // This table replaces one that had scr_empty in slot 2. Finding that name, or scr_add from the
  // first table, would mean that old entries outlived the reload.
  Build(kScripts, {"scr_other", ""});
  EXPECT_EQ(Script_Find("scr_other"), 0);
  EXPECT_EQ(Script_Find("scr_add"), -1);
  EXPECT_EQ(Script_Find("scr_empty"), -1);
  Script_FreeAll();
  EXPECT_EQ(Script_Find("scr_other"), -1);
}

TEST_F(ScriptsTest, EveryOneOfManyScriptsIsFoundByName) {
  std::string text;
  std::vector<std::string> slots;
  for (int i = 0; i < 3000; ++i) {
    text += ".unit scr_" + std::to_string(i) + "\npush.d 1\nconv.d.v\nret.v\n";
    // Slots 2000 to 2999 name scr_0 to scr_999 again, so the units scr_2000 and up exist in the
    // code but have no slot.
    slots.push_back("scr_" + std::to_string(i % 2000));  // the last thousand repeat the first names
  }
  Build(text, slots);
  for (int i = 0; i < 2000; ++i) {
    // The highest slot wins for a repeated name: scr_999 is found at 2999, while scr_1000 has the
    // single slot 1000.
    int expected = i < 1000 ? 2000 + i : i;
    ASSERT_EQ(Script_Find(("scr_" + std::to_string(i)).c_str()), expected) << i;
  }
  EXPECT_EQ(Script_Find("scr_2000"), -1);
}

TEST_F(ScriptsTest, PrepareLinksScriptsAndRunsTheGlobalInitialisation) {
  Build(kScripts, {"scr_add", "scr_other"});
  // Code index 4 is vnl_global_init, the fifth unit of kScripts. It stores 7 in global.g, which
  // shows that preparation ran it.
  const int32_t glob[] = {4};
  Glob_Count = 1;
  Glob_CodeIndexes = glob;
  ASSERT_TRUE(Script_Prepare());
  EXPECT_NE(Script_Data(0)->GetCode(), nullptr);
  EXPECT_EQ(GlobalVar("g")->val, 7);
}

TEST_F(ScriptsTest, WithoutACodeChunkPreparationFails) {
  // Slot 0 is empty, so the error has to name scr_other, the first slot that holds a script.
  Build(kScripts, {"", "scr_other"});
  Code_HasChunk = false;
  EXPECT_FALSE(Script_Prepare());
  std::string error = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
  EXPECT_EQ(error.rfind("COMPILATION ERROR in Script: scr_other\n", 0), 0u) << error;
  Error_ResetState();
}

SValue RealValue(double d) {
  SValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

TEST_F(ScriptsTest, PerformRunsAScriptAndConsumesItsArguments) {
  Build(kScripts, {"scr_add", "scr_empty", "scr_bad", "", "scr_other"});
  ASSERT_TRUE(Script_Prepare());
  SValue args[2] = {RealValue(0), RealValue(0)};
  SValue_SetString(args[0], "ab");
  SValue_SetString(args[1], "cd");
  SScriptArguments row{2, args};
  SValue result = RealValue(0);
  // An odd starting count shows that Script_Perform puts the caller's value back, both after
  // success and after a failure.
  VMArgumentCount = 5;
  EXPECT_TRUE(Script_Perform(0, self_, other_, 2, &result, &row));
  // scr_add pushes argument 1, \"cd\", before argument 0, \"ab\", and the addition joins them in
  // that order.
  EXPECT_EQ(Render(result, 'v'), "string:cdab");
  EXPECT_EQ(SValue_Kind(args[0]), VALUE_UNDEFINED);
  EXPECT_EQ(VMArgumentCount, 5);

  // Empty bytecode: true at once, the arguments untouched.
  args[0] = RealValue(3);
  EXPECT_TRUE(Script_Perform(1, self_, other_, 1, &result, &row));
  EXPECT_EQ(SValue_Kind(args[0]), VALUE_REAL);
  // No script in the slot, or no slot.
  EXPECT_FALSE(Script_Perform(3, self_, other_, 0, &result, nullptr));
  EXPECT_FALSE(Script_Perform(9, self_, other_, 0, &result, nullptr));

  // A failing script leaves its error text, prefixed with the script.
  Run_HasExitGame = true;
  // args[0] still holds the 3 that the empty script left alone. The failing script consumes it all
  // the same, as the check for undefined below shows.
  EXPECT_FALSE(Script_Perform(2, self_, other_, 1, &result, &row));
  std::string error = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
  EXPECT_EQ(error.rfind("In script scr_bad:\n", 0), 0u) << error;
  EXPECT_NE(error.find("DoDiv :: Divide by zero"), std::string::npos);
  EXPECT_EQ(SValue_Kind(args[0]), VALUE_UNDEFINED);
  EXPECT_EQ(VMArgumentCount, 5);
  Error_ResetState();
  // The fixtures do not reset this count in TearDown, so the test clears it for those that follow.
  VMArgumentCount = 0;
}

}  }  // namespace
