// The Python the tests run their helper scripts with: the system's own when
// it is there. A "python3" found on the PATH may be a version manager's
// shim, a shell script that costs more than a CPU-second a start under load.
#pragma once

#include <unistd.h>

#include <string>

inline const char* TestPython() {
  static const char* const python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return python;
}
