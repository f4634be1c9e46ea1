// The root view controller's answers on the host: the interface
// orientations allowed by the mask, the tilt values, the slide of a view
// while a text field is edited, and whether the network is there.
#pragma once

#include <cstdint>
#include <vector>

// Interface-orientation mask bits of the system: portrait 2, upside down 4,
// landscape right 8, landscape left 16.
int32_t ViewController_SupportedInterfaceOrientations(int32_t allowedMask);
// Whether the view may turn to the status-bar orientation o (1..4; any other
// value may).
bool ViewController_ShouldAutorotateTo(int32_t orientation, int32_t allowedMask);

// Tilt x, y, z in units of standard gravity (0 at start).
extern float IOS_TiltX, IOS_TiltY, IOS_TiltZ;
// A source of acceleration in m/s^2; answers false when it has none. Unset,
// the environment's VANTOR_ACCELEROMETER ("x,y,z" in m/s^2, a stand-in that
// always reads that) or else SDL's first accelerometer is read.
using TAccelerometerHook = bool (*)(float acceleration[3]);
void Tilt_SetAccelerometerHook(TAccelerometerHook hook);
// Takes one sample into the tilt values: the acceleration / standard
// gravity, or 0 without an accelerometer.
void Tilt_Sample();
// The accelerometer runs from the game's first reading of the tilt to the
// end of the run (so a game that never reads it loads no sensor library):
// Tilt_Watch starts it with a sample, Tilt_Tick samples it once a step
// after the input update while it runs.
void Tilt_Watch();
void Tilt_Tick();
// Stops the accelerometer and closes what SDL opened.
void Tilt_Close();

// How far the view slides up while a text field is edited:
// floor(162 x fraction), the fraction being where the field's middle lies
// between 20% and 80% of the view's height, clamped to 0..1 (not a number: 0).
int32_t TextField_SlideDistance(double fieldY, double fieldHeight, double viewY, double viewHeight);

// Network availability: some interface other than the loopback is up. No
// outside host is asked.
struct SNetworkInterface {
  bool up;
  bool loopback;
};
bool NetAvailability_FromInterfaces(const std::vector<SNetworkInterface>& interfaces);
bool NetAvailability_IsInternetAvailable();
