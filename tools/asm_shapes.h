// The instruction shapes code text is assembled in: as written, or as other
// compilers emit the same code (see tools/ASSEMBLER.md, "Shapes").
#pragma once

#include <string>
#include <string_view>

enum class AsmShapes {
  Ours,   // as written
  Other,  // generic pushes, argumentN through self, numeric constants as doubles
};

// "ours" or "other"; false for any other name.
bool Asm_ParseShapes(std::string_view name, AsmShapes& shapes);
const char* Asm_ShapesName(AsmShapes shapes);

// The text in the shapes: line for line (labels, comments and line numbers
// stay), only instruction lines rewritten.
std::string Asm_RewriteShapes(std::string_view text, AsmShapes shapes);
