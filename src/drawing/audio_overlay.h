// The audio displays of the debug overlay, drawn at the end of the frame's
// 2D pass when their bits of the overlay flags word are set (0x10 the
// playing sources, 0x20 the chosen sync group), in the built-in font with
// left and top alignment.
#pragma once

void AudioOverlay_Draw();
