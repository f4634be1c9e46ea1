// The interpreter frame: one per entry into the bytecode run loop.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CObjectBase;
class VMBuffer;

struct SVMFrame {
  SVMFrame* newer;
  SVMFrame* older;
  uint8_t* stack;
  int32_t localsShared;
  CObjectBase* locals;
  CObjectBase* self;
  CObjectBase* other;
  SValue* args;
  int32_t argc;
  uint8_t* code;
  uint8_t* base;
  VMBuffer* buffer;
  const char* name;
  const void* lineTable;
  const char* sourceText;
  int32_t stackSize;
  int32_t pc;
  int32_t handlerIndex;
  int32_t depth;
  int32_t codeSize;
  int32_t instructionOffset;
  void* handlerTable;
  int32_t* indexOf;
};

// The innermost running frame, or null between runs.
extern SVMFrame* VMCurrentFrame;
