// The screen save: the frame buffer read back and written as a PNG file.
#pragma once

// Writes the screen as a PNG file in the save area; nothing is written when
// the frame buffer cannot be read back. An empty name is a non-fatal report.
void Command_ScreenSave(const char* fileName);
