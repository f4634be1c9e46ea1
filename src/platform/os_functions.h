// The device and operating-system services: the os_* built-ins and
// variables, the device information map, language and region, the
// per-device input queries, the GUI size, virtual keys and the services'
// tick with its one-step pause. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// The system version text behind os_version: a setting, "11.2" by default
// (the oldest system the games were made for), VANTOR_SYSTEM_VERSION in the
// environment or OS_SetSystemVersion.
const std::string& OS_SystemVersion();
void OS_SetSystemVersion(const char* text);  // null: the default again
// The os_version number of a version text (major << 24 | minor << 12 | patch).
double OS_VersionNumber(const char* text);

// Language (two letters) and region (the country, or "unknown") of the
// locale: LC_ALL, LC_MESSAGES, LANG in that order; read once a run.
std::string OS_LanguageOf(const char* locale);
std::string OS_RegionOf(const char* locale);
const std::string& IOS_GetLanguage();
const std::string& IOS_GetRegion();
void OS_ResetLocale();  // read the environment again

// The configuration name of the game's general header (the runner sets it).
extern std::string Platform_ConfigName;

// A size in bytes as the 32-bit values of the device map: saturating.
double OS_Saturate32(double value);

// The GUI settings of the world, set through this hook (registered by the world).
struct SGUIHooks {
  void (*setSize)(int32_t width, int32_t height);
  void (*setMaximise)(float scaleX, float scaleY, float offsetX, float offsetY);
  int32_t (*width)();  // the GUI size, the window's where none is set
  int32_t (*height)();
};
void OS_SetGUIHooks(const SGUIHooks& hooks);
int32_t OS_GUIWidth();
int32_t OS_GUIHeight();

// The services' tick (once a step, after the input update) and os_is_paused.
bool OS_IsPaused();

void OS_RegisterFunctions();
