/*
 * Times the spans of a frame and draws the results, a tap-operated menu and optional audio views
 * over the picture. A frame of timing opens with the marker "Total", other markers nest inside it,
 * and DebugOverlay_Draw closes the timing, works out the rates, handles a tap and draws what the
 * flags ask for. Drawing happens between DebugOverlay_BeginPass and DebugOverlay_EndPass, which
 * swap in pixel coordinates and put the old matrices and render states back. Text of all forms
 * ends in DebugOverlay_DrawString, which turns glyph cells into textured quads in the batch. The
 * state sits in O; installed callbacks supply input, audio views, an extra pass and the font.
 */
#include "rendering/debug_overlay.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "rendering/batch.h"
#include "rendering/debug_font.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/texture_table.h"
#include "rendering/window_mapping.h"

namespace {

// A sixtieth of a second is a quarter of the window's width.
constexpr float kBarScale = 66666.664f;
// The size of the text buffers on the stack, with the closing zero included; longer text is cut.
constexpr int32_t kFormatBytes = 2048;

// Taps on a 10 x 10 grid over the window: column, row, tolerance.
constexpr uint32_t Tap(uint32_t column, uint32_t row, uint32_t tolerance = 1) {
  // Packs one byte each: Tap(5, 9) is 0x10905, that is column 5, row 9, tolerance 1.
  // DebugOverlay_MatchTapStep unpacks it.
  return column | row << 8 | tolerance << 16;
}
// Opens the menu: top corners twice, bottom corners, the middle.
constexpr uint32_t kOpenSequence[] = {Tap(0, 0), Tap(9, 0), Tap(0, 0), Tap(9, 0),
                                      Tap(0, 9), Tap(9, 9), Tap(5, 5)};
// Arms the menu's second stage: the middle, the four corners, the middle, top and bottom edges.
constexpr uint32_t kStage2Sequence[] = {Tap(5, 5), Tap(0, 0), Tap(9, 9), Tap(0, 9),
                                        Tap(9, 0), Tap(5, 5), Tap(5, 0), Tap(5, 9)};

// open is a stack of indices into markers, with depth entries in use. Markers stay in the order in
// which they were pushed, even after they are closed.
struct SOverlay {
  SOverlayMarker markers[kOverlayMaxMarkers];
  int32_t used = 0;
  int32_t open[kOverlayMaxOpenMarkers] = {};
  int32_t depth = 0;
  int64_t frameStart = 0;
  bool started = false;
  int32_t bindBase = 0, flushBase = 0;
  int32_t frameCount = 0;
  int32_t displayedFps = 0;
  float lineHeight = 14.0f;
  int32_t fontTexture = -1;
  int32_t tapProgress = 0;
  // The pass's saved state.
  bool stateSaved = false;
  float view[16] = {}, projection[16] = {}, world[16] = {};
  int32_t binds = 0, flushes = 0;
};
SOverlay O;

SOverlayAudioViews g_Audio;
SOverlayPassHook g_PassHook;
SOverlayInput g_Input;
int32_t (*g_FontMaker)() = nullptr;

const uint8_t* Glyph(int32_t c) {
  // Characters without a table entry give null, so callers must test the result. The table has
  // four bytes per character, starting at character 32.
  if (c < kDebugFontFirst || c > kDebugFontLast) return nullptr;
  return DebugFont_GlyphTable() + (c - kDebugFontFirst) * 4;
}

STexture* FontTexture() {
  // Made at first use, and again if the texture has gone. Without a maker or a usable result the
  // white texture stands in, and characters appear as filled boxes.
  if (!Texture_Exists(O.fontTexture) && g_FontMaker) O.fontTexture = g_FontMaker();
  STexture* texture = Texture_GetObject(O.fontTexture);
  return texture ? texture : GraphicsDevice.whiteTexture;
}

int32_t FormatInto(char* buffer, const char* format, va_list args) {
  const int n = std::vsnprintf(buffer, kFormatBytes, format, args);
  // vsnprintf returns the length the full text would have had, so it is limited to the 2047
  // characters that fit; a negative result means an error and counts as 0.
  return n < 0 ? 0 : std::min(n, kFormatBytes - 1);
}

// Writes six vertices, two triangles sharing the diagonal from (x0, y0) to (x1, y1). The zero
// texture coordinates suit untextured quads on the white texture.
void Quad(SVertex24* v, float x0, float y0, float x1, float y1, float z, uint32_t colour, float u0 = 0, float v0 = 0,
          float u1 = 0, float v1 = 0) {
  v[0] = {x0, y0, z, colour, u0, v0};
  v[1] = {x1, y0, z, colour, u1, v0};
  v[2] = {x1, y1, z, colour, u1, v1};
  v[3] = {x1, y1, z, colour, u1, v1};
  v[4] = {x0, y1, z, colour, u0, v1};
  v[5] = {x0, y0, z, colour, u0, v0};
}

int32_t DrawFormatted(uint32_t colour, float x, float y, const char* format, va_list args) {
  char buffer[kFormatBytes];
  FormatInto(buffer, format, args);
  return DebugOverlay_DrawString(colour, buffer, kFormatBytes, x, y, 1.0f, 1.0f);
}

// Room for one quad per marker and one for the time spent presenting, which goes first. Later
// quads lie over earlier ones, so a nested marker shows on top of the one around it.
void DrawFrameBars() {
  const float fw = float(Window_GetFramebufferWidth());
  auto* v = static_cast<SVertex24*>(
      Batch_AllocVertices(PR_TRIANGLELIST, GraphicsDevice.whiteTexture, 24, 6 * (O.used + 1)));
  if (!v) return;
  Quad(v, 0, 10, float(GraphicsDevice.presentMicros) / kBarScale * fw, 20, 0.5f, 0xFFFFFFFFu);
  for (int32_t i = 0; i < O.used; ++i) {
    const SOverlayMarker& m = O.markers[i];
    Quad(v + 6 * (i + 1), float(m.start - O.frameStart) / kBarScale * fw, 10,
         float(m.end - O.frameStart) / kBarScale * fw, 20, 0.5f, m.colour);
  }
  // Five upright lines at quarters of the width mark sixtieths of a second; at 1280 pixels they
  // stand at 0, 320, 640, 960 and 1280.
  auto* lines = static_cast<SVertex24*>(Batch_AllocVertices(PR_LINELIST, GraphicsDevice.whiteTexture, 24, 10));
  if (!lines) return;
  const int32_t quarter = Window_GetFramebufferWidth() / 4;
  for (int32_t i = 0; i < 5; ++i) {
    const float x = float(quarter * i);
    lines[2 * i] = {x, 8, 0.4f, 0xFFFFFFFFu, 0, 0};
    lines[2 * i + 1] = {x, 20, 0.4f, 0xFFFFFFFFu, 0, 0};
  }
}

void DrawPanel() {
  const int32_t fw = Window_GetFramebufferWidth();
  DebugOverlay_DrawRect(0xC0000000u, 0, 0, float(fw), 100);
  const bool marked = g_Input.markedObjects && g_Input.markedObjects();
  DebugOverlay_DrawTextCentred(0xFFFFFFFFu, 40, fw, "ZanthePlay Runner v%d.%d(%d)[%s]%c", 1, 0, 1788, "r43013",
                               marked ? '*' : ' ');
  const char* name = nullptr;
  int32_t major = 0, minor = 0;
  if (g_Input.gameInfo && g_Input.gameInfo(&name, &major, &minor)) {
    DebugOverlay_DrawTextCentred(0xFFFFFFFFu, 54, fw, "Game : %s v%d.%d", name ? name : "", major, minor);
  }
  // HandleTouch tests fixed rectangles that match the places of this label and the two below, so
  // moving a label means changing the test as well.
  DebugOverlay_DrawText(0xFFFFFFFFu, float(fw - 80), 80, "CLOSE");
  if (DebugOverlay_Flags & kOverlayMenuStage2) {
    DebugOverlay_DrawText(0xFFFFFFFFu, 10, 10, "FPS : %s", DebugOverlay_Flags & kOverlayFrameBars ? "ON" : "OFF");
    DebugOverlay_DrawText(0xFFFFFFFFu, 10, 30, "AUDIO : %s",
                          DebugOverlay_Flags & kOverlayAudioSources ? "ON" : "OFF");
  }
}

// Any number other than 0 selects the second-stage sequence.
const uint32_t* Sequence(int32_t sequence, int32_t* length) {
  if (sequence == 0) {
    *length = int32_t(std::size(kOpenSequence));
    return kOpenSequence;
  }
  *length = int32_t(std::size(kStage2Sequence));
  return kStage2Sequence;
}

// Turns a tap into flag changes. While the menu is closed a tap can only advance the opening
// sequence; once it is open, taps go to the labels or to the second-stage sequence.
void HandleTouch() {
  if (!g_Input.tapped || !g_Input.tapped()) return;
  int32_t mx = 0, my = 0;
  if (g_Input.mouse) g_Input.mouse(&mx, &my);
  const int32_t w = std::max(1, GraphicsDevice.displayWidth), h = std::max(1, GraphicsDevice.displayHeight);
  int32_t refW = w, refH = h;
  if (Window_GetRoomSize(&refW, &refH)) {
    const SWindowPort* port = Window_GetPort(0);
    // A positive port size replaces the room size when port 0 is defined and its surface is -1.
    if (port && port->defined && port->surface == -1 && port->portWidth > 0 && port->portHeight > 0) {
      refW = int32_t(port->portWidth);
      refH = int32_t(port->portHeight);
    }
  } else {
    // Resets both sizes, so nothing the failed call may have written is used.
    refW = w;
    refH = h;
  }
  // Scales from display to reference size: mouse x 400 on a display 800 wide with refW 1280 gives
  // 640. The product is formed in 64 bits so that it cannot overflow.
  const int32_t tx = int32_t(int64_t(mx) * refW / w), ty = int32_t(int64_t(my) * refH / h);
  uint32_t& flags = reinterpret_cast<uint32_t&>(DebugOverlay_Flags);
  if (!(flags & kOverlayMenu)) {
    if (DebugOverlay_MatchTapStep(0, tx, ty)) flags |= kOverlayMenu;
    return;
  }
  const int32_t fw = Window_GetFramebufferWidth();
  // Closing also clears the second stage, so it has to be armed afresh after the menu is opened
  // again.
  if (fw - 80 < tx && tx < fw - 16 && 81 <= ty && ty <= 95) flags &= ~(kOverlayMenu | kOverlayMenuStage2);
  if (flags & kOverlayMenuStage2) {
    if (11 <= tx && tx <= 73) {
      if (11 <= ty && ty <= 25) {
        flags ^= kOverlayFrameBars;
      } else if (31 <= ty && ty <= 45) {
        flags ^= kOverlayAudioSources;
      }
    }
  } else if (DebugOverlay_MatchTapStep(1, tx, ty)) {
    flags |= kOverlayMenuStage2;
  }
}

}  // namespace

