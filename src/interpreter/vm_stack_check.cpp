// The stack-shape check of preparation: an abstract run of each unit over
// the kinds of bytes its operand stack holds, so that no handler reads
// numbers as a string record or a variable value, or takes more than its
// level pushed.
//
// The stack is modelled in 4-byte cells, bottom first. A cell is a plain
// number, a part of a string record pointer (2 cells) or of a variable
// value (4 cells), or a part of a with-block record (its 40 bytes, 10
// cells). Numbers may be read from any cell but a with-block record's; a
// pointer or a value must be read whole, from cells one push made.
// An item that an instruction cuts (a number read or a byte move through
// its middle) becomes plain numbers, so its parts never read as a pointer
// again. Raw copies (dup of a number type) are numbers too.
//
// Each path starts empty at offset 0 and at the entry offset; exits,
// returns and the end of the code end a path. Where the level's stack may
// be given up, the whole strings and values on it are noted (SLeftItems):
// beneath what a return returns, beneath an exit, at the code's end (for
// the level to give back as it leaves), and beneath what any other
// instruction that may throw takes (a call's arguments, a member read's
// object), for a level an exception leaves or cuts back while it runs
// there, above and beneath with-block records alike, however deep. Where
// paths meet, shapes of
// different heights or with-block records at different places are bad
// code; cells that differ otherwise become numbers.
//
// A handler block (a catch block, or a finally block an exception enters)
// starts with the level's stack as its try statement found it (the shape
// the walks met at the statement's try hook call, less the hook's
// arguments) and the thrown value on it. Only the offset a try hook is given
// leads there, so each handler offset is walked on its own when an exception
// first takes it from a hook, in shapes of its own (its paths may meet the
// others' at other heights). A walk stops where it reaches an instruction
// with a shape an earlier walk of the unit went on from.
#include "interpreter/vm_stack_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "interpreter/vm_instruction.h"

namespace {

enum Cell : uint8_t {
  CELL_NUMBER = 0,
  CELL_WITH = 1,
  CELL_STRING = 2,  // + part (0: the cell nearest the top)
  CELL_VALUE = 4,   // + part 0..3
};

enum class ItemKind { None, Number, String, Value };

constexpr size_t kMaxCells = 1u << 16;          // 256 KiB of items
constexpr size_t kMaxStoredCells = 1u << 25;    // over all kept shapes
constexpr size_t kWithCells = VM_WITH_RECORD_BYTES / 4;

bool IsString(uint8_t c) { return c == CELL_STRING || c == CELL_STRING + 1; }
bool IsValue(uint8_t c) { return c >= CELL_VALUE && c < CELL_VALUE + 4; }
int32_t CellPart(uint8_t c) { return IsString(c) ? c - CELL_STRING : IsValue(c) ? c - CELL_VALUE : 0; }
int32_t CellsOf(uint8_t c) { return IsString(c) ? 2 : IsValue(c) ? 4 : 1; }


// Notes a place's items; a place where a level leaves marks the table.
void NoteLeftPlace(const VMBuffer& buffer, SLeftItems& left, int32_t offset, const SLeftPlace& place) {
  left.Note(offset, buffer.size, place);
  const uint32_t op = offset < buffer.size ? Instr_Opcode(Instr_WordAt(buffer.code, offset)) : OP_EXIT;
  if (op == OP_RET || op == OP_EXIT) left.atLeaving = true;
}

ItemKind KindOf(uint32_t type) {
  switch (type) {
    case TYPE_DOUBLE: case TYPE_INT64: case TYPE_FLOAT: case TYPE_INT32: case TYPE_BOOL: case TYPE_INT16:
      return ItemKind::Number;
    case TYPE_STRING: case TYPE_WATCHSTRING: return ItemKind::String;
    case TYPE_VARIABLE: return ItemKind::Value;
    default: return ItemKind::None;
  }
}

using Shape = std::vector<uint8_t>;
// Per instruction index: shapes that a finished walk went on from there with.
using Seen = std::unordered_map<int32_t, std::vector<Shape>>;

constexpr size_t kMaxSeenPerInstruction = 8;

// Per try hook call (its instruction index): the shapes its statement
// starts with, one per height (cells that differ between walks are numbers).
using HookShapes = std::unordered_map<int32_t, std::vector<Shape>>;

// A walk's per-instruction state, kept with a unit's handler checks between
// its walks: a walk touches only the instructions its paths reach, and
// gives back only those, so a handler's walk costs what it reaches, not the
// size of the unit. The branch targets are found once.
struct SWalkScratch {
  std::vector<Shape> shapes;
  std::vector<uint8_t> known;
  std::vector<uint8_t> queued;
  std::vector<uint8_t> target;
  std::vector<uint8_t> ends;      // 0xFF but where the last walk ended paths
  std::vector<int32_t> touched;   // the instructions the last walk kept a shape for
  std::vector<int32_t> ended;     // and those it ended paths after
  bool targetsFound = false;
};

class StackRun {
 public:
  StackRun(const VMBuffer& b, const int32_t* indexOf, const std::vector<int32_t>& starts, uint8_t* endBytes,
           SStackCheckFault& fault, const Seen* seen = nullptr, HookShapes* hooks = nullptr, int32_t hookIndex = -1,
           SWalkScratch* scratch = nullptr)
      : hooks_(hooks),
        hookIndex_(hookIndex),
        b_(b),
        indexOf_(indexOf),
        starts_(starts),
        fault_(fault),
        seen_(seen),
        scratch_(scratch ? scratch : &own_) {
    if (!scratch) {
      own_.shapes.resize(starts.size());
      own_.known.assign(starts.size(), 0);
      own_.queued.assign(starts.size(), 0);
    } else if (scratch->known.size() != starts.size()) {
      scratch->shapes.assign(starts.size(), Shape{});
      scratch->known.assign(starts.size(), 0);
      scratch->queued.assign(starts.size(), 0);
      scratch->ends.assign(starts.size() + 1, 0xFF);
      scratch->targetsFound = false;
    }
    endBytes_ = scratch ? scratch->ends.data() : endBytes;
  }

  // Gives the scratch back as the walk found it (every instruction unknown,
  // no path ended).
  void Release() {
    SWalkScratch& w = *scratch_;
    for (int32_t i : w.touched) {
      w.known[static_cast<size_t>(i)] = 0;
      w.queued[static_cast<size_t>(i)] = 0;
      Shape().swap(w.shapes[static_cast<size_t>(i)]);
    }
    for (int32_t i : w.ended) endBytes_[i] = 0xFF;
    w.touched.clear();
    w.ended.clear();
  }

  bool Run(int32_t entryOffset) {
    if (starts_.empty()) return true;
    FindTargets();
    if (!Reach(0, Shape{}, 0)) return false;
    bool entryIsStart = entryOffset > 0 && entryOffset < b_.size && (entryOffset & 3) == 0 && IndexAt(entryOffset) != 0;
    if (entryIsStart && !Reach(0, Shape{}, entryOffset)) return false;
    return Finish();
  }

  // The paths from a handler offset (an instruction start), the thrown
  // value on the try statement's stack.
  bool RunHandler(int32_t offset, const Shape& start, int32_t sendsOn) {
    sendsOn_ = sendsOn;
    handlerWalk_ = true;
    if (starts_.empty()) return true;
    FindTargets();
    Shape thrown = start;
    Changed(0);
    if (!Push(offset, thrown, ItemKind::Value) || !Reach(offset, thrown, offset)) return false;
    return Finish();
  }

