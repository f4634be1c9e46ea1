// What the fuzz targets share: a quiet runner (no console output, no message
// boxes, errors reported but never ending the process), a private save area
// (one folder per process) for the readers that take files, and calls of
// built-ins by name through the registry, as scripts make them.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "interpreter/vm_error.h"
#include "runner/command_line.h"
#include "runner/engine_hooks.h"

namespace fuzz {

// The save area of this process ("/" ended); also the bundle.
inline std::string& SaveArea() {
  static std::string area;
  return area;
}

// The folder of this process's files: <shared memory or /tmp>/vantor-fuzz/<pid>/.
// A process that stops without its exit handlers (libFuzzer ends a time-out or
// a crash at once) leaves its folder behind, so each process first removes the
// folders of processes that are gone, and an earlier one of its own pid.
inline std::string ProcessFolder() {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") / "vantor-fuzz";
  std::error_code error;
  fs::create_directories(root, error);
  const pid_t self = getpid();
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    char* end = nullptr;
    const long pid = std::strtol(name.c_str(), &end, 10);
    if (name.empty() || *end != '\0' || pid <= 0) continue;  // not a process folder
    const bool gone = pid == self || (kill(pid_t(pid), 0) != 0 && errno == ESRCH);
    if (gone) fs::remove_all(entry.path(), error);
  }
  const fs::path own = root / std::to_string(self);
  if (!fs::create_directory(own, error)) std::abort();
  return own.string() + "/";
}

// The engine's hooks as the runner registers them at start-up, quiet
// consoles and dialogs, a fresh save area; registers no built-ins.
inline void QuietRunner() {
  Engine_RegisterHooks();
  MemoryManager::Init();
  DebugConsole = ReleaseConsole;
  ErrorConsole = ReleaseConsole;
  Host_SetMessageHook([](const std::string&) {});
  Run_HasExitGame = true;
  Run_CommandLineFlags.headless = false;
  Run_CommandLineFlags.displayErrors = false;
  SaveArea() = ProcessFolder();
  Platform_SetSaveDirectory(SaveArea());
  Platform_SetBundleDirectory(SaveArea());
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(SaveArea(), ignored);
  });
}

// QuietRunner, the first time a target is called.
inline void QuietRunnerOnce() {
  static const bool ready = (QuietRunner(), true);
  (void)ready;
}

// Puts the bytes in the save area under the name.
inline void PutFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = SaveArea() + name;
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) std::abort();
  for (size_t done = 0; done < size;) {
    const ssize_t wrote = write(file, data + done, size - done);
    if (wrote <= 0) std::abort();
    done += size_t(wrote);
  }
  close(file);
}

inline SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}
inline SValue Text(const std::string& text) {
  SValue v{};
  SValue_InitString(v, text.c_str());
  return v;
}

// The handler of the built-in with that script name, found once per name text.
inline TBuiltinHandler Handler(const char* name) {
  static std::unordered_map<const char*, TBuiltinHandler> known;
  auto at = known.find(name);
  if (at != known.end()) return at->second;
  int32_t index = -1;
  if (!Code_Function_Find(name, index)) std::abort();  // a target names only registered built-ins
  const char* found;
  TBuiltinHandler handler;
  int32_t count, flag;
  Code_Function_GetInfo(index, found, handler, count, flag);
  known.emplace(name, handler);
  return handler;
}

// Calls the built-in by its script name; the result is the caller's to clear.
// The arguments sit in an array on the stack: no allocation per call.
inline SValue Call(const char* name, std::initializer_list<SValue> values) {
  TBuiltinHandler handler = Handler(name);
  constexpr size_t kMostArguments = 8;
  if (values.size() > kMostArguments) std::abort();  // a target passes at most 8
  SValue args[kMostArguments];
  const int count = int(values.size());
  std::copy(values.begin(), values.end(), args);
  SValue result = Real(0);
  handler(result, nullptr, nullptr, count, count > 0 ? args : nullptr);
  Arg_ReleaseScratch();
  for (int i = 0; i < count; ++i) SValue_Clear(args[i]);
  return result;
}
// The call's result as a number (0 for other kinds).
inline double CallReal(const char* name, std::initializer_list<SValue> values) {
  SValue r = Call(name, values);
  double d = SValue_Kind(r) == VALUE_REAL ? r.val : 0;
  SValue_Clear(r);
  return d;
}
inline void CallDrop(const char* name, std::initializer_list<SValue> values) {
  SValue r = Call(name, values);
  SValue_Clear(r);
}

// Forgets the errors of one input.
inline void ResetErrors() {
  Error_ResetState();
  VMErrorRaised = false;
  Run_PendingRoom = -1;
}

// The input as a text (stops at the first NUL byte, as a script string would).
inline std::string AsText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size).c_str();
}

}  // namespace fuzz
