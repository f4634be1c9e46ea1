/*
 * Gives the shared run state its storage and start values, and holds the two small services beside
 * it. Path strings are owned blocks, replaced through Run_SetString and dropped through
 * Run_FreeString. Profiler calls pass through one hook table that starts with functions doing
 * nothing, so they work before a profiler registers.
 */
#include "foundation/run_globals.h"

#include <cstring>

#include "foundation/memory.h"

int32_t Run_PendingRoom = -1;
bool Run_HasExitGame = false;
SCommandLineFlags Run_CommandLineFlags;
SGameOptions Game_Options;
bool Run_Version2 = false;

int64_t Platform_OnFatalError(int64_t value) { return value; }
int32_t Event_DataMap = -1;
int64_t Run_DeltaTime = 0;

int32_t Game_FormatLevel = 0;
bool Game_ObjectRuntime = false;
CObjectBase* GlobalObject = nullptr;

char* Run_GameFilePath = nullptr;
char* Run_WorkingDirectory = nullptr;
char* Run_PendingGamePath = nullptr;

bool Game_DebuggerDisabled = false;
int32_t DebugOverlay_Flags = 0;
int32_t Run_ChecksFlag = 1;
std::vector<std::string> CommandLine_Arguments;
int32_t Run_CurrentRoom = -1;
int32_t Run_TransitionKind = 0;

int32_t Run_GameScore = 0;
int32_t Run_GameLives = -1;
double Run_GameHealth = 100;
bool Run_ShowScore = true, Run_ShowLives = false, Run_ShowHealth = false;
bool Run_ShowScoreSet = false;
SRefString* Run_CaptionScore = nullptr;
SRefString* Run_CaptionLives = nullptr;
SRefString* Run_CaptionHealth = nullptr;
int32_t Run_CursorSprite = -1;
int32_t Run_CursorImage = 0;

int32_t Run_Fps = 0;
float Run_FpsReal = 0;
CFrameTimer Run_FrameTimer;
// The copy is made before the old block is freed, so text may point into target's own string. Null
// text leaves target null.
void Run_SetString(char*& target, const char* text) {
  char* copy = nullptr;
  if (text) {
    size_t length = std::strlen(text);
    copy = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
    // The terminator is not copied: the block's last byte has to come from Alloc as zero.
    std::memcpy(copy, text, length);
  }
  MemoryManager::Free(target);
  target = copy;
}

void Run_FreeString(char*& target) {
  MemoryManager::Free(target);
  // Clearing the pointer keeps a later Run_SetString or Run_FreeString from freeing the same block
  // twice.
  target = nullptr;
}

bool Run_TraceScripts = false;

uint8_t Profiler_On = 0;

namespace {
void NoPush(int32_t, int32_t) {}
void NoPop() {}
void NoSuspend(bool) {}
// Constant-initialised, so registration at static start-up finds it ready.
SProfilerHooks g_profiler = {NoPush, NoPop, NoSuspend};
}  // namespace

// A null member becomes an empty function, so the calls below need no null test.
void Profiler_SetHooks(const SProfilerHooks& hooks) {
  g_profiler.push = hooks.push ? hooks.push : NoPush;
  g_profiler.pop = hooks.pop ? hooks.pop : NoPop;
  g_profiler.setSuspended = hooks.setSuspended ? hooks.setSuspended : NoSuspend;
}
// Profiler_On is not looked at here; testing it is left to the caller.
void Profiler_Push(int32_t category, int32_t id) { g_profiler.push(category, id); }
void Profiler_Pop() { g_profiler.pop(); }
void Profiler_SetSuspended(bool suspended) { g_profiler.setSuspended(suspended); }
