/*
 * Answers scripts' questions about the system, the display, the pointing devices and the virtual
 * keys. OS_RegisterFunctions, InitOSVariables and Zanthe_RegisterConstants hand the tables and
 * getters to the interpreter, which then reaches the functions below by name; they read their
 * arguments by index and leave an answer in result. The system version and the locale are taken
 * from the environment on first use and kept until reset, while the pause flag changes only in
 * Zanthe_UpdatePauseEvent. The GUI size goes through the hooks of OS_SetGUIHooks, with the
 * framebuffer size as the fallback.
 */
#include "platform/os_functions.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/constants.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "platform/achievements.h"
#include "platform/device_id.h"
#include "platform/device_model.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "platform/os_variables.h"
#include "platform/platform_frame.h"
#include "platform/platform_services.h"
#include "platform/view_controller.h"
#include "platform/virtual_keys.h"
#include "rendering/graphics_device.h"
#include "rendering/window_mapping.h"

// The text that os_get_config answers; empty at the start.
std::string Platform_ConfigName;

namespace {

constexpr const char* kDefaultSystemVersion = "11.2";
// Stands for a GUI offset the script did not give. It is 2 to the power 31, which a float holds
// exactly and which lies one above the largest int32_t.
constexpr float kGUIOffsetUnset = 2147483648.0f;

std::string g_systemVersion;
// Kept apart from the text, so that an empty version set on purpose is not mistaken for one not
// yet read.
bool g_systemVersionSet = false;
bool g_localeRead = false;
std::string g_language, g_region;
// True from the update that takes a pause request until the next update that finds none.
bool g_paused = false;
// Each hook may be null and is tested before its call.
SGUIHooks g_gui = {};

// The locale text the user chose: LC_ALL, then LC_MESSAGES, then LANG.
const char* UserLocale() {
  // A variable that is set but empty counts as unset, so the search goes on to the next name.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value != nullptr && *value != 0) return value;
  return "";
}

// Fills language and region together, once; later changes of the environment show only after
// OS_ResetLocale.
void ReadLocale() {
  if (g_localeRead) return;
  g_localeRead = true;
  const char* locale = UserLocale();
  g_language = OS_LanguageOf(locale);
  g_region = OS_RegionOf(locale);
}

int32_t WindowWidth() { return Window_GetFramebufferWidth(); }
int32_t WindowHeight() { return Window_GetFramebufferHeight(); }

}  // namespace

// Without a width hook the GUI is as wide as the framebuffer; the height falls back on its own in
// the same way.
int32_t OS_GUIWidth() { return g_gui.width ? g_gui.width() : WindowWidth(); }
int32_t OS_GUIHeight() { return g_gui.height ? g_gui.height() : WindowHeight(); }

// The first call settles the text: the environment variable when it is not empty, else the
// default. The reference is to the kept string, so a later OS_SetSystemVersion changes what it
// shows.
const std::string& OS_SystemVersion() {
  if (!g_systemVersionSet) {
    const char* text = std::getenv("VANTOR_SYSTEM_VERSION");
    g_systemVersion = text && *text ? text : kDefaultSystemVersion;
    g_systemVersionSet = true;
  }
  return g_systemVersion;
}

// Null drops the kept text and makes the next OS_SystemVersion read the environment again; an
// empty text is kept as the version.
void OS_SetSystemVersion(const char* text) {
  g_systemVersionSet = text != nullptr;
  g_systemVersion = text ? text : "";
}

// Packs up to three dotted parts into one number: the first from bit 24, the second from bit 12,
// the third in the low 12 bits. "11.2" gives 11 * 16777216 + 2 * 4096 = 184557568, and "10.3.1"
// gives 167784449. Missing parts count as 0, a fourth part is ignored, and null gives 0.
double OS_VersionNumber(const char* text) {
  int32_t parts[3] = {0, 0, 0};
  std::string rest = text ? text : "";
  for (int i = 0; i < 3 && !rest.empty(); ++i) {
    size_t dot = rest.find('.');
    // atof reads the leading number and ignores what follows it, so "2b" counts as 2 and a part
    // without digits as 0. With no dot left, substr takes the whole rest.
    parts[i] = int32_t(std::trunc(std::atof(rest.substr(0, dot).c_str())));
    rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
  }
  uint32_t value = uint32_t(parts[0]) << 24 | (uint32_t(parts[1]) & 0xFFFF) << 12 | (uint32_t(parts[2]) & 0xFFF);
  return double(int32_t(value));
}

