// vgame INPUT OUTPUT: writes the game data file that the text INPUT describes.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "game_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vgame INPUT.txt OUTPUT.ios\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vgame: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<uint8_t> file;
  std::string error;
  if (!GameWriter_BuildFromText(text.str(), file, error)) {
    std::fprintf(stderr, "%s:%s\n", argv[1], error.c_str());
    return 1;
  }
  if (!GameWriter_WriteFile(argv[2], file)) {
    std::fprintf(stderr, "vgame: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
