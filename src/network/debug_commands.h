// The IDE debugger's commands: the request and reply framing, the dispatch,
// pause, resume, step, breakpoints, watches, frame status and VM state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDebugReader;
class CDebugWriter;
class ztSocket;

enum EDebugCommand : uint32_t {
  DBG_FRAME_STATUS = 1, DBG_GAME_STRUCTURE = 2, DBG_PAUSE = 3, DBG_RESUME = 4, DBG_STEP = 6,
  DBG_INSTANCES = 7, DBG_OBJECTS = 8, DBG_BREAKPOINTS = 9, DBG_WATCHES = 10, DBG_VM_STATE = 11,
  DBG_ARRAYS = 12, DBG_DS = 13, DBG_RESTART = 14, DBG_PING = 15, DBG_BUFFERS = 16, DBG_SET_DS = 17,
  DBG_SURFACES = 18, DBG_BATCH = 19, DBG_QUIT = 20, DBG_SIDE_FILE = 21,
};

// A compiled watch or breakpoint condition, its offsets checked against its
// code: variable and function fix-ups, its string table and string pushes.
struct SDebugWatch {
  std::vector<uint8_t> code;
  std::vector<std::string> strings;
};
// Reads one watch or condition from its layout (name, code, variable groups,
// function groups, strings, patches) and applies its fix-ups; false when any
// length passes the input or any offset falls outside the code.
bool Debug_ReadWatch(CDebugReader& in, SDebugWatch& watch);
// Runs a watch in the current frame (with no instance when no script runs),
// within a bound of instructions. Code that fails the load checks, raises a
// runtime error or runs past the bound gives the string "Unable to
// evaluate" and false.
bool Debug_EvaluateWatch(const SDebugWatch& watch, struct SValue& result);
// A breakpoint condition's value; one that fails leaves VMErrorRaised set
// (the interpreter pauses then).
double Debug_ServerEvaluateCondition(const uint8_t* bytes, uint32_t length);

// Writes one answered command's payload; false when its request is malformed.
bool Debug_ReadCommand(uint32_t command, CDebugWriter& out, CDebugReader& in);
// The structure upload (command 2) and the side file (command 21).
void Debug_WriteGameStructure(CDebugWriter& out);
void Debug_WriteZTDebug(CDebugWriter& out);