void DebugOverlay_Init() {
  O.depth = 0;
  O.used = 0;
  O.started = false;
  // Must be reset here, because the old id could now belong to another texture.
  O.fontTexture = -1;  // the texture table is new: the font is made again at its first use
  const uint8_t* at = Glyph('@');
  O.lineHeight = float(at[3]) + 2.0f;
}

void DebugOverlay_BeginFrameTiming() {
  O.depth = 0;
  O.used = 0;
  // Set before the marker is pushed: DebugOverlay_PushMarker calls back into this function while
  // started is false, and the two would otherwise call each other without end.
  O.started = true;
  O.frameStart = Timing_Time();
  // The counters run on from frame to frame; the bases let DebugOverlay_Draw report the difference
  // for this frame.
  O.bindBase = GLTexture_BindCount;
  O.flushBase = Batch_DrawCount;
  DebugOverlay_PushMarker(0xFF000080u, "Total");
}

// Returns false when the markers or the nesting are full. The caller must then leave out the
// matching pop, which would close an outer marker instead.
bool DebugOverlay_PushMarker(uint32_t colour, const char* name) {
  if (!O.started) DebugOverlay_BeginFrameTiming();
  if (O.used >= kOverlayMaxMarkers || O.depth >= kOverlayMaxOpenMarkers) return false;
  SOverlayMarker& m = O.markers[O.used];
  // Start and end are set alike, so a marker that is not popped has no length instead of an old
  // end time.
  m.start = m.end = Timing_Time();
  m.colour = colour;
  m.name = name;
  O.open[O.depth++] = O.used++;
  return true;
}

