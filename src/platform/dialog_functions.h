// The dialog built-ins of the interaction area (message, question, text
// input and login, blocking and asynchronous), the splash and show functions
// of older games, the message-box styling, menu, colour and file dialogs.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

// Settings of a splash screen, stored for a back end this platform lacks.
struct SSplashSettings {
  std::string caption;
  bool hasCaption = false;
  bool fullscreen = false;
  int32_t width = 640, height = 480;
  bool adapt = true, border = true, top = true;
  int32_t colour = 0;
  bool main = true;
  double scale = -1.0;
  bool cursor = true, interrupt = true, stopKey = true, stopMouse = true;
};
SSplashSettings& Splash_Settings();

// The caption of every dialog: the game's display name, taken when the area
// registers (the runner hands it over).
void Interaction_SetDialogCaption(const char* caption);
const char* Interaction_DialogCaption();

// The text a dialog shows for a value: its text form, each '#' a line break
// unless written "\#" (older content).
std::string Interaction_DialogText(const SValue& value);

// Registers the dialog names after the input names of the area.
void Interaction_RegisterDialogFunctions();