  // Adds the shapes this finished walk went on from to seen, within the
  // bound of cells kept.
  void Keep(Seen& seen, size_t& cells, size_t maxCells) const {
    for (int32_t k : scratch_->touched) {
      const size_t i = static_cast<size_t>(k);
      std::vector<Shape>& at = seen[static_cast<int32_t>(i)];
      if (at.size() >= kMaxSeenPerInstruction || cells + shapes_[i].size() > maxCells) continue;
      if (std::find(at.begin(), at.end(), shapes_[i]) != at.end()) continue;
      at.push_back(shapes_[i]);
      cells += shapes_[i].size() + 1;
    }
  }

 private:
  void FindTargets() {
    if (scratch_->targetsFound) return;
    scratch_->targetsFound = scratch_ != &own_;
    target_.assign(starts_.size(), 0);
    for (int32_t off : starts_) {
      uint32_t w = Instr_WordAt(b_.code, off);
      uint32_t op = Instr_Opcode(w);
      bool branches = op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV ||
                      (op == OP_POPENV && Instr_TypeByte(w) != 0xF0);
      int32_t to = off + 4 * Instr_BranchOffset(w);
      if (branches && !Instr_IsBreak(w) && to >= 0 && to < b_.size) target_[static_cast<size_t>(IndexAt(to))] = 1;
    }
  }

  bool Finish() {
    while (!work_.empty()) {
      int32_t i = work_.back();
      work_.pop_back();
      queued_[static_cast<size_t>(i)] = 0;
      if (!Step(i)) return false;
    }
    return true;
  }

  bool Bad(int32_t offset, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(fault_.detail, sizeof fault_.detail, format, args);
    va_end(args);
    fault_.offset = offset;
    return false;
  }

  int32_t IndexAt(int32_t offset) const { return offset == 0 ? 0 : indexOf_[offset >> 2]; }

  // A path ends after the instruction at off: what a run's result may take
  // from the top (a value whole, a string pointer or up to 8 number bytes).
  void End(int32_t off, const Shape& s) {
    uint8_t bytes = 0;
    if (!s.empty()) {
      uint8_t top = s.back();
      if (top == CELL_VALUE) bytes = 16;
      else if (top == CELL_STRING) bytes = VM_RESULT_STRING;
      else if (top == CELL_NUMBER) bytes = s.size() >= 2 && s[s.size() - 2] != CELL_WITH ? 8 : 4;
    }
    uint8_t& at = endBytes_[static_cast<size_t>(IndexAt(off))];
    if (at == 0xFF) scratch_->ended.push_back(IndexAt(off));
    at = VM_JoinResultBytes(at, bytes);
  }

  // Joins a shape into the instruction at target (the end of the code ends the path).
  bool Reach(int32_t from, const Shape& s, int32_t target) {
    if (target >= b_.size) {
      End(from, s);
      NoteLeft(b_.size, s);
      return true;
    }
    size_t i = static_cast<size_t>(IndexAt(target));
    if (seen_) {
      auto at = seen_->find(static_cast<int32_t>(i));
      if (at != seen_->end() && std::find(at->second.begin(), at->second.end(), s) != at->second.end()) return true;
    }
    if (!known_[i]) {
      stored_ += s.size();
      if (stored_ > kMaxStoredCells) return Bad(from, "the stack shapes are too large to check");
      shapes_[i] = s;
      known_[i] = 1;
      scratch_->touched.push_back(static_cast<int32_t>(i));
    } else {
      Shape& have = shapes_[i];
      if (have.size() != s.size())
        return Bad(from, "stack of %zu bytes meets one of %zu bytes at offset %d", 4 * s.size(), 4 * have.size(),
                   target);
      bool changed = false;
      for (size_t k = 0; k < s.size(); ++k) {
        if (have[k] == s[k]) continue;
        if (have[k] == CELL_WITH || s[k] == CELL_WITH)
          return Bad(from, "with-block records meet at different depths at offset %d", target);
        if (have[k] != CELL_NUMBER) changed = true;
        have[k] = CELL_NUMBER;
      }
      if (!changed) return true;
      Normalize(have);
    }
    if (!queued_[i]) {
      queued_[i] = 1;
      work_.push_back(static_cast<int32_t>(i));
    }
    return true;
  }

  // After a join: an item that lost a cell to numbers becomes numbers.
  static void Normalize(Shape& s) {
    for (size_t k = 0; k < s.size();) {
      uint8_t c = s[k];
      int32_t n = CellsOf(c);
      bool whole = CellPart(c) == n - 1 && k + static_cast<size_t>(n) <= s.size();
      for (int32_t p = 1; whole && p < n; ++p) whole = s[k + static_cast<size_t>(p)] == c - p;
      if (n > 1 && !whole) {
        s[k] = CELL_NUMBER;
        ++k;
        continue;
      }
      k += static_cast<size_t>(n);
    }
  }

  // Turns into numbers the item (if any) that the boundary under the top
  // `cells` cells passes through.
  void Cut(Shape& s, size_t cells) {
    if (cells == 0 || cells >= s.size()) return;
    size_t below = s.size() - cells - 1;  // the cell just under the boundary
    int32_t part = CellPart(s[below]);
    if (part == 0) return;
    size_t top = below + static_cast<size_t>(part);
    size_t bottom = top + 1 - static_cast<size_t>(CellsOf(s[below]));
    for (size_t k = bottom; k <= top; ++k) s[k] = CELL_NUMBER;
    Changed(bottom);
  }

  bool Holds(int32_t off, const Shape& s, size_t cells) {
    if (cells > s.size()) return Bad(off, "takes %zu bytes from a stack of %zu", 4 * cells, 4 * s.size());
    for (size_t k = s.size() - cells; k < s.size(); ++k)
      if (s[k] == CELL_WITH) return Bad(off, "reaches into a with-block record");
    return true;
  }

  // Takes the item an instruction reads as the type.
  bool Take(int32_t off, Shape& s, uint32_t type) {
    size_t cells = static_cast<size_t>(VM_StackWidth(type)) / 4;
    if (cells == 0) return true;
    if (!Holds(off, s, cells)) return false;
    switch (KindOf(type)) {
      case ItemKind::String:
        if (s[s.size() - 1] != CELL_STRING || s[s.size() - 2] != CELL_STRING + 1)
          return Bad(off, "reads a string from an item that is not one");
        break;
      case ItemKind::Value:
        for (size_t p = 0; p < 4; ++p)
          if (s[s.size() - 1 - p] != CELL_VALUE + p) return Bad(off, "reads a value from an item that is not one");
        break;
      default:
        Cut(s, cells);
        break;
    }
    s.resize(s.size() - cells);
    low_ = std::min(low_, s.size());
    Changed(s.size());
    return true;
  }

  bool TakeRaw(int32_t off, Shape& s, size_t cells) {
    if (!Holds(off, s, cells)) return false;
    Cut(s, cells);
    s.resize(s.size() - cells);
    low_ = std::min(low_, s.size());
    Changed(s.size());
    return true;
  }

