#include "rendering/render_target.h"

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/graphics_device.h"

int32_t RenderTarget_VerticalSign = 1;

namespace {

uint32_t CurrentFramebuffer = 0, WindowFramebuffer = 0;
int32_t CurrentWidth = 1024, CurrentHeight = 768;

}  // namespace

void GR_BindFramebuffer(uint32_t framebuffer) {
  if (framebuffer == 0xFFFFFFFFu) DebugConsole->Output("File: %s\n, Line: %d\n\n", "", 0);
  if (GraphicsDevice.glReady) gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void RenderTarget_BindFramebuffer(uint32_t framebuffer, int32_t width, int32_t height) {
  GR_BindFramebuffer(framebuffer);
  CurrentFramebuffer = WindowFramebuffer = framebuffer;
  CurrentWidth = width;
  CurrentHeight = height;
}

uint32_t RenderTarget_CurrentFramebuffer() { return CurrentFramebuffer; }
uint32_t RenderTarget_WindowFramebuffer() { return WindowFramebuffer; }
int32_t RenderTarget_Width() { return CurrentWidth; }
int32_t RenderTarget_Height() { return CurrentHeight; }
