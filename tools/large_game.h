// Large games for load tests and the load benchmark: the text form (see
// tools/GAME_FILES.md) of a game of many scripts and object events, each
// about fourteen statements of global, instance and local variables, a
// string and a script call, plus a string table of any size. Test tooling.
#pragma once

#include <cstdint>
#include <string>

struct SLargeGameShape {
  int formatLevel = 17;        // 14 and below: the old layouts
  int32_t scripts = 0;         // scripts s0, s1, ...
  int32_t objects = 0;         // objects o0, o1, ...
  int32_t events = 0;          // object events, dealt round the objects (at most 10 per object)
  int32_t globals = 100;       // distinct global variable names
  int32_t instanceNames = 100; // distinct instance variable names
  int32_t strings = 0;         // extra texts in the string chunk
  int32_t stringLength = 100;  // bytes of each extra text
  int32_t rooms = 0;           // rooms r0, r1, ... each with the instances below
  int32_t instancesPerRoom = 0;  // instances of the objects in turn (needs objects)
};

// The text form. The global initialisation code prints the value script
// s<scripts-1> returns (its index) with show_debug_message, or without
// scripts the number of code units; the statements of
// the scripts and events run only while global.on is true, which it is not,
// so the game runs its first frame without reaching into other scripts.
std::string LargeGame_Text(const SLargeGameShape& shape);

// The number of code units of a shape: scripts, events and the global initialisation.
int32_t LargeGame_Units(const SLargeGameShape& shape);
