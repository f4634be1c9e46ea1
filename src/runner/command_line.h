// The runner's command line: the tokenizer, the argument list and the option values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/command_text.h"
#include "foundation/run_globals.h"

// Reads the next token of text from position into the token buffer and appends
// it to the argument list. Returns the position of the character that ended the
// token (a blank or the NUL); adds nothing when only blanks remain.
int32_t ReadCommandLineToken(int32_t position, const char* text);

// Resets the option values, then reads and applies every token of text.
void ParseCommandLine(const char* text);
// The same for a command line the runner made: where a token starts with a
// carried name as the text holds it (quoted, followed by a blank or the end),
// the name itself is the token, so a game's path or the game to go back to
// is read back exactly, whatever it holds.
void ParseCommandLine(const SCommandText& line);

// The token read last.
extern std::string CommandLine_Token;

// Option values. The paths are empty when not given.
struct SCommandLineOptions {
  bool externalCallsOff = false;  // -ext
  bool record = false;            // -record
  bool playback = false;          // -playback
  bool noAudio = false;           // -noaudio
  bool inAWindow = false;         // -inawindow
  bool vmTrace = false;           // -vmtrace
  bool intel = false;             // -intel
  bool networkDebug = false;      // -networkdebug
  bool output = false;            // -output
  bool debugOutput = false;       // -debugoutput
  bool noSplash = false;          // -headless
  std::string directory;          // -dir
  std::string recordFile;         // -record / -playback
  std::string outputFile;         // -output
  std::string debugOutputFile;    // -debugoutput
  std::string profileDumpFile;    // -profiledump
  int32_t profileDumpInterval = 0;
  std::string launchArgument;     // vnplayer:...
};
extern SCommandLineOptions CommandLine;

// Values that other parts of the runner own but the command line sets.
extern int32_t Run_SleepMargin;     // -sleepmargin, overridden by the "@@SleepMargin" constant
