// vgame [--shapes ours|other] INPUT OUTPUT: writes the game data file that
// the text INPUT describes, its code in the shapes named (ours by default;
// see ASSEMBLER.md, "Shapes"). Files the text names (sound images) are
// read relative to the text's folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game_writer.h"

int main(int argc, char** argv) {
  AsmShapes shapes = AsmShapes::Ours;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--shapes") {
    if (!Asm_ParseShapes(argv[2], shapes)) {
      std::fprintf(stderr, "vgame: --shapes takes ours or other\n");
      return 2;
    }
    first = 3;
  }
  if (argc - first != 2) {
    std::fprintf(stderr, "usage: vgame [--shapes ours|other] INPUT.txt OUTPUT.ios\n");
    return 2;
  }
  const char* input = argv[first];
  const char* output = argv[first + 1];
  std::ifstream in(input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vgame: cannot read %s\n", input);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::filesystem::path outputPath = std::filesystem::absolute(output);
  std::error_code ignored;
  const std::filesystem::path folder = std::filesystem::path(input).parent_path();
  if (!folder.empty()) std::filesystem::current_path(folder, ignored);
  std::vector<uint8_t> file;
  std::string error;
  if (!GameWriter_BuildFromText(text.str(), file, error, shapes)) {
    std::fprintf(stderr, "%s:%s\n", input, error.c_str());
    return 1;
  }
  if (!GameWriter_WriteFile(outputPath.string(), file)) {
    std::fprintf(stderr, "vgame: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
