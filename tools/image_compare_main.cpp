// vimgcmp: compares two PNG pictures.
//   vimgcmp [--tolerance N] [--allow N] A.png B.png
// Exit status 0 when at most N pixels (default 0) have a channel further
// apart than the tolerance (default 0); otherwise 1, with the reason on
// standard error and a diff picture written beside A (A.diff.png).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_compare.h"

int main(int argc, char** argv) {
  int32_t tolerance = 0, allowed = 0;
  int index = 1;
  for (; index + 1 < argc && argv[index][0] == '-'; index += 2) {
    const std::string option = argv[index];
    if (option == "--tolerance") {
      tolerance = std::atoi(argv[index + 1]);
    } else if (option == "--allow") {
      allowed = std::atoi(argv[index + 1]);
    } else {
      break;
    }
  }
  if (argc - index != 2) {
    std::fprintf(stderr, "usage: vimgcmp [--tolerance N] [--allow N] A.png B.png\n");
    return 2;
  }
  std::string message;
  if (!Image_CompareFiles(argv[index], argv[index + 1], tolerance, allowed, message)) {
    std::fprintf(stderr, "vimgcmp: %s\n", message.c_str());
    return 1;
  }
  return 0;
}