// The first two characters of the locale: "de_DE.UTF-8" gives "de". The C and POSIX locales, null
// and texts shorter than two characters name no language and give "en".
std::string OS_LanguageOf(const char* locale) {
  std::string text = locale ? locale : "";
  if (text.size() < 2 || text == "C" || text.rfind("C.", 0) == 0 || text == "POSIX") return "en";
  return text.substr(0, 2);
}

// The text between the first underscore and the next dot or at sign: "de_DE.UTF-8" gives "DE", and
// "de_DE@euro" does too. Without an underscore, or with nothing after it, the answer is "unknown".
std::string OS_RegionOf(const char* locale) {
  std::string text = locale ? locale : "";
  size_t under = text.find('_');
  if (under == std::string::npos) return "unknown";
  std::string country = text.substr(under + 1);
  size_t end = country.find_first_of(".@");
  if (end != std::string::npos) country.resize(end);
  return country.empty() ? "unknown" : country;
}

const std::string& IOS_GetLanguage() {
  ReadLocale();
  return g_language;
}
const std::string& IOS_GetRegion() {
  ReadLocale();
  return g_region;
}
// Drops only the flag; the old texts stay until the next IOS_GetLanguage or IOS_GetRegion reads
// both anew.
void OS_ResetLocale() { g_localeRead = false; }

// Limits the upper end only: 8 GiB, 8589934592, becomes 2147483647, while smaller and negative
// values pass unchanged.
double OS_Saturate32(double value) { return value > 2147483647.0 ? 2147483647.0 : value; }

void OS_SetGUIHooks(const SGUIHooks& hooks) { g_gui = hooks; }

bool OS_IsPaused() { return g_paused; }

// Called once per frame, this makes a request last one frame: the call that finds it sets the flag
// and uses the request up, and the next call clears the flag unless a new request has come in
// between. The achievement queue is processed first, so a request raised there would count in the
// same call.
void Zanthe_UpdatePauseEvent() {
  Achievement_ProcessQueue();
  if (Zanthe_PauseRequested) {
    DebugConsole->Output("Pause event has been registered for this frame\n");
    g_paused = true;
    Zanthe_PauseRequested = false;
  } else if (g_paused) {
    DebugConsole->Output("Pause event has been unregistered\n");
    g_paused = false;
  }
}