void DebugOverlay_PopMarker() {
  if (O.depth <= 0) return;
  O.markers[O.open[--O.depth]].end = Timing_Time();
}

// The result is cut to a whole number: 16000 + 667 microseconds gives 1000000 / 16667 = 59. A span
// of zero or less gives 1000000 and avoids the division.
int32_t DebugOverlay_FpsOf(int64_t totalMicros, int64_t presentMicros) {
  const int64_t span = totalMicros + presentMicros;
  return span > 0 ? int32_t(1000000 / span) : 1000000;
}

void DebugOverlay_Draw() {
  if (!O.started) DebugOverlay_BeginFrameTiming();
  if (O.depth > 0) DebugOverlay_PopMarker();
  O.depth = 0;
  // Marker 0 is "Total", as starting a frame empties the list and pushes it first.
  const SOverlayMarker& total = O.markers[0];
  const int64_t span = total.end - total.start;
  O.displayedFps = DebugOverlay_FpsOf(span, GraphicsDevice.presentMicros);
  // Leaves out the present time, unlike the displayed rate, so it can be the higher of the two.
  Run_FpsReal = span > 0 ? 1000000.0f / float(span) : 1000000.0f;
  O.binds = GLTexture_BindCount - O.bindBase;
  O.flushes = Batch_DrawCount - O.flushBase;
  ++O.frameCount;
  // Comes before the flags are read, so a tap that opens or closes something takes effect in this
  // same frame. It also runs when no view is shown, or the menu could not be opened.
  HandleTouch();
  const uint32_t flags = uint32_t(DebugOverlay_Flags);
  const bool views = flags & (kOverlayMenu | kOverlayFrameBars | kOverlayAudioSources | kOverlayAudioSyncGroups);
  // A hook without a wanted function is taken as wanted.
  const bool hook = g_PassHook.draw && (!g_PassHook.wanted || g_PassHook.wanted());
  if (views || hook) {
    DebugOverlay_BeginPass();
    if (flags & kOverlayFrameBars) {
      DrawFrameBars();
      DebugOverlay_DrawTextOutlined(0xFF000000u, 0xFFFFFFFFu, 0, 0, "%dfps\t\t(%d)(%d)", O.displayedFps, O.binds,
                                    O.flushes);
    }
    if (flags & kOverlayMenu) DrawPanel();
    if ((flags & kOverlayAudioSources) && g_Audio.drawSources) g_Audio.drawSources();
    if ((flags & kOverlayAudioSyncGroups) && g_Audio.drawSyncGroups) g_Audio.drawSyncGroups();
    if (hook) g_PassHook.draw();
    DebugOverlay_EndPass();
  }
  // Makes the next push or draw start a new frame of timing if nobody starts one explicitly.
  O.started = false;
}

