// Assembler: the readable text form of our bytecode, turned into code units
// of instruction words. The syntax is described in tools/ASSEMBLER.md.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// How a variable name is resolved when the references are patched.
enum class AsmScope {
  Instance,  // self, other, object, instance id, all, stack-chosen selectors
  Global,    // the global selector
  Local,     // the local selector and the direct local push
  Builtin,   // the direct built-in push
};

// Every place that names one variable (or one function) in a unit: byte
// offsets of the instruction words; the operand word follows at +4.
struct SAsmVariableRef {
  std::string name;
  AsmScope scope;
  std::vector<uint32_t> offsets;
};
struct SAsmFunctionRef {
  std::string name;
  std::vector<uint32_t> offsets;
};

struct SAsmUnit {
  std::string name;
  std::vector<uint32_t> words;
  uint16_t localsCount = 0;
  uint16_t argumentCount = 0;
  uint16_t callFlags = 0;
  uint32_t entryOffset = 0;
  std::vector<SAsmVariableRef> variables;  // in order of first use
  std::vector<SAsmFunctionRef> functions;  // in order of first use
  std::vector<std::string> localNames;     // local variable names in order of first use

  uint32_t ByteSize() const { return static_cast<uint32_t>(words.size() * 4); }
  // The argument word of the code entry: count in the low 13 bits, flags above.
  uint16_t ArgumentWord() const { return static_cast<uint16_t>((argumentCount & 0x1FFF) | (callFlags << 13)); }
};

struct SAsmProgram {
  std::vector<SAsmUnit> units;
  std::vector<std::string> strings;  // the string table that string pushes index
};

struct SAsmResult {
  bool ok = false;
  std::string error;  // "line N: ..." when not ok
  SAsmProgram program;
};

// Assembles a text holding one or more units. References to variables and
// functions are left open (operand id bits 0) until Asm_Resolve patches them.
SAsmResult Asm_Assemble(std::string_view text);

// Reads quoted text from line[i], just after the opening quote, through the
// closing quote, with the escapes \n \t \r \0 \\ \" and \xHH. False for a bad
// escape (error says which) or a missing closing quote (error left empty).
bool Asm_ReadQuoted(std::string_view line, size_t& i, std::string& text, std::string& error);

// Name -> id (variable) and name -> function index; negative means unknown.
using AsmVariableResolver = std::function<int32_t(const std::string& name, AsmScope scope)>;
using AsmFunctionResolver = std::function<int32_t(const std::string& name)>;

// Patches the open references as the game loader does: a variable's id goes
// into the low 28 bits of its operand word (the top 4 bits stay), a
// function's index replaces the whole operand word. False with a message
// when a name does not resolve.
bool Asm_Resolve(SAsmUnit& unit, const AsmVariableResolver& variables,
                 const AsmFunctionResolver& functions, std::string* error);

// The occurrence chains of the game file: every reference's operand holds
// the byte distance to the next reference of the same name (28 bits for
// variables, the whole word for functions); the last keeps 0.
void Asm_LinkChains(SAsmUnit& unit);

// Mnemonic of an opcode (for listings and messages).
const char* Asm_OpcodeName(uint32_t opcode);

// A listing of a unit's words, one instruction a line (used by the tool).
std::string Asm_Disassemble(const SAsmUnit& unit);