namespace {

// Looks up one line of the kernel's memory table, whose figures are in units of 1024 bytes:
// "MemTotal: 16384 kB" gives 16777216. The key must include the colon, since the name is read up
// to the first space. An absent file or key gives 0.
double MemInfoBytes(const char* key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  double kib;
  std::string unit;
  while (in >> name >> kib) {
    // Takes the rest of the line, with or without a unit, so that the next read starts at a name.
    std::getline(in, unit);
    if (name == key) return kib * 1024.0;
  }
  return 0.0;
}

// The device information map (os_get_info).
int32_t MakeInfoMap() {
  int32_t map = DsMap_Create();
  utsname host{};
  uname(&host);
  char name[256] = "";
  // One byte less than the array, which starts zeroed, so even a cut-off name keeps its
  // terminating zero.
  gethostname(name, sizeof name - 1);
  DsMap_AddStringById(map, "name", name);
  DsMap_AddStringById(map, "systemName", host.sysname);
  DsMap_AddStringById(map, "systemVersion", OS_SystemVersion().c_str());
  DsMap_AddStringById(map, "model", host.machine);
  DsMap_AddStringById(map, "localisedModel", host.machine);
  DsMap_AddRealById(map, "uiIdiom", 0);
  DsMap_AddStringById(map, "platform", host.machine);
  DsMap_AddStringById(map, "hwModel", host.release);
  struct statvfs disk{};
  std::string save = Platform_GetSavePrefix();
  double freeBytes = 0, totalBytes = 0;
  // The save directory may not be there to ask about, so the working directory is tried next; if
  // both fail, the two sizes stay 0.
  if (statvfs(save.empty() ? "." : save.c_str(), &disk) == 0 || statvfs(".", &disk) == 0) {
    // Block counts are in units of f_frsize, not f_bsize. f_bavail leaves out the blocks reserved
    // for the superuser, so this is the space the game can really use.
    freeBytes = double(disk.f_bavail) * double(disk.f_frsize);
    totalBytes = double(disk.f_blocks) * double(disk.f_frsize);
  }
  DsMap_AddRealById(map, "freeDiskSpace", freeBytes);
  DsMap_AddRealById(map, "totalDiskSpace", totalBytes);
  DsMap_AddRealById(map, "cpuFrequency", 0);
  DsMap_AddRealById(map, "busFrequency", 0);
  DsMap_AddRealById(map, "cpuCount", double(sysconf(_SC_NPROCESSORS_ONLN)));
  // Held to the 32-bit range, so a machine with more than 2 GiB reports 2147483647.
  DsMap_AddRealById(map, "totalMemory", OS_Saturate32(MemInfoBytes("MemTotal:")));
  DsMap_AddRealById(map, "userMemory", OS_Saturate32(MemInfoBytes("MemAvailable:")));
  DsMap_AddRealById(map, "maxSocketBufferSize", 0);
  // The graphics entries from the device when it has a context; without one,
  // none is made for them.
  if (GraphicsDevice.glReady) {
    GR_GetGLInfo(DsMap_GetById(map));
  } else {
    DsMap_AddStringById(map, "GL_VERSION", "");
    DsMap_AddStringById(map, "GL_VENDOR", "");
    DsMap_AddStringById(map, "GL_RENDERER", "");
    DsMap_AddStringById(map, "GL_EXTENSIONS", "");
    DsMap_AddStringById(map, "GL_SHADING_LANGUAGE_VERSION", "");
    DsMap_AddRealById(map, "GL_MAX_TEXTURE_SIZE", 1024);
  }
  std::string id = IOS_GetDeviceIdentifier();
  // This text is the identifier's way of saying there is none; the map then has no "udid" key at
  // all. A real one is cut to 2047 bytes.
  if (id != "NOT YET SUPPORTED") DsMap_AddStringById(map, "udid", id.substr(0, 2047).c_str());
  return map;
}

bool RawDevice(int32_t device) { return device >= 0 && device <= 9; }

VANTOR_BUILTIN(F_OS_GetInfo) { SValue_SetReal(result, MakeInfoMap()); }
VANTOR_BUILTIN(F_OS_GetConfig) { SValue_SetString(result, Platform_ConfigName.c_str()); }
VANTOR_BUILTIN(F_OS_GetLanguage) { SValue_SetString(result, IOS_GetLanguage().c_str()); }
VANTOR_BUILTIN(F_OS_GetRegion) { SValue_SetString(result, IOS_GetRegion().c_str()); }
// Shared by the functions whose answer is a fixed 0, among them the two permission functions and
// the keypad query.
VANTOR_BUILTIN(F_OS_Zero) { SValue_SetReal(result, 0.0); }
VANTOR_BUILTIN(F_OS_One) { SValue_SetReal(result, 1.0); }
VANTOR_BUILTIN(F_OS_IsNetworkConnected) { SValue_SetReal(result, NetAvailability_IsInternetAvailable() ? 1 : 0); }
// Without an argument power saving is switched off.
VANTOR_BUILTIN(F_OS_PowerSaveEnable) { IOS_SetPowerSave(argc > 0 && Arg_GetBool(args, 0) ? 1 : 0); }
VANTOR_BUILTIN(F_OS_IsPaused) { SValue_SetReal(result, g_paused ? 1 : 0); }
VANTOR_BUILTIN(F_OS_GetTimer) { SValue_SetReal(result, double(Timing_Time())); }
VANTOR_BUILTIN(F_OS_GetPlatform) { SValue_SetReal(result, 3); }
VANTOR_BUILTIN(F_OS_GetDevice) { SValue_SetReal(result, IOS_GetDeviceKind()); }
// Serves both display_get_dpi_x and display_get_dpi_y, so the two are equal.
VANTOR_BUILTIN(F_OS_Dpi) {
  SDeviceModel model = DeviceModel_Lookup(DeviceModel_HostModel());
  SValue_SetReal(result, model.dpi);
}

// Scripts give the device first and the button second; the IO functions take them the other way
// round, here and in the next two.
VANTOR_BUILTIN(F_Device_MouseCheckButton) {
  SValue_SetReal(result, IO_MouseButtonDown(Arg_Int32At(args, argc, 1), Arg_Int32At(args, argc, 0)) ? 1 : 0);
}
VANTOR_BUILTIN(F_Device_MouseCheckButtonPressed) {
  SValue_SetReal(result, IO_MouseButtonPressed(Arg_Int32At(args, argc, 1), Arg_Int32At(args, argc, 0)) ? 1 : 0);
}
VANTOR_BUILTIN(F_Device_MouseCheckButtonReleased) {
  SValue_SetReal(result, IO_MouseButtonReleased(Arg_Int32At(args, argc, 1), Arg_Int32At(args, argc, 0)) ? 1 : 0);
}
VANTOR_BUILTIN(F_Device_MouseX) { SValue_SetReal(result, Window_ViewsMouseGetX(Arg_Int32At(args, argc, 0))); }
VANTOR_BUILTIN(F_Device_MouseY) { SValue_SetReal(result, Window_ViewsMouseGetY(Arg_Int32At(args, argc, 0))); }
VANTOR_BUILTIN(F_Device_MouseRawX) {
  int32_t device = Arg_Int32At(args, argc, 0);
  SValue_SetReal(result, RawDevice(device) ? Device_GetRawMouseX(device) : 0);
}
VANTOR_BUILTIN(F_Device_MouseRawY) {
  int32_t device = Arg_Int32At(args, argc, 0);
  SValue_SetReal(result, RawDevice(device) ? Device_GetRawMouseY(device) : 0);
}
void ToGUI(SValue& result, int argc, SValue* args, int axis) {
  int32_t device = Arg_Int32At(args, argc, 0);
  if (!RawDevice(device)) return;
  float m[16];
  IO_GetWindowToGUI(m);
  float x = float(Device_GetRawMouseX(device)), y = float(Device_GetRawMouseY(device));
  SValue_SetReal(result, std::floor(m[axis] * x + m[4 + axis] * y + m[12 + axis]));
}
VANTOR_BUILTIN(F_Device_MouseXToGUI) { ToGUI(result, argc, args, 0); }
VANTOR_BUILTIN(F_Device_MouseYToGUI) { ToGUI(result, argc, args, 1); }
VANTOR_BUILTIN(F_Device_TiltX) {
  Tilt_Watch();
  SValue_SetReal(result, IOS_TiltX);
}
VANTOR_BUILTIN(F_Device_TiltY) {
  Tilt_Watch();
  SValue_SetReal(result, IOS_TiltY);
}
VANTOR_BUILTIN(F_Device_TiltZ) {
  Tilt_Watch();
  SValue_SetReal(result, IOS_TiltZ);
}

// Claims a free slot and answers its handle, or -1 when all slots are in use.
VANTOR_BUILTIN(F_VirtualKey_Add) {
  SVirtualKey* key = IO_FindFreeVirtualKey();
  if (key == nullptr) {
    SValue_SetReal(result, -1);
    return;
  }
  key->x = Arg_Int32At(args, argc, 0);
  key->y = Arg_Int32At(args, argc, 1);
  key->width = Arg_Int32At(args, argc, 2);
  key->height = Arg_Int32At(args, argc, 3);
  // The far edges are stored, not derived on use: x 10 and width 50 give right 60. Code that moves
  // or resizes a key must update them too.
  key->right = key->x + key->width;
  key->bottom = key->y + key->height;
  key->key = Arg_Int32At(args, argc, 4);
  key->u = key->v = key->button = 0;
  // Assigned, not merged, so nothing remains of the slot's former use; the key is not visible
  // until virtual_key_show sets that bit.
  key->flags = kVirtualKeyInUse;
  // Handles are the slot's id plus one, so 0 is never a valid handle; KeyOfHandle takes the one
  // off again.
  SValue_SetReal(result, key->id + 1);
}
// Turns handle 1..VIRTUAL_KEY_COUNT into its slot. Anything else reports the error and gives null,
// on which the callers do nothing.
SVirtualKey* KeyOfHandle(int argc, SValue* args) {
  int32_t handle = Arg_Int32At(args, argc, 0);
  SVirtualKey* key = handle >= 1 && handle <= VIRTUAL_KEY_COUNT ? IO_GetVirtualKey(handle - 1) : nullptr;
  if (key == nullptr) Error_ShowRuntime("Illegal virtual key handle", false);
  return key;
}
VANTOR_BUILTIN(F_VirtualKey_Delete) {
  // Clears the in-use bit and the visible bit together.
  if (SVirtualKey* key = KeyOfHandle(argc, args)) key->flags = 0;
}
VANTOR_BUILTIN(F_VirtualKey_Show) {
  if (SVirtualKey* key = KeyOfHandle(argc, args)) key->flags |= kVirtualKeyVisible;
}
VANTOR_BUILTIN(F_VirtualKey_Hide) {
  // The complement is computed as an int; the cast brings it back to the width of the flags.
  if (SVirtualKey* key = KeyOfHandle(argc, args)) key->flags &= uint16_t(~kVirtualKeyVisible);
}

VANTOR_BUILTIN(F_Display_SetGUISize) {
  if (g_gui.setSize) g_gui.setSize(Arg_Int32At(args, argc, 0), Arg_Int32At(args, argc, 1));
  SValue_SetReal(result, 0.0);
}
VANTOR_BUILTIN(F_Display_SetGUIMaximise) {
  // Arguments left out keep these values: scale 1 on both axes and offsets marked as not given.
  // Arguments after the fourth are ignored.
  float v[4] = {1.0f, 1.0f, kGUIOffsetUnset, kGUIOffsetUnset};
  for (int i = 0; i < argc && i < 4; ++i) v[i] = float(Arg_GetReal(args, i));
  if (g_gui.setMaximise) g_gui.setMaximise(v[0], v[1], v[2], v[3]);
}
VANTOR_BUILTIN(F_Display_GetGUIWidth) { SValue_SetReal(result, OS_GUIWidth()); }
VANTOR_BUILTIN(F_Display_GetGUIHeight) { SValue_SetReal(result, OS_GUIHeight()); }
// Answers an array of left, top, width and height, made from the letterbox edges: left 100 and
// right 1180 give a width of 1080.
VANTOR_BUILTIN(F_Application_GetPosition) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetLetterbox(&left, &top, &right, &bottom);
  const double area[4] = {double(left), double(top), double(right - left), double(bottom - top)};
  // Whatever the result held is dropped before its elements are written one by one.
  SValue_Clear(result);
  for (int32_t i = 0; i < 4; ++i)
    if (SValue* element = SValue_ElementRef(result, i)) SValue_SetReal(*element, area[i]);
}

