// The instruction word of the bytecode and its operand types.
//
//   bits 0-15   signed immediate (push constant, instance selector, argument
//               count, dup count/depth, rotation byte counts); bit 15 also
//               selects the unsigned shift
//   bits 8-11   sub-operation (comparison kind, conversion modes)
//   bits 16-19  type 1 (first operand, or the operand that follows)
//   bits 20-23  type 2 (second operand or result)
//   bits 24-28  opcode
//   bit  30     operand bytes follow; their size is VM_OperandSize(type 1)
//   bits 0-22   branches: signed word offset from the branch itself
#pragma once

#include <cstdint>
#include <cstring>

enum VMOpcode : uint32_t {
  OP_PUSH = 0,
  OP_PUSHLOCAL = 1,
  OP_PUSHGLOBAL = 2,
  OP_PUSHBUILTIN = 3,
  OP_PUSHI = 4,
  OP_POP = 5,
  OP_DUP = 6,
  OP_CONV = 7,
  OP_MUL = 8,
  OP_DIV = 9,
  OP_REM = 10,
  OP_MOD = 11,
  OP_ADD = 12,
  OP_SUB = 13,
  OP_AND = 14,
  OP_OR = 15,
  OP_XOR = 16,
  OP_NEG = 17,
  OP_NOT = 18,
  OP_SHL = 19,
  OP_SHR = 20,
  OP_CMP = 21,
  OP_B = 22,
  OP_BT = 23,
  OP_BF = 24,
  OP_CALL = 25,
  OP_PUSHENV = 26,
  OP_POPENV = 27,
  OP_RET = 28,
  OP_EXIT = 29,
  OP_POPNULL = 30,
  OP_BREAK = 31,  // as OP_POPNULL; carries the break words
  OP_COUNT = 32,
};

enum VMType : uint32_t {
  TYPE_DOUBLE = 0,
  TYPE_FLOAT = 1,
  TYPE_INT32 = 2,
  TYPE_INT64 = 3,
  TYPE_BOOL = 4,
  TYPE_VARIABLE = 5,
  TYPE_STRING = 6,
  TYPE_WATCHSTRING = 7,
  TYPE_NONE = 8,
  TYPE_UNDEFINED = 9,
  TYPE_INT16 = 15,
};

constexpr uint32_t INSTR_HAS_OPERAND = 0x40000000;

// The instruction word at a byte offset of the code (any alignment).
inline uint32_t Instr_WordAt(const uint8_t* code, int32_t offset) {
  uint32_t w;
  std::memcpy(&w, code + offset, 4);
  return w;
}
inline uint32_t Instr_Opcode(uint32_t w) { return (w >> 24) & 0x1F; }
inline uint32_t Instr_Type1(uint32_t w) { return (w >> 16) & 0xF; }
inline uint32_t Instr_Type2(uint32_t w) { return (w >> 20) & 0xF; }
inline uint32_t Instr_TypeByte(uint32_t w) { return (w >> 16) & 0xFF; }
inline uint32_t Instr_SubOp(uint32_t w) { return (w >> 8) & 0xF; }
inline bool Instr_HasOperand(uint32_t w) { return (w & INSTR_HAS_OPERAND) != 0; }
inline int32_t Instr_Imm16(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
inline uint32_t Instr_Low16(uint32_t w) { return w & 0xFFFF; }
// Signed word offset of a branch (and of the with-block instructions).
inline int32_t Instr_BranchOffset(uint32_t w) { return static_cast<int32_t>(w << 9) >> 9; }
// A break word: top byte 0xFF (opcode 31 with bits 29-31 set).
inline bool Instr_IsBreak(uint32_t w) { return w > 0xFEFFFFFFu; }

inline uint32_t Instr_Make(uint32_t opcode, uint32_t type1, uint32_t type2, uint32_t low16) {
  return (opcode << 24) | (type2 << 20) | (type1 << 16) | (low16 & 0xFFFF);
}

// The variable word (operand of type 5).
constexpr uint32_t VARWORD_ID_MASK = 0x0FFFFFFF;
constexpr uint32_t VARWORD_CLEAR_CONFIGURABLE = 1u << 28;
constexpr uint32_t VARWORD_SELECTOR_IMMEDIATE = 1u << 29;
constexpr uint32_t VARWORD_SELECTOR_IS_ID = 1u << 30;
constexpr uint32_t VARWORD_NO_INDEX = 1u << 31;

inline int32_t VarWord_Id(uint32_t v) { return static_cast<int32_t>(v & VARWORD_ID_MASK); }
inline bool VarWord_HasIndex(uint32_t v) { return (v & VARWORD_NO_INDEX) == 0; }
inline bool VarWord_SelectorImmediate(uint32_t v) { return (v & VARWORD_SELECTOR_IMMEDIATE) != 0; }
inline bool VarWord_SelectorIsId(uint32_t v) { return (v & VARWORD_SELECTOR_IS_ID) != 0; }

// Variable ids: below 10000 a built-in variable; 100000 + slot a slot variable.
constexpr int32_t VARIABLE_BUILTIN_LIMIT = 10000;
constexpr int32_t VARIABLE_SLOT_BASE = 100000;

// Fixed instance selectors.
enum VMSelector : int32_t {
  SEL_SELF = -1,
  SEL_OTHER = -2,
  SEL_ALL = -3,
  SEL_NOONE = -4,
  SEL_GLOBAL = -5,
  SEL_GLOBAL_OR_SELF = -6,
  SEL_LOCAL = -7,
  SEL_LOCAL_OR_SELF = -8,
  SEL_OBJECT_VALUE = -9,
  SEL_MEMBER = -10,
  SEL_SCOPE_CHAIN = -11,
  SEL_ENCLOSING = -12,
  SEL_ARGUMENT = -13,
  SEL_UNSET = -14,
};

// Operand bytes that follow the word when bit 30 is set; -1 gives 0, and
// every type outside -1..6 (the watch string included) gives 0.
int32_t VM_OperandSize(int32_t type);

// Bytes a value of the type takes on the operand stack.
inline int32_t VM_StackWidth(uint32_t type) {
  switch (type) {
    case TYPE_DOUBLE: case TYPE_INT64: case TYPE_STRING: case TYPE_WATCHSTRING: return 8;
    case TYPE_FLOAT: case TYPE_INT32: case TYPE_BOOL: case TYPE_INT16: return 4;
    case TYPE_VARIABLE: return 16;
    default: return 0;
  }
}

// The bytes a with-block's record takes on the operand stack (pushenv
// pushes it, popenv takes it): one size whatever its form (vm_with.cpp).
constexpr int32_t VM_WITH_RECORD_BYTES = 40;

// Bytes an instruction takes in the bytecode: the word plus, with bit 30,
// the operand of type 1. Unlike VM_OperandSize, the watch string carries its
// 4-byte operand.
inline constexpr uint8_t kInstrOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
inline int32_t Instr_Length(uint32_t w) {
  return Instr_HasOperand(w) ? 4 + kInstrOperandBytes[Instr_Type1(w)] : 4;
}
