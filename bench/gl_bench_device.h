// The offscreen context and the graphics device of a drawing benchmark,
// made with the device's start-up lines kept off standard output, where
// they would bury the figures.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/gl_context.h"
#include "rendering/graphics_device.h"

// Standard output sent to /dev/null until the returned descriptor is given
// back to RestoreStandardOutput.
inline int SilenceStandardOutput() {
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  return saved;
}

inline void RestoreStandardOutput(int saved) {
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

// False, with the reason on standard error under the program's name, when
// no context can be made. Standard output stays silenced on success; the
// caller restores it once its own set-up is done.
inline bool StartBenchDevice(const char* program, int32_t width, int32_t height, int* savedOutput) {
  std::string error;
  if (!Host_GLContext_Create(width, height, error)) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
  }
  *savedOutput = SilenceStandardOutput();
  GR_D3D_Init(nullptr, width, height, 0);
  return true;
}