// The operating-system variables.
bool Get_os_type(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, 3); }
bool Get_os_device(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, IOS_GetDeviceKind()); }
bool Get_os_version(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Real(r, OS_VersionNumber(OS_SystemVersion().c_str()));
}
// The same value as the constant browser_not_a_browser.
bool Get_os_browser(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, -1); }
bool Get_browser_width(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, WindowWidth()); }
bool Get_browser_height(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, WindowHeight()); }

}  // namespace

// The getters work out their value when called, so os_version follows a later OS_SetSystemVersion.
void InitOSVariables() {
  Variable_BuiltIn_Bind("os_type", Get_os_type, nullptr);
  Variable_BuiltIn_Bind("os_device", Get_os_device, nullptr);
  Variable_BuiltIn_Bind("os_version", Get_os_version, nullptr);
  Variable_BuiltIn_Bind("os_browser", Get_os_browser, nullptr);
  Variable_BuiltIn_Bind("browser_width", Get_browser_width, nullptr);
  Variable_BuiltIn_Bind("browser_height", Get_browser_height, nullptr);
}

// The third column is the number of script arguments and must fit the indexes the function reads:
// virtual_key_add reads 0 to 4 and has 5. Many functions stand under two names, so a change to one
// such function reaches both.
void OS_RegisterFunctions() {
  static const SBuiltinRow kRows[] = {
      {"os_get_info", F_OS_GetInfo, 0},
      {"os_get_config", F_OS_GetConfig, 0},
      {"Zanthe_GetConfig", F_OS_GetConfig, 0},
      {"os_get_language", F_OS_GetLanguage, 0},
      {"os_get_region", F_OS_GetRegion, 0},
      {"os_request_permission", F_OS_Zero, 1},
      {"os_check_permission", F_OS_Zero, 1},
      {"os_is_network_connected", F_OS_IsNetworkConnected, 0},
      {"os_powersave_enable", F_OS_PowerSaveEnable, 1},
      {"os_is_paused", F_OS_IsPaused, 0},
      {"Zanthe_OSPauseEvent", F_OS_IsPaused, 0},
      {"window_has_focus", F_OS_One, 0},
      {"code_is_compiled", F_OS_Zero, 0},
      {"get_timer", F_OS_GetTimer, 0},
      {"Zanthe_GetTimer", F_OS_GetTimer, 0},
      {"Zanthe_GetPlatform", F_OS_GetPlatform, 0},
      {"Zanthe_GetDevice", F_OS_GetDevice, 0},
      {"Zanthe_GetCPUDetails", F_OS_Zero, 0},
      {"display_get_dpi_x", F_OS_Dpi, 0},
      {"display_get_dpi_y", F_OS_Dpi, 0},
      {"device_mouse_check_button", F_Device_MouseCheckButton, 2},
      {"Zanthe_MouseCheckButton", F_Device_MouseCheckButton, 2},
      {"device_mouse_check_button_pressed", F_Device_MouseCheckButtonPressed, 2},
      {"Zanthe_MouseCheckButtonPressed", F_Device_MouseCheckButtonPressed, 2},
      {"device_mouse_check_button_released", F_Device_MouseCheckButtonReleased, 2},
      {"Zanthe_MouseCheckButtonReleased", F_Device_MouseCheckButtonReleased, 2},
      {"device_mouse_x", F_Device_MouseX, 1},
      {"Zanthe_MouseX", F_Device_MouseX, 1},
      {"device_mouse_y", F_Device_MouseY, 1},
      {"Zanthe_MouseY", F_Device_MouseY, 1},
      {"device_mouse_raw_x", F_Device_MouseRawX, 1},
      {"Zanthe_MouseXRaw", F_Device_MouseRawX, 1},
      {"device_mouse_raw_y", F_Device_MouseRawY, 1},
      {"Zanthe_MouseYRaw", F_Device_MouseRawY, 1},
      {"device_mouse_x_to_gui", F_Device_MouseXToGUI, 1},
      {"device_mouse_y_to_gui", F_Device_MouseYToGUI, 1},
      {"device_get_tilt_x", F_Device_TiltX, 0},
      {"Zanthe_GetTiltX", F_Device_TiltX, 0},
      {"device_get_tilt_y", F_Device_TiltY, 0},
      {"Zanthe_GetTiltY", F_Device_TiltY, 0},
      {"device_get_tilt_z", F_Device_TiltZ, 0},
      {"Zanthe_GetTiltZ", F_Device_TiltZ, 0},
      {"device_is_keypad_open", F_OS_Zero, 0},
      {"Zanthe_IsKeypadOpen", F_OS_Zero, 0},
      {"virtual_key_add", F_VirtualKey_Add, 5},
      {"Zanthe_AddVirtualKey", F_VirtualKey_Add, 5},
      {"virtual_key_delete", F_VirtualKey_Delete, 1},
      {"Zanthe_DeleteVirtualKey", F_VirtualKey_Delete, 1},
      {"virtual_key_show", F_VirtualKey_Show, 1},
      {"Zanthe_ShowVirtualKey", F_VirtualKey_Show, 1},
      {"virtual_key_hide", F_VirtualKey_Hide, 1},
      {"Zanthe_HideVirtualKey", F_VirtualKey_Hide, 1},
      {"display_set_gui_size", F_Display_SetGUISize, 2},
      {"display_set_gui_maximise", F_Display_SetGUIMaximise, 2},
      {"display_get_gui_width", F_Display_GetGUIWidth, 0},
      {"display_get_gui_height", F_Display_GetGUIHeight, 0},
      {"application_get_position", F_Application_GetPosition, 0},
  };
  Code_Function_RegisterRows(kRows);
}

