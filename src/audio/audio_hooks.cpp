/*
 * Hands the audio code's lookups to the resource registry and its debug displays to the overlay,
 * which then call back through these functions. Nothing is connected until Audio_RegisterHooks
 * runs.
 */
#include "audio/audio_hooks.h"

#include "audio/audio_debug.h"
#include "audio/audio_services.h"
#include "audio/sound.h"
#include "foundation/resource_names.h"
#include "rendering/debug_overlay.h"

namespace {

// The audio displays draw through the overlay pass's own text and rectangles.
void OverlayText(uint32_t outline, uint32_t colour, float x, float y, const char* text) {
  // Passed through "%s" so that a percent sign in the text is drawn, not read as a format.
  DebugOverlay_DrawTextOutlined(outline, colour, x, y, "%s", text);
}
int32_t OverlayWidth(const char* text) { return DebugOverlay_GetStringWidth(text, 2047); }
constexpr SAudioOverlayPainter kOverlayPainter{OverlayText, DebugOverlay_DrawRect, OverlayWidth};

}  // namespace

void Audio_RegisterHooks() {
  Resource_Register(RESOURCE_SOUND, {Sound_Find, Sound_Count, Sound_GetName});
  Resource_Register(RESOURCE_AUDIO, {Audio_FindSound, nullptr, nullptr});
  DebugOverlay_SetAudioViews({.drawSources = [] { Audio_DebugDrawSources(kOverlayPainter); },
                              .drawSyncGroups = [] { Audio_DebugDrawSyncGroups(kOverlayPainter); }});
}
