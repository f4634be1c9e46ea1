// A path in the system's temp folder that this test process alone uses: the
// name followed by the process id. CTest runs a program's suites beside its
// whole run, and other checkouts' tests may run on the same machine: a test
// that writes under a fixed name would meet another process's files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

inline std::string ProcessTempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string();
}