  bool Push(int32_t off, Shape& s, ItemKind kind, size_t numberCells = 1) {
    switch (kind) {
      case ItemKind::None: break;
      case ItemKind::Number: s.insert(s.end(), numberCells, CELL_NUMBER); break;
      case ItemKind::String: s.push_back(CELL_STRING + 1); s.push_back(CELL_STRING); break;
      case ItemKind::Value:
        for (int p = 3; p >= 0; --p) s.push_back(static_cast<uint8_t>(CELL_VALUE + p));
        break;
    }
    if (s.size() > kMaxCells) return Bad(off, "the stack grows beyond %zu bytes", 4 * kMaxCells);
    return true;
  }
  bool PushType(int32_t off, Shape& s, uint32_t type) {
    return Push(off, s, KindOf(type), static_cast<size_t>(VM_StackWidth(type)) / 4);
  }

  // Moves the top `a` cells under the `n` cells beneath them.
  bool Swap(int32_t off, Shape& s, size_t a, size_t n) {
    if (!Holds(off, s, a + n)) return false;
    if (a == 0 || n == 0) return true;  // nothing moves
    low_ = std::min(low_, s.size() - a - n);
    Cut(s, a);
    Cut(s, a + n);
    Shape moved(s.end() - static_cast<std::ptrdiff_t>(a), s.end());
    size_t base = s.size() - a - n;
    Changed(base);
    std::memmove(s.data() + base + a, s.data() + base, n);
    std::memcpy(s.data() + base, moved.data(), a);
    return true;
  }

  // Index and selector operands of a variable access, then the object
  // values of member selectors; returns the immediate selector or 0.
  bool TakeAccess(int32_t off, Shape& s, uint32_t w, uint32_t varWord, bool objects) {
    if (VarWord_HasIndex(varWord) && !Take(off, s, TYPE_INT32)) return false;
    if (!VarWord_SelectorImmediate(varWord)) return Take(off, s, TYPE_INT32);
    if (!objects || VarWord_SelectorIsId(varWord)) return true;
    int32_t selector = Instr_Imm16(w);
    if (selector == SEL_MEMBER) return Take(off, s, TYPE_VARIABLE) && Take(off, s, TYPE_VARIABLE);
    if (selector == SEL_OBJECT_VALUE) return Take(off, s, TYPE_VARIABLE);
    return true;
  }

  // The item a typed two-operand instruction leaves (type 1 on top).
  static ItemKind ArithResult(uint32_t op, uint32_t t1, uint32_t t2, size_t& cells) {
    cells = 2;
    if (t1 == TYPE_VARIABLE || t2 == TYPE_VARIABLE) return ItemKind::Value;
    auto cls = [](uint32_t t) {
      switch (t) {
        case TYPE_DOUBLE: return 'd';
        case TYPE_INT32: case TYPE_INT16: return 'i';
        case TYPE_INT64: return 'l';
        case TYPE_BOOL: return 'b';
        case TYPE_STRING: case TYPE_WATCHSTRING: return 's';
        default: return 'x';
      }
    };
    char a = cls(t1), b = cls(t2);
    int32_t consumed = VM_StackWidth(t1) + VM_StackWidth(t2);
    size_t failCells = consumed < 8 ? 1 : 2;
    bool logical = op == OP_AND || op == OP_OR || op == OP_XOR;
    if (a == 's' || b == 's') {
      if (op == OP_ADD && a == 's' && b == 's') return ItemKind::String;
      if (op == OP_MUL && a == 's' && (b == 'd' || b == 'i')) return ItemKind::String;
      cells = failCells;
      return ItemKind::Number;
    }
    if (a == 'b' && b == 'b') {
      cells = logical ? 1 : failCells;
      return ItemKind::Number;
    }
    auto number = [](char c) { return c == 'd' || c == 'i' || c == 'l'; };
    if (!number(a) || !number(b)) {
      cells = failCells;
      return ItemKind::Number;
    }
    cells = a == 'i' && b == 'i' ? 1 : 2;
    return ItemKind::Number;
  }

  static bool ObjectArith(uint32_t op, uint32_t sub) {
    switch (op) {
      case OP_ADD: return sub == 1 || sub == 2;
      case OP_SUB: case OP_MUL: case OP_DIV: case OP_MOD: return sub == 1;
      case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: return sub != 0;
      default: return false;
    }
  }

  // Follows a path from a kept shape through straight code; shapes are
  // kept only where paths may meet.
  bool Step(int32_t index) {
    int32_t off = starts_[static_cast<size_t>(index)];
    Shape s = shapes_[static_cast<size_t>(index)];
    Changed(0);
    for (;;) {
      bool falls = false;
      if (!Exec(off, s, falls)) return false;
      if (!falls) return true;
      int32_t from = off;
      off += Instr_Length(Instr_WordAt(b_.code, off));
      if (off >= b_.size) {
        End(from, s);
        NoteLeft(b_.size, s);
        return true;
      }
      if (target_[static_cast<size_t>(IndexAt(off))]) return Reach(from, s, off);
    }
  }

  // One instruction: its stack effect, and its branch edges; falls tells
  // whether the path goes on to the next instruction. An instruction that
  // may throw notes the items beneath those it takes, which an exception
  // passing its level while it runs leaves there.
  bool Exec(int32_t off, Shape& s, bool& falls) {
    low_ = s.size();
    if (!ExecOne(off, s, falls)) return false;
    if (!MayThrow(Instr_WordAt(b_.code, off))) return true;
    // The unit's own paths reach an instruction with one height, so nothing
    // beneath leaves out the same instructions on each. A handler's path may
    // reach it with another: its walk, and the unit's walk the handlers' are
    // joined with, note every place.
    if (handlerWalk_ || everyPlace_ || low_ > 0) NoteLeft(off, s, low_);
    return true;
  }

  // Whether a script exception may pass the level while the instruction
  // runs: a variable's read or store (an accessor), a conversion or an
  // operation of a value (an object's valueOf or toString), a with-block's
  // start (calls, returns and exits note their own items).
  static bool MayThrow(uint32_t w) {
    if (Instr_IsBreak(w)) return false;
    const uint32_t t1 = Instr_Type1(w), t2 = Instr_Type2(w);
    switch (Instr_Opcode(w)) {
      case OP_PUSH: case OP_PUSHLOCAL: case OP_PUSHGLOBAL: case OP_PUSHBUILTIN: case OP_POP: case OP_PUSHENV:
        return ReadsOrStores(w);
      case OP_CONV: case OP_NEG: case OP_NOT:
        return t1 == TYPE_VARIABLE;
      case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB: case OP_AND: case OP_OR:
      case OP_XOR: case OP_SHL: case OP_SHR: case OP_CMP:
        return t1 == TYPE_VARIABLE || t2 == TYPE_VARIABLE;
      default:
        return false;
    }
  }
  static bool ReadsOrStores(uint32_t w) {
    const uint32_t op = Instr_Opcode(w);
    if (op == OP_PUSH) return Instr_Type1(w) == TYPE_VARIABLE;
    if (op == OP_POP) return Instr_Type1(w) != TYPE_INT16;  // not a rotation
    return true;
  }

