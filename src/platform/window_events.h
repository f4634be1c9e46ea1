// The window's SDL events in the platform layer: life-cycle events go to the
// application delegate, keys into the key queue of the input state, finger
// and mouse events into the GL view's touch slots, whose device buttons and
// raw positions then reach the input state, the wheel to device 0, and a
// change of the window's size to the content scale. Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

// Handles one event; true when it ends the application (quit, terminate).
bool WindowEvents_Handle(const SDL_Event& event);

// Queues into the input state what changed on the ten devices since it was
// last delivered: left and right buttons (from the device words) and raw
// positions. Called after each pointer event and after each touch scan, so
// a press that begins and ends between two frames still reaches the step.
void WindowEvents_DeliverDevices();
// Forgets what was delivered (a new run, tests).
void WindowEvents_Reset();

// The engine's key code of an SDL key code; 0 for a key it has none for.
int32_t WindowEvents_KeyCode(int32_t sdlKey);

// The window's size in points and its drawable's in pixels, as the host sees
// them now (the touch layer's content scale follows); tests may set it.
void WindowEvents_SetSizeSource(void (*windowSize)(int32_t*, int32_t*), void (*drawableSize)(int32_t*, int32_t*));
void WindowEvents_UpdateSize();
