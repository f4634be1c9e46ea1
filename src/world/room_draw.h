// The room draw of each frame: the pre-draw pass, every visible view (or
// the whole room) into the application surface, the post-draw pass, the
// application surface onto the window, the GUI passes and the cursor sprite.
// Inside a view the room's layers, or without layers the legacy order:
// background slots, then instances, legacy tiles and particle systems merged
// by depth, then foreground slots.
#pragma once

#include <cstdint>

#include "rendering/shaders.h"

class CGameInstance;
class CGameRoom;
struct RoomBackground;
struct RoomTile;

// Draws the running room.
void DrawRoom();
// Each frame before the views are drawn: views and their cameras follow
// their targets, the window's port slots learn the visible views and the
// port scales are computed.
void Room_UpdateViews(CGameRoom* room);
// What one view sees, inside rect (left, top, width, height): the colour
// clear, the draw-begin pass, the layers or the legacy order, the draw-end pass.
void Room_DrawViewContents(CGameRoom* room, const float* rect);
// Runs a layer's begin or end script (-1: nothing) with the layer id, event
// type and subtype as the current event.
void Room_RunLayerScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype);
// Factors from view ports to application-surface pixels: the surface size
// over the extent of the visible ports (1 without views).
extern float Room_PortScaleX, Room_PortScaleY;
// Whether the GUI passes are running.
bool Room_DrawingGUI();
// Registers the room hooks of surfaces and cameras.
void RoomDraw_RegisterHooks();
// The drawing state reset when rooms are loaded: port scales 1, GUI settings cleared.
void Room_ResetDrawState();

// Sizes the device to the running room (or to the extent of its visible
// ports, at least 8 x 8), within the display; at room start and after a load.
void Room_UpdateWindowSize();

// The GUI settings: a GUI size (-1 for the window's), or maximise with scales
// and offsets (2147483648 for not given). While the GUI passes run they apply at once.
void Room_SetGUISize(int32_t width, int32_t height);
void Room_SetGUIMaximise(float scaleX, float scaleY, float offsetX, float offsetY);
// The GUI size, the window's where none is set.
int32_t Room_GetGUIWidth();
int32_t Room_GetGUIHeight();
// The GUI transform now: its scales and offsets and the GUI area (left, top, width, height).
void Room_GetGUITransform(float* scaleX, float* scaleY, float* offsetX, float* offsetY, float* area);
// The GUI view matrix and area made current (while the GUI passes run).
void Room_ApplyGUITransform();
// Before the GUI passes: the whole window, the GUI view and area.
void Room_BeginGUIDraw();
// application_surface_enable: switching off remembers the surface's size
// for when it comes back.
void Room_EnableApplicationSurface(bool on);

// What the room draw hands to drawers of things it does not own: the legacy
// background slots and tiles (the backgrounds' owner), the particle systems
// by depth (the largest depth, the next below one; -1e8 or less: none left),
// a layer's particle system, and a layer's shader. Unset entries draw nothing and find no particles.
struct SRoomDrawItems {
  void (*background)(const RoomBackground& slot, const float* rect) = nullptr;
  void (*tile)(const RoomTile& tile) = nullptr;
  float (*particleMaxDepth)() = nullptr;
  float (*particleNextDepth)(float depth) = nullptr;
  void (*particlesAtDepth)(float depth) = nullptr;
  void (*particleSystem)(int32_t system) = nullptr;  // a layer's particle-system element
  // A layer's shader: the rendering core's script shader unless replaced.
  void (*setShader)(int32_t shader) = Shader_SetByIndex;
  void (*resetShader)() = Shader_Reset;
};
void Room_SetDrawItems(const SRoomDrawItems& items);
// The items set now, so one registrant may change its entries alone.
SRoomDrawItems Room_GetDrawItems();

// The instance that is self and other of camera scripts outside the object
// runtime: made when a room starts, freed when it ends (a root of the collector).
void Camera_CreateScriptInstance();
void Camera_FreeScriptInstance();
CGameInstance* Camera_ScriptInstance();
