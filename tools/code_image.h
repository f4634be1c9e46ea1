// An in-memory game data image made from assembled units, for running
// assembled code without a whole game file (tests and benchmarks).
#pragma once

#include <cstdint>
#include <vector>

#include "assembler.h"

struct SCodeImage {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> codeOffsets;    // one CODE entry (new layout) per unit
  std::vector<uint32_t> stringOffsets;  // records {u32 length; bytes; NUL}
};

// Lays out every unit's name, CODE entry and bytecode, the string table and
// the locals part of the FUNC chunk, and loads the locals into the variable
// name tables. Units must already be resolved.
void CodeImage_Build(const SAsmProgram& program, SCodeImage& image);

// Points the loader's game data, CODE entry and string globals at the image.
// The image must outlive every code unit made from it.
void CodeImage_Install(SCodeImage& image);
