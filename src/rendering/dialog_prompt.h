// The prompt of a blocking text input or login, drawn over the window in the
// debug font: a box in the middle of the window with the caption, the
// question and the fields, the one being typed into marked. Drawn into the
// window's framebuffer whatever the game draws into at the time; the
// framebuffer, viewport, scissor, render state and matrices are put back
// afterwards. Registered as the host's prompt drawer. Main thread only.
#pragma once

#include "host/dialogs.h"

// False when there is no GL device to draw with.
bool DialogPrompt_Draw(const SHostPromptView& view);

// The box's place in window pixels (top left, size) for a view.
void DialogPrompt_Box(const SHostPromptView& view, int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y,
                      int32_t* width, int32_t* height);
