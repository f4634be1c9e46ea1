/*
 * Draws the audio parts of the debug overlay by handing the audio code a painter made of the text,
 * rectangle and width functions here.
 */
#include "drawing/audio_overlay.h"

#include "audio/audio_debug.h"
#include "audio/audio_sync.h"
#include "drawing/text_draw.h"
#include "foundation/run_globals.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"

namespace {

void OutlinedText(uint32_t outline, uint32_t colour, float x, float y, const char* text) {
  // The top byte of a colour is its alpha: 0x80 gives 128 / 255, about 0.5. The text is drawn
  // after its four shifted copies so that it lies over them.
  const float alphaOutline = float(outline >> 24) / 255.0f, alpha = float(colour >> 24) / 255.0f;
  const uint32_t o = outline & 0xFFFFFF, c = colour & 0xFFFFFF;
  static const float kOffsets[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& d : kOffsets) Text_DrawColour(text, -1, -1, o, o, o, o, x + d[0], y + d[1], alphaOutline);
  Text_DrawColour(text, -1, -1, c, c, c, c, x, y, alpha);
}

void Rect(uint32_t colour, float x, float y, float width, float height) {
  const float alpha = GR_GetAlpha();
  GR_SetAlpha(float(colour >> 24) / 255.0f);
  const uint32_t c = colour & 0xFFFFFF;
  // The far corner is inclusive: x 10 with width 5 ends at 14.
  GR_DrawRectangleColour(c, c, c, c, false, x, y, x + width - 1, y + height - 1);
  GR_SetAlpha(alpha);
}

int32_t Width(const char* text) { return Text_GetWidth(text, -1, -1); }

}  // namespace

void AudioOverlay_Draw() {
  if ((DebugOverlay_Flags & (kOverlayAudioSources | kOverlayAudioSyncGroup)) == 0) return;
  // The text settings are shared, so later text would keep the overlay's font and alignment if
  // these were not put back.
  const int32_t font = Text_GetFont(), hAlign = Text_GetHAlign(), vAlign = Text_GetVAlign();
  Text_SetFont(-1);
  Text_SetHAlign(0);
  Text_SetVAlign(0);
  const SAudioOverlayPainter painter{OutlinedText, Rect, Width};
  if (DebugOverlay_Flags & kOverlayAudioSources) Audio_DebugDrawSources(painter);
  if (DebugOverlay_Flags & kOverlayAudioSyncGroup) Audio_DebugDrawSyncGroups(painter);
  Text_SetFont(font);
  Text_SetHAlign(hAlign);
  Text_SetVAlign(vAlign);
}
