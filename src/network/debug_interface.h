// The IDE debugger's interface to the rest of the engine.
#pragma once

#include <cstdint>
#include <string>

// Set when the debug server has started for content that is not version-2;
// while set, every DebugConsole/ErrorConsole line is copied to the output buffer.
extern bool Debug_MirrorConsole;
// The laid-out error text sent to the IDE while the pause loop runs after an error.
extern std::string Debug_PendingError;

// True while the IDE debugger is connected.
bool Debug_IsConnected();
// Appends the text to the debugger's output buffer (at most 32766 characters);
// a text that does not fit is dropped.
void Debug_AppendOutput(const char* text);
// The output buffer not yet sent to the IDE.
const std::string& Debug_GetOutput();
void Debug_ClearOutput();
// Services the debug server while the game is paused after an error or at a
// breakpoint; returns when the IDE resumes or steps (true for a step).
bool Debug_PauseLoop();

// While the runner waits for the IDE to start the game: true until the
// debugger has sent its start; Debug_Tick services the server meanwhile.
bool Debug_WaitingForStart();
bool Debug_BreakpointsReceived();
void Debug_Tick();
// Whether the IDE has paused the game (the frame then skips its step).
bool Debug_IsPaused();
// Evaluates a breakpoint's condition code; answers its value as a number.
double Debug_EvaluateCondition(const uint8_t* code, uint32_t length);

// The IDE session as the engine sees it. Until the debug server is built a
// session can be attached in process (tests drive pauses and condition
// results through it); Debug_IsConnected answers whether one is attached.
class IDebugSession {
 public:
  virtual ~IDebugSession() = default;
  // The pause loop: returns when the IDE resumes or steps (true for a step).
  virtual bool Pause() = 0;
  virtual double EvaluateCondition(const uint8_t* code, uint32_t length) = 0;
};
void Debug_AttachSession(IDebugSession* session);
