// Whole-or-nothing writes into the save area.
#pragma once

#include <cstdint>

// Writes the bytes as the save-area file of that name: first into a
// temporary file beside it, flushed to the disk, then renamed over the old
// file, so the name holds either the old file or the whole new one. The
// temporary is made, renamed and (on failure) removed in one folder, opened
// once: a save folder renamed or exchanged by another program meanwhile
// holds the whole new file, or the old one and no temporary. False (nothing
// replaced, no temporary left) when the name is refused by the save area or
// any write fails.
bool LoadSave_ReplaceSaveFile(const char* name, const void* data, int64_t length);