// Names may share a value, as device_ios_ipad and device_tablet share 2, so a value alone does not
// lead back to one name.
void Zanthe_RegisterConstants() {
  // Held where the program keeps them: a run selects the table, nothing is copied.
  static constexpr SConstantRow kRows[] = {
      {"os_amazon", 19}, {"os_llvm_win32", 65536}, {"os_llvm_macosx", 65537}, {"os_llvm_psp", 65538},
      {"os_llvm_ios", 65539}, {"os_llvm_android", 65540}, {"os_llvm_symbian", 65541}, {"os_llvm_linux", 65542},
      {"os_llvm_winphone", 65543},
      {"device_ios_unknown", -1}, {"device_ios_iphone", 0}, {"device_ios_iphone_retina", 1}, {"device_ios_ipad", 2},
      {"device_ios_ipad_retina", 3}, {"device_ios_iphone5", 4}, {"device_emulator", 256}, {"device_tablet", 2},
      {"browser_not_a_browser", -1}, {"browser_unknown", 0}, {"browser_ie", 1}, {"browser_firefox", 2},
      {"browser_chrome", 3}, {"browser_safari", 4}, {"browser_safari_mobile", 5}, {"browser_opera", 6},
      {"browser_android_default", 7}, {"browser_windows_store", 8}, {"browser_tizen", 9}, {"browser_ie_mobile", 10},
      {"of_challenge_win", 0}, {"of_challenge_lose", 1}, {"of_challenge_tie", 2},
      {"leaderboard_type_number", 0}, {"leaderboard_type_time_mins_secs", 1},
      {"achievement_our_info", 1002}, {"achievement_friends_info", 1003}, {"achievement_leaderboard_info", 1004},
      {"achievement_achievement_info", 1005}, {"achievement_pic_loaded", 1006},
      {"achievement_challenge_completed", 1007}, {"achievement_challenge_completed_by_remote", 1008},
      {"achievement_challenge_received", 1009}, {"achievement_challenge_list_received", 1010},
      {"achievement_challenge_launched", 1011}, {"achievement_filter_all_players", 0},
      {"achievement_filter_friends_only", 1}, {"achievement_filter_favorites_only", 2},
      {"achievement_filter_friends_alt", 3}, {"achievement_type_achievement_challenge", 0},
      {"achievement_type_achievement_score", 1},
      {"asset_unknown", -1}, {"asset_object", 0}, {"asset_sprite", 1}, {"asset_sound", 2}, {"asset_room", 3},
      {"asset_background", 4}, {"asset_path", 5}, {"asset_script", 6}, {"asset_font", 7}, {"asset_timeline", 8},
      {"ds_type_map", 1}, {"ds_type_list", 2}, {"ds_type_stack", 3}, {"ds_type_queue", 4}, {"ds_type_grid", 5},
      {"ds_type_priority", 6},
      {"fb_login_default", 0}, {"fb_login_fallback_to_webview", 1}, {"fb_login_no_fallback_to_webview", 2},
      {"fb_login_forcing_webview", 3}, {"fb_login_use_system_account", 4}, {"fb_login_forcing_safari", 5},
  };
  Code_Constant_SetPlatformRows({kRows});
}
