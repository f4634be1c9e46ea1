// Pads 1 to 4 from SDL's game controllers: the game-controller subsystem is
// started the first time it is read (SDL_VIDEODRIVER need not name a
// display), controllers are opened as they appear and keep their pad until
// they go, and each step stages their values in the extended layout.
#include <SDL2/SDL.h>

#include <cstdint>

#include "host/system_libraries.h"
#include "platform/gamepad.h"

namespace {

struct SOpenController {
  SDL_GameController* controller = nullptr;
  SDL_JoystickID id = -1;
  bool startWasDown = false;
};
SOpenController Open[PAD_COUNT - 1];
bool Started = false, Failed = false;

bool Start(const SSdlPadCalls* sdl) {
  if (Started || Failed) return Started;
  if ((sdl->was_init(SDL_INIT_GAMECONTROLLER) & SDL_INIT_GAMECONTROLLER) == 0 &&
      sdl->init_subsystem(SDL_INIT_GAMECONTROLLER) != 0) {
    Failed = true;
    return false;
  }
  Started = true;
  return true;
}

bool IsOpen(SDL_JoystickID id) {
  for (const SOpenController& o : Open)
    if (o.controller && o.id == id) return true;
  return false;
}

float Pressed(const SSdlPadCalls* sdl, SDL_GameController* c, SDL_GameControllerButton b) {
  return sdl->button(c, b) ? 1.0f : 0.0f;
}
float Axis(const SSdlPadCalls* sdl, SDL_GameController* c, SDL_GameControllerAxis a) {
  const float v = float(sdl->axis(c, a)) / 32767.0f;
  return v < -1.0f ? -1.0f : v;
}

void Stage(const SSdlPadCalls* sdl, SOpenController& o, SPadReading& r) {
  SDL_GameController* c = o.controller;
  r.present = true;
  r.profile = 2;
  const char* name = sdl->name(c);
  r.name = name ? name : "Unrecognised Controller";
  static const SDL_GameControllerButton kFaces[6] = {
      SDL_CONTROLLER_BUTTON_A,           SDL_CONTROLLER_BUTTON_B,           SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,           SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER};
  static const SDL_GameControllerButton kPad[4] = {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                   SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT};
  for (int32_t i = 0; i < 6; ++i) r.buttons[i] = r.buttons[11 + i] = Pressed(sdl, c, kFaces[i]);
  for (int32_t i = 0; i < 4; ++i) r.buttons[7 + i] = r.buttons[17 + i] = Pressed(sdl, c, kPad[i]);
  // The pause (start) button reads as pressed for one step per press.
  const bool start = sdl->button(c, SDL_CONTROLLER_BUTTON_START) != 0;
  r.buttons[6] = start && !o.startWasDown ? 1.0f : 0.0f;
  o.startWasDown = start;
  r.buttons[21] = Axis(sdl, c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  r.buttons[22] = Axis(sdl, c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // Stick y grows downwards in SDL as in the engine.
  r.axes[0] = Axis(sdl, c, SDL_CONTROLLER_AXIS_LEFTX);
  r.axes[1] = Axis(sdl, c, SDL_CONTROLLER_AXIS_LEFTY);
  r.axes[2] = Axis(sdl, c, SDL_CONTROLLER_AXIS_RIGHTX);
  r.axes[3] = Axis(sdl, c, SDL_CONTROLLER_AXIS_RIGHTY);
}

}  // namespace

void Pad_ReadSdlControllers(SPadReading* readings, int32_t count) {
  const SSdlPadCalls* sdl = Host_SdlPads();
  if (!sdl || !Start(sdl)) return;
  sdl->update();
  // Controllers that went away leave their pads.
  for (SOpenController& o : Open) {
    if (o.controller && !sdl->attached(o.controller)) {
      sdl->close(o.controller);
      o = SOpenController{};
    }
  }
  // New controllers take the first free pads.
  const int32_t devices = sdl->num_joysticks();
  for (int32_t d = 0; d < devices; ++d) {
    if (!sdl->is_game_controller(d)) continue;
    const SDL_JoystickID id = sdl->device_instance_id(d);
    if (IsOpen(id)) continue;
    for (SOpenController& o : Open) {
      if (o.controller) continue;
      if (SDL_GameController* c = sdl->open(d)) o = SOpenController{c, id, false};
      break;
    }
  }
  for (int32_t i = 0; i < count && i < PAD_COUNT - 1; ++i)
    if (Open[i].controller) Stage(sdl, Open[i], readings[i]);
}
