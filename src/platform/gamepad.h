// The gamepads: five pads (pad 0 the iCade reader, pads 1 to 4 the system's
// game controllers), each a CGamepad with its current and previous button and
// axis values, a button threshold and an axis dead zone; the per-pad mapping
// of the gp_* codes; the connect and lose events (asynchronous, subtype 75);
// and the list of controller mappings in the common mapping text form, kept
// and listed back, never applied to pads. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t PAD_COUNT = 5;
constexpr int32_t PAD_EXTENDED_BUTTONS = 23;
constexpr int32_t PAD_EXTENDED_AXES = 4;
constexpr int32_t PAD_ICADE_BUTTONS = 8;
constexpr int32_t PAD_ICADE_AXES = 2;
constexpr int32_t PAD_DESCRIPTION_MAX = 512;
constexpr int32_t PAD_ASYNC_SUBTYPE = 75;

// The gp_* codes.
constexpr int32_t GP_FACE1 = 0x8001, GP_SHOULDERRB = 0x8008, GP_SELECT = 0x8009, GP_START = 0x800A,
                  GP_STICKL = 0x800B, GP_STICKR = 0x800C, GP_PADU = 0x800D, GP_PADR = 0x8010,
                  GP_AXISLH = 0x8011, GP_AXISLV = 0x8012, GP_AXISRV = 0x8014;
constexpr int32_t GP_SHOULDERL = 0x8005, GP_SHOULDERR = 0x8006, GP_SHOULDERLB = 0x8007, GP_FACE4 = 0x8004;

class CGamepad {
 public:
  CGamepad(int32_t buttons, int32_t axes);

  // A change posts "gamepad discovered" or "gamepad lost"; a pad that is lost
  // reads zeros from then on.
  void SetConnected(bool connected);
  bool Connected() const { return m_connected; }
  void SetDescription(const char* text);
  const std::string& Description() const { return m_description; }
  void Resize(int32_t buttons, int32_t axes);
  int32_t ButtonCount() const { return m_connected ? int32_t(m_buttons.size()) : 0; }
  int32_t AxisCount() const { return m_connected ? int32_t(m_axes.size()) : 0; }
  // previous := current, current := the values (axes only when given).
  void Update(const float* buttons, const float* axes);

  // On a mapped code: 0x1000 reads an axis as a button (0x2000 its negative
  // side), else a button index; 0x8000 on an axis index inverts it.
  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;

  float threshold = 0.5f;
  float deadZone = 0.0f;
  void SetVibration(float left, float right);
  float vibrationLeft = 0, vibrationRight = 0;

 private:
  // The button value of a code now (current) or at the previous update.
  float Value(int32_t code, bool current) const;
  bool m_connected = false;
  std::vector<float> m_previousButtons, m_buttons, m_axes, m_previousAxes;
  std::string m_description;
};

// The pad table: made by Pad_CreateDevices (pad 0 connected), freed by
// Pad_FreeDevices. Pad_Get answers null outside the table.
void Pad_CreateDevices();
void Pad_FreeDevices();
int32_t Pad_Count();
CGamepad* Pad_Get(int32_t index);
// Once a step (the input update): pad 0 from the iCade state, then the
// system's controllers.
void Pad_Update();
// The iCade reader's button bits (1 up, 4 down, 2 right, 8 left; 32, 128,
// 16, 64, 256, 512, 1024, 2048 buttons 0 to 7).
void Pad_OnButton(int32_t bit, bool down);
// The gp_* codes of a pad to its own indexes (-1: none); codes below 0x8000 unchanged.
int32_t Pad_MapButton(int32_t pad, int32_t code);
int32_t Pad_MapAxis(int32_t pad, int32_t code);
// "gamepad discovered" again for every connected pad (after a game restart).
void Gamepad_PostDiscoveredEvents();

// What the system's controllers read this step: for each of pads 1 to 4,
// whether a controller is there, its profile (0 unrecognised, 1 standard,
// 2 extended), name and staged values (the extended layout).
struct SPadReading {
  bool present = false;
  int32_t profile = 0;
  std::string name;
  float buttons[PAD_EXTENDED_BUTTONS] = {};
  float axes[PAD_EXTENDED_AXES] = {};
};
using TPadReader = void (*)(SPadReading* readings, int32_t count);
// The reader of the system's controllers (null: SDL's game controllers,
// read once something asked about pads: Pad_UseSystemControllers).
void Pad_SetReader(TPadReader reader);
void Pad_UseSystemControllers();
// The default reader: SDL's game controllers (gamepad_sdl.cpp).
void Pad_ReadSdlControllers(SPadReading* readings, int32_t count);
// The readings into pads 1 to 4 (connect, lose, values).
void Pad_ApplyReadings(const SPadReading* readings);

// The controller mappings, newest first.
struct SGamepadMapping {
  std::string identifier, name;
  int32_t platform = -1;  // -1 none, 0 Windows or other, 1 Mac OS X, 6 Linux
  struct SEntry {
    int32_t kind = 0;  // 0 none, 1 axis, 2 button, 3 hat
    int32_t value = -1, second = -1;
  } entries[21];
};
// One mapping line; false (nothing added) when it is not one.
bool Gamepad_ParseMapping(const std::string& text);
// Lines (CR and LF separate them, '#' starts a comment line): the number added.
int32_t Gamepad_ParseMappingText(const std::string& text);
// Every mapping, newest first, one line each.
std::string Gamepad_ListMappings();
void Gamepad_ClearMappings();
int32_t Gamepad_MappingCount();
// A run's set-up: the built-in mapping text, "gamecontrollerdb.txt" (save
// area, else bundle), SDL_GAMECONTROLLERCONFIG, then the pads.
void Gamepad_SetUpRun();
