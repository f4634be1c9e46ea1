// Preparation of bytecode for threaded dispatch: one handler per
// instruction and a map from word offset to instruction index. The pass
// checks the code first, so the run loop and the handlers may trust it:
// every instruction and operand lies inside the unit, every branch and
// with-block target is an instruction start (or the end), every variable id
// names a built-in or a slot below its table, every built-in call and
// string push indexes an existing entry, and every path reads the operand
// stack as it was filled (vm_stack_check.cpp).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/memory.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_stack_check.h"
#include "foundation/game_file.h"

int32_t VM_OperandSize(int32_t type) {
  switch (type) {
    case -1: return 0;
    case TYPE_DOUBLE: case TYPE_INT64: return 8;
    case TYPE_FLOAT: case TYPE_INT32: case TYPE_BOOL: case TYPE_VARIABLE: case TYPE_STRING: return 4;
    default: return 0;
  }
}

bool VM_UseFastForms = true;

namespace {

// Slot-table sizes that variable ids are checked against.
struct SSlotLimits {
  int32_t builtins;
  int32_t globals;
  int32_t instances;
  int32_t locals;
};

SSlotLimits CurrentLimits(const VMBuffer& buffer) {
  SSlotLimits limits{};
  limits.builtins = Variable_BuiltIn_Count();
  if (Game_FormatLevel > 14 || Code_Variable_FlatCount == 0) {
    limits.instances = Code_Variable_InstanceNames.capacity;
    limits.globals = Code_Variable_GlobalNames.capacity > limits.instances ? Code_Variable_GlobalNames.capacity
                                                                           : limits.instances;
  } else {
    limits.instances = limits.globals = Code_Variable_FlatCount;
  }
  limits.locals = Code_Variable_CellCount(VARI_LocalCount > buffer.localsCount ? VARI_LocalCount : buffer.localsCount);
  return limits;
}

class Checker {
 public:
  Checker(const VMBuffer& buffer, std::string& error) : b_(buffer), error_(error), limits_(CurrentLimits(buffer)) {}

