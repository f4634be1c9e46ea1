// The shared run state: the run and game globals, the paths of the running
// game, the command-line switches and the options chunk. The runner and the
// chunk loader set them; every layer may read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/timing.h"

class CObjectBase;
struct SRefString;

// The pending room code: -1 nothing pending; a room index switches rooms;
// -100 and -400 end the run; -200 restarts the game; -300 loads a queued save.
extern int32_t Run_PendingRoom;

// Set when the runner was restarted with an exit game ("-exit"): a runtime
// error then ends the game instead of the process.
extern bool Run_HasExitGame;

// Command-line switches read outside the runner.
struct SCommandLineFlags {
  bool headless = false;       // "-headless": no error boxes
  bool displayErrors = true;   // cleared by "-noerrors" and during debugger evaluation
  bool steam = false;          // "-steam"
};
extern SCommandLineFlags Run_CommandLineFlags;

// The options chunk.
struct SGameOptions {
  bool everyErrorFatal = false;  // every reported error ends the game
  bool windowMode = false;
  bool newAudioEngine = false;   // chooses the SOND, AGRP and AUDO loaders; kept by the defaults
  bool showCursor = true;
  uint32_t windowColour = 0xFFFFFF;
  bool displayReset = false;     // InitGraphics resets the display first
  bool collisionTree = false;    // flag bit 26; kept by the defaults
  bool bboxRounding = false;     // flag bit 27; kept by the defaults
};
extern SGameOptions Game_Options;

// Hook after a fatal error; returns its argument.
int64_t Platform_OnFatalError(int64_t value);

// Version-2 content: set from the general header when its major version is
// above 1 (so only once the header has been read).
extern bool Run_Version2;
// The ds_map of the data event being run; -1 outside those events.
extern int32_t Event_DataMap;
// Microseconds between the starts of the last two steps.
extern int64_t Run_DeltaTime;

// The bytecode format level: the second byte of the general header.
extern int32_t Game_FormatLevel;
// Bit 15 of the general header's option flags: the object runtime is on.
extern bool Game_ObjectRuntime;
// The object holding the global variables (made by the chunk loader).
extern CObjectBase* GlobalObject;

// Path of the loaded game data file; null before it is read.
extern char* Run_GameFilePath;
// Directory of the game data file with its trailing '/'; null until computed.
extern char* Run_WorkingDirectory;
// A game file that replaces the game in the bundle; null when none is pending.
extern char* Run_PendingGamePath;

// Set by the runner, read by the built-ins beside it.
extern bool Game_DebuggerDisabled;  // byte 0 of the general header
extern int32_t DebugOverlay_Flags;  // debug overlay flag word: 2 frame rate, 0x10 audio display
extern int32_t Run_ChecksFlag;      // 1: checked data-structure and vertex handlers
// Every token of the last non-empty command line, options and their arguments
// included (read by parameter_count and parameter_string).
extern std::vector<std::string> CommandLine_Arguments;
// The room being played: its index (the value of `room`, -1 when none) and
// the transition kind of the last room change.
extern int32_t Run_CurrentRoom;
extern int32_t Run_TransitionKind;

// The run values: score, lives, health, their show flags and captions, and
// the cursor sprite and image.
extern int32_t Run_GameScore;
extern int32_t Run_GameLives;
extern double Run_GameHealth;
extern bool Run_ShowScore, Run_ShowLives, Run_ShowHealth;
extern bool Run_ShowScoreSet;
extern SRefString* Run_CaptionScore;
extern SRefString* Run_CaptionLives;
extern SRefString* Run_CaptionHealth;
extern int32_t Run_CursorSprite;
extern int32_t Run_CursorImage;

// Frames counted in the last whole second of the clock (`fps`).
extern int32_t Run_Fps;
// Measured frames per second of the last step.
extern float Run_FpsReal;
// The game speed timer: the target rate of version-2 content.
extern CFrameTimer Run_FrameTimer;
// Replaces an owned C string (a memory-manager block) with a copy of text.
void Run_SetString(char*& target, const char* text);
void Run_FreeString(char*& target);

// "-trace" or the options' "Trace": every script run and call is written to the debug console.
extern bool Run_TraceScripts;

// Set while the runner's profiler times frames: regions are opened and closed only while it is set.
extern uint8_t Profiler_On;
// The profiler's regions as the layers below the runner time them (the runner registers them; unset, nothing is timed).
struct SProfilerHooks {
  void (*push)(int32_t category, int32_t id);  // opens a region of a category (0 built-in, 1 code unit) and id
  void (*pop)();                               // closes the innermost region
  void (*setSuspended)(bool suspended);        // holds the frame timing while the debugger pauses the game
};
void Profiler_SetHooks(const SProfilerHooks& hooks);
void Profiler_Push(int32_t category, int32_t id);
void Profiler_Pop();
void Profiler_SetSuspended(bool suspended);
