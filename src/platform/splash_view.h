// The splash on the GL view while the start-up runs, before the runner and
// its device exist: the bundle's PNG stretched over the whole framebuffer
// through a program of its own. The texture is made at the first draw of an
// image and kept for its redraws until the splash is freed. Nothing is drawn
// without a GL context. Main thread only.
#pragma once

#include <cstdint>

void SplashView_Draw(const uint8_t* png, int32_t size);
// Deletes the texture (and the program); the next draw starts afresh.
void SplashView_Free();
