#include "interpreter/interpreter_services.h"

#include <cstring>
#include <string>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "foundation/game_file.h"

const char* Variable_GetWorkingDirectory() {
  if (!Run_WorkingDirectory && Run_GameFilePath) {
    const char* path = Run_GameFilePath;
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (!slash || (back && back > slash)) slash = back;
    std::string directory = slash ? std::string(path, slash + 1) : std::string();
    Run_SetString(Run_WorkingDirectory, directory.c_str());
  }
  return Run_WorkingDirectory;
}

// The run is over: a game whose code a fatal error ended leaves the next
// one running (the exception state it stopped in goes with it).
int64_t VM_Finalise(int64_t value) {
  VMRunGates.gameCodeEnded = false;
  JS_ResetExceptionState();
  return value;
}

bool VM_TraceFlag = false;
bool VM_MultithreadGC = true;
