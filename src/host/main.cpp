// The vantor command: the host entry in place of the application's own.
#include <cstdio>

#include "foundation/builtins.h"

int main(int argc, char** argv) {
  std::printf("Vantor runner %s\n", "0.1.0");
  std::printf("%d built-in functions registered\n", Code_Function_Count);
  return 0;
}
