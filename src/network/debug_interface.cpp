/*
 * Routes the engine's debugger calls to an attached session if there is one, otherwise to the
 * debug server, and falls back to fixed answers when neither exists. It also holds the console
 * text waiting for the IDE, which grows until it is cleared.
 */
#include "network/debug_interface.h"

#include <cstring>

#include "network/debug_commands.h"
#include "network/debug_server.h"

namespace {
constexpr size_t kOutputLimit = 32766;

// Built on first use, so text can be appended even during static initialisation.
std::string& OutputBuffer() {
  static std::string buffer;
  return buffer;
}
}  // namespace

bool Debug_MirrorConsole = false;
std::string Debug_PendingError;

namespace {
IDebugSession* g_session = nullptr;
}  // namespace

void Debug_AttachSession(IDebugSession* session) { g_session = session; }

bool Debug_IsConnected() { return g_session != nullptr || (Debug_ServerRunning() && Debug_State.connected); }

void Debug_AppendOutput(const char* text) {
  if (!text) return;
  std::string& buffer = OutputBuffer();
  size_t length = std::strlen(text);
  // With 32760 characters held, a text of 10 is dropped whole, yet a later one of 6 still fits.
  if (buffer.size() + length > kOutputLimit) return;
  buffer.append(text, length);
}

const std::string& Debug_GetOutput() { return OutputBuffer(); }

void Debug_ClearOutput() { OutputBuffer().clear(); }

bool Debug_PauseLoop() {
  if (g_session) return g_session->Pause();
  return Debug_ServerRunning() ? Debug_ServerPauseLoop() : false;
}

bool Debug_WaitingForStart() { return !g_session && Debug_ServerRunning() && Debug_State.waiting; }
// Without a server no breakpoints will come, so the answer is true and nobody waits for them.
bool Debug_BreakpointsReceived() { return g_session || !Debug_ServerRunning() || Debug_State.breakpointsReceived; }
void Debug_Tick() { Debug_ServerTick(); }
bool Debug_IsPaused() { return !g_session && Debug_ServerRunning() && Debug_State.paused; }
double Debug_EvaluateCondition(const uint8_t* code, uint32_t length) {
  if (g_session) return g_session->EvaluateCondition(code, length);
  return Debug_ServerRunning() ? Debug_ServerEvaluateCondition(code, length) : 1.0;
}
