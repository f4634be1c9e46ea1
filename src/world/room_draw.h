// The room draw of each frame.
#pragma once

// Draws the current room: backgrounds, instances, tiles and the GUI passes.
// Nothing is drawn yet.
void DrawRoom();
