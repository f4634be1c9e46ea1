// The plain run loop. pc, the handler index and sp live in registers; each
// instruction dispatches by computed goto on its inline form (VMBuffer::
// forms, made by preparation from the handler it chose). The hottest fast
// forms (vm_run_forms.h) and the branches run right here as labels; when
// one meets anything but its common case, and for every other instruction,
// the loop hands the instruction to its handler as before: pc, the handler
// index and the instruction offset go to the frame, the handler runs, and
// the loop takes them back. A form here does exactly what its handler's common case does,
// so the handler stays the one place of every other case and every error.
//
// Each form writes its instruction's offset to the frame as it starts (a
// store nothing in the loop waits for), so errors, the debugger and the
// run's result see the offset the handler protocol gave them.
#include <cstring>

#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_run_forms.h"

using namespace vmfast;
using namespace vmrun;

namespace {

// ---- the table of inline forms: name, the form, and the handlers it stands
// for (their chained forms too: the instruction after a chain has its own
// entry). L, S, G, A: locals, self, global, argument.

// A two-source form for each second source.
// A form with a constant, for each kind of constant: D a double, E a
// 16-bit integer, W a 32-bit one. Form(...) names the form with its other
// template arguments and a trailing comma.
#define VM_CONSTS(X, name, ...)                          \
  X(name##D, (__VA_ARGS__ Const::Double>))               \
  X(name##E, (__VA_ARGS__ Const::Short>))                \
  X(name##W, (__VA_ARGS__ Const::Word>))

// ...for each source, then for each second source.
#define VM_CONST_SOURCES(X, name, Form, ...)                                   \
  VM_CONSTS(X, name##L, Form<Source::Local, __VA_ARGS__)                       \
  VM_CONSTS(X, name##S, Form<Source::Self, __VA_ARGS__)                        \
  VM_CONSTS(X, name##G, Form<Source::Global, __VA_ARGS__)                      \
  VM_CONSTS(X, name##A, Form<Source::Argument, __VA_ARGS__)
#define VM_CONST_TWO(X, name, W)                                               \
  VM_CONSTS(X, name##L, TryReadReadArith<W, Source::Local, )                   \
  VM_CONSTS(X, name##S, TryReadReadArith<W, Source::Self, )                    \
  VM_CONSTS(X, name##G, TryReadReadArith<W, Source::Global, )                  \
  VM_CONSTS(X, name##A, TryReadReadArith<W, Source::Argument, )

// A form for each pair of arithmetic ops (the first op major): Form(...)
// names the form with its other template arguments and a trailing comma.
#define VM_OP_PAIR(X, name, o1, O1, ...)                                                                  \
  X(name##o1##A, (__VA_ARGS__ O1, Op::Add>)) X(name##o1##S, (__VA_ARGS__ O1, Op::Sub>))                 \
  X(name##o1##M, (__VA_ARGS__ O1, Op::Mul>)) X(name##o1##D, (__VA_ARGS__ O1, Op::Div>))
#define VM_OP_PAIRS(X, name, ...)                                                                         \
  VM_OP_PAIR(X, name, A, Op::Add, __VA_ARGS__) VM_OP_PAIR(X, name, S, Op::Sub, __VA_ARGS__)             \
  VM_OP_PAIR(X, name, M, Op::Mul, __VA_ARGS__) VM_OP_PAIR(X, name, D, Op::Div, __VA_ARGS__)
// ...for a double and a 16-bit constant.
#define VM_OP_CONSTS(X, name, Form, ...)                                                                  \
  VM_OP_PAIRS(X, name##D, Form<__VA_ARGS__ Const::Double, )                                             \
  VM_OP_PAIRS(X, name##E, Form<__VA_ARGS__ Const::Short, )

// A two-source form for each second source.
#define VM_SOURCES4(X, name, Form, W)        \
  X(name##L, (Form<W, Source::Local>))       \
  X(name##S, (Form<W, Source::Self>))        \
  X(name##G, (Form<W, Source::Global>))      \
  X(name##A, (Form<W, Source::Argument>))

#define VM_INLINE_FORMS(X)                                                                                   \
  VM_CONST_SOURCES(X, Cmp, TryCompareBranch, )                                                             \
  VM_CONST_SOURCES(X, CmpLt, TryCompareLessBranch, )                                                         \
  VM_CONST_SOURCES(X, CmpLtT, TryCompareLessBranchIfTrue, )                                                  \
  VM_CONSTS(X, CmpA0, TryCompareBranch<Source::FirstArgument, )                                              \
  VM_CONSTS(X, CmpLtA0, TryCompareLessBranch<Source::FirstArgument, )                                        \
  VM_CONSTS(X, CmpLtTA0, TryCompareLessBranchIfTrue<Source::FirstArgument, )                                 \
  VM_CONSTS(X, RaA0, TryReadArith<Source::FirstArgument, Tail::None, )                                       \
  VM_CONSTS(X, UpdL, TryUpdate<Source::Local, Then::None, ) VM_CONSTS(X, UpdS, TryUpdate<Source::Self, Then::None, ) \
  VM_CONSTS(X, UpdG, TryUpdate<Source::Global, Then::None, )                                                 \
  VM_CONSTS(X, UpdBL, TryUpdate<Source::Local, Then::Branch, )                                               \
  VM_CONSTS(X, UpdBS, TryUpdate<Source::Self, Then::Branch, )                                                \
  VM_CONSTS(X, UpdBG, TryUpdate<Source::Global, Then::Branch, )                                              \
  VM_CONST_SOURCES(X, Ra, TryReadArith, Tail::None, ) VM_CONST_SOURCES(X, Rai, TryReadArith, Tail::Into, )    \
  VM_CONST_SOURCES(X, Ras, TryReadArith, Tail::IntoStore, )                                                  \
  X(RiL, (TryReadInto<Source::Local>)) X(RiS, (TryReadInto<Source::Self>))                                  \
  X(RiG, (TryReadInto<Source::Global>)) X(RiA, (TryReadInto<Source::Argument>))                             \
  VM_CONST_TWO(X, RrL, Source::Local) VM_CONST_TWO(X, RrS, Source::Self)                                    \
  VM_CONST_TWO(X, RrG, Source::Global) VM_CONST_TWO(X, RrA, Source::Argument)                               \
  VM_OP_CONSTS(X, RroLL, TryReadReadArith, Source::Local, Source::Local,)                                   \
  VM_OP_CONSTS(X, RasoL, TryReadArithStoreLocal, Source::Local,)                                            \
  VM_OP_CONSTS(X, RrsoLL, TryReadReadArithStoreLocal, Source::Local, Source::Local,)                       \
  VM_OP_CONSTS(X, RrswLL, TryReadReadArithStoreFirst, Source::Local, Source::Local,)                       \
  VM_SOURCES4(X, AcL, TryAccumulate, Source::Local) VM_SOURCES4(X, AcS, TryAccumulate, Source::Self)        \
  VM_SOURCES4(X, AcG, TryAccumulate, Source::Global)                                                        \
  X(AsAddL, (TryArithStore<Op::Add, Source::Local>)) X(AsAddS, (TryArithStore<Op::Add, Source::Self>))      \
  X(AsAddG, (TryArithStore<Op::Add, Source::Global>)) X(AsSubL, (TryArithStore<Op::Sub, Source::Local>))    \
  X(AsSubS, (TryArithStore<Op::Sub, Source::Self>)) X(AsSubG, (TryArithStore<Op::Sub, Source::Global>))     \
  X(AsMulL, (TryArithStore<Op::Mul, Source::Local>)) X(AsMulS, (TryArithStore<Op::Mul, Source::Self>))      \
  X(AsMulG, (TryArithStore<Op::Mul, Source::Global>)) X(AsDivL, (TryArithStore<Op::Div, Source::Local>))    \
  X(AsDivS, (TryArithStore<Op::Div, Source::Self>)) X(AsDivG, (TryArithStore<Op::Div, Source::Global>))     \
  VM_BINARIES(X, Add) VM_BINARIES(X, Sub) VM_BINARIES(X, Mul) VM_BINARIES(X, Div) VM_BINARIES(X, Lt)         \
  VM_BINARIES(X, Le) VM_BINARIES(X, Eq) VM_BINARIES(X, Ne) VM_BINARIES(X, Ge) VM_BINARIES(X, Gt)             \
  X(PushL, (TryPush<Owner::Local>)) X(PushS, (TryPush<Owner::Self>)) X(PushG, (TryPush<Owner::Global>))     \
  X(PushA, (TryPushArgument)) X(PushC, (TryPushConstant)) X(PushI, (TryPushI))                            \
  X(PopL, (TryPop<Owner::Local>)) X(PopS, (TryPop<Owner::Self>)) X(PopG, (TryPop<Owner::Global>))           \
  VM_CONVERSIONS(X)                                                                                          \
  VM_CONSTS(X, ConstValue, TryConstValue<) X(ConstBool, (TryConstValue<Const::Word, VALUE_BOOL>))           \
  VM_TYPED_POPS(X, L, Owner::Local) VM_TYPED_POPS(X, S, Owner::Self) VM_TYPED_POPS(X, G, Owner::Global)      \
  X(Drop, (TryDropValue))                                                                                    \
  X(PushEL, (TryPushElement<Owner::Local>)) X(PushES, (TryPushElement<Owner::Self>))                        \
  X(PushEG, (TryPushElement<Owner::Global>)) X(PopEL, (TryPopElement<Owner::Local>))                        \
  X(PopES, (TryPopElement<Owner::Self>)) X(PopEG, (TryPopElement<Owner::Global>))                           \
  X(CeL, (TryConvElement<Owner::Local, false>)) X(CeS, (TryConvElement<Owner::Self, false>))                \
  X(CeG, (TryConvElement<Owner::Global, false>)) X(CesL, (TryConvElement<Owner::Local, true>))              \
  X(CesS, (TryConvElement<Owner::Self, true>)) X(CesG, (TryConvElement<Owner::Global, true>))               \
  VM_OWNERS(X, Es, StoreElementInPlace, 28, 4) VM_OWNERS(X, Ea, AccumulateElement, 40, 6)                \
  VM_OWNERS(X, Esl, StoreElementByLocals, 28, 4) VM_OWNERS(X, Eal, SumElementByLocals, 40, 6)               \
  VM_CONSTS(X, ConstArith, TryConstantArith<) VM_CONSTS(X, ConstBranch, TryConstantBranch<)                                      \
  X(B, (TryB)) X(Bt, (TryBranchIf<true>)) X(Bf, (TryBranchIf<false>))                                      \
  VM_CONSTS(X, Bcmp, TryBuiltinCompare<) X(BcmpB, (TryBuiltinCompareBuiltin))                                \
  X(BaccL, (TryBuiltinAccumulate<Source::Local>)) X(BaccS, (TryBuiltinAccumulate<Source::Self>))            \
  X(BaccG, (TryBuiltinAccumulate<Source::Global>))

// A whole form for each owner of the element.
#define VM_OWNERS(X, name, Run, bytes, count)                 \
  X(name##L, (TryWhole<Run<Owner::Local>, bytes, count>))     \
  X(name##S, (TryWhole<Run<Owner::Self>, bytes, count>))      \
  X(name##G, (TryWhole<Run<Owner::Global>, bytes, count>))

// Conversions of numbers: from a variable, to a variable, between types.
#define VM_CONVERSIONS(X)                                                                                    \
  X(CvVD, (TryConvert<TYPE_VARIABLE, TYPE_DOUBLE>)) X(CvVI, (TryConvert<TYPE_VARIABLE, TYPE_INT32>))         \
  X(CvVL, (TryConvert<TYPE_VARIABLE, TYPE_INT64>)) X(CvVB, (TryConvert<TYPE_VARIABLE, TYPE_BOOL>))           \
  X(CvDV, (TryConvert<TYPE_DOUBLE, TYPE_VARIABLE>)) X(CvIV, (TryConvert<TYPE_INT32, TYPE_VARIABLE>))         \
  X(CvLV, (TryConvert<TYPE_INT64, TYPE_VARIABLE>)) X(CvBV, (TryConvert<TYPE_BOOL, TYPE_VARIABLE>))           \
  X(CvDI, (TryConvert<TYPE_DOUBLE, TYPE_INT32>)) X(CvID, (TryConvert<TYPE_INT32, TYPE_DOUBLE>))              \
  X(CvDB, (TryConvert<TYPE_DOUBLE, TYPE_BOOL>)) X(CvIB, (TryConvert<TYPE_INT32, TYPE_BOOL>))                 \
  X(CvBD, (TryConvert<TYPE_BOOL, TYPE_DOUBLE>)) X(CvBI, (TryConvert<TYPE_BOOL, TYPE_INT32>))

// pop.v.T into a whole slot variable of an owner, for T double, int32, bool.
#define VM_TYPED_POPS(X, o, O)                                                                               \
  X(PopD##o, (TryPopTyped<O, TYPE_DOUBLE>)) X(PopI##o, (TryPopTyped<O, TYPE_INT32>))                         \
  X(PopB##o, (TryPopTyped<O, TYPE_BOOL>))

#define VM_BINARIES(X, O)                                                           \
  X(Bin##O##VV, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_VARIABLE>))                   \
  X(Bin##O##IV, (TryBinary<Op::O, TYPE_INT32, TYPE_VARIABLE>))                      \
  X(Bin##O##DV, (TryBinary<Op::O, TYPE_DOUBLE, TYPE_VARIABLE>))                     \
  X(Bin##O##VI, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_INT32>))                      \
  X(Bin##O##VD, (TryBinary<Op::O, TYPE_VARIABLE, TYPE_DOUBLE>))

// The counted loop forms: for each owner of the variable, each comparison,
// and whether the loop goes on when it fails (F) or holds (H).
#define VM_LOOP_OPS(X, name, O)                                                                       \
  X(name##LtF, O, Op::Lt, false) X(name##LtH, O, Op::Lt, true) X(name##LeF, O, Op::Le, false)         \
  X(name##LeH, O, Op::Le, true) X(name##EqF, O, Op::Eq, false) X(name##EqH, O, Op::Eq, true)          \
  X(name##NeF, O, Op::Ne, false) X(name##NeH, O, Op::Ne, true) X(name##GeF, O, Op::Ge, false)         \
  X(name##GeH, O, Op::Ge, true) X(name##GtF, O, Op::Gt, false) X(name##GtH, O, Op::Gt, true)
#define VM_LOOP_FORMS(X)                                                                              \
  VM_LOOP_OPS(X, LoopL, Owner::Local) VM_LOOP_OPS(X, LoopS, Owner::Self) VM_LOOP_OPS(X, LoopG, Owner::Global)

// add.T1.T2; ret.v: a sum returned, for the types TryBinary takes (in the
// order BinaryForm gives them).
#define VM_SUM_RETURNS(X)                                                            \
  X(SumRetVV, TYPE_VARIABLE, TYPE_VARIABLE) X(SumRetIV, TYPE_INT32, TYPE_VARIABLE)   \
  X(SumRetDV, TYPE_DOUBLE, TYPE_VARIABLE) X(SumRetVI, TYPE_VARIABLE, TYPE_INT32)     \
  X(SumRetVD, TYPE_VARIABLE, TYPE_DOUBLE)

enum InlineForm : VMForm {
  kCall,  // the handler
#define VM_NAME(name, form) k##name,
  VM_INLINE_FORMS(VM_NAME)
#undef VM_NAME
#define VM_NAME(name, O, C, H) k##name,
  VM_LOOP_FORMS(VM_NAME)  // a counted loop's update and back edge
#undef VM_NAME
  kCallScript,  // call.i of a script
  kReturn,      // ret.v
  kReturnArgument,  // push.v of an argument; ret.v
  kReturnFirstArgument,  // the same of argument 0
#define VM_NAME(name, T1, T2) k##name,
  VM_SUM_RETURNS(VM_NAME)  // add.T1.T2; ret.v
#undef VM_NAME
  kEnd,         // the end of the code (after the last instruction)
  kEndGiving,   // the same in code whose leaving gives back items (VMBuffer::SetLeavesItems)
  kFormCount
};
static_assert(kFormCount <= 0xFFFF, "forms fit a VMForm");

// Whether a form may leave the stack deeper than it found it (then the
// loop checks for room, as after a handler).
constexpr bool Grows(InlineForm f) {
  return (f >= kRaLD && f <= kRasAW) || (f >= kRaA0D && f <= kRaA0W) || (f >= kRrLLD && f <= kRroLLEDD) ||
         (f >= kPushL && f <= kPushI) ||
         (f >= kPushEL && f <= kPushEG) || (f >= kCvDV && f <= kCvBV) || f == kCvID || f == kCvBD ||
         (f >= kConstValueD && f <= kConstBool);
}

// Whether a form notes its instruction's offset as it starts. The forms
// that do not are chosen only where the code goes on after them: the next
// instruction's form or handler notes its own before anything reads it
// (the run's result reads it at the code's end), and their fallback to
// the handler notes it first.
constexpr bool Notes(InlineForm f) { return !(f >= kRrswLLDAA && f <= kRrswLLEDD); }

// ---- which handler each form stands for

template <VMHandler First>
bool Is(VMHandler h) {
  return h == First;
}

// A chain that starts with First and runs a script call or a return after it.
template <VMHandler First>
bool IsCallChain(VMHandler h) {
  return h == Chain<First, DoCallScript> || h == Chain<First, DoRet>;
}

// The same for a variable read that runs an element access after it.
template <VMHandler First>
bool IsRead(VMHandler h) {
  return h == First || h == Chain<First, FusedConvElement<Owner::Local, false>> ||
         h == Chain<First, FusedConvElement<Owner::Local, true>> ||
         h == Chain<First, FusedConvElement<Owner::Self, false>> ||
         h == Chain<First, FusedConvElement<Owner::Self, true>> ||
         h == Chain<First, FusedConvElement<Owner::Global, false>> ||
         h == Chain<First, FusedConvElement<Owner::Global, true>>;
}

template <Op op>
constexpr VMHandler General() {
  return op == Op::Add ? DoAdd : op == Op::Sub ? DoSub : op == Op::Mul ? DoMul : op == Op::Div ? DoDiv : DoCmp;
}

template <Op op>
VMForm BinaryForm(VMHandler h, VMForm first) {
  constexpr VMHandler g = General<op>();
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_VARIABLE, g>>(h)) return first;
  if (Is<FastBinary<op, TYPE_INT32, TYPE_VARIABLE, g>>(h)) return first + 1;
  if (Is<FastBinary<op, TYPE_DOUBLE, TYPE_VARIABLE, g>>(h)) return first + 2;
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_INT32, g>>(h)) return first + 3;
  if (Is<FastBinary<op, TYPE_VARIABLE, TYPE_DOUBLE, g>>(h)) return first + 4;
  return kCall;
}

// k: the kind of the form's constant (0 a double, 1 a 16-bit, 2 a 32-bit
// integer); forms with a constant come in threes.
template <Source W>
VMForm TwoSourceForm(VMHandler h, VMForm readRead, VMForm accumulate, int k) {
  if (Is<FusedReadReadArith<W, Source::Local>>(h)) return readRead + k;
  if (Is<FusedReadReadArith<W, Source::Self>>(h)) return readRead + 3 + k;
  if (Is<FusedReadReadArith<W, Source::Global>>(h)) return readRead + 6 + k;
  if (Is<FusedReadReadArith<W, Source::Argument>>(h)) return readRead + 9 + k;
  if constexpr (W != Source::Argument) {
    if (Is<FusedAccumulate<W, Source::Local>>(h)) return accumulate;
    if (Is<FusedAccumulate<W, Source::Self>>(h)) return accumulate + 1;
    if (Is<FusedAccumulate<W, Source::Global>>(h)) return accumulate + 2;
    if (Is<FusedAccumulate<W, Source::Argument>>(h)) return accumulate + 3;
  }
  return kCall;
}

// less: the read's comparison is lt; ifTrue: its branch is bt.
template <Source S>
VMForm SourceForm(VMHandler h, VMForm offset, int k, bool less, bool ifTrue) {
  if (Is<FusedCompareBranch<S>>(h)) return (less ? ifTrue ? kCmpLtTLD : kCmpLtLD : kCmpLD) + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::None>>(h)) return kRaLD + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::Into>>(h)) return kRaiLD + 3 * offset + k;
  if (Is<FusedReadArith<S, Tail::IntoStore>>(h)) return kRasLD + 3 * offset + k;
  if (Is<FusedReadInto<S>>(h)) return kRiL + offset;
  if constexpr (S != Source::Argument) {
    if (Is<FusedUpdate<S, Then::None>>(h)) return kUpdLD + 3 * offset + k;
    if (Is<FusedUpdate<S, Then::Branch>>(h) || Is<FusedUpdate<S, Then::Loop>>(h)) return kUpdBLD + 3 * offset + k;
    if (Is<FusedArithStore<Op::Add, S>>(h)) return kAsAddL + offset;
    if (Is<FusedArithStore<Op::Sub, S>>(h)) return kAsSubL + offset;
    if (Is<FusedArithStore<Op::Mul, S>>(h)) return kAsMulL + offset;
    if (Is<FusedArithStore<Op::Div, S>>(h)) return kAsDivL + offset;
  }
  return kCall;
}

// The form of argument 0 for an argument form that has one.
VMForm FirstArgumentForm(VMForm f) {
  if (f >= kCmpAD && f <= kCmpAW) return kCmpA0D + (f - kCmpAD);
  if (f >= kCmpLtAD && f <= kCmpLtAW) return kCmpLtA0D + (f - kCmpLtAD);
  if (f >= kCmpLtTAD && f <= kCmpLtTAW) return kCmpLtTA0D + (f - kCmpLtTAD);
  if (f >= kRaAD && f <= kRaAW) return kRaA0D + (f - kRaAD);
  return f;
}

// The words of a counted loop's back edge at offset (one FusedUpdate's
// Then::Loop was chosen for) decoded into step, but for the instruction
// index; compare takes the comparison's word, stayWhen the outcome that
// stays in the loop (1 when it holds, 0 when it fails, 2 neither: both end
// the code). False when the comparison reads another variable, or for a
// subtraction of a NaN (its step is added negated, and a NaN's sign would
// show).
bool DecodeLoop(const uint8_t* code, int32_t offset, int32_t size, SLoopStep& step, uint32_t& compare,
                int& stayWhen) {
  auto wordAt = [&](int64_t at) {
    uint32_t w = 0;
    if (at >= 0 && at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  if (offset + 12 > size) return false;
  const auto* word = reinterpret_cast<const uint32_t*>(code + offset);
  int32_t length;
  double c = ConstantAt(word + 2, length);
  int64_t arithAt = int64_t(offset) + 8 + length, branchAt = arithAt + 12;
  uint32_t arith = wordAt(arithAt);
  int64_t target = branchAt + 4 * int64_t(Instr_BranchOffset(wordAt(branchAt)));
  if (branchAt + 4 > size || target < 0 || target + 12 > size) return false;
  const auto* at = reinterpret_cast<const uint32_t*>(code + target);
  if (VarWord_Id(at[1]) != VarWord_Id(word[1])) return false;
  int32_t boundLength;
  double bound = ConstantAt(at + 2, boundLength);
  int64_t compareAt = target + 8 + boundLength, condAt = compareAt + 4;
  if (condAt + 4 > size) return false;
  compare = wordAt(compareAt);
  uint32_t branch = wordAt(condAt);
  bool sub = Instr_Opcode(arith) == OP_SUB;
  if (sub && c != c) return false;
  step.step = sub ? -c : c;
  step.bound = bound;
  step.id = VarWord_Id(word[1]);
  int32_t jump = int32_t(condAt + 4 * int64_t(Instr_BranchOffset(branch))), fall = int32_t(condAt + 4);
  bool ifTrue = Instr_Opcode(branch) == OP_BT;
  int32_t onTrue = ifTrue ? jump : fall, onFalse = ifTrue ? fall : jump;
  // The outcome that stays: one inside the loop (from the first of its
  // comparison and its update to the last) if any, else one that is not
  // the code's end.
  int64_t low = target < offset ? target : offset, high = condAt > offset ? condAt : offset;
  auto inside = [&](int32_t pc) { return pc != size && pc >= low && pc <= high; };
  stayWhen = inside(onTrue) ? 1 : inside(onFalse) ? 0 : onTrue != size ? 1 : onFalse != size ? 0 : 2;
  step.stayPc = stayWhen == 0 ? onFalse : onTrue;
  step.leaveAt = int32_t(condAt);
  step.stayIndex = 0;
  return true;
}

// Where a counted loop's turn that leaves the loop goes on (the outcome
// of its bf/bt that is not step's stay), its branch noted as the
// instruction that ran.
[[gnu::noinline]] int32_t LeaveLoop(SVMFrame* frame, const uint8_t* code, const SLoopStep& step) {
  uint32_t branch;
  std::memcpy(&branch, code + step.leaveAt, 4);
  int32_t jump = step.leaveAt + 4 * Instr_BranchOffset(branch), fall = step.leaveAt + 4;
  frame->instructionOffset = step.leaveAt;
  return step.stayPc == fall ? jump : fall;
}

// The place of a comparison's op (cmp.T.v k) among the loop forms' (lt,
// le, eq, ne, ge, gt).
VMForm CompareIndex(uint32_t cmp) {
  uint32_t k = Instr_SubOp(cmp);
  return k >= 1 && k <= 5 ? VMForm(k - 1) : 5;
}

// The counted loop form of an update whose branch goes back to a comparison
// of the same variable (FusedUpdate's Then::Loop), with constants of any
// kind; else 0 (the update and the comparison each run their own form). A
// subtraction of a NaN is left to those: its step is added negated, and a
// NaN's sign would show.
VMForm LoopForm(VMHandler h, const uint8_t* code, int32_t offset, int32_t size) {
  int source = Is<FusedUpdate<Source::Local, Then::Loop>>(h)    ? 0
               : Is<FusedUpdate<Source::Self, Then::Loop>>(h)   ? 1
               : Is<FusedUpdate<Source::Global, Then::Loop>>(h) ? 2
                                                                 : -1;
  if (source < 0) return kCall;
  SLoopStep step;
  uint32_t compare;
  int stayWhen;
  if (!DecodeLoop(code, offset, size, step, compare, stayWhen) || stayWhen == 2) return kCall;
  return kLoopLLtF + VMForm(source * 12) + 2 * CompareIndex(compare) + VMForm(stayWhen);
}

// The place of an arithmetic op among add, sub, mul and div.
VMForm OpIndex(uint32_t word) {
  switch (Instr_Opcode(word)) {
    case OP_ADD: return 0;
    case OP_SUB: return 1;
    case OP_MUL: return 2;
    default: return 3;
  }
}

// pop.v.v local.d of a whole slot variable.
bool StoreOfLocal(uint32_t store, uint32_t target) {
  return Instr_Opcode(store) == OP_POP && Instr_HasOperand(store) && Instr_Type1(store) == TYPE_VARIABLE &&
         Instr_Type2(store) == TYPE_VARIABLE && Instr_Imm16(store) == SEL_LOCAL && PlainSlotAccess(target);
}

// The forms with both arithmetic ops known (kOne, kTwo: the kinds of the
// constant after one read and after two): a read of two locals with a
// double or 16-bit constant, and a local's read with such a constant whose
// result goes into the item below and then into a local; else kCall.
VMForm OpForm(VMHandler h, const uint8_t* code, int32_t offset, int32_t size, int kOne, int kTwo) {
  auto wordAt = [&](int32_t at) {
    uint32_t w = 0;
    if (at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  if (Is<FusedReadReadArith<Source::Local, Source::Local>>(h) && kTwo < 2) {
    int32_t at = offset + 16 + (kTwo == 0 ? 12 : 4);
    VMForm ops = 4 * OpIndex(wordAt(at)) + OpIndex(wordAt(at + 4));
    if (StoreOfLocal(wordAt(at + 8), wordAt(at + 12)) && at + 16 <= size) {
      // Into the first read's local, when the code goes on after it (the
      // form notes no instruction offset: see Notes).
      bool intoFirst = VarWord_Id(wordAt(at + 12)) == VarWord_Id(wordAt(offset + 4)) && at + 16 < size;
      return (intoFirst ? kRrswLLDAA : kRrsoLLDAA) + VMForm(16 * kTwo) + ops;
    }
    return kRroLLDAA + VMForm(16 * kTwo) + ops;
  }
  if (Is<FusedReadArith<Source::Local, Tail::IntoStore>>(h) && kOne < 2) {
    int32_t at = offset + 8 + (kOne == 0 ? 12 : 4);
    if (Instr_Imm16(wordAt(at + 8)) == SEL_LOCAL)
      return kRasoLDAA + VMForm(16 * kOne) + 4 * OpIndex(wordAt(at)) + OpIndex(wordAt(at + 4));
  }
  return kCall;
}

// Whether a read an element form took reads a local (as AnyReadCell
// decodes it).
bool LocalRead(uint32_t word, uint32_t varWord) {
  (void)varWord;
  uint32_t op = Instr_Opcode(word);
  if (op == OP_PUSHLOCAL) return true;
  return op != OP_PUSHGLOBAL && op != OP_PUSHBUILTIN && Instr_Imm16(word) == SEL_LOCAL;
}

// conv.T1.T2 of numbers without object-runtime modes.
VMForm ConversionForm(uint32_t word) {
  if (Instr_SubOp(word) != 0) return kCall;
  switch (Instr_TypeByte(word)) {
    case TYPE_DOUBLE << 4 | TYPE_VARIABLE: return kCvVD;
    case TYPE_INT32 << 4 | TYPE_VARIABLE: return kCvVI;
    case TYPE_INT64 << 4 | TYPE_VARIABLE: return kCvVL;
    case TYPE_BOOL << 4 | TYPE_VARIABLE: return kCvVB;
    case TYPE_VARIABLE << 4 | TYPE_DOUBLE: return kCvDV;
    case TYPE_VARIABLE << 4 | TYPE_INT32: return kCvIV;
    case TYPE_VARIABLE << 4 | TYPE_INT64: return kCvLV;
    case TYPE_VARIABLE << 4 | TYPE_BOOL: return kCvBV;
    case TYPE_INT32 << 4 | TYPE_DOUBLE: return kCvDI;
    case TYPE_DOUBLE << 4 | TYPE_INT32: return kCvID;
    case TYPE_BOOL << 4 | TYPE_DOUBLE: return kCvDB;
    case TYPE_BOOL << 4 | TYPE_INT32: return kCvIB;
    case TYPE_DOUBLE << 4 | TYPE_BOOL: return kCvBD;
    case TYPE_INT32 << 4 | TYPE_BOOL: return kCvBI;
    default: return kCall;
  }
}

// pop.v.d, pop.v.i or pop.v.b of a whole local, self or global slot variable.
VMForm TypedPopForm(uint32_t word, uint32_t varWord) {
  if (Instr_Opcode(word) != OP_POP || !Instr_HasOperand(word) || Instr_Type1(word) != TYPE_VARIABLE ||
      !PlainSlotAccess(varWord))
    return kCall;
  uint32_t t = Instr_Type2(word);
  int k = t == TYPE_DOUBLE ? 0 : t == TYPE_INT32 ? 1 : t == TYPE_BOOL ? 2 : -1;
  if (k < 0) return kCall;
  switch (Instr_Imm16(word)) {
    case SEL_LOCAL: return kPopDL + k;
    case SEL_SELF: return kPopDS + k;
    case SEL_GLOBAL: return kPopDG + k;
    default: return kCall;
  }
}

// A numeric constant push whose next instruction turns it into a value
// (conv.d.v after push.d, conv.i.v after push.i, pushi or push.e, conv.b.v
// after push.b): both at once.
VMForm ConstantValueForm(uint32_t push, uint32_t next) {
  if (Instr_Opcode(next) != OP_CONV || Instr_IsBreak(next) || Instr_SubOp(next) != 0 ||
      Instr_Type2(next) != TYPE_VARIABLE)
    return kCall;
  uint32_t t = Instr_Opcode(push) == OP_PUSHI ? TYPE_INT16 : Instr_Type1(push);
  uint32_t from = Instr_Type1(next);
  if (t == TYPE_BOOL) return from == TYPE_BOOL ? kConstBool : kCall;
  bool fits = t == TYPE_DOUBLE ? from == TYPE_DOUBLE
                               : (t == TYPE_INT32 || t == TYPE_INT16) && (from == TYPE_INT32 || from == TYPE_INT16);
  if (!fits || (t != TYPE_INT16 && !Instr_HasOperand(push))) return kCall;
  return kConstValueD + static_cast<VMForm>(ConstKind(push));
}

VMForm FormOf(VMHandler h, const uint8_t* code, int32_t offset, int32_t size) {
  if (!h) return kEnd;
  auto wordAt = [&](int32_t at) {
    uint32_t w = 0;
    if (at + 4 <= size) std::memcpy(&w, code + at, 4);
    return w;
  };
  uint32_t word = wordAt(offset);
  // Where the form's constant is: after one read, after two, or the
  // instruction itself.
  int kOne = static_cast<int>(ConstKind(wordAt(offset + 8)));
  int kTwo = static_cast<int>(ConstKind(wordAt(offset + 16)));
  int kSelf = static_cast<int>(ConstKind(word));
  // The forms of argument 0 need no decoding of the read's index.
  bool first = ArgumentIndex(word, wordAt(offset + 4)) == 0;
  if (IsCallChain<FusedReadArith<Source::Argument, Tail::None>>(h)) return (first ? kRaA0D : kRaAD) + kOne;
  // A sum followed by ret.v returns it at once.
  uint32_t afterOne = wordAt(offset + 4);
  bool returns = Instr_Opcode(afterOne) == OP_RET && Instr_TypeByte(afterOne) == TYPE_VARIABLE &&
                 !Instr_IsBreak(afterOne);
  if (IsCallChain<FastBinary<Op::Add, TYPE_VARIABLE, TYPE_VARIABLE, DoAdd>>(h)) return returns ? kSumRetVV : kBinAddVV;
  if (IsCallChain<FastBinary<Op::Sub, TYPE_VARIABLE, TYPE_VARIABLE, DoSub>>(h)) return kBinSubVV;
  if (h == Chain<FastPushArgument, DoRet>) {
    uint32_t ret = wordAt(offset + 8);
    if (Instr_Opcode(ret) == OP_RET && Instr_TypeByte(ret) == TYPE_VARIABLE && !Instr_IsBreak(ret))
      return first ? kReturnFirstArgument : kReturnArgument;
  }
  if (IsCallChain<FastPushArgument>(h)) return kPushA;
  int32_t oneLength = kOne == 0 ? 12 : kOne == 1 ? 4 : 8;
  bool less = Instr_SubOp(wordAt(offset + 8 + oneLength)) == 1;
  bool ifTrue = Instr_Opcode(wordAt(offset + 8 + oneLength + 4)) == OP_BT;
  if (VMForm f = LoopForm(h, code, offset, size)) return f;
  if (VMForm f = OpForm(h, code, offset, size, kOne, kTwo)) return f;
  if (VMForm f = SourceForm<Source::Local>(h, 0, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Self>(h, 1, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Global>(h, 2, kOne, less, ifTrue)) return f;
  if (VMForm f = SourceForm<Source::Argument>(h, 3, kOne, less, ifTrue)) return first ? FirstArgumentForm(f) : f;
  if (VMForm f = TwoSourceForm<Source::Local>(h, kRrLLD, kAcLL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Self>(h, kRrSLD, kAcSL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Global>(h, kRrGLD, kAcGL, kTwo)) return f;
  if (VMForm f = TwoSourceForm<Source::Argument>(h, kRrALD, 0, kTwo)) return f;
  if (VMForm f = BinaryForm<Op::Add>(h, kBinAddVV)) return returns ? kSumRetVV + (f - kBinAddVV) : f;
  if (VMForm f = BinaryForm<Op::Sub>(h, kBinSubVV)) return f;
  if (VMForm f = BinaryForm<Op::Mul>(h, kBinMulVV)) return f;
  if (VMForm f = BinaryForm<Op::Div>(h, kBinDivVV)) return f;
  if (VMForm f = BinaryForm<Op::Lt>(h, kBinLtVV)) return f;
  if (VMForm f = BinaryForm<Op::Le>(h, kBinLeVV)) return f;
  if (VMForm f = BinaryForm<Op::Eq>(h, kBinEqVV)) return f;
  if (VMForm f = BinaryForm<Op::Ne>(h, kBinNeVV)) return f;
  if (VMForm f = BinaryForm<Op::Ge>(h, kBinGeVV)) return f;
  if (VMForm f = BinaryForm<Op::Gt>(h, kBinGtVV)) return f;
  if (IsRead<FastPushLocal<DoPushLocal>>(h) || IsRead<FastPushLocal<Push>>(h)) return kPushL;
  if (IsRead<FastPushSelf<Push>>(h)) return kPushS;
  if (IsRead<FastPushGlobal<DoPushGlobal>>(h) || IsRead<FastPushGlobal<Push>>(h)) return kPushG;
  if (h == FastPushArgument) return kPushA;
  if (h == FastPopLocal) return kPopL;
  if (h == FastPopSelf) return kPopS;
  if (h == FastPopGlobal) return kPopG;
  if (h == FastConvRealToInt || h == DoConv || h == DoConvIntToVar) return ConversionForm(word);
  if (h == Pop) return TypedPopForm(word, wordAt(offset + 4));
  if ((h == DoPopNull) && !Instr_IsBreak(word) && Instr_Type1(word) == TYPE_VARIABLE) return kDrop;
  if (h == FastPushElement<Owner::Local>) return kPushEL;
  if (h == FastPushElement<Owner::Self>) return kPushES;
  if (h == FastPushElement<Owner::Global>) return kPushEG;
  if (h == FastPopElement<Owner::Local>) return kPopEL;
  if (h == FastPopElement<Owner::Self>) return kPopES;
  if (h == FastPopElement<Owner::Global>) return kPopEG;
  if (h == FusedConvElement<Owner::Local, false>) return kCeL;
  if (h == FusedConvElement<Owner::Self, false>) return kCeS;
  if (h == FusedConvElement<Owner::Global, false>) return kCeG;
  if (h == FusedConvElement<Owner::Local, true>) return kCesL;
  if (h == FusedConvElement<Owner::Self, true>) return kCesS;
  if (h == FusedConvElement<Owner::Global, true>) return kCesG;
  // Element forms whose reads are both of locals (and for a sum, a sum
  // into a local) need not decode them.
  bool locals = LocalRead(word, wordAt(offset + 4)) && LocalRead(wordAt(offset + 8), wordAt(offset + 12));
  bool sum = locals && Instr_Opcode(wordAt(offset + 28)) == OP_ADD && Instr_Imm16(wordAt(offset + 32)) == SEL_LOCAL;
  if (h == FusedElementStore<Owner::Local>) return locals ? kEslL : kEsL;
  if (h == FusedElementStore<Owner::Self>) return locals ? kEslS : kEsS;
  if (h == FusedElementStore<Owner::Global>) return locals ? kEslG : kEsG;
  if (h == FusedElementAccumulate<Owner::Local>) return sum ? kEalL : kEaL;
  if (h == FusedElementAccumulate<Owner::Self>) return sum ? kEalS : kEaS;
  if (h == FusedElementAccumulate<Owner::Global>) return sum ? kEalG : kEaG;
  if (h == FusedConstantArith<DoPushI> || h == FusedConstantArith<Push>) return kConstArithD + kSelf;
  if (h == FusedConstantBranch<DoPushI> || h == FusedConstantBranch<Push>) return kConstBranchD + kSelf;
  if (h == DoPushI || h == Push) {
    if (VMForm f = ConstantValueForm(word, wordAt(offset + Instr_Length(word)))) return f;
  }
  if (h == DoPushI) return kPushI;
  if (h == Push) {
    uint32_t t = Instr_Type1(word);
    bool number = t == TYPE_DOUBLE || t == TYPE_INT64 || t == TYPE_INT32 || t == TYPE_BOOL || t == TYPE_FLOAT ||
                  t == TYPE_INT16;
    return number ? kPushC : kCall;
  }
  if (h == FusedBuiltinCompare<false>) return kBcmpD + kOne;
  if (h == FusedBuiltinCompare<true>) return kBcmpB;
  if (h == FusedBuiltinAccumulate<Source::Local>) return kBaccL;
  if (h == FusedBuiltinAccumulate<Source::Self>) return kBaccS;
  if (h == FusedBuiltinAccumulate<Source::Global>) return kBaccG;
  if (h == DoCallScript) return kCallScript;
  if (h == DoRet && Instr_TypeByte(word) == TYPE_VARIABLE) return kReturn;
  if (h == DoB && !Instr_IsBreak(word)) return kB;
  if (h == DoBT && !Instr_IsBreak(word)) return kBt;
  if (h == DoBF && !Instr_IsBreak(word)) return kBf;
  return kCall;
}

}  // namespace

VMForm VM_InlineFormOf(VMHandler handler, const uint8_t* code, int32_t offset, int32_t size) {
  return FormOf(handler, code, offset, size);
}

VMForm VM_EndForm(bool leavesItems) {
  return leavesItems ? kEndGiving : kEnd;
}

namespace {

// A script level ran off the end of code whose leaving places hold no items
// (its end form, or a handler's end, where the flag was tested): as
// VM_FallOffLevel, without the flag's test.
[[gnu::noinline]] uint8_t* RunOffLevelHoldingNoItems(SVMFrame* frame) {
  VMBuffer* to;
  int32_t toPc;
  return VM_PushRunOffResult(VM_LeaveLevel<false, true, true>(frame, frame->buffer->size, to, toPc));
}

}  // namespace

bool VM_LoopStepOf(VMForm form, const uint8_t* code, int32_t offset, int32_t size, const int32_t* indexOf,
                   SLoopStep& step) {
  uint32_t compare;
  int stayWhen;
  if (form < kLoopLLtF || form > kLoopGGtH || !DecodeLoop(code, offset, size, step, compare, stayWhen)) return false;
  step.stayIndex = indexOf[step.stayPc >> 2];
  return true;
}

// The loop. Registers: the running level's code, handler table, forms and
// ends (reloaded when a handler switches levels), and pc, the handler
// index, the instruction offset and sp.
// GCC's straight-line vectoriser would pair the loads of pc and the handler
// index, which then wait for the handlers' separate stores of them to retire;
// clang takes no such attribute.
#if defined(__clang__)
#define VM_LOOP_ATTRIBUTES
#else
#define VM_LOOP_ATTRIBUTES [[gnu::optimize("no-tree-slp-vectorize")]]
#endif
VM_LOOP_ATTRIBUTES void VM_RunPlain(SVMFrame* frame, SValue* result) {
  static const void* const kLabels[kFormCount] = {
      &&form_call,
#define VM_LABEL(name, form) &&form_##name,
      VM_INLINE_FORMS(VM_LABEL)
#undef VM_LABEL
#define VM_LABEL(name, O, C, H) &&form_##name,
      VM_LOOP_FORMS(VM_LABEL)
#undef VM_LABEL
      &&form_callScript,
      &&form_return,
      &&form_returnArgument,
      &&form_returnFirstArgument,
#define VM_LABEL(name, T1, T2) &&form_##name,
      VM_SUM_RETURNS(VM_LABEL)
#undef VM_LABEL
      &&ended,
      &&ended_giving,
  };
  uint8_t* sp = frame->base;
  int32_t pc, index;
  int32_t savedArgCount = VMArgumentCount;
  VMCurrentFrame = frame;
  // Only what the forms use stays in registers: the rest (the running
  // level's buffer too) is read from the frame where needed, which leaves
  // a callee-saved register for sp.
  const uint8_t* code;
  const VMForm* forms;

#define VM_LOAD_LEVEL()           \
  do {                            \
    code = frame->buffer->code;   \
    forms = frame->buffer->forms; \
  } while (0)
  // The end of the code has its own form (the index after the last
  // instruction); each form notes its instruction's offset in the frame
  // first (a store nothing waits for).
#define VM_DISPATCH() goto* kLabels[forms[index]]

  for (;;) {
    VM_LOAD_LEVEL();
    pc = frame->pc;
    if (pc >= frame->buffer->size) {
      index = frame->handlerIndex;
      goto ended_checked;
    }
    index = frame->buffer->indexOf[pc >> 2];
    VM_DISPATCH();

  form_call:
    frame->instructionOffset = pc;
  form_call_noted : {
    const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
    frame->pc = frame->buffer->endOf[index];  // prepared: no decoding of the length here
    frame->handlerIndex = index + 1;
    sp = frame->buffer->handlers[index](*word, sp, word + 1, frame);
    if (__builtin_expect(VM_StackLow(frame, sp) || sp > frame->base, 0)) sp = VM_CheckStack(frame, sp);
    pc = Take(frame->pc);
    index = Take(frame->handlerIndex);
    // Each buffer has forms of its own: other forms, another level's code.
    if (__builtin_expect(frame->buffer->forms != forms, 0)) VM_LOAD_LEVEL();
    if (__builtin_expect(pc >= frame->buffer->size, 0)) goto ended_checked;
    VM_DISPATCH();
  }

  checked:
    if (__builtin_expect(VM_StackLow(frame, sp), 0)) {
      frame->pc = pc;
      frame->handlerIndex = index;
      sp = VM_CheckStack(frame, sp);
      pc = Take(frame->pc);
      index = Take(frame->handlerIndex);
    }
    VM_DISPATCH();

  // A script call whose script has prepared code entered at its start,
  // without tracing or profiling, with room on the stack: the record and
  // the switch of levels here; anything else through the handler.
  form_callScript : {
    frame->instructionOffset = pc;
    const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
    int32_t argc = static_cast<int32_t>(Instr_Low16(*word));
    if (frame->base - sp < 16 * int64_t(argc) || Run_TraceScripts) goto form_call_noted;
    // The callee as this call found it before, while nothing it depends on
    // changed; else looked up and noted.
    const VMBuffer* buffer = frame->buffer;
    SCallSite* site = buffer->callSites + (index - buffer->firstCallSite);
    if (__builtin_expect(site->generation != Code_Generation, 0) && !FindCallee(word, site))
      goto form_call_noted;
    // Room for the record and a working stack below the arguments, and a
    // depth neither limit can reach (the stack holds at most its size);
    // else the handler grows the stack or reports the overflow.
    if (sp - frame->stack < 1024 + int64_t(sizeof(SVMCallRecord)) ||
        frame->stackSize > VM_STACK_LIMIT - int64_t(sizeof(SVMCallRecord)) || frame->depth >= VMLevelLimit)
      goto form_call_noted;
    // The callee's code as noted, not back from the frame just written
    // (each load would wait for its store); its first instruction, at 0,
    // has the index 0.
    const VMForm* calleeForms = site->forms;
    const uint8_t* calleeCode = site->code;
    sp = VM_EnterScript<true>(site->unit, argc, sp, frame, nullptr, nullptr, buffer->endOf[index], pc, site->buffer,
                              site->withoutLocals);
    code = calleeCode;
    forms = calleeForms;
    pc = 0;
    index = 0;
    VM_DISPATCH();
  }

  // A counted loop's update and back edge (LoopTurn). The turn that stays
  // in the loop notes no instruction offset: it goes on at an instruction
  // whose form or handler notes its own before anything reads it.
#define VM_LOOP_BODY(name, O, C, H)                                                        \
  form_##name : {                                                                          \
    const VMBuffer* buffer = frame->buffer;                                                \
    const auto& step = *reinterpret_cast<const SLoopStep*>(                                \
        buffer->loopStepBase + uintptr_t(uint32_t(index)) * sizeof(SLoopStep));            \
    bool holds;                                                                            \
    if (!LoopTurn<O, C>(frame, step, holds)) goto form_call;                               \
    if (holds == H) {                                                                      \
      pc = step.stayPc;                                                                    \
      index = step.stayIndex;                                                              \
      VM_DISPATCH();                                                                       \
    }                                                                                      \
    pc = LeaveLoop(frame, code, step);                                                     \
    index = buffer->indexOf[pc >> 2];                                                      \
    VM_DISPATCH();                                                                         \
  }
  VM_LOOP_FORMS(VM_LOOP_BODY)
#undef VM_LOOP_BODY

  // ret.v of a script level holding its value.
  form_return : {
    frame->instructionOffset = pc;
    if (frame->depth <= 0 || frame->base - sp < 16) goto form_call_noted;
    // In two halves: the value was often just stored as its number and
    // its kind apart, and one 16-byte load would wait for both stores.
    uint64_t low, high;
    int32_t leaveAt;  // where the level stands as it leaves (its return)
    std::memcpy(&low, sp, 8);
    std::memcpy(&high, sp + 8, 8);
    asm("" : "+r"(low), "+r"(high));
    leaveAt = pc;
    goto leave_level;

  // push.v of an argument of the running level holding a number (as
  // FastPushArgument reads it), then ret.v: the argument's value returned
  // without the stack between (the push's handler when it holds anything
  // else, or at the base level).
  form_returnArgument:
    frame->instructionOffset = pc;
    {
      const auto* word = reinterpret_cast<const uint32_t*>(code + pc);
      int32_t at = ArgumentIndex(word[0], word[1]);
      if (frame->depth <= 0 || static_cast<uint32_t>(at) >= static_cast<uint32_t>(VMArgumentCount))
        goto form_call_noted;
      const auto* argument = reinterpret_cast<const uint8_t*>(VMArguments) + 16 * at;
      std::memcpy(&low, argument, 8);
      std::memcpy(&high, argument + 8, 8);
      if (!PlainNumber(static_cast<uint32_t>(high >> 32))) goto form_call_noted;
    }
    leaveAt = frame->buffer->endOf[index];  // the return after the push
    goto leave_level;

  // The same of argument 0.
  form_returnFirstArgument:
    frame->instructionOffset = pc;
    if (frame->depth <= 0 || VMArgumentCount <= 0) goto form_call_noted;
    std::memcpy(&low, VMArguments, 8);
    std::memcpy(&high, reinterpret_cast<const uint8_t*>(VMArguments) + 8, 8);
    if (!PlainNumber(static_cast<uint32_t>(high >> 32))) goto form_call_noted;
    leaveAt = frame->buffer->endOf[index];
    goto leave_level;

  // add.T1.T2 of two numbers, then ret.v of a script level: the sum
  // returned without the stack between (else the add's handler, and the
  // return's own form after it).
#define VM_SUM_RETURN(name, T1, T2)                                      \
  form_##name:                                                           \
    frame->instructionOffset = pc;                                       \
    if (frame->depth <= 0 || !SumOnTop<T1, T2>(frame, sp, low)) goto form_call_noted; \
    high = uint64_t(VALUE_REAL) << 32;                                   \
    leaveAt = frame->buffer->endOf[index];                               \
    goto leave_level;
    VM_SUM_RETURNS(VM_SUM_RETURN)
#undef VM_SUM_RETURN

  leave_level:
    VMBuffer* to;
    int32_t toPc;
    sp = VM_LeaveLevel<true, true>(frame, leaveAt, to, toPc, low, high);
    // The caller's code as the record gave it (not back from the frame; a
    // level the loop leaves always has a caller's code).
    code = to->code;
    forms = to->forms;
    pc = toPc;
    index = to->indexOf[toPc >> 2];
    if (__builtin_expect(VM_StackLow(frame, sp) || sp > frame->base, 0)) {
      frame->pc = pc;
      frame->handlerIndex = index;
      sp = VM_CheckStack(frame, sp);
      pc = Take(frame->pc);
      index = Take(frame->handlerIndex);
    }
    VM_DISPATCH();
  }

#define VM_BODY(name, form)                                 \
  form_##name:                                              \
    if constexpr (Notes(k##name)) frame->instructionOffset = pc; \
    if (!form(frame, code, frame->buffer->indexOf, SRun{sp, pc, index})) { \
      if constexpr (Notes(k##name)) goto form_call_noted;  \
      goto form_call;                                       \
    }                                                       \
    if constexpr (Grows(k##name)) goto checked;             \
    VM_DISPATCH();
    VM_INLINE_FORMS(VM_BODY)
#undef VM_BODY

  // The code's end reached other than by its end form (a handler that
  // returned or exited, or the loop's start): the unit's flag says which end.
  ended_checked:
    if (__builtin_expect(frame->buffer->leavesItems, 0)) goto ended_giving;
  ended:
    frame->pc = pc;
    frame->handlerIndex = index;
    // A script exception stops the code of every frame it passes: the frame
    // that holds the handler goes on there, the others end.
    // (Through a copy: sp itself must never have its address taken, or it
    // would live in memory for the whole loop.)
    if (__builtin_expect(JS_ExceptionState.deliveryPending, 0)) {
      uint8_t* delivered = sp;
      bool goesOn = JS_DeliverException(frame, delivered);
      sp = delivered;
      if (goesOn) continue;
      goto finish_given;
    }
    if (frame->depth <= 0) break;
    sp = RunOffLevelHoldingNoItems(frame);
    continue;

  // The end of code that leaves items where it ends: a script level falls
  // off giving them back; the frame's own code gives them back after its
  // result.
  ended_giving:
    if (JS_ExceptionState.deliveryPending) goto ended;
    frame->pc = pc;
    frame->handlerIndex = index;
    if (frame->depth > 0) {
      sp = VM_FallOffLevel(frame);
      continue;
    }
    goto finish_given;
  }
#undef VM_DISPATCH
#undef VM_LOAD_LEVEL
  // A frame whose code leaves nothing where it ends pays no test for it.
  VMArgumentCount = savedArgCount;
  if (result && sp < frame->base) VM_CopyResult(frame, sp, result);
  return;

finish_given:
  VMArgumentCount = savedArgCount;
  if (result && sp < frame->base) VM_CopyResult(frame, sp, result);
  if (frame->buffer->leavesItems) VM_GiveBackRunEnd(frame, sp, result && sp < frame->base);
}