  bool ExecOne(int32_t off, Shape& s, bool& falls) {
    uint32_t w = Instr_WordAt(b_.code, off);
    uint32_t operand = Instr_Length(w) >= 8 ? Instr_WordAt(b_.code, off + 4) : 0;
    int32_t target = off + 4 * Instr_BranchOffset(w);
    falls = true;
    if (Instr_IsBreak(w)) return true;
    uint32_t op = Instr_Opcode(w), t1 = Instr_Type1(w), t2 = Instr_Type2(w);
    switch (op) {
      case OP_PUSH:
        if (t1 == TYPE_VARIABLE) {
          if (!TakeAccess(off, s, w, operand, true) || !Push(off, s, ItemKind::Value)) return false;
        } else if (!PushType(off, s, t1)) {
          return false;
        }
        break;
      case OP_PUSHLOCAL: case OP_PUSHGLOBAL: case OP_PUSHBUILTIN:
        if (!Push(off, s, ItemKind::Value)) return false;
        break;
      case OP_PUSHI:
        if (!Push(off, s, ItemKind::Number)) return false;
        break;
      case OP_POP:
        if (!StepPop(off, s, w, operand)) return false;
        break;
      case OP_DUP:
        if (!StepDup(off, s, w)) return false;
        break;
      case OP_CONV: {
        if (w & 0x300u) {
          if (!Take(off, s, t1) || !Push(off, s, (w & 0x100u) ? ItemKind::Number : ItemKind::Value)) return false;
          break;
        }
        bool fromKnown = KindOf(t1) != ItemKind::None;
        bool toKnown = t2 <= TYPE_STRING;
        if (!fromKnown) break;
        // The source is checked whatever the target: a conversion to a type
        // it does not make fails at run time and leaves its source in place.
        if (!Take(off, s, t1) || !PushType(off, s, toKnown ? t2 : t1)) return false;
        break;
      }
      case OP_MUL: case OP_DIV: case OP_REM: case OP_MOD: case OP_ADD: case OP_SUB:
      case OP_AND: case OP_OR: case OP_XOR: case OP_SHL: case OP_SHR: {
        size_t cells = 0;
        ItemKind result = ObjectArith(op, Instr_SubOp(w)) ? ItemKind::Value : ArithResult(op, t1, t2, cells);
        if (!Take(off, s, t1) || !Take(off, s, t2) || !Push(off, s, result, cells)) return false;
        break;
      }
      case OP_NEG: case OP_NOT: {
        uint32_t mode = Instr_SubOp(w);
        if (mode == 1 || mode == 2) {
          ItemKind result = op == OP_NOT && mode == 1 ? ItemKind::Number : ItemKind::Value;
          if (!Take(off, s, t1) || !Push(off, s, result)) return false;
        } else if (!Take(off, s, t1) || !PushType(off, s, t1)) {
          return false;
        }
        break;
      }
      case OP_CMP:
        if (!Take(off, s, t1) || !Take(off, s, t2) || !Push(off, s, ItemKind::Number)) return false;
        break;
      case OP_B:
        falls = false;
        return Reach(off, s, target);
      case OP_BT: case OP_BF:
        if (!Take(off, s, TYPE_INT32)) return false;
        return Reach(off, s, target);
      case OP_CALL: {
        if (t1 != TYPE_VARIABLE && t1 != TYPE_INT32) break;
        size_t argc = Instr_Low16(w) + (t1 == TYPE_VARIABLE ? 2u : 0u);
        for (size_t k = 0; k < argc; ++k)
          if (!Take(off, s, TYPE_VARIABLE)) return false;
        if (hooks_ && t1 == TYPE_INT32 && hookIndex_ >= 0 && int32_t(operand) == hookIndex_) NoteHook(off, s);
        NoteLeft(off, s);  // what an exception passing the call leaves beneath its arguments
        if (off == sendsOn_) {  // the block's end sends its exception on: the path goes no further
          falls = false;
          return true;
        }
        if (!Push(off, s, ItemKind::Value)) return false;
        break;
      }
      case OP_PUSHENV:
        if (!Take(off, s, (w & (1u << 23)) ? TYPE_VARIABLE : TYPE_INT32)) return false;
        s.insert(s.end(), kWithCells, CELL_WITH);
        if (s.size() > kMaxCells) return Bad(off, "the stack grows beyond %zu bytes", 4 * kMaxCells);
        return Reach(off, s, target);
      case OP_POPENV:
        if (s.size() < kWithCells || std::any_of(s.end() - kWithCells, s.end(), [](uint8_t c) { return c != CELL_WITH; }))
          return Bad(off, "leaves a with-block that is not on the stack");
        if (Instr_TypeByte(w) != 0xF0 && !Reach(off, s, target)) return false;
        s.resize(s.size() - kWithCells);
        Changed(s.size());
        break;
      case OP_RET: {
        falls = false;
        uint32_t type = Instr_TypeByte(w);
        if (type == TYPE_INT16 && !Push(off, s, ItemKind::Value)) return false;  // an undefined value
        End(off, s);  // at the outermost level the stack stays as it is
        bool taken = true;
        if (type == TYPE_VARIABLE || type == TYPE_INT16) taken = Take(off, s, TYPE_VARIABLE);
        else if (type <= TYPE_STRING) taken = TakeRaw(off, s, static_cast<size_t>(VM_StackWidth(type)) / 4);  // copied as bytes
        if (taken) NoteLeft(off, s);
        return taken;
      }
      case OP_EXIT:
        falls = false;
        End(off, s);
        NoteLeft(off, s);
        return true;
      case OP_POPNULL: case OP_BREAK:
        if (t1 <= TYPE_STRING && !Take(off, s, t1)) return false;
        break;
      default:
        break;
    }
    return true;
  }

  // A return or an exit at off leaves the level with the shape s, as an
  // exception does a level suspended in the call at off (s without its
  // arguments): the whole strings and values in it, kept where every path
  // agrees, above with-block records as beneath them.
  void NoteLeft(int32_t off, const Shape& s) { NoteLeft(off, s, s.size()); }
  // Of the cells under limit only.
  void NoteLeft(int32_t off, const Shape& s, size_t limit) {
    if (!left_) return;
    limit = std::min(limit, s.size());
    const int32_t node = NodeUnder(s, limit);
    auto [at, fresh] = left_->try_emplace(off);
    SLeftAt& have = at->second;
    if (fresh) {
      have.height = s.size();
      have.limit = limit;
      have.node = node;
    } else if (have.height != s.size()) {
      have.node = 0;
    } else {
      have.node = items_->Common(have.node, node);
    }
  }

  // The node of the whole items within the cells under limit, made from
  // those known below the first cell changed since.
  int32_t NodeUnder(const Shape& s, size_t limit) {
    if (nodes_.size() < s.size() + 1) nodes_.resize(s.size() + 1);
    nodes_[0] = 0;
    for (size_t j = known_nodes_; j < limit; ++j) {
      int32_t n = nodes_[j];
      if (s[j] == CELL_VALUE && j >= 3 && s[j - 1] == CELL_VALUE + 1 && s[j - 2] == CELL_VALUE + 2 &&
          s[j - 3] == CELL_VALUE + 3)
        n = items_->Node(nodes_[j - 3], int32_t(j + 1));
      else if (s[j] == CELL_STRING && j >= 1 && s[j - 1] == CELL_STRING + 1)
        n = items_->Node(nodes_[j - 1], -int32_t(j + 1));
      nodes_[j + 1] = n;
    }
    known_nodes_ = std::max(known_nodes_, limit);
    return nodes_[limit];
  }
  // The running shape changed from cell k up: the nodes above it are made again.
  void Changed(size_t k) { known_nodes_ = std::min(known_nodes_, k); }

