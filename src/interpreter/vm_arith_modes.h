// The object-runtime forms of the value-computing instructions (mode bits
// 8-11 of the word non-zero): operands become values and go through the
// conversions of the script object runtime.
#pragma once

#include <cstdint>

#include "foundation/value.h"

struct SVMFrame;

uint8_t* VM_AddObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_SubObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_MulObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_DivObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_ModObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_AndObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_OrObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_XorObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_ShlObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_ShrObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_NegObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);
uint8_t* VM_NotObjectMode(uint32_t word, uint8_t* sp, SVMFrame* frame);

// The stack item of a type as a value: numbers as reals, bools as bools, a
// variable moved out of its slot, a string reference moved, type 9 undefined.
void VM_ItemToValue(uint32_t type, uint8_t* p, SValue& out);
