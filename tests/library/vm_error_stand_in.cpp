// Weak stand-ins for the interpreter's runtime error entry, so these tests
// link before the error reporter does; the engine's definitions win when linked.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "interpreter/vm_error.h"

__attribute__((weak)) bool VMIgnoreErrors = false;
__attribute__((weak)) bool VMErrorRaised = false;

__attribute__((weak)) void VM_Error(const char* format, ...) {
  if (VMIgnoreErrors) {
    VMErrorRaised = true;
    return;
  }
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  std::fprintf(stderr, "ERROR!!! :: %s\n", message);
  std::exit(1);
}
