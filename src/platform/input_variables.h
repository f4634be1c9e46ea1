// The platform's part of the built-in variable table: mouse and keyboard.
#pragma once

// Binds mouse_x, mouse_y, mouse_button, mouse_lastbutton and the keyboard variables.
void InputVariables_Bind();
