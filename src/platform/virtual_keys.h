// The virtual keys: 128 screen rectangles in GUI coordinates that fingers hit
// to press a key or a mouse button, read from the options INI, hit-tested
// once a step against the touches, drawn as opaque white quads after the
// step's drawing, and kept in saved games. Main thread only.
#pragma once

#include <cstdint>

class IBuffer;
class IniFile;

constexpr int32_t VIRTUAL_KEYS_SAVE_VERSION = 851;
constexpr int32_t VIRTUAL_KEY_COUNT = 128;

constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;

struct SVirtualKey {
  uint16_t flags;  // kVirtualKeyInUse, kVirtualKeyVisible
  int16_t id;      // the record's index
  int32_t x, y, right, bottom, width, height;  // GUI coordinates
  int32_t u, v;                                // kept, not drawn
  int32_t key;                                 // key code, 0 none
  int32_t button;                              // mouse button 1..3, 0 none
};
static_assert(sizeof(SVirtualKey) == 44);

// The table: made zero-filled (record i has id i) at start-up, freed at the end.
void IO_InitVirtualKeys();
void IO_EndVirtualKeys();
// The table's record i, or null.
SVirtualKey* IO_GetVirtualKey(int32_t index);
SVirtualKey* IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int32_t index);
// Every record out of use (at room end).
void IO_ClearVirtualKeys();

// The keys of section "IO_VIRTUAL_BUTTONS" (and its "IO_BUTTON_<i>" sections)
// of the options INI, then the "IPAD_OPTIONS" settings.
void IO_ReadVirtualKeysIni(IniFile* ini);
void IO_ReadIPadOptions(IniFile* ini);
// The INI's "TEXTURE" name (null when none) and "CLICK_ON_TAP" flag: kept.
const char* IO_VirtualKeysTexture();
int32_t IO_ClickOnTap();
// The code of a "KEY" and a "BUTTON" value of the INI.
int32_t IO_VirtualKeyCodeOf(const char* value);
int32_t IO_VirtualButtonOf(const char* value);

// Once a step (the input update): the touches of this frame's pointer
// records hit through the window-to-GUI transform (only keys 0..31 can be
// hit), and the keys' key codes or buttons pressed, held and released.
void IO_UpdateVirtualKeys();
// After the step's drawing: the visible keys as opaque white quads over the
// game area of the window.
void IO_DrawVirtualKeys();
// The window pixels of a visible key's quad (x1, y1, x2, y2) for a GUI size
// (-1: the back buffer's), the letterbox offset and the back-buffer size.
void IO_VirtualKeyQuad(const SVirtualKey& key, int32_t guiWidth, int32_t guiHeight, int32_t letterX,
                       int32_t letterY, int32_t backWidth, int32_t backHeight, float* quad);
// The GUI size that display_set_gui_size set (-1 for none), from the world.
void IO_SetGUISizeHook(void (*guiSize)(int32_t* width, int32_t* height));

// The virtual-key block of a saved game: 851, the count, the records. A
// block that is not whole or whose count is not the table's is refused and
// changes nothing.
void IO_SaveVirtualKeys(IBuffer* buffer);
bool IO_LoadVirtualKeys(IBuffer* buffer);
