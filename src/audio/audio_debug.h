// The audio debug overlay's two displays: the playing sources with their
// queued buffers and positions, and one sync group with its members. The
// layout is here; the text and rectangles are drawn by the painter the
// overlay pass hands over (colours: alpha in the top byte, red in the low).
#pragma once

#include <cstdint>

struct SAudioOverlayPainter {
  // Text in the built-in font, outlined one pixel around in outline.
  void (*text)(uint32_t outline, uint32_t colour, float x, float y, const char* text);
  void (*rect)(uint32_t colour, float x, float y, float width, float height);
  int32_t (*width)(const char* text);
};

constexpr int32_t kOverlayLineHeight = 14;

void Audio_DebugDrawSources(const SAudioOverlayPainter& painter);
void Audio_DebugDrawSyncGroups(const SAudioOverlayPainter& painter);