 public:
  struct SLeftAt {
    size_t height = 0;
    size_t limit = 0;  // the cells beneath what the instruction takes
    int32_t node = 0;
  };
  // Notes the places into left, their items' nodes into items; every:
  // places with nothing beneath are noted too.
  void NoteLeftInto(std::unordered_map<int32_t, SLeftAt>* left, SLeftItems* items, bool every = false) {
    left_ = left;
    items_ = items;
    everyPlace_ = every;
  }

 private:
  std::unordered_map<int32_t, SLeftAt>* left_ = nullptr;
  SLeftItems* items_ = nullptr;
  bool everyPlace_ = false;
  std::vector<int32_t> nodes_;  // per cell k of the running shape: the node of the items under it
  size_t known_nodes_ = 0;      // nodes_ holds for the cells up to here

  // A try hook call: the shape its statement starts with (its arguments
  // taken), joined with those of the same height met before.
  void NoteHook(int32_t off, const Shape& s) {
    std::vector<Shape>& at = (*hooks_)[IndexAt(off)];
    for (Shape& have : at) {
      if (have.size() != s.size()) continue;
      bool withsAgree = true;
      for (size_t k = 0; k < s.size() && withsAgree; ++k) withsAgree = (have[k] == CELL_WITH) == (s[k] == CELL_WITH);
      if (!withsAgree) continue;
      for (size_t k = 0; k < s.size(); ++k)
        if (have[k] != s[k]) have[k] = CELL_NUMBER;
      Normalize(have);
      return;
    }
    if (at.size() < kMaxSeenPerInstruction) at.push_back(s);
  }

  bool StepPop(int32_t off, Shape& s, uint32_t w, uint32_t operand) {
    uint32_t t1 = Instr_Type1(w), t2 = Instr_Type2(w);
    if (t1 == TYPE_INT16) {  // rotation
      size_t item = t2 > TYPE_STRING ? 0 : static_cast<size_t>(VM_StackWidth(t2)) / 4;
      int32_t n = static_cast<int8_t>(w & 0xFF);
      int32_t m = static_cast<int8_t>((w >> 8) & 0xFF);
      if (n < 0) return true;  // refused at run time
      if (m < 0) return Bad(off, "rotation uncovers %d bytes", -4 * m);
      if (!Swap(off, s, item, static_cast<size_t>(n))) return false;
      return TakeRaw(off, s, static_cast<size_t>(m));
    }
    if (t1 == TYPE_INT32) {
      if (t2 == TYPE_FLOAT || t2 > TYPE_STRING) return true;  // refused at run time
      return Take(off, s, t2) && TakeAccess(off, s, w, operand, false);
    }
    if (t1 != TYPE_VARIABLE) return true;
    if (!TakeAccess(off, s, w, operand, true)) return false;
    if (t2 == TYPE_NONE) return Push(off, s, ItemKind::Value);  // delete answers a bool value
    if (t2 == TYPE_FLOAT || t2 == TYPE_WATCHSTRING || t2 >= TYPE_NONE) return true;
    return Take(off, s, t2);
  }

  bool StepDup(int32_t off, Shape& s, uint32_t w) {
    uint32_t type = Instr_TypeByte(w);
    uint32_t mode = (w >> 8) & 0x7F;
    if (mode != 0) {
      if (type != TYPE_VARIABLE) return true;
      return Swap(off, s, ((w >> 4) & 0xF) * 4u, (w & 0xF) * 4u);
    }
    if (type > TYPE_STRING) return true;
    size_t width = static_cast<size_t>(VM_StackWidth(type)) / 4;
    size_t count = 1, depth = 0;
    if (w & 0x8000) depth = w & 0x7FFF;
    else count = (w & 0x7FFF) + 1;
    size_t from = (depth + count) * width;  // cells from the top to the copied items' bottom
    if (!Holds(off, s, from)) return false;
    Shape copy(s.end() - static_cast<std::ptrdiff_t>(from), s.end() - static_cast<std::ptrdiff_t>(depth * width));
    ItemKind kind = KindOf(type);
    if (kind == ItemKind::Number) {
      std::fill(copy.begin(), copy.end(), CELL_NUMBER);
    } else {
      for (size_t k = 0; k < count; ++k)
        for (size_t p = 0; p < width; ++p)
          if (copy[k * width + p] != (kind == ItemKind::String ? CELL_STRING : CELL_VALUE) + (width - 1 - p))
            return Bad(off, "copies %s from an item that is not one",
                       kind == ItemKind::String ? "a string" : "a value");
    }
    s.insert(s.end(), copy.begin(), copy.end());
    if (s.size() > kMaxCells) return Bad(off, "the stack grows beyond %zu bytes", 4 * kMaxCells);
    return true;
  }

  HookShapes* hooks_;
  int32_t hookIndex_;
  int32_t sendsOn_ = -1;
  const VMBuffer& b_;
  const int32_t* indexOf_;
  const std::vector<int32_t>& starts_;
  uint8_t* endBytes_ = nullptr;
  SStackCheckFault& fault_;
  const Seen* seen_;
  SWalkScratch own_;
  SWalkScratch* scratch_;
  std::vector<Shape>& shapes_ = scratch_->shapes;
  std::vector<uint8_t>& known_ = scratch_->known;
  std::vector<uint8_t>& queued_ = scratch_->queued;
  std::vector<uint8_t>& target_ = scratch_->target;  // instructions that a branch or with-block reaches
  std::vector<int32_t> work_;
  size_t stored_ = 0;
  size_t low_ = 0;  // the lowest the running instruction took the stack to
  bool handlerWalk_ = false;
};

}  // namespace

bool VM_CheckStackShapes(const VMBuffer& buffer, const int32_t* indexOf, const std::vector<int32_t>& starts,
                         int32_t entryOffset, uint8_t* endBytes, SStackCheckFault& fault, SLeftItems* left) {
  std::memset(endBytes, 0xFF, starts.size());
  StackRun run(buffer, indexOf, starts, endBytes, fault);
  std::unordered_map<int32_t, StackRun::SLeftAt> found;
  if (left) run.NoteLeftInto(&found, left);
  if (!run.Run(entryOffset)) return false;
  for (auto& [offset, at] : found)
    if (at.node != 0) NoteLeftPlace(buffer, *left, offset, SLeftPlace{int32_t(at.limit), at.node});
  return true;
}

int32_t SLeftItems::Node(int32_t below, int32_t item) {
  const uint64_t key = uint64_t(uint32_t(below)) << 32 | uint32_t(item);
  auto [at, fresh] = made.try_emplace(key, int32_t(nodes.size()));
  if (fresh) nodes.push_back(SLeftNode{item, below});
  return at->second;
}

