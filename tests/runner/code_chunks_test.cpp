#include <gtest/gtest.h>

#include "foundation/builtins.h"
#include "foundation/value.h"
#include "game_file_support.h"
#include "interpreter/code_unit.h"
#include "interpreter/interpreter_services.h"
#include "runner/code_chunks.h"
#include "runner/game_data.h"
#include "runner/game_header.h"

namespace { namespace VANTOR_UNITY_ID {

class CodeChunksTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeGameData();
    Code_Function_Free();
  }
  // The bytecode words of code entry index in the loaded file.
  static std::vector<uint32_t> Words(uint32_t index) {
    uint8_t* code = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(Code_EntryBytecode(index, code, length));
    std::vector<uint32_t> words(length / 4);
    if (length) std::memcpy(words.data(), code, length);
    return words;
  }
};

TEST_F(CodeChunksTest, OldOpcodesAreRenumbered) {
  struct SCase {
    uint32_t old, current;
  };
  const SCase cases[] = {
      {0x00000000, 0x00000000},  // push stays
      {0x05520000, 0x09520000},  // 5 -> 9
      {0x10000000, 0x14000000},  // 16 -> 20
      {0x13220000, 0x15220300},  // compare, old 19: kind 3 (equal)
      {0x11000000, 0x15000100},  // compare, old 17: kind 1
      {0x16000000, 0x15000600},  // compare, old 22: kind 6
      {0x17000010, 0x16000010},  // 23 -> 22, offset bits kept
      {0x1E000000, 0x1D000000},  // 30 -> 29
      {0x1F000000, 0x1F000000},  // 31 stays
      {0xFF000005, 0xFF000005},  // break words keep their top bits
  };
  for (const SCase& c : cases) EXPECT_EQ(Code_ConvertOldWord(c.old), c.current) << std::hex << c.old;
}

const std::string kBody =
    "  push.d 3\n"
    "  pop.v.d global.counter\n"
    "  push.v global.counter\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "  push.v global.counter\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "  push.s \"loaded\"\n"
    "  pop.v.s global.label\n"
    "  push.v global.label\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n";
const std::string kProgram = "global_init\n" + kBody + "end\n";

TEST_F(CodeChunksTest, OldFormatCodeIsRewrittenToTheCurrentCode) {
  UseGameFile(WriteGame("format 17\n" + kProgram));
  ASSERT_TRUE(LoadBothPasses());
  std::vector<uint32_t> current = Words(0);
  UseGameFile(WriteGame("format 14\n" + kProgram));
  ASSERT_TRUE(LoadBothPasses());
  std::vector<uint32_t> rewritten = Words(0);
  ASSERT_EQ(rewritten.size(), current.size());
  // Instruction words match; operand words differ only in the variable ids
  // (old files number variables by their own list).
  SAsmResult assembled = Asm_Assemble(kBody);
  ASSERT_TRUE(assembled.ok) << assembled.error;
  const std::vector<uint32_t>& plain = assembled.program.units[0].words;
  // Old files have no opcode 30: they pop with 31, which runs the same.
  for (size_t i = 0; i < plain.size(); ++i) {
    uint32_t expected = current[i] & 0xFFFF0000u;
    if ((expected >> 24 & 0x1F) == 30) expected = (expected & ~(0x1Fu << 24)) | 31u << 24;
    if (plain[i] != 0 || i == 0) { EXPECT_EQ(rewritten[i] & 0xFFFF0000u, expected) << i; }
  }
}

TEST_F(CodeChunksTest, EveryOccurrenceGetsTheIdAndKeepsItsTopBits) {
  for (const char* level : {"format 17\n", "format 14\n"}) {
    UseGameFile(WriteGame(level + kProgram));
    ASSERT_TRUE(LoadBothPasses()) << level;
    SAsmResult assembled = Asm_Assemble(kBody);
    ASSERT_TRUE(assembled.ok);
    const SAsmUnit& unit = assembled.program.units[0];
    std::vector<uint32_t> words = Words(0);
    ASSERT_EQ(unit.variables.size(), 2u);
    const SAsmVariableRef& counter = unit.variables[0];
    ASSERT_EQ(counter.name, "counter");
    ASSERT_EQ(counter.offsets.size(), 3u);
    uint32_t id = words[counter.offsets[0] / 4 + 1] & 0x0FFFFFFF;
    EXPECT_GE(id, 100000u) << level;
    for (uint32_t offset : counter.offsets) {
      uint32_t operand = words[offset / 4 + 1];
      EXPECT_EQ(operand & 0x0FFFFFFF, id) << level << offset;
      EXPECT_EQ(operand & 0xF0000000, unit.words[offset / 4 + 1] & 0xF0000000) << level << offset;
    }
    int32_t show = -1;
    ASSERT_TRUE(Code_Function_Find("show_debug_message", show));
    for (uint32_t offset : unit.functions[0].offsets) EXPECT_EQ(int32_t(words[offset / 4 + 1]), show) << level;
  }
}

