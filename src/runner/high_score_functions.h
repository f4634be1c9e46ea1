// The high-score built-ins of the interaction area and draw_highscore, over
// the runner's table (high_scores.h).
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CGameInstance;

// How the high-score form would look: stored for a form this platform never
// shows (the texts are the table's captions, HighScore_Captions).
struct SHighScoreStyle {
  int32_t background = -1;
  bool border = true;
  int32_t backColour = 0xF0FBFF;
  int32_t newColour = 255;
  int32_t otherColour = 0;
  int32_t fontSize = 12;
};
SHighScoreStyle& HighScore_Style();

// One line of the drawn table: a name at (x, y) and its score ending at x2.
struct SHighScoreLine {
  float nameX, y;
  float scoreX;
};
// The ten lines from (x1, y1) to (x2, y2): y steps by (y2 - y1) / 10,
// truncated; the score's left edge is x2 less its width.
void HighScore_Layout(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const int32_t scoreWidths[10],
                      SHighScoreLine lines[10]);

// Registers the names after the rest of the interaction area.
void HighScore_RegisterFunctions();

// draw_highscore (x1, y1, x2, y2).
void F_HighScore_Draw(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