void DebugOverlay_BeginPass() {
  if (!GR_DeviceUsable()) return;
  // What is already in the batch belongs to the old matrices and states and must be drawn before
  // they change.
  Batch_Flush();
  const int32_t depth = CRenderStateManager::StackDepth();
  CRenderStateManager::SaveState();
  // Notes whether the save really grew the stack, so that DebugOverlay_EndPass does not restore a
  // state that was not saved.
  O.stateSaved = CRenderStateManager::StackDepth() > depth;
  GR_GetMatrix(MATRIX_VIEW, O.view);
  GR_GetMatrix(MATRIX_PROJECTION, O.projection);
  GR_GetMatrix(MATRIX_WORLD, O.world);
  const int32_t w = std::max(1, GraphicsDevice.displayWidth), h = std::max(1, GraphicsDevice.displayHeight);
  float view[16], projection[16], world[16];
  // Moves the origin to a corner of the view, and the negative height below turns y downwards, so
  // coordinates count pixels. The shift of 16000 puts the overlay's small z values well between
  // the planes at 1 and 32000.
  Matrix_BuildTranslation(view, float(-(w / 2)) - 1.0f / float(w), float(-(h / 2)) + 1.0f / float(h), 16000.0f);
  Matrix_BuildOrtho(projection, float(w), -float(h), 1.0f, 32000.0f);
  Matrix_Identity(world);
  GraphicsDevice.viewIsOrtho = true;
  GraphicsDevice.viewNear = 1.0f;
  GraphicsDevice.viewFar = 32000.0f;
  GR_SetMatrices(world, view, projection);
  CRenderStateManager::SetRenderState(RS_CULLMODE, 0);
  CRenderStateManager::SetRenderState(RS_ZENABLE, 0);
  CRenderStateManager::SetRenderState(RS_LIGHTING, 0);
  CRenderStateManager::SetRenderState(RS_FOGENABLE, 0);
  CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
}