  bool Fail(int32_t offset, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    char detail[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(detail, sizeof detail, format, args);
    va_end(args);
    char text[kMessageBytes];
    const SReportName name = Error_ReportName(b_.name ? b_.name : "<unnamed>", kMessageNameLimit);
    std::snprintf(text, sizeof text, "Invalid code in %.*s%s at offset %d: %s", name.length, name.text, name.marker,
                  offset, detail);
    error_ = text;
    return false;
  }

  // First walk: instruction starts and lengths, operands inside the unit.
  bool Walk(std::vector<int32_t>& starts) {
    if (b_.size < 0 || b_.size % 4 != 0) return Fail(0, "code size %d is not a whole number of words", b_.size);
    if (b_.size > 0 && !b_.code) return Fail(0, "no code");
    for (int32_t off = 0; off < b_.size;) {
      uint32_t w = Instr_WordAt(b_.code, off);
      int32_t len = Instr_Length(w);
      if (off + len > b_.size) return Fail(off, "operand runs past the end of the code");
      starts.push_back(off);
      off += len;
    }
    return true;
  }

  bool IsStart(const int32_t* indexOf, int32_t target) const {
    if (target < 0 || target > b_.size || (target & 3) != 0) return false;
    return target == 0 || target == b_.size || indexOf[target >> 2] != 0;
  }

  bool CheckTarget(const int32_t* indexOf, int32_t off, uint32_t w, const char* what) {
    int64_t target = static_cast<int64_t>(off) + 4 * static_cast<int64_t>(Instr_BranchOffset(w));
    if (target < 0 || target > b_.size || !IsStart(indexOf, static_cast<int32_t>(target)))
      return Fail(off, "%s target %lld is not an instruction start", what, static_cast<long long>(target));
    return true;
  }

  bool CheckVariable(int32_t off, uint32_t w, uint32_t varWord, int32_t selector, bool selectorKnown) {
    int32_t id = VarWord_Id(varWord);
    if (selectorKnown && selector <= SEL_OBJECT_VALUE && selector >= SEL_UNSET) return true;
    if (id < VARIABLE_BUILTIN_LIMIT) {
      if (id >= limits_.builtins) return Fail(off, "built-in variable %d does not exist", id);
      return true;
    }
    if (id < VARIABLE_SLOT_BASE) return Fail(off, "variable id %d names no variable", id);
    int32_t slot = id - VARIABLE_SLOT_BASE;
    // Only a slot inside the local table gets a cell of the level's locals
    // (old files size them by the slots named): one past it is no variable
    // the file holds, and the object runtime, which lets it pass, answers it
    // at run time as an unknown variable.
    if (selectorKnown && selector == SEL_LOCAL && slot < limits_.locals && slot >= localsNamed_)
      localsNamed_ = slot + 1;
    if (Game_ObjectRuntime) return true;  // objects may keep variables in property maps
    int32_t limit = limits_.instances;
    const char* table = "instance";
    if (selectorKnown && selector == SEL_GLOBAL) {
      limit = limits_.globals;
      table = "global";
    } else if (selectorKnown && selector == SEL_LOCAL) {
      limit = limits_.locals;
      table = "local";
    }
    if (slot >= limit) return Fail(off, "variable slot %d is beyond the %s table (%d)", slot, table, limit);
    return true;
  }

  // One past the highest local slot the code names (0: none).
  int32_t LocalsNamed() const { return localsNamed_; }
  // Whether any access may reach the level's locals.
  bool ReachesLocals() const { return reachesLocals_; }

  // Notes a variable access by its selector (known: given in the word).
  void NoteSelector(uint32_t varWord, int32_t selector, bool known) {
    if (!known || selector == SEL_LOCAL || selector == SEL_LOCAL_OR_SELF || selector == SEL_ENCLOSING ||
        selector == SEL_SCOPE_CHAIN || (selector == SEL_ARGUMENT && (VarWord_Id(varWord) >> 8) != 0))
      reachesLocals_ = true;
  }

  bool Supported(int32_t off, uint32_t op) {
    if (!VM_OpcodeTable[op]) return Fail(off, "opcode %u is not supported", op);
    return true;
  }

  bool CheckInstruction(const int32_t* indexOf, int32_t off, uint32_t w) {
    if (Instr_IsBreak(w)) return true;
    uint32_t op = Instr_Opcode(w);
    if (op != OP_PUSHENV && op != OP_POPENV && !Supported(off, op)) return false;
    uint32_t t1 = Instr_Type1(w);
    bool hasOperand = Instr_HasOperand(w);
    uint32_t operand = hasOperand && Instr_Length(w) >= 8 ? Instr_WordAt(b_.code, off + 4) : 0;
    switch (op) {
      case OP_PUSH:
        switch (t1) {
          case TYPE_DOUBLE: case TYPE_FLOAT: case TYPE_INT32: case TYPE_INT64: case TYPE_BOOL:
          case TYPE_STRING: case TYPE_WATCHSTRING: case TYPE_VARIABLE:
            if (!hasOperand) return Fail(off, "push of type %u has no operand", t1);
            break;
          case TYPE_INT16: break;
          default: return Fail(off, "push of type %u", t1);
        }
        if (t1 == TYPE_STRING && operand >= Strg_Count)
          return Fail(off, "string %u does not exist", operand);
        if (t1 == TYPE_VARIABLE) {
          NoteSelector(operand, Instr_Imm16(w) + (VarWord_SelectorIsId(operand) ? 100000 : 0),
                       VarWord_SelectorImmediate(operand));
          return CheckVariable(off, w, operand, Instr_Imm16(w) + (VarWord_SelectorIsId(operand) ? 100000 : 0),
                               VarWord_SelectorImmediate(operand));
        }
        return true;
      case OP_PUSHLOCAL:
      case OP_PUSHGLOBAL:
        if (op == OP_PUSHLOCAL) reachesLocals_ = true;
        if (!hasOperand || t1 != TYPE_VARIABLE) return Fail(off, "variable push without a variable operand");
        return CheckVariable(off, w, operand, op == OP_PUSHLOCAL ? SEL_LOCAL : SEL_GLOBAL, true);
      case OP_PUSHBUILTIN:
        if (!hasOperand || t1 != TYPE_VARIABLE) return Fail(off, "variable push without a variable operand");
        return true;  // the handler reports ids beyond the table itself
      case OP_POP:
        if (t1 == TYPE_VARIABLE || t1 == TYPE_INT32) {
          if (!hasOperand) return Fail(off, "store without a variable operand");
          NoteSelector(operand, Instr_Imm16(w) + (VarWord_SelectorIsId(operand) ? 100000 : 0),
                       VarWord_SelectorImmediate(operand));
          return CheckVariable(off, w, operand, Instr_Imm16(w) + (VarWord_SelectorIsId(operand) ? 100000 : 0),
                               VarWord_SelectorImmediate(operand));
        }
        return true;
      case OP_B:
      case OP_BT:
      case OP_BF:
        return CheckTarget(indexOf, off, w, "branch");
      case OP_PUSHENV:
        return CheckTarget(indexOf, off, w, "with-block end") && Supported(off, op);
      case OP_POPENV:
        if (Instr_TypeByte(w) == 0xF0) return Supported(off, op);
        return CheckTarget(indexOf, off, w, "with-block start") && Supported(off, op);
      case OP_CALL:
        if (t1 == TYPE_INT32) {
          if (!hasOperand) return Fail(off, "call without a function operand");
          int32_t m = static_cast<int32_t>(operand);
          if (m < FUNCTION_SCRIPT_BASE && (m < 0 || m >= Code_Function_Count))
            return Fail(off, "built-in function %d does not exist", m);
        }
        return true;
      default:
        return true;
    }
  }

 private:
  const VMBuffer& b_;
  std::string& error_;
  SSlotLimits limits_;
  int32_t localsNamed_ = 0;
  bool reachesLocals_ = false;
};

VMHandler ChooseHandler(uint32_t w, uint32_t operand) {
  uint32_t op = Instr_Opcode(w);
  if (op == OP_POP && Instr_HasOperand(w) && (w & 0xFFFFFF) == 0x55FFF9 && VM_FastPopToLocal && VM_UseFastForms)
    return VM_FastPopToLocal;
  if (op == OP_CONV && (w & 0xFF0F00) == 0x520000 && VM_FastConvIntToVar && VM_UseFastForms) return VM_FastConvIntToVar;
  if (op == OP_CALL && Instr_Type1(w) == TYPE_INT32) {
    int32_t m = static_cast<int32_t>(operand);
    if (m >= FUNCTION_SCRIPT_BASE && m < FUNCTION_EXTENSION_BASE && m != FUNCTION_SCRIPT_EXECUTE)
      return DoCallScript;
    if (m >= FUNCTION_SCRIPT_BASE) return DoCall;
    return DoCallBuiltin;
  }
  return VM_OpcodeTable[op];
}

}  // namespace

bool VMBuffer::Prepare() {
  if (handlers) return true;
  prepareError.clear();
  Checker checker(*this, prepareError);
  std::vector<int32_t> starts;
  if (!checker.Walk(starts)) return false;
  int32_t count = static_cast<int32_t>(starts.size());
  auto* index = static_cast<int32_t*>(
      MemoryManager::Alloc(uint64_t(size / 4 + 1) * sizeof(int32_t), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) index[starts[i] >> 2] = i;
  for (int32_t i = 0; i < count; ++i) {
    if (!checker.CheckInstruction(index, starts[i], Instr_WordAt(code, starts[i]))) {
      MemoryManager::Free(index);
      return false;
    }
  }
  SStackCheckFault fault;
  auto* ends = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(count + 1), __FILE__, __LINE__, true));
  SLeftItems left;
  if (!VM_CheckStackShapes(*this, index, starts, entryOffset, ends, fault, &left)) {
    checker.Fail(fault.offset, "%s", fault.detail);
    MemoryManager::Free(ends);
    MemoryManager::Free(index);
    return false;
  }
  VM_SpreadEndOverTail(*this, starts, ends);
  auto* table = static_cast<VMHandler*>(
      MemoryManager::Alloc(uint64_t(count + 1) * sizeof(VMHandler), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) {
    uint32_t w = Instr_WordAt(code, starts[i]);
    uint32_t operand = Instr_Length(w) >= 8 ? Instr_WordAt(code, starts[i] + 4) : 0;
    VMHandler fast = VM_UseFastForms ? VM_ChooseFastFormAt(code, starts[i], size) : nullptr;
    table[i] = fast ? fast : ChooseHandler(w, operand);
  }
  auto* after = static_cast<int32_t*>(MemoryManager::Alloc(uint64_t(count + 1) * sizeof(int32_t), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i) after[i] = starts[i] + Instr_Length(Instr_WordAt(code, starts[i]));
  after[count] = size;
  // The end of the code has the index after the last instruction, and its
  // form ends the run loop's level.
  index[size >> 2] = count;
  auto* inlineForms =
      static_cast<VMForm*>(MemoryManager::Alloc(uint64_t(count + 1) * sizeof(VMForm), __FILE__, __LINE__, true));
  for (int32_t i = 0; i < count; ++i)
    inlineForms[i] = VM_UseFastForms ? VM_InlineFormOf(table[i], code, starts[i], size) : 0;
  inlineForms[count] = VM_InlineFormOf(nullptr, code, size, size);
  // Script calls the run loop makes itself note their callee here: an entry
  // for each instruction from the first such call to the last.
  int32_t firstCall = -1, lastCall = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (inlineForms[i] == 0 || table[i] != DoCallScript) continue;
    if (firstCall < 0) firstCall = i;
    lastCall = i;
  }
  if (firstCall >= 0) {
    callSites = static_cast<SCallSite*>(
        MemoryManager::Alloc(uint64_t(lastCall - firstCall + 1) * sizeof(SCallSite), __FILE__, __LINE__, true));
    firstCallSite = firstCall;
  }
  // The counted loops' back edges: what their forms need, decoded here.
  SLoopStep step;
  int32_t firstLoop = -1, lastLoop = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (!VM_LoopStepOf(inlineForms[i], code, starts[i], size, index, step)) continue;
    if (firstLoop < 0) firstLoop = i;
    lastLoop = i;
  }
  if (firstLoop >= 0) {
    loopSteps = static_cast<SLoopStep*>(
        MemoryManager::Alloc(uint64_t(lastLoop - firstLoop + 1) * sizeof(SLoopStep), __FILE__, __LINE__, true));
    loopStepBase = reinterpret_cast<uintptr_t>(loopSteps) - uintptr_t(firstLoop) * sizeof(SLoopStep);
    for (int32_t i = firstLoop; i <= lastLoop; ++i)
      VM_LoopStepOf(inlineForms[i], code, starts[i], size, index, loopSteps[i - firstLoop]);
  }
  endOf = after;
  forms = inlineForms;
  indexOf = index;
  resultBytes = ends;
  SetLeavesItems(left.atLeaving);
  if (!left.at.empty()) leftItems = new SLeftItems(std::move(left));
  reachesLocals = checker.ReachesLocals();
  handlers = table;
  // Old files carry no locals count: the unit's locals need a cell for each
  // local slot id its code names (ids of the flat variable list).
  if (Game_FormatLevel <= 14 && checker.LocalsNamed() > localsCount) localsCount = checker.LocalsNamed();
  return true;
}

void VMBuffer::SetLeavesItems(bool leaves) {
  if (!leaves || leavesItems) return;
  leavesItems = true;
  if (forms) forms[indexOf[size >> 2]] = VM_EndForm(true);
}

bool VMBuffer::IsInstructionStart(int32_t offset) const {
  if (!indexOf || offset < 0 || offset > size || (offset & 3) != 0) return false;
  return offset == 0 || offset == size || indexOf[offset >> 2] != 0;
}
