/*
 * Draws a text prompt centred in the window, on top of what is already there. DialogPrompt_Box
 * measures the same lines that DialogPrompt_Draw prints, both taken from Lines, so box and text
 * agree. Drawing borrows the debug overlay's pass and then restores the framebuffer, vertical sign
 * and viewport it found.
 */
#include "rendering/dialog_prompt.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/debug_overlay.h"
#include "rendering/graphics_device.h"
#include "rendering/render_target.h"

namespace {

constexpr int32_t kPadding = 8;
// Colours hold alpha in the high byte and red in the low one.
constexpr uint32_t kBoxColour = 0xF0302020u;     // dark, nearly opaque
constexpr uint32_t kBorderColour = 0xFFE0E0E0u;
constexpr uint32_t kFieldColour = 0xFF000000u;
constexpr uint32_t kTextColour = 0xFFFFFFFFu;
constexpr uint32_t kActiveColour = 0xFF40FFFFu;  // yellow

// The lines of the box, top to bottom; the fields last.
std::vector<std::string> Lines(const SHostPromptView& view) {
  std::vector<std::string> lines;
  if (!view.caption.empty()) lines.push_back(view.caption);
  if (!view.question.empty()) lines.push_back(view.question);
  // Every field adds a line, even an empty one, because DialogPrompt_Draw counts back from the end
  // to find the first field.
  for (size_t i = 0; i < view.fields.size(); ++i) {
    lines.push_back(view.fields[i] + (int32_t(i) == view.active ? "_" : ""));
  }
  return lines;
}

}  // namespace

void DialogPrompt_Box(const SHostPromptView& view, int32_t windowWidth, int32_t windowHeight, int32_t* x, int32_t* y,
                      int32_t* width, int32_t* height) {
  const std::vector<std::string> lines = Lines(view);
  int32_t widest = 160;
  for (const std::string& line : lines) {
    widest = std::max(widest, DebugOverlay_GetStringWidth(line.c_str(), int32_t(line.size())));
  }
  // Three lines of 15 pixels in an 800 x 600 window make a box 176 x 61 at (312, 269), if no text
  // is wider than 160.
  const int32_t lineHeight = int32_t(DebugOverlay_LineHeight());
  *width = std::min(widest + 2 * kPadding, std::max(1, windowWidth - 8));
  *height = std::min(int32_t(lines.size()) * lineHeight + 2 * kPadding, std::max(1, windowHeight - 8));
  *x = std::max(0, (windowWidth - *width) / 2);
  *y = std::max(0, (windowHeight - *height) / 2);
}

bool DialogPrompt_Draw(const SHostPromptView& view) {
  if (!GR_EnsureDevice()) return false;
  // Batched drawing belongs to the present target, so it must go out before the framebuffer
  // changes.
  Batch_Flush();
  const uint32_t framebuffer = RenderTarget_CurrentFramebuffer();
  const int32_t sign = RenderTarget_VerticalSign;
  int32_t viewport[4];
  std::copy(GraphicsDevice.appliedViewport, GraphicsDevice.appliedViewport + 4, viewport);
  const int32_t w = std::max(1, GraphicsDevice.displayWidth), h = std::max(1, GraphicsDevice.displayHeight);

  GR_BindFramebuffer(RenderTarget_WindowFramebuffer());
  RenderTarget_VerticalSign = 1;
  gl.Enable(GL_SCISSOR_TEST);
  gl.Viewport(0, 0, w, h);
  gl.Scissor(0, 0, w, h);
  DebugOverlay_BeginPass();
  int32_t x = 0, y = 0, bw = 0, bh = 0;
  DialogPrompt_Box(view, w, h, &x, &y, &bw, &bh);
  // The border is a larger rectangle behind the box, so it has to be drawn first.
  DebugOverlay_DrawRect(kBorderColour, float(x - 1), float(y - 1), float(bw + 2), float(bh + 2));
  DebugOverlay_DrawRect(kBoxColour, float(x), float(y), float(bw), float(bh));
  const std::vector<std::string> lines = Lines(view);
  const float lineHeight = DebugOverlay_LineHeight();
  // Caption, question and two fields make 4 lines, so the fields start at 4 - 2 = 2.
  const size_t firstField = lines.size() - view.fields.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    const float top = float(y + kPadding) + float(i) * lineHeight;
    uint32_t colour = kTextColour;
    if (i >= firstField) {
      // Painted before the text, reaching 2 pixels past it on either side.
      DebugOverlay_DrawRect(kFieldColour, float(x + kPadding - 2), top - 1, float(bw - 2 * kPadding + 4), lineHeight);
      if (int32_t(i - firstField) == view.active) colour = kActiveColour;
    }
    DebugOverlay_DrawString(colour, lines[i].c_str(), int32_t(lines[i].size()), float(x + kPadding), top, 1.0f, 1.0f);
  }
  DebugOverlay_EndPass();

  GR_BindFramebuffer(framebuffer);
  RenderTarget_VerticalSign = sign;
  GR_SetViewportAndScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
  return true;
}
