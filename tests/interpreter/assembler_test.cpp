// The assembler: encodings of every instruction family, references, errors.
#include <gtest/gtest.h>

#include "asm_shapes.h"
#include "assembler.h"
#include "interpreter/vm_instruction.h"

namespace { namespace VANTOR_UNITY_ID {

// Gives the words of the first unit. A failed assembly is recorded but the test goes on, so the
// empty result keeps units[0] from being read when there is no unit.
std::vector<uint32_t> Words(const std::string& text) {
  SAsmResult r = Asm_Assemble(text);
  EXPECT_TRUE(r.ok) << r.error;
  return r.ok && !r.program.units.empty() ? r.program.units[0].words : std::vector<uint32_t>{};
}

struct SEncoding {
  const char* text;
  std::vector<uint32_t> words;
};

TEST(Assembler, EncodesInstructionWords) {
  // The byte below the top one holds the two types, the first suffix in its low half: add.i.v has
  // 0x52, with 2 for i and 5 for v. Bit 0x40 of the top byte marks that operand words follow, so
  // call.i with its function word starts with 0x59 and call.v with 0x19. Wide constants put the
  // low word first: 1.5 is 0x3FF8000000000000, stored as 0 and then 0x3FF80000. Short forms keep
  // the value in the low 16 bits, so push.e -3 ends in 0xFFFD.
  const SEncoding cases[] = {
      {"push.i 7", {0x40020000, 7}},
      {"push.d 1.5", {0x40000000, 0x00000000, 0x3FF80000}},
      {"push.l -2", {0x40030000, 0xFFFFFFFE, 0xFFFFFFFF}},
      {"push.b true", {0x40040000, 1}},
      {"push.f 0.5", {0x40010000, 0x3F000000}},
      {"push.e -3", {0x000FFFFD}},
      {"push.w 2", {0x40070000, 2}},
      {"pushi 300", {0x040F012C}},
      {"push.v self.$100002", {0x4005FFFF, 0xA0000000 | 100002}},
      {"push.v stack.$100002[]", {0x40050000, 100002}},
      {"push.v id:100007.$100001", {0x40050007, 0xE0000000 | 100001}},
      {"push.v 12.$100001", {0x4005000C, 0xA0000000 | 100001}},
      {"pop.v.i global.$100000 noconfig", {0x4525FFFB, 0xB0000000 | 100000}},
      {"pop.v.v local.$100001[]", {0x4555FFF9, 0x20000000 | 100001}},
      {"pop.e.v 4 -8", {0x055FF804}},
      {"dup.v 1", {0x06050001}},
      {"dup.i pick 2", {0x06028002}},
      {"dup.v swap 2 1", {0x06050121}},
      {"cmp.i.v le", {0x15520200}},
      {"add.i.v", {0x0C520000}},
      {"shr.i.i imm 0x8000", {0x14220000 | 0x8000}},
      {"call.i $3 2", {0x59020002, 3}},
      {"call.v 1", {0x19050001}},
      {"ret.v", {0x1C050000}},
      {"exit.i", {0x1D020000}},
      {"popz.v", {0x1E050000}},
      {"popenv drop", {0x1BF00000}},
      {"break 0xffff", {0xFFFFFFFF}},
      {".word 0x12345678 9", {0x12345678, 9}},
  };
  for (const SEncoding& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
}

TEST(Assembler, BranchesAndWithBlocksCountWordsFromTheInstruction) {
  // The push.i fills words 0 and 1, so bt is word 2, b 3, pushenv 4 and popenv 5. A distance is
  // the target minus the branch's own word: popenv goes 0 - 5 = -5.
  auto w = Words(
      "top: push.i 1\n"
      "  bt top\n"          // at offset 8: back 2 words
      "  b end\n"           // at 12: forward 2 words
      "  pushenv value end\n"
      "end: popenv top\n");
  // This has to be an ASSERT, because the lines below index w and would read past its end after a
  // failed assembly.
  ASSERT_EQ(w.size(), 6u);
  EXPECT_EQ(Instr_Opcode(w[2]), OP_BT);
  EXPECT_EQ(Instr_BranchOffset(w[2]), -2);
  EXPECT_EQ(Instr_BranchOffset(w[3]), 2);
  // The operand value sets bit 23, which must stay out of the branch distance checked next.
  EXPECT_EQ(w[4] & (1u << 23), 1u << 23);
  EXPECT_EQ(Instr_BranchOffset(w[4]), 1);
  EXPECT_EQ(Instr_BranchOffset(w[5]), -5);
}

TEST(Assembler, ReferencesAreListedResolvedAndChained) {
  SAsmResult r = Asm_Assemble(
      ".unit main\n.locals 1\n"
      "push.v self.x\npop.v.v global.x\npushloc.v t\npush.v other.x\ncall.i f 0\ncall.i f 0\n");
  ASSERT_TRUE(r.ok) << r.error;
  SAsmUnit& u = r.program.units[0];
  ASSERT_EQ(u.variables.size(), 3u);
  EXPECT_EQ(u.variables[0].scope, AsmScope::Instance);
  // Offsets are in bytes and point at the instruction: other.x starts at word 6, so 6 * 4 = 24. It
  // shares an entry with self.x because both have instance scope, while global.x gets its own.
  EXPECT_EQ(u.variables[0].offsets, (std::vector<uint32_t>{0, 24}));
  EXPECT_EQ(u.variables[1].scope, AsmScope::Global);
  EXPECT_EQ(u.variables[2].scope, AsmScope::Local);
  EXPECT_EQ(u.localNames, std::vector<std::string>{"t"});

  // Works on a copy, since linking overwrites the reference words and u is resolved further down.
  SAsmUnit chained = u;
  Asm_LinkChains(chained);
  EXPECT_EQ(chained.words[1] & VARWORD_ID_MASK, 24u);  // distance to the next "x" of the instance
  EXPECT_EQ(chained.words[7] & VARWORD_ID_MASK, 0u);
  EXPECT_EQ(chained.words[9], 8u);                      // call f -> next call f

  std::string error;
  // A resolver answers a name with its id, or with -1 when it has none. Here x gets 100003 in both
  // the instance and the global scope.
  ASSERT_TRUE(Asm_Resolve(
      u, [](const std::string& n, AsmScope s) { return s == AsmScope::Local ? 100000 : n == "x" ? 100003 : -1; },
      [](const std::string&) { return 42; }, &error))
      << error;
  EXPECT_EQ(u.words[1], VARWORD_SELECTOR_IMMEDIATE | VARWORD_NO_INDEX | 100003u);
  EXPECT_EQ(u.words[9], 42u);
  // Resolving goes by the names listed in u, so it can run again on words already filled in; the
  // first variable refused is the one reported.
  EXPECT_FALSE(Asm_Resolve(u, [](const std::string&, AsmScope) { return -1; }, nullptr, &error));
  EXPECT_EQ(error, "Unable to find variable x");
}

// A variable's name may hold letters of other alphabets and, past its first
// letter, '%' signs (names that read as format directives).
TEST(Assembler, VariableNamesMayHoldOtherLettersAndPercentSigns) {
  // The bytes C3 84 are one letter in UTF-8, so a name may open with a letter that is two bytes
  // long.
  SAsmResult r = Asm_Assemble(".unit main\npush.v self.v%s%n\npush.v global.\xC3\x84%d\n");
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.program.units[0].variables.size(), 2u);
  EXPECT_EQ(r.program.units[0].variables[0].name, "v%s%n");
  EXPECT_EQ(r.program.units[0].variables[1].name, "\xC3\x84%d");
}

TEST(Assembler, StringsAreSharedAcrossUnits) {
  SAsmResult r = Asm_Assemble(".unit a\npush.s \"hi\\n\"\n.unit b\npush.s \"x\"\npush.s \"hi\\n\"\n");
  ASSERT_TRUE(r.ok) << r.error;
  // The table keeps the order of first use, and the escape is decoded to a real newline. Unit b
  // uses that text again, so its second push.s holds index 0 and adds no entry.
  EXPECT_EQ(r.program.strings, (std::vector<std::string>{"hi\n", "x"}));
  EXPECT_EQ(r.program.units[1].words[3], 0u);
}

TEST(Assembler, ReportsErrorsWithLineNumbers) {
  // The pushi value is a signed 16-bit number, at most 32767, so 40000 is refused.
  const std::pair<const char*, const char*> cases[] = {
      {"push.i 1\nfrob 2", "line 2: unknown instruction 'frob'"},
      {"b nowhere", "line 1: unknown label 'nowhere'"},
      {"push.v nobody.x", "line 1: unknown selector 'nobody'"},
      {"push.s noquote", "line 1: expected a string literal"},
      {"a:\na:", "line 2: label 'a' defined twice"},
      {"pushi 40000", "line 1: pushi value out of range"},
      {"push.i 1 2", "line 1: extra operand '2'"},
      {"push.v self.%x", "line 1: bad variable name '%x'"},
  };
  for (auto& [text, message] : cases) {
    SAsmResult r = Asm_Assemble(text);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_EQ(r.error, message) << text;
  }
}

// The other compilers' shapes: line for line, the direct pushes as generic
// ones, arguments as argumentN through self, integer constants that an
// instruction takes as an int32 number as doubles (the instruction taking
// a double); every other line as it stands.
TEST(Assembler, OtherShapesRewriteLineForLine) {
  // Only argument indexes up to 15 get the argumentN form, so 16 and 257 stay; 257 cut to a byte
  // would pass for 1. Blank and comment lines between a constant and the instruction taking it do
  // not stop the rewrite, but a label or a .word does.
  const std::pair<const char*, const char*> cases[] = {
      {"pushloc.v i", "push.v local.i"},
      {"pushloc self.x", "push.v self.x"},
      {"pushglb.v g ; total", "push.v global.g ; total"},
      {"top: pushloc.v i", "top: push.v local.i"},
      {"push.v argument.$3", "push.v self.argument3"},
      {"push.v argument.$16", "push.v argument.$16"},
      {"push.v argument.$257", "push.v argument.$257"},
      {"pushbltn.v argument15", "push.v self.argument15"},
      {"pushbltn.v room_speed", "pushbltn.v room_speed"},
      {"push.i 50000000\ncmp.i.v lt", "push.d 50000000\ncmp.d.v lt"},
      {"pushi 1\n\n  ; step\n  add.i.v", "push.d 1\n\n  ; step\n  add.d.v"},
      {"push.e -2\nmul.i.v", "push.d -2\nmul.d.v"},
      {"push.i 0x10\nsub.i.v", "push.d 16\nsub.d.v"},
      {"push.e 4\nconv.i.v", "push.d 4\nconv.d.v"},
      {"push.i 0\npop.v.i self.made", "push.d 0\npop.v.d self.made"},
      // Taken as an index, a with-block target, an int32 pair, or by an
      // instruction a branch may also reach: as written (pushi generic).
      {"push.i 3\npush.v local.a[]", "push.i 3\npush.v local.a[]"},
      {"push.i 1\npush.i 0\npop.v.i self.alarm[]", "push.i 1\npush.i 0\npop.v.i self.alarm[]"},
      {"pushi -3\npushenv end\nend: popenv end", "push.e -3\npushenv end\nend: popenv end"},
      {"push.e 1\npush.e 2\nadd.i.i", "push.e 1\npush.e 2\nadd.i.i"},
      {"push.e 1\njoin: add.i.v", "push.e 1\njoin: add.i.v"},
      {"push.e 1\n.word 7\nadd.i.v", "push.e 1\n.word 7\nadd.i.v"},
      {"push.i @here\nhere: add.i.v", "push.i @here\nhere: add.i.v"},
      {"push.s \"a;b\" ; text", "push.s \"a;b\" ; text"},
  };
  for (auto& [text, shaped] : cases) {
    EXPECT_EQ(Asm_RewriteShapes(text, AsmShapes::Other), shaped) << text;
    EXPECT_EQ(Asm_RewriteShapes(text, AsmShapes::Ours), text);
  }
  // What is written assembles; an error names the same line.
  SAsmResult r = Asm_Assemble(Asm_RewriteShapes("pushloc.v i\npushi 2\nfrob", AsmShapes::Other));
  EXPECT_EQ(r.error, "line 3: unknown instruction 'frob'");
  // Starts as Ours so that the parse of "other" has to change it.
  AsmShapes shapes = AsmShapes::Ours;
  EXPECT_TRUE(Asm_ParseShapes("other", shapes));
  EXPECT_EQ(shapes, AsmShapes::Other);
  EXPECT_FALSE(Asm_ParseShapes("theirs", shapes));
}

}  }  // namespace