int32_t SLeftItems::Common(int32_t a, int32_t b) {
  // Both chains go down the cells; from a node they share, all beneath is common.
  std::vector<int32_t> kept;
  auto cells = [this](int32_t n) { return std::abs(int64_t(nodes[size_t(n)].item)); };
  while (a != b && a != 0 && b != 0) {
    const int64_t ca = cells(a), cb = cells(b);
    if (ca >= cb) {
      if (ca == cb && nodes[size_t(a)].item == nodes[size_t(b)].item) kept.push_back(nodes[size_t(a)].item);
      a = nodes[size_t(a)].below;
      if (ca == cb) b = nodes[size_t(b)].below;
    } else {
      b = nodes[size_t(b)].below;
    }
  }
  int32_t node = a == b ? a : 0;
  for (size_t k = kept.size(); k-- > 0;) node = Node(node, kept[k]);
  return node;
}


namespace {

// The first instruction of the code's last straight run (none of them a
// branch, a return, an exit or a with-block edge); the count when the last
// instruction is none of those.
int32_t TailStart(const VMBuffer& buffer, const std::vector<int32_t>& starts) {
  auto straight = [&](size_t i) {
    switch (Instr_Opcode(Instr_WordAt(buffer.code, starts[i]))) {
      case OP_B: case OP_BT: case OP_BF: case OP_RET: case OP_EXIT: case OP_PUSHENV: case OP_POPENV: case OP_BREAK:
        return false;
      default:
        return true;
    }
  };
  size_t i = starts.size();
  if (i == 0 || !straight(i - 1)) return int32_t(starts.size());
  --i;
  while (i > 0 && straight(i - 1)) --i;
  return int32_t(i);
}

}  // namespace

void VM_SpreadEndOverTail(const VMBuffer& buffer, const std::vector<int32_t>& starts, uint8_t* endBytes) {
  const size_t count = starts.size();
  for (size_t i = size_t(TailStart(buffer, starts)); i + 1 < count; ++i) endBytes[i] = endBytes[count - 1];
}

struct SHandlerShapes {
  std::vector<int32_t> starts;
  Seen seen;
  size_t seenCells = 0;
  HookShapes hooks;
  // Per handler walk (handler index, hook index, height in cells and the
  // finish that ends it): sound, or bad with its fault. Found in constant
  // time: every throw looks its handler up.
  struct SWalkKey {
    int32_t handler, hook, cells, sendsOn;
    bool operator==(const SWalkKey& o) const {
      return handler == o.handler && hook == o.hook && cells == o.cells && sendsOn == o.sendsOn;
    }
  };
  struct SWalkKeyHash {
    size_t operator()(const SWalkKey& k) const {
      uint64_t h = uint64_t(uint32_t(k.handler)) * 0x9E3779B97F4A7C15ull;
      h ^= (uint64_t(uint32_t(k.hook)) << 32 | uint32_t(k.cells)) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
      h ^= uint64_t(uint32_t(k.sendsOn)) * 0xC2B2AE3D27D4EB4Full;
      return size_t(h ^ (h >> 29));
    }
  };
  struct SWalkResult {
    bool sound;
    SStackCheckFault fault;
    Shape start;  // the try statement's shape it was walked from
  };
  std::unordered_map<SWalkKey, SWalkResult, SWalkKeyHash> walks;
  SWalkScratch scratch;
  int32_t tailStart = 0;  // the first instruction of the code's last straight run (the count: none)
  // Per finally block's offset: the offset of its own finish call.
  std::unordered_map<int32_t, int32_t> finallyEnds;
  // Per instruction index: the finish call that closes a finally block
  // starting there (-1 none), found in one pass while every try hook's
  // finally offset is known; empty until then.
  std::vector<int32_t> blockEnds;
  bool blockEndsTried = false;  // and not found, a hook's finally offset unknown
  // Per try hook call's offset: the finally offset it was last given.
  std::unordered_map<int32_t, int32_t> hookFinally;
  bool walked = false;  // the unit's own paths were walked
  // Per place a level's stack may be given up, what every walk reaching it
  // so far (the unit's own, then each handler's) agrees it leaves there,
  // places where they agree on nothing too; left is sound while the unit's
  // own walk went through.
  std::unordered_map<int32_t, StackRun::SLeftAt> left;  // (nodes of the buffer's SLeftItems)
  bool leftSound = false;
};

void VM_FreeHandlerShapes(SHandlerShapes* shapes) { delete shapes; }

namespace {

int32_t g_tryHookIndex = -1;
int32_t g_finishFinallyIndex = -1;

SHandlerShapes& ShapesOf(VMBuffer& buffer) {
  SHandlerShapes*& shapes = buffer.handlerShapes;
  if (!shapes) shapes = new SHandlerShapes();
  if (shapes->walked) return *shapes;
  shapes->walked = true;
  // The instruction offsets again, and the shapes the unit's own paths go
  // on from, which the handler walks stop at.
  const int32_t count = buffer.indexOf[buffer.size >> 2];
  shapes->starts.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) shapes->starts[static_cast<size_t>(i)] = i == 0 ? 0 : buffer.endOf[i - 1];
  std::vector<uint8_t> ends(static_cast<size_t>(count) + 1, 0xFF);
  SStackCheckFault unused;
  StackRun own(buffer, buffer.indexOf, shapes->starts, ends.data(), unused, nullptr, &shapes->hooks, g_tryHookIndex);
  if (!buffer.leftItems) buffer.leftItems = new SLeftItems();
  own.NoteLeftInto(&shapes->left, buffer.leftItems, true);
  shapes->leftSound = own.Run(buffer.entryOffset);
  // A level's exits test the buffer's flag alone: what the walks note where
  // a level leaves must raise it.
  buffer.SetLeavesItems(buffer.leftItems->atLeaving);
  if (shapes->leftSound) own.Keep(shapes->seen, shapes->seenCells, kMaxStoredCells);
  shapes->tailStart = TailStart(buffer, shapes->starts);
  return *shapes;
}

bool IsCheckableStart(const VMBuffer& buffer, int32_t offset) {
  return buffer.IsPrepared() && buffer.resultBytes && offset >= 0 && offset < buffer.size &&
         buffer.IsInstructionStart(offset);
}

}  // namespace

void VM_SetTryCalls(int32_t tryHook, int32_t finishFinally) {
  g_tryHookIndex = tryHook;
  g_finishFinallyIndex = finishFinally;
}

namespace {

// A handler's paths reach the place at (got: what they leave there): the
// place keeps the items that each walk reaching it has whole at the same
// cells (each found its own path's items, so an item all have is one on
// every path, whatever the heights). One whose start shape is not vouched
// for (the try statement's stack fits more than one shape) leaves nothing.
void NoteHandlerLeft(VMBuffer& buffer, SHandlerShapes& shapes, int32_t at, StackRun::SLeftAt& got, bool vouched) {
  SLeftItems& items = *buffer.leftItems;
  if (!vouched) got.node = 0;
  auto [place, fresh] = shapes.left.try_emplace(at, got);
  StackRun::SLeftAt& have = place->second;
  if (!fresh) {
    have.node = items.Common(have.node, got.node);
    have.limit = std::min(have.limit, got.limit);
  }
  if (have.node == 0) {
    items.Forget(at);
    return;
  }
  NoteLeftPlace(buffer, items, at, SLeftPlace{int32_t(have.limit), have.node});
  buffer.SetLeavesItems(items.atLeaving);
}

}  // namespace