// Old files carry no variable counts: the global object must still hold
// every global their code names.
TEST_F(CodeChunksTest, LoadedCodeRuns) {
  for (const char* level : {"format 17\n", "format 14\n", "format 10\n"}) {
    UseGameFile(WriteGame(level + kProgram));
    ASSERT_TRUE(LoadBothPasses());
    Variable_InitGlobalSetMap();
    CCodeUnit unit(0, false);
    SValue result{};
    ::testing::internal::CaptureStdout();
    Code_Execute(nullptr, nullptr, &unit, &result, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "3\n3\nloaded\n") << level;
    SValue_Free(result);
  }
}

TEST_F(CodeChunksTest, ChainsStopAtZeroOrOutsideTheFile) {
  std::vector<uint8_t> file = WriteGame("format 17\n" + kProgram);
  // Claim far more occurrences than there are: the walk ends at the last
  // one (distance 0) instead of running on.
  size_t vari = FindChunk(file, "VARI");
  ASSERT_NE(vari, std::string::npos);
  SetU32(file, vari + 8 + 12 + 12, 1000000);
  UseGameFile(file);
  EXPECT_TRUE(LoadBothPasses());
  // A first occurrence outside the file is not followed.
  SetU32(file, vari + 8 + 12 + 16, 0xFFFFFFF0);
  UseGameFile(file);
  EXPECT_TRUE(LoadBothPasses());
}

// The first chain of a reference chunk is pointed elsewhere in the file: the
// loaders rewrite only the bytecode, and a unit keeps the code its entry had
// when the CODE list was checked (FUNC is resolved after the check).
TEST_F(CodeChunksTest, ReferenceChainsRewriteOnlyTheCode) {
  struct SCase {
    const char* level;
    const char* chunk;
    uint32_t firstAt;    // offset in the chunk data of its first chain's first occurrence
    const char* target;  // where that occurrence is moved to: its operand word becomes a
                         // field of code entry 0 or the first bytes of the last string
  };
  const SCase cases[] = {
      {"format 17\n", "FUNC", 4 + 8, "entry"},     // the bytecode position field
      {"format 14\n", "FUNC", 8, "entry"},         // the bytecode length
      {"format 17\n", "VARI", 12 + 16, "strings"},
      {"format 14\n", "VARI", 8, "strings"},
      {"format 14\n", "FUNC", 8, "strings"},
  };
  for (const SCase& c : cases) {
    std::string name = std::string(c.level) + c.chunk + " " + c.target;
    std::vector<uint8_t> file = WriteGame(c.level + kProgram);
    UseGameFile(file);
    ASSERT_TRUE(LoadBothPasses()) << name;
    const std::vector<uint32_t> expected = Words(0);
    const std::string label = Strg_Get(int32_t(Strg_Count - 1));
    size_t code = FindChunk(file, "CODE"), strg = FindChunk(file, "STRG"), chunk = FindChunk(file, c.chunk);
    uint32_t entry = GetU32(file, code + 12);
    bool newLayout = std::string(c.level) == "format 17\n";
    uint32_t target = std::string(c.target) == "entry" ? entry + (newLayout ? 8 : 0)
                                                        : GetU32(file, strg + 8 + 4 * Strg_Count);
    SetU32(file, chunk + 8 + c.firstAt, target);
    UseGameFile(file);
    ::testing::internal::CaptureStderr();
    LoadBothPasses();
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Strg_Get(int32_t(Strg_Count - 1)), label) << name;
    CCodeUnit unit(0, false);
    ASSERT_NE(unit.code, nullptr) << name << report;
    EXPECT_EQ(unit.code->size, int32_t(expected.size() * 4)) << name;
    uint8_t* bytecode;
    uint32_t length;
    ASSERT_TRUE(Code_EntryBytecode(0, bytecode, length));
    EXPECT_EQ(unit.code->code, bytecode) << name;
    Code_PrepareUnit(&unit);
  }
}

// Bytecode must lie in the CODE chunk, where the loaders may rewrite it.
TEST_F(CodeChunksTest, BytecodeOutsideTheCodeChunkIsADamagedFile) {
  for (const char* level : {"format 17\n", "format 14\n"}) {
    std::vector<uint8_t> file = WriteGame(level + kProgram);
    size_t code = FindChunk(file, "CODE");
    uint32_t entry = GetU32(file, code + 12);
    if (std::string(level) == "format 17\n") {
      SetU32(file, entry + 12, uint32_t(8 - int64_t(entry) - 12));  // the bytecode at the file's first chunk
    } else {
      SetU32(file, entry + 4, GetU32(file, code + 4));  // a length as long as the whole chunk
    }
    UseGameFile(file);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(LoadBothPasses()) << level;
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Error on load\nThe bytecode of code entry 0 lies outside the code"), std::string::npos)
        << level << report;
    EXPECT_EQ(Code_EntryCount, 0u) << level;
  }
}

}  }  // namespace