void DebugOverlay_EndPass() {
  if (!GR_DeviceUsable()) return;
  // Draws the overlay's own vertices while its matrices and states still hold.
  Batch_Flush();
  GR_SetMatrices(O.world, O.view, O.projection);
  if (O.stateSaved) CRenderStateManager::RestoreState();
  O.stateSaved = false;
}

// Returns the width in pixels, also when the batch gives no room: v is then null and the loop only
// measures. The position is cut to whole pixels first.
int32_t DebugOverlay_DrawString(uint32_t colour, const char* text, int32_t maxChars, float x, float y, float xscale,
                                float yscale) {
  if (!text || maxChars <= 0) return 0;
  const int32_t length = int32_t(strnlen(text, size_t(maxChars)));
  const float left = float(int32_t(x));
  y = float(int32_t(y));
  if (length == 0) return 0;
  STexture* texture = FontTexture();
  // Room for a quad per character is taken at once, before it is known which characters draw
  // anything.
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6 * length));
  float pen = left;
  int32_t drawn = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t c = uint8_t(text[i]);
    if (c == '\t') {
      // Moves to the next multiple of 64 on the screen: 10 goes to 64, while a pen already at 64
      // stays there.
      pen = float(int32_t((pen + 63) / 64) * 64);
      continue;
    }
    const uint8_t* g = Glyph(c);
    if (!g) continue;
    const float w = float(g[2]) * xscale;
    if (c != ' ' && v) {
      Quad(v + 6 * drawn, pen, y, pen + w, y + float(g[3]) * yscale, 0.7f, colour, float(g[0]) / 256.0f,
           float(g[1]) / 128.0f, float(g[0] + g[2]) / 256.0f, float(g[1] + g[3]) / 128.0f);
      ++drawn;
    }
    pen += w;
  }
  // Spaces, tabs and characters without a glyph used no quad, so their vertices go back. The drawn
  // quads are packed at the front, which leaves the unused ones at the end.
  if (v && drawn < length) Batch_ReleaseVertices(6 * (length - drawn));
  return int32_t(pen - left);
}

// Measures unscaled text with the advances used for drawing. Tab stops count from 0 here, not from
// the place where the text will stand.
int32_t DebugOverlay_GetStringWidth(const char* text, int32_t maxChars) {
  if (!text) return 0;
  int32_t pen = 0;
  for (int32_t i = 0; i < maxChars && text[i]; ++i) {
    const int32_t c = uint8_t(text[i]);
    if (c == '\t') {
      pen = (pen + 63) / 64 * 64;
    } else if (const uint8_t* g = Glyph(c)) {
      pen += g[2];
    }
  }
  return pen;
}

int32_t DebugOverlay_DrawText(uint32_t colour, float x, float y, const char* format, ...) {
  if (!format) return 0;
  va_list args;
  va_start(args, format);
  const int32_t width = DrawFormatted(colour, x, y, format, args);
  va_end(args);
  return width;
}

int32_t DebugOverlay_DrawTextCentred(uint32_t colour, float y, int32_t width, const char* format, ...) {
  if (!format) return 0;
  char buffer[kFormatBytes];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
  // For a width of 640 and text 101 pixels wide the text starts at (641 - 101) / 2 = 270.
  const int32_t x = (width + 1 - DebugOverlay_GetStringWidth(buffer, kFormatBytes)) / 2;
  return DebugOverlay_DrawString(colour, buffer, kFormatBytes, float(x), y, 1.0f, 1.0f);
}

