// The scripted input source: a text file of key, button, wheel and touch
// events by step, replayed through the engine's input state (vantor --input
// FILE). The format is described in tools/INPUT_FILES.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SInputScriptEvent {
  enum EKind { KeyDown, KeyUp, ButtonDown, ButtonUp, WheelUp, WheelDown, Move, Touch, Lift, Answer };
  int64_t update = 0;  // the input update (1 = the first step) it belongs to
  EKind kind = KeyDown;
  int32_t code = 0;    // key code, button, or 1 yes / 0 no of an answer
  int32_t device = 0;
  int32_t x = 0, y = 0;
};

// Reads a script; false with "name:line: message" in error for a bad one.
bool InputScript_Parse(const std::string& text, const std::string& name, std::vector<SInputScriptEvent>& events,
                       std::string& error);
// Reads the file and makes it the input source of the run.
bool InputScript_Load(const std::string& path, std::string& error);
