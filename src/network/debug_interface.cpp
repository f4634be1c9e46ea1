#include "network/debug_interface.h"

#include <cstring>

namespace {
constexpr size_t kOutputLimit = 32766;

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

bool Debug_IsConnected() { return g_session != nullptr; }

void Debug_AppendOutput(const char* text) {
  if (!text) return;
  std::string& buffer = OutputBuffer();
  size_t length = std::strlen(text);
  if (buffer.size() + length > kOutputLimit) return;
  buffer.append(text, length);
}

const std::string& Debug_GetOutput() { return OutputBuffer(); }

void Debug_ClearOutput() { OutputBuffer().clear(); }

bool Debug_PauseLoop() { return g_session ? g_session->Pause() : false; }

bool Debug_WaitingForStart() { return false; }
bool Debug_BreakpointsReceived() { return true; }
void Debug_Tick() {}
double Debug_EvaluateCondition(const uint8_t* code, uint32_t length) {
  return g_session ? g_session->EvaluateCondition(code, length) : 1.0;
}
