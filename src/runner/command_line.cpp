/*
 * Splits the command line into tokens and turns the known ones into settings in CommandLine,
 * Run_CommandLineFlags and other run globals. ParseWithNames drives the loop through
 * ReadTokenOrName, which tries the next carried name and otherwise falls back to
 * ReadCommandLineToken. Either way the token lands in CommandLine_Token, a token that was read
 * joins CommandLine_Arguments, and the returned position is where the next read starts. Options
 * with a value take the following token through NextArgument.
 */
#include "runner/command_line.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "physics/physics_services.h"
#include "runner/run_state.h"

// The token read last; the next read replaces it, so callers copy what they need.
std::string CommandLine_Token;
SCommandLineOptions CommandLine;
int32_t Run_SleepMargin = 10;

namespace {

// Every byte below 33 as a signed char is a blank: controls, space and every
// byte of 0x80 and above.
inline bool IsBlank(char c) { return static_cast<signed char>(c) < 33; }

// The names a command line carries (SCommandText), taken in order.
struct SCarriedNames {
  // Null when the command line came as plain text; then the tokenizer reads every token.
  const std::vector<std::string>* names = nullptr;
  size_t next = 0;
};

// Reads the next token: the next carried name where the text holds it as
// SCommandText wrote it, else what the tokenizer reads.
int32_t ReadTokenOrName(int32_t position, const char* text, SCarriedNames& carried) {
  if (text && position >= 0 && carried.names && carried.next < carried.names->size()) {
    int32_t start = position;
    while (text[start] != '\0' && IsBlank(text[start])) ++start;
    const std::string& name = (*carried.names)[carried.next];
    const std::string quoted = CommandText_Quoted(name);
    const std::string_view rest = text + start;
    // The quoted name must be followed by a blank or the end of the text, so a name that is just
    // the front of a longer token is left to the tokenizer.
    if (rest.starts_with(quoted) && (rest.size() == quoted.size() || IsBlank(rest[quoted.size()]))) {
      ++carried.next;
      // The name is taken as carried, not rebuilt from the text, so quotes or blanks in it
      // survive; the tokenizer would drop the quotes.
      CommandLine_Token = name;
      CommandLine_Arguments.push_back(name);
      return start + int32_t(quoted.size());
    }
  }
  return ReadCommandLineToken(position, text);
}

// Reads the argument of an option: the next token, or the empty text when the
// command line ends first.
int32_t NextArgument(int32_t position, const char* text, SCarriedNames& carried, std::string& argument) {
  // The next token is taken whatever it looks like: in "-game -debug" the path becomes "-debug"
  // and the debug option is not applied.
  position = ReadTokenOrName(position, text, carried);
  argument = CommandLine_Token;
  return position;
}

void ApplyLaunchArgument(const std::string& token) {
  std::string rest = token.substr(std::strlen("vnplayer:"));
  if (rest.compare(0, 2, "//") == 0) rest.erase(0, 2);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  CommandLine.launchArgument = rest;
}

}  // namespace

// Quotes switch blank-splitting off and on and are themselves dropped, so a"b c"d reads as the
// single token ab cd. An unclosed quote runs to the end of the text. An empty pair of quotes still
// adds an empty argument, while trailing blanks add none.
int32_t ReadCommandLineToken(int32_t position, const char* text) {
  CommandLine_Token.clear();
  if (!text || position < 0 || text[position] == '\0') return position;
  while (text[position] != '\0' && IsBlank(text[position])) ++position;
  if (text[position] == '\0') return position;
  bool quoted = false;
  for (; text[position] != '\0'; ++position) {
    char c = text[position];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    CommandLine_Token.push_back(c);
  }
  CommandLine_Arguments.push_back(CommandLine_Token);
  return position;
}

