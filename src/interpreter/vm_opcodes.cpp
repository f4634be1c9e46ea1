// The opcode table that preparation resolves handlers from.
#include "interpreter/vm_handlers.h"

// Indexed by the opcode in bits 24-28 of the word, so the order must match VMOpcode: OP_CMP is 21
// and finds DoCmp. Five bits give 0 to 31, which stays inside the 32 entries.
VMHandler VM_OpcodeTable[OP_COUNT] = {
    Push,          // 0
    DoPushLocal,   // 1
    DoPushGlobal,  // 2
    DoPushBuiltin, // 3
    DoPushI,       // 4
    Pop,           // 5
    DoDup,         // 6
    DoConv,        // 7
    DoMul,         // 8
    DoDiv,         // 9
    DoRem,         // 10
    DoMod,         // 11
    DoAdd,         // 12
    DoSub,         // 13
    DoAnd,         // 14
    DoOr,          // 15
    DoXor,         // 16
    DoNeg,         // 17
    DoNot,         // 18
    DoShl,         // 19
    DoShr,         // 20
    DoCmp,         // 21
    DoB,           // 22
    DoBT,          // 23
    DoBF,          // 24
    DoCall,        // 25
    DoPushEnv,     // 26
    DoPopEnv,      // 27
    DoRet,         // 28
    DoExit,        // 29
    DoPopNull,     // 30
    DoPopNull,     // 31: the break words
};

// Neither of these two handlers has an entry in the table above, so an opcode alone does not lead
// to them.
VMHandler VM_FastPopToLocal = DoPopToLocal;
VMHandler VM_FastConvIntToVar = DoConvIntToVar;