bool VM_CheckHandlerShapes(VMBuffer& buffer, int32_t offset, int32_t hookOffset, int32_t levelBytes,
                           int32_t sendsOn, SStackCheckFault& fault) {
  fault.offset = offset;
  if (!IsCheckableStart(buffer, offset)) {
    std::snprintf(fault.detail, sizeof fault.detail, "no instruction starts at the handler offset");
    return false;
  }
  SHandlerShapes& shapes = ShapesOf(buffer);
  const int32_t count = buffer.indexOf[buffer.size >> 2];
  // The shape the try statement started with: none before its hook when
  // the hook was not called from this code's stack.
  static const Shape kEmpty;
  const Shape* start = &kEmpty;
  int32_t hookIndex = -1;
  bool exact = true;  // no other shape of the hook's has the level's bytes
  if (hookOffset >= 0 || levelBytes != 0) {
    auto found = IsCheckableStart(buffer, hookOffset) ? shapes.hooks.find(buffer.indexOf[hookOffset >> 2])
                                                      : shapes.hooks.end();
    const Shape* match = nullptr;
    int32_t matches = 0;
    if (found != shapes.hooks.end())
      for (const Shape& have : found->second) {
        if (4 * int64_t(have.size()) == levelBytes) {
          match = &have;
          ++matches;
        }
      }
    if (!match) {
      std::snprintf(fault.detail, sizeof fault.detail,
                    "the try statement's stack of %d bytes at offset %d is not one its code makes", levelBytes,
                    hookOffset);
      return false;
    }
    start = match;
    hookIndex = found->first;
    exact = matches == 1;
  }
  const SHandlerShapes::SWalkKey key{buffer.indexOf[offset >> 2], hookIndex, int32_t(start->size()), sendsOn};
  // A walk holds while the hook's shape is the one it was walked from (a
  // later walk reaching the hook may turn cells of it into numbers).
  auto known = shapes.walks.find(key);
  if (known != shapes.walks.end() && known->second.start == *start) {
    if (known->second.sound) return true;
    fault = known->second.fault;
    return false;
  }
  // The walk touches only what it reaches: its scratch is the unit's, given
  // back as it was found.
  const Shape from = *start;
  StackRun run(buffer, buffer.indexOf, shapes.starts, nullptr, fault, &shapes.seen, &shapes.hooks, g_tryHookIndex,
               &shapes.scratch);
  std::unordered_map<int32_t, StackRun::SLeftAt> reached;  // the returns, exits and calls its paths reach
  run.NoteLeftInto(&reached, buffer.leftItems);
  if (!run.RunHandler(offset, from, sendsOn)) {
    run.Release();
    shapes.walks.insert_or_assign(key, SHandlerShapes::SWalkResult{false, fault, from});
    return false;
  }
  shapes.walks.insert_or_assign(key, SHandlerShapes::SWalkResult{true, {}, from});
  // What the run's result takes where a handler path ends: the smaller of
  // what each path leaves; the code's last straight run takes what its
  // last instruction leaves (VM_SpreadEndOverTail).
  const std::vector<uint8_t>& ends = shapes.scratch.ends;
  auto merge = [&](int32_t i, uint8_t got) {
    uint8_t& have = buffer.resultBytes[i];
    have = VM_JoinResultBytes(have, got);
  };
  const int32_t tail = shapes.tailStart;
  for (int32_t i : shapes.scratch.ended)
    if (i < tail || i == count - 1) merge(i, ends[static_cast<size_t>(i)]);
  if (tail < count && ends[static_cast<size_t>(count - 1)] != 0xFF)
    for (int32_t i = tail; i < count - 1; ++i) merge(i, ends[static_cast<size_t>(count - 1)]);
  run.Keep(shapes.seen, shapes.seenCells, kMaxStoredCells);
  // The returns, exits and calls the handler's paths reach leave there
  // what those paths and every walk that reached them before agree on.
  const bool vouched = exact && shapes.leftSound;
  for (auto& [at, got] : reached) NoteHandlerLeft(buffer, shapes, at, got, vouched);
  run.Release();
  return true;
}

namespace {

// The finally offset a try hook call at instruction index i is given, when
// its code pushes it as a constant (-2 when it does not).
int32_t PushedFinallyOffset(const VMBuffer& buffer, int32_t i) {
  auto startOf = [&](int32_t k) { return k == 0 ? 0 : buffer.endOf[k - 1]; };
  // Back over the catch offset's pushes, then the finally offset's: each
  // a constant push and its conversions.
  int32_t value = -2;
  for (int32_t arg = 0; arg < 2; ++arg) {
    for (;;) {
      if (--i < 0) return -2;
      uint32_t w = Instr_WordAt(buffer.code, startOf(i));
      if (Instr_Opcode(w) == OP_CONV) continue;
      if (Instr_Opcode(w) == OP_PUSHI) {
        value = static_cast<int16_t>(w & 0xFFFF);
      } else if (Instr_Opcode(w) == OP_PUSH && Instr_Length(w) >= 8) {
        uint32_t t = Instr_Type1(w);
        const uint8_t* at = buffer.code + startOf(i) + 4;
        if (t == TYPE_INT32) {
          int32_t v;
          std::memcpy(&v, at, 4);
          value = v;
        } else if (t == TYPE_DOUBLE && Instr_Length(w) >= 12) {
          double v;
          std::memcpy(&v, at, 8);
          value = v >= -1 && v < 2147483647.0 ? static_cast<int32_t>(v) : -2;
        } else if (t == TYPE_INT64 && Instr_Length(w) >= 12) {
          int64_t v;
          std::memcpy(&v, at, 8);
          value = v >= -1 && v < 2147483647 ? static_cast<int32_t>(v) : -2;
        } else {
          value = -2;
        }
      } else if (Instr_Opcode(w) == OP_PUSH || Instr_Opcode(w) == OP_PUSHGLOBAL || Instr_Opcode(w) == OP_PUSHLOCAL ||
                 Instr_Opcode(w) == OP_PUSHBUILTIN) {
        value = -2;
      } else {
        return -2;
      }
      break;
    }
  }
  return value;
}

}  // namespace

void VM_NoteHookFinally(VMBuffer& buffer, int32_t hookOffset, int32_t finallyOffset) {
  if (!buffer.handlerShapes) buffer.handlerShapes = new SHandlerShapes();
  SHandlerShapes& shapes = *buffer.handlerShapes;
  auto [at, added] = shapes.hookFinally.try_emplace(hookOffset, finallyOffset);
  if (!added && at->second == finallyOffset) return;
  at->second = finallyOffset;
  // A hook first noted needs new ends only when the last search lacked its
  // offset (a hook whose offset is pushed as a constant never does); one
  // given another offset, always.
  if (added && !shapes.blockEndsTried) return;
  if (!added) shapes.finallyEnds.clear();
  shapes.blockEnds.clear();
  shapes.blockEndsTried = false;
}

