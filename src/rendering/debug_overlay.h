// The runner's own on-screen diagnostics, drawn last over every frame:
// timing markers opened and closed around costly work (1024 a frame, 20 open
// at most), a bar graph of them, a frames-per-second line, a small menu
// opened by a hidden tap sequence, and the views other folders draw in the
// overlay pass (the audio tables, the virtual keys). Everything is drawn in
// window pixels, (0, 0) at the top left, with the debug font.
//
// What the overlay shows is the flag word `DebugOverlay_Flags`
// (foundation/run_globals.h): kOverlayMenu, kOverlayFrameBars,
// kOverlayMenuStage2, kOverlayAudioSources, kOverlayAudioSyncGroups.
//
// Drawing in the overlay pass, for a folder above this one: register a hook
// (`DebugOverlay_SetAudioViews` for the audio tables, `DebugOverlay_SetPassHook`
// for anything else). Inside it call DebugOverlay_DrawTextOutlined,
// DebugOverlay_DrawText, DebugOverlay_DrawRect and DebugOverlay_GetStringWidth;
// the window size is Window_GetFramebufferWidth/Height (window_mapping.h) and
// a line is DebugOverlay_LineHeight() pixels high. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t kOverlayMenu = 1;
constexpr uint32_t kOverlayFrameBars = 2;
constexpr uint32_t kOverlayMenuStage2 = 8;
constexpr uint32_t kOverlayAudioSources = 0x10;
constexpr uint32_t kOverlayAudioSyncGroups = 0x20;

constexpr int32_t kOverlayMaxMarkers = 1024;
constexpr int32_t kOverlayMaxOpenMarkers = 20;

// Device start-up: bar scale, no marker open, no font texture yet (made at
// its first use), line height 15.
void DebugOverlay_Init();
// The frame's timing: markers cleared, the per-frame counters restarted and
// "Total" opened.
void DebugOverlay_BeginFrameTiming();
// Opens a marker (colour: red in the low byte). False, and nothing opened,
// past 1024 markers in the frame or with 20 markers open.
bool DebugOverlay_PushMarker(uint32_t colour, const char* name);
void DebugOverlay_PopMarker();
// Frame end: closes the timing, works out the frame rates, reads the menu's
// taps and draws what the flags ask for, then whatever hooks want to draw.
void DebugOverlay_Draw();

// The overlay pass: the render state and matrices saved, window pixels set up
// and the font texture bound; EndPass puts everything back.
void DebugOverlay_BeginPass();
void DebugOverlay_EndPass();

// Text in the debug font, each returning the width drawn. Characters outside
// 32..136 draw nothing and do not move the pen; a tab moves it to the next
// multiple of 64 (of the window's x; measured widths count from 0).
// Formatted texts are cut at 2047 bytes.
int32_t DebugOverlay_DrawString(uint32_t colour, const char* text, int32_t maxChars, float x, float y, float xscale,
                                float yscale);
int32_t DebugOverlay_DrawText(uint32_t colour, float x, float y, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t DebugOverlay_DrawTextCentred(uint32_t colour, float y, int32_t width, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// The text four times in the outline colour one pixel off diagonally, then in
// the colour; returns the width + 2 (0 without a format).
int32_t DebugOverlay_DrawTextOutlined(uint32_t outline, uint32_t colour, float x, float y, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int32_t DebugOverlay_GetStringWidth(const char* text, int32_t maxChars);
// A filled, untextured rectangle.
void DebugOverlay_DrawRect(uint32_t colour, float x, float y, float w, float h);
float DebugOverlay_LineHeight();

// The views other folders draw in the pass. Audio: the sources table while
// kOverlayAudioSources is set, the sync groups while kOverlayAudioSyncGroups is.
struct SOverlayAudioViews {
  void (*drawSources)() = nullptr;
  void (*drawSyncGroups)() = nullptr;
};
void DebugOverlay_SetAudioViews(const SOverlayAudioViews& views);
// Anything else: `wanted` says whether the pass must run this frame for it
// (null: always), `draw` draws inside the pass after the overlay's own views.
struct SOverlayPassHook {
  bool (*wanted)() = nullptr;
  void (*draw)() = nullptr;
};
void DebugOverlay_SetPassHook(const SOverlayPassHook& hook);

// What the overlay reads from the folders above it.
struct SOverlayInput {
  // Mouse (device 0) in window pixels, and whether button 1 went down this step.
  void (*mouse)(int32_t* x, int32_t* y) = nullptr;
  bool (*tapped)() = nullptr;
  // The panel's lines: the game's name and version (false: no game loaded),
  // and whether an object record marked its sprite field.
  bool (*gameInfo)(const char** name, int32_t* major, int32_t* minor) = nullptr;
  bool (*markedObjects)() = nullptr;
};
void DebugOverlay_SetInput(const SOverlayInput& input);
// Makes the debug font's texture (unset: no texture, glyphs draw untextured).
void DebugOverlay_SetFontTextureMaker(int32_t (*maker)());

// Read by other parts: the frames the overlay drew (the glyph cache's frame
// stamp), the displayed frame rate of the last frame.
int32_t DebugOverlay_FrameCount();
int32_t DebugOverlay_DisplayedFps();

// For tests: the markers of the current frame, the open depth, the tap step
// (sequence 0 opens the menu, 1 arms its second stage; a point in window
// pixels), and the two sequences' steps.
struct SOverlayMarker {
  int64_t start = 0, end = 0;
  uint32_t colour = 0;
  const char* name = nullptr;
};
int32_t DebugOverlay_MarkerCount();
const SOverlayMarker* DebugOverlay_Marker(int32_t index);
int32_t DebugOverlay_OpenDepth();
bool DebugOverlay_MatchTapStep(int32_t sequence, int32_t tx, int32_t ty);
int32_t DebugOverlay_TapProgress();
// Step i of a sequence as a packed word (column, row << 8, tolerance << 16); 0 past its end.
uint32_t DebugOverlay_TapStep(int32_t sequence, int32_t index);
int32_t DebugOverlay_TapLength(int32_t sequence);
// The frame rate shown for a frame of total microseconds with a present time.
int32_t DebugOverlay_FpsOf(int64_t totalMicros, int64_t presentMicros);
