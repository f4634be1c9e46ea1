// vasm: assembles a bytecode text file and prints a listing, or writes the
// raw little-endian words of each unit (references left as chains).
//
//   vasm FILE            listing of every unit and the string table
//   vasm -o OUT FILE     OUT.<unit>.bin per unit, chains linked
//   --shapes other       the code in other compilers' shapes (ASSEMBLER.md)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "asm_shapes.h"
#include "assembler.h"

int main(int argc, char** argv) {
  std::string out, in;
  AsmShapes shapes = AsmShapes::Ours;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) out = argv[++i];
    else if (a == "--shapes" && i + 1 < argc) ok = ok && Asm_ParseShapes(argv[++i], shapes);
    else in = a;
  }
  if (in.empty() || !ok) {
    std::cerr << "usage: vasm [-o OUTPREFIX] [--shapes ours|other] FILE\n";
    return 2;
  }
  std::ifstream file(in);
  if (!file) {
    std::cerr << "vasm: cannot read " << in << "\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  SAsmResult result = Asm_Assemble(Asm_RewriteShapes(text.str(), shapes));
  if (!result.ok) {
    std::cerr << in << ": " << result.error << "\n";
    return 1;
  }
  for (SAsmUnit& unit : result.program.units) {
    if (out.empty()) {
      std::cout << ".unit " << (unit.name.empty() ? "<unnamed>" : unit.name) << "  (" << unit.ByteSize()
                << " bytes, locals " << unit.localsCount << ", args " << unit.argumentCount << ")\n";
      std::cout << Asm_Disassemble(unit);
      for (const SAsmVariableRef& r : unit.variables) {
        std::cout << "  variable " << r.name << " at";
        for (uint32_t o : r.offsets) std::cout << " " << o;
        std::cout << "\n";
      }
      for (const SAsmFunctionRef& r : unit.functions) {
        std::cout << "  function " << r.name << " at";
        for (uint32_t o : r.offsets) std::cout << " " << o;
        std::cout << "\n";
      }
    } else {
      Asm_LinkChains(unit);
      std::ofstream bin(out + "." + unit.name + ".bin", std::ios::binary);
      for (uint32_t w : unit.words) {
        unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                              static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
        bin.write(reinterpret_cast<const char*>(b), 4);
      }
    }
  }
  if (out.empty()) {
    for (size_t i = 0; i < result.program.strings.size(); ++i)
      std::cout << "string " << i << " \"" << result.program.strings[i] << "\"\n";
  }
  return 0;
}
