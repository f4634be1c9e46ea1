// The GL view's frame entry and the state it keeps between frames: the
// device kind, the status-bar orientation that the window stands for, and
// the orientation requests of the scripts, applied on the next frame (the
// window itself does not turn). Main thread only.
#pragma once

#include <cstdint>

// Status-bar orientations (the system's values).
constexpr int32_t kStatusBarPortrait = 1;
constexpr int32_t kStatusBarPortraitUpsideDown = 2;
constexpr int32_t kStatusBarLandscapeRight = 3;
constexpr int32_t kStatusBarLandscapeLeft = 4;

// The status-bar orientation (landscape left at start: a desktop window is wide).
extern int32_t GLView_StatusBarOrientation;
// Requests of IOS_SetAllowedOrientations and IOS_RequestOrientationUpdate.
extern bool GLView_ReattachRequested;
extern bool GLView_OrientationUpdateRequested;

// Replaces the device kind of the host's model (tests; -1: the host's again).
void GLView_SetDeviceKind(int32_t kind);

// The display orientation of the scripts: portrait 1, upside down 3,
// landscape right 2, landscape left 0, any other -1.
int32_t CurrentDisplayOrientation();
// Turns the status bar into the allowed set when it is outside it.
void IOS_ForceAllowedOrientation();

// One frame of the view: the touches scanned, the driver set to the timing
// method and the runner's link interval, the render hook run, then the
// requests applied.
using TRenderHook = void (*)();
void GLView_SetRenderHook(TRenderHook hook);
void GLView_DrawView();
// The timing method asks for the timer rather than the display link.
extern bool GLView_TimerRequested;