namespace {

// What an instruction is to the finally blocks around it: a try hook call
// that begins a try statement with a finally block (1), one whose finally
// offset is not known yet (2), a finally block's finish call (-1), or
// neither (0).
int32_t FinallyRole(const VMBuffer& buffer, const SHandlerShapes& shapes, int32_t i, int32_t off) {
  uint32_t w = Instr_WordAt(buffer.code, off);
  if (Instr_Opcode(w) != OP_CALL || Instr_Type1(w) != TYPE_INT32 || Instr_Length(w) < 8) return 0;
  int32_t callee = static_cast<int32_t>(Instr_WordAt(buffer.code, off + 4));
  if (callee == g_finishFinallyIndex) return -1;
  if (callee != g_tryHookIndex) return 0;
  int32_t finallyOffset = PushedFinallyOffset(buffer, i);
  if (finallyOffset == -2) {
    auto at = shapes.hookFinally.find(off);
    if (at == shapes.hookFinally.end()) return 2;
    finallyOffset = at->second;
  }
  return finallyOffset >= 0 ? 1 : 0;
}

// Every instruction's closing finish (see VM_FinallyBlockEnd) in one pass
// from the end: the first finish at or after it where as many finally
// blocks were begun as finished since. False (and none found) while a try
// hook's finally offset is not known.
bool FindBlockEnds(const VMBuffer& buffer, SHandlerShapes& shapes) {
  const int32_t count = buffer.indexOf[buffer.size >> 2];
  std::vector<int32_t> depth(static_cast<size_t>(count) + 1, 0);
  std::vector<int8_t> role(static_cast<size_t>(count), 0);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t r = FinallyRole(buffer, shapes, i, i == 0 ? 0 : buffer.endOf[i - 1]);
    if (r == 2) {
      shapes.blockEndsTried = true;
      return false;
    }
    role[static_cast<size_t>(i)] = int8_t(r);
    depth[static_cast<size_t>(i) + 1] = depth[static_cast<size_t>(i)] + r;
  }
  // The next finish at each depth (depths lie within -count..count).
  std::vector<int32_t> next(2 * static_cast<size_t>(count) + 1, -1);
  shapes.blockEnds.assign(static_cast<size_t>(count), -1);
  for (int32_t i = count; i-- > 0;) {
    const size_t level = static_cast<size_t>(depth[static_cast<size_t>(i)] + count);
    if (role[static_cast<size_t>(i)] == -1) next[level] = i == 0 ? 0 : buffer.endOf[i - 1];
    shapes.blockEnds[static_cast<size_t>(i)] = next[level];
  }
  return true;
}

}  // namespace

int32_t VM_FinallyBlockEnd(VMBuffer& buffer, int32_t start) {
  if (!IsCheckableStart(buffer, start) || g_finishFinallyIndex < 0) return -1;
  SHandlerShapes& shapes = ShapesOf(buffer);
  const std::unordered_map<int32_t, int32_t>& learned = shapes.hookFinally;
  auto known = shapes.finallyEnds.find(start);
  if (known != shapes.finallyEnds.end()) return known->second;
  // Found for every block at once, so a chain of blocks is no longer walked
  // again from each of its blocks.
  if (!shapes.blockEnds.empty() || (!shapes.blockEndsTried && FindBlockEnds(buffer, shapes))) {
    const int32_t end = shapes.blockEnds[static_cast<size_t>(buffer.indexOf[start >> 2])];
    shapes.finallyEnds[start] = end;
    return end;
  }
  // The finish call that closes the block: each try statement with a
  // finally block begun inside it closes at a finish of its own first.
  const int32_t count = buffer.indexOf[buffer.size >> 2];
  int32_t open = 0, end = -1;
  bool guessed = false;  // a hook whose finally offset is not known yet
  for (int32_t i = buffer.indexOf[start >> 2]; i < count && end == -1; ++i) {
    int32_t off = i == 0 ? 0 : buffer.endOf[i - 1];
    uint32_t w = Instr_WordAt(buffer.code, off);
    if (Instr_Opcode(w) != OP_CALL || Instr_Type1(w) != TYPE_INT32 || Instr_Length(w) < 8) continue;
    int32_t callee = static_cast<int32_t>(Instr_WordAt(buffer.code, off + 4));
    if (callee == g_tryHookIndex) {
      int32_t finallyOffset = PushedFinallyOffset(buffer, i);
      if (finallyOffset == -2) {
        auto at = learned.find(off);
        guessed |= at == learned.end();
        finallyOffset = at == learned.end() ? -1 : at->second;
      }
      if (finallyOffset >= 0) ++open;
    } else if (callee == g_finishFinallyIndex) {
      if (open == 0) end = off;
      else --open;
    }
  }
  if (!guessed) shapes.finallyEnds[start] = end;
  return end;
}

bool VM_LeftItemsGoOnce(const VMBuffer& buffer, SStackCheckFault& fault) {
  if (!buffer.leftItems || !buffer.IsPrepared()) return true;
  const int32_t count = buffer.indexOf[buffer.size >> 2];
  // The words' nodes are the places' (an exception passing a level reads them).
  size_t noted = 0, places = 0;
  for (const int32_t node : buffer.leftItems->nodeAt) noted += node != 0;
  for (const auto& entry : buffer.leftItems->at) places += entry.second.node != 0;
  if (noted != places) {
    fault.offset = 0;
    std::snprintf(fault.detail, sizeof fault.detail, "a word holds a node no place has");
    return false;
  }
  for (const auto& [offset, place] : buffer.leftItems->at) {
    fault.offset = offset;
    auto bad = [&fault](const char* what) {
      std::snprintf(fault.detail, sizeof fault.detail, "%s", what);
      return false;
    };
    if (offset < 0 || offset > buffer.size || !buffer.IsInstructionStart(offset)) return bad("a place is no instruction");
    if (buffer.leftItems->NodeAt(offset) != place.node) return bad("a place's word holds another node");
    if (place.height < 0 || size_t(place.height) > kMaxCells) return bad("a place's height is out of bounds");
    std::vector<uint8_t> used(static_cast<size_t>(place.height), 0);
    for (int32_t n = place.node; n != 0; n = buffer.leftItems->nodes[size_t(n)].below) {
      const int32_t item = buffer.leftItems->nodes[size_t(n)].item;
      const int64_t cells = item > 0 ? item : -int64_t(item), width = item > 0 ? 4 : 2;
      if (cells < width || cells > place.height) return bad("an item lies outside its level's stack");
      for (int64_t k = cells - width; k < cells; ++k) {
        if (used[static_cast<size_t>(k)]) return bad("two items share a cell");
        used[static_cast<size_t>(k)] = 1;
      }
    }
    // Where a frame's own code ends the run's result takes the item on top:
    // a value returned (above the place's stack) or, where nothing is
    // returned, the one on top of it, which then stays with the result.
    const uint32_t w = offset < buffer.size ? Instr_WordAt(buffer.code, offset) : 0;
    const uint32_t op = offset < buffer.size ? Instr_Opcode(w) : OP_EXIT;
    if (op != OP_RET && op != OP_EXIT) continue;
    const uint8_t n = buffer.resultBytes[offset < buffer.size ? buffer.indexOf[offset >> 2] : count - 1];
    const uint32_t type = Instr_TypeByte(w);
    const int64_t returned = op != OP_RET ? 0
                             : type == TYPE_VARIABLE || type == TYPE_INT16 ? 4
                             : type <= TYPE_STRING ? VM_StackWidth(type) / 4
                                                   : 0;
    const int64_t top = place.height + returned;
    if (n != 16 && n != VM_RESULT_STRING) continue;
    for (int32_t k = place.node; k != 0; k = buffer.leftItems->nodes[size_t(k)].below) {
      const int32_t item = buffer.leftItems->nodes[size_t(k)].item;
      if ((item == top || item == -top) && VM_ItemGoes(item, 0, top)) return bad("the run's result takes an item that goes");
    }
  }
  return true;
}
