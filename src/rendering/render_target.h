// What is being drawn into: the window's framebuffer (bound by the host
// every frame) and, later, textures through the framebuffer stack. Main
// thread only.
#pragma once

#include <cstdint>

// 1 while the window is the target, -1 while a texture is: projections for
// the window flip y, and the cull mode's front face follows.
extern int32_t RenderTarget_VerticalSign;

// Binds the framebuffer and records it, with its size, as the current
// target and the top of the stack. The host calls it every frame with the
// window's framebuffer.
void RenderTarget_BindFramebuffer(uint32_t framebuffer, int32_t width, int32_t height);
void GR_BindFramebuffer(uint32_t framebuffer);
uint32_t RenderTarget_CurrentFramebuffer();
uint32_t RenderTarget_WindowFramebuffer();
int32_t RenderTarget_Width();
int32_t RenderTarget_Height();
