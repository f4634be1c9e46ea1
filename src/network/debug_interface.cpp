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

// No debug server runs yet.
bool Debug_IsConnected() { return false; }

void Debug_AppendOutput(const char* text) {
  if (!text) return;
  std::string& buffer = OutputBuffer();
  size_t length = std::strlen(text);
  if (buffer.size() + length > kOutputLimit) return;
  buffer.append(text, length);
}

const std::string& Debug_GetOutput() { return OutputBuffer(); }

void Debug_ClearOutput() { OutputBuffer().clear(); }

bool Debug_PauseLoop() { return false; }

bool Debug_WaitingForStart() { return false; }
bool Debug_BreakpointsReceived() { return true; }
void Debug_Tick() {}
double Debug_EvaluateCondition(const uint8_t*, uint32_t) { return 1.0; }
