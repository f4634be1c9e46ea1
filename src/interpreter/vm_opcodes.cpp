// The opcode table that preparation resolves handlers from.
#include "interpreter/vm_handlers.h"

VMHandler VM_OpcodeTable[OP_COUNT] = {
    Push,          // 0
    DoPushLocal,   // 1
    DoPushGlobal,  // 2
    DoPushBuiltin, // 3
    DoPushI,       // 4
    Pop,           // 5
    DoDup,         // 6
    nullptr,       // 7 DoConv
    nullptr,       // 8 DoMul
    nullptr,       // 9 DoDiv
    nullptr,       // 10 DoRem
    nullptr,       // 11 DoMod
    nullptr,       // 12 DoAdd
    nullptr,       // 13 DoSub
    nullptr,       // 14 DoAnd
    nullptr,       // 15 DoOr
    nullptr,       // 16 DoXor
    nullptr,       // 17 DoNeg
    nullptr,       // 18 DoNot
    nullptr,       // 19 DoShl
    nullptr,       // 20 DoShr
    nullptr,       // 21 DoCmp
    DoB,           // 22
    DoBT,          // 23
    DoBF,          // 24
    DoCall,        // 25
    nullptr,       // 26 DoPushEnv
    nullptr,       // 27 DoPopEnv
    DoRet,         // 28
    DoExit,        // 29
    DoPopNull,     // 30
    DoPopNull,     // 31: the break words
};

VMHandler VM_FastPopToLocal = DoPopToLocal;
VMHandler VM_FastConvIntToVar = nullptr;
