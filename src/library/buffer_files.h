// Buffer files in the save area.
#pragma once

#include <cstdint>

// Writes the bytes to the save-area path of the name whole or not at all: a
// temporary file beside the target, flushed to disk, then renamed over it, so
// a failed or interrupted write never leaves a partial file in place of the
// old one. Missing parent directories are made. False when the name maps
// outside the save area or any step fails (the old file then stays).
bool Buffer_WriteFileWhole(const char* name, const void* data, int64_t length);
