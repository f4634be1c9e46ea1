#include "runner/run_state.h"

#include <cstring>

#include "foundation/memory.h"

std::string Run_CommandLine;
bool Run_FirstRun = true;
bool Run_GameInBundle = true;
std::string Run_ExitGamePath;
std::string Run_RequestedExitGame;
std::string Run_FirstGameFile;
bool Run_DebuggerStarted = false;
bool Run_DebuggerRequested = false;
bool Run_Active = false;
bool Run_StartupFailed = false;

void Run_SetString(char*& target, const char* text) {
  char* copy = nullptr;
  if (text) {
    size_t length = std::strlen(text);
    copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    std::memcpy(copy, text, length);
  }
  MemoryManager::Free(target);
  target = copy;
}

void Run_FreeString(char*& target) {
  MemoryManager::Free(target);
  target = nullptr;
}