namespace {

void ParseWithNames(const char* text, SCarriedNames carried) {
  // Just these switches and the overlay flags return to their defaults on each parse; others, such
  // as vmTrace or headless, keep what an earlier parse set. A null text stops after this and
  // leaves the argument list alone, while an empty one clears it.
  CommandLine.externalCallsOff = false;
  CommandLine.record = false;
  CommandLine.playback = false;
  CommandLine.noAudio = false;
  CommandLine.inAWindow = false;
  DebugOverlay_Flags = 0;
  if (!text) return;
  CommandLine_Arguments.clear();
  if (*text == '\0') return;

  int32_t position = 0;
  for (;;) {
    position = ReadTokenOrName(position, text, carried);
    const std::string token = CommandLine_Token;
    std::string argument;
    if (token == "-debug") {
      // Order matters: once a game path is set, by an earlier "-game" or before the parse,
      // "-debug" has no effect.
      if (!Run_GameFilePath) {
        DebugOverlay_Flags = 2;
        Physics_InstallAssertHook(1);
      }
    } else if (token == "-trace") {
      Run_TraceScripts = true;
    } else if (token == "-vmtrace") {
      CommandLine.vmTrace = true;
    } else if (token == "-ext") {
      CommandLine.externalCallsOff = true;
    } else if (token == "-noerrors") {
      Run_CommandLineFlags.displayErrors = false;
    } else if (token == "-oldexec") {
    } else if (token == "-noaudio") {
      CommandLine.noAudio = true;
    } else if (token == "-inawindow") {
      CommandLine.inAWindow = true;
    } else if (token == "-game") {
      position = NextArgument(position, text, carried, argument);
      Run_SetString(Run_GameFilePath, argument.c_str());
    } else if (token == "-exit") {
      position = NextArgument(position, text, carried, argument);
      Run_ExitGamePath = argument;
    } else if (token == "-dir") {
      position = NextArgument(position, text, carried, CommandLine.directory);
    } else if (token == "-record") {
      position = NextArgument(position, text, carried, CommandLine.recordFile);
      CommandLine.record = true;
    } else if (token == "-steam") {
      Run_CommandLineFlags.steam = true;
    } else if (token == "-intel") {
      CommandLine.intel = true;
    } else if (token == "-audiodebug") {
      // Adds its bit to the flags, so after an effective "-debug" the value is 0x12.
      DebugOverlay_Flags |= 0x10;
    } else if (token == "-networkdebug") {
      CommandLine.networkDebug = true;
    } else if (token == "-playback") {
      position = NextArgument(position, text, carried, CommandLine.recordFile);
      CommandLine.playback = true;
    } else if (token == "-output") {
      position = NextArgument(position, text, carried, CommandLine.outputFile);
      CommandLine.output = true;
    } else if (token == "-debugoutput") {
      position = NextArgument(position, text, carried, CommandLine.debugOutputFile);
      CommandLine.debugOutput = true;
      // Takes effect at once: release output goes to the debug console from this token on.
      ReleaseConsole = DebugConsole;
    } else if (token == "-headless") {
      Run_CommandLineFlags.headless = true;
      CommandLine.noSplash = true;
    } else if (token == "-profiledump") {
      position = NextArgument(position, text, carried, CommandLine.profileDumpFile);
      std::string interval;
      position = NextArgument(position, text, carried, interval);
      // Text that is not a number, or a missing argument, gives 0.
      CommandLine.profileDumpInterval = std::atoi(interval.c_str());
    } else if (token.compare(0, 9, "vnplayer:") == 0) {
      ApplyLaunchArgument(token);
    } else if (token == "-sleepmargin") {
      position = NextArgument(position, text, carried, argument);
      Run_SleepMargin = std::atoi(argument.c_str());
    }
    // Any other token ("-software", "-vanillaGFX", "-multivb", "-novb",
    // "-compresstextures", "-manualvsync", "-nodirectinput", "-nosteamrestart"
    // included) only stays in the argument list.
    if (text[position] == '\0') break;
  }
}

}  // namespace

void ParseCommandLine(const char* text) { ParseWithNames(text, {}); }

// The names are only pointed to, so line must live until the parse returns; matching starts at the
// first name on each call.
void ParseCommandLine(const SCommandText& line) { ParseWithNames(line.text.c_str(), {&line.names, 0}); }
