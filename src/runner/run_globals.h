// Run state shared with the other subsystems.
#pragma once

#include <cstdint>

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
