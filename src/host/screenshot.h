// The host's screenshot (vantor --screenshot FILE): the frame drawn last,
// read back from the context's framebuffer before it is shown, and written
// as an 8-bit RGBA PNG file when the program ends. Main thread only.
#pragma once

#include <string>

// Reads the framebuffer of the context (its whole size, every pixel opaque,
// as the screen shows it) and keeps it in place of the frame kept before;
// nothing without a context.
void Host_Screenshot_Capture();
// Whether a frame is kept.
bool Host_Screenshot_Captured();
// Writes the kept frame (rows top first); false with the reason otherwise.
bool Host_Screenshot_Write(const std::string& path, std::string& error);