int32_t DebugOverlay_DrawTextOutlined(uint32_t outline, uint32_t colour, float x, float y, const char* format, ...) {
  if (!format) return 0;
  char buffer[kFormatBytes];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
  const float offsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  // The text is drawn four times in the outline colour, one pixel off along the diagonals, and
  // then once on top in its own colour. The 2 added to the returned width covers the outline on
  // both sides.
  for (const auto& o : offsets) DebugOverlay_DrawString(outline, buffer, kFormatBytes, x + o[0], y + o[1], 1, 1);
  return DebugOverlay_DrawString(colour, buffer, kFormatBytes, x, y, 1, 1) + 2;
}

void DebugOverlay_DrawRect(uint32_t colour, float x, float y, float w, float h) {
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLESTRIP, GraphicsDevice.whiteTexture, 24, 4));
  if (!v) return;
  // The order left bottom, left top, right bottom, right top lets four strip vertices cover the
  // rectangle.
  v[0] = {x, y + h, 0, colour, 0, 0};
  v[1] = {x, y, 0, colour, 0, 0};
  v[2] = {x + w, y + h, 0, colour, 0, 0};
  v[3] = {x + w, y, 0, colour, 0, 0};
}

float DebugOverlay_LineHeight() { return O.lineHeight; }

// These setters copy what they are given. The callbacks are tested before each call, so members
// may be null and the part that needs them is left out.
void DebugOverlay_SetAudioViews(const SOverlayAudioViews& views) { g_Audio = views; }
void DebugOverlay_SetPassHook(const SOverlayPassHook& hook) { g_PassHook = hook; }
void DebugOverlay_SetInput(const SOverlayInput& input) { g_Input = input; }
void DebugOverlay_SetFontTextureMaker(int32_t (*maker)()) { g_FontMaker = maker; }

int32_t DebugOverlay_FrameCount() { return O.frameCount; }
int32_t DebugOverlay_DisplayedFps() { return O.displayedFps; }

int32_t DebugOverlay_MarkerCount() { return O.used; }
// Points into the live array, whose entries the next frame writes over.
const SOverlayMarker* DebugOverlay_Marker(int32_t index) {
  return index >= 0 && index < O.used ? &O.markers[index] : nullptr;
}
int32_t DebugOverlay_OpenDepth() { return O.depth; }
int32_t DebugOverlay_TapProgress() { return O.tapProgress; }

uint32_t DebugOverlay_TapStep(int32_t sequence, int32_t index) {
  int32_t length = 0;
  const uint32_t* steps = Sequence(sequence, &length);
  return index >= 0 && index < length ? steps[index] : 0;
}

int32_t DebugOverlay_TapLength(int32_t sequence) {
  int32_t length = 0;
  Sequence(sequence, &length);
  return length;
}

// Gives true on the tap that completes the sequence. Progress is kept in O between taps and shared
// by both sequences.
bool DebugOverlay_MatchTapStep(int32_t sequence, int32_t tx, int32_t ty) {
  int32_t length = 0;
  const uint32_t* steps = Sequence(sequence, &length);
  const int32_t fw = std::max(1, Window_GetFramebufferWidth()), fh = std::max(1, Window_GetFramebufferHeight());
  // Turns the position into one of ten columns and rows: tx 320 on a width of 640 is column 5.
  const int32_t column = int32_t(float(tx) / float(fw) * 10.0f), row = int32_t(float(ty) / float(fh) * 10.0f);
  // The sign is tested on its own because the conversion cuts towards zero, and -10 of 640 would
  // pass as column 0. A tap outside the grid leaves the progress as it is.
  if (tx < 0 || ty < 0 || column < 0 || column > 9 || row < 0 || row > 9) return false;
  // The opening sequence has seven steps and the second stage eight, so a progress of 7 left by
  // the latter would lie beyond the opening steps; it starts again at 0.
  if (O.tapProgress >= length || O.tapProgress < 0) O.tapProgress = 0;
  const uint32_t step = steps[O.tapProgress];
  const int32_t wantColumn = int32_t(step & 0xFF), wantRow = int32_t(step >> 8 & 0xFF);
  const int32_t tolerance = int32_t(step >> 16 & 0xFF);
  // A miss throws away the whole progress, and the missed tap is not tried as a first step.
  if (std::abs(column - wantColumn) > tolerance || std::abs(row - wantRow) > tolerance) {
    O.tapProgress = 0;
    return false;
  }
  if (++O.tapProgress < length) return false;
  O.tapProgress = 0;
  return true;
}
