/*
 * Reads the accelerometer into the tilt globals, translates orientation masks, works out how far
 * to slide a text field and tells whether a network interface is up. Tilt_Watch starts sampling,
 * Tilt_Tick repeats it while watching is on, and Tilt_Close stops it and releases the sensor.
 */
#include "platform/view_controller.h"

#include <SDL2/SDL.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/system_libraries.h"
#include "platform/app_delegate.h"

float IOS_TiltX = 0, IOS_TiltY = 0, IOS_TiltZ = 0;

namespace {

TAccelerometerHook g_accelerometer = nullptr;
bool g_tiltRunning = false;
SDL_Sensor* g_sensor = nullptr;
bool g_sensorTried = false;

bool SdlAccelerometer(float acceleration[3]) {
  if (!g_sensorTried) {
    // Set before the search, so a machine without a sensor is not searched again at each tick.
    // Tilt_Close clears it.
    g_sensorTried = true;
    const SSdlCalls* sdl = Host_Sdl();
    if (sdl != nullptr && sdl->init_subsystem(SDL_INIT_SENSOR) == 0) {
      for (int i = 0; i < sdl->num_sensors() && g_sensor == nullptr; ++i)
        if (sdl->sensor_get_device_type(i) == SDL_SENSOR_ACCEL) g_sensor = sdl->sensor_open(i);
      // Undone here because Tilt_Close quits the subsystem only when a sensor is open.
      if (g_sensor == nullptr) sdl->quit_subsystem(SDL_INIT_SENSOR);
    }
  }
  if (g_sensor == nullptr) return false;
  Host_Sdl()->sensor_update();
  return Host_Sdl()->sensor_get_data(g_sensor, acceleration, 3) == 0;
}

// A stand-in sensor for machines without one (and tests): the environment's
// VANTOR_ACCELEROMETER, "x,y,z" in m/s^2, read once, is what it always reads.
bool FixedAccelerometer(float acceleration[3]) {
  static const struct SFixed {
    bool set = false;
    float value[3] = {0, 0, 0};
    SFixed() {
      const char* text = std::getenv("VANTOR_ACCELEROMETER");
      char end = 0;
      // The extra %c catches trailing text: "1,2,3" converts 3 items and is taken, "1,2,3x"
      // converts 4 and is refused.
      set = text != nullptr && std::sscanf(text, "%f,%f,%f%c", &value[0], &value[1], &value[2], &end) == 3;
    }
  } fixed;
  if (!fixed.set) return false;
  for (int i = 0; i < 3; ++i) acceleration[i] = fixed.value[i];
  return true;
}

}  // namespace

// Each bit is 1 shifted by the orientation number used in ViewController_ShouldAutorotateTo:
// portrait is 1 and gives 2, landscape left is 4 and gives 16.
int32_t ViewController_SupportedInterfaceOrientations(int32_t m) {
  return ((m & kOrientationLandscapeRight) ? 8 : 0) | ((m & kOrientationLandscapeLeft) ? 16 : 0) |
         ((m & kOrientationPortrait) ? 2 : 0) | ((m & kOrientationPortraitUpsideDown) ? 4 : 0);
}

bool ViewController_ShouldAutorotateTo(int32_t orientation, int32_t m) {
  switch (orientation) {
    case 1: return (m & kOrientationPortrait) != 0;
    case 2: return (m & kOrientationPortraitUpsideDown) != 0;
    case 3: return (m & kOrientationLandscapeRight) != 0;
    case 4: return (m & kOrientationLandscapeLeft) != 0;
    default: return true;
  }
}

void Tilt_SetAccelerometerHook(TAccelerometerHook hook) { g_accelerometer = hook; }

void Tilt_Sample() {
  float acceleration[3] = {0, 0, 0};
  // A hook replaces both sources: when it fails, they are not tried and the tilt becomes 0.
  const bool have = g_accelerometer != nullptr
                        ? g_accelerometer(acceleration)
                        : FixedAccelerometer(acceleration) || SdlAccelerometer(acceleration);
  if (!have) acceleration[0] = acceleration[1] = acceleration[2] = 0;
  // Turns m/s^2 into multiples of standard gravity, so 9.80665 gives 1.
  IOS_TiltX = acceleration[0] / SDL_STANDARD_GRAVITY;
  IOS_TiltY = acceleration[1] / SDL_STANDARD_GRAVITY;
  IOS_TiltZ = acceleration[2] / SDL_STANDARD_GRAVITY;
}

void Tilt_Watch() {
  if (g_tiltRunning) return;
  g_tiltRunning = true;
  Tilt_Sample();
}

void Tilt_Tick() {
  if (g_tiltRunning) Tilt_Sample();
}

void Tilt_Close() {
  g_tiltRunning = false;
  if (g_sensor != nullptr) {
    Host_Sdl()->sensor_close(g_sensor);
    Host_Sdl()->quit_subsystem(SDL_INIT_SENSOR);
  }
  g_sensor = nullptr;
  g_sensorTried = false;
}

int32_t TextField_SlideDistance(double fieldY, double fieldHeight, double viewY, double viewHeight) {
  // Places the field's centre between 20% and 80% of the view's height. A field at 215, 40 high,
  // in a view at 0, 500 high, has its centre at 235: (235 - 100) / 300 is 0.45, and 162 times that
  // is cut to 72.
  double fraction = (fieldY + 0.5 * fieldHeight - viewY - 0.2 * viewHeight) / ((0.8 - 0.2) * viewHeight);
  // A view height of 0 can give 0/0, and NaN would pass both comparisons.
  if (std::isnan(fraction) || fraction < 0) fraction = 0;
  if (fraction > 1) fraction = 1;
  return int32_t(std::floor(162 * fraction));
}

bool NetAvailability_FromInterfaces(const std::vector<SNetworkInterface>& interfaces) {
  for (const SNetworkInterface& i : interfaces)
    if (i.up && !i.loopback) return true;
  return false;
}

bool NetAvailability_IsInternetAvailable() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  std::vector<SNetworkInterface> interfaces;
  for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    interfaces.push_back({(entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_RUNNING) != 0,
                          (entry->ifa_flags & IFF_LOOPBACK) != 0});
  freeifaddrs(list);
  return NetAvailability_FromInterfaces(interfaces);
}
