// What the input layer's virtual keys need of the room's GUI: the
// window-to-GUI transform they are hit through and the GUI size they are
// drawn at.
#pragma once

void VirtualKeys_RegisterHooks();
// Window pixels to GUI coordinates now: a 4 x 4 column-major matrix
// (scales in 0 and 5, translation in 12 and 13).
void Room_WindowToGUIMatrix(float* matrix);
