// What is being drawn into: the window's framebuffer (bound by the host
// every frame) or a texture's, through the framebuffer stack. A render-target
// texture gets its framebuffer, with depth and stencil renderbuffers, when it
// is first uploaded. Main thread only.
#pragma once

#include <cstdint>

struct STexture;

// 1 while the window is the target, -1 while a texture is: projections for
// the window flip y, and the cull mode's front face follows.
extern int32_t RenderTarget_VerticalSign;

// One level of the framebuffer stack; level 0 is the window's.
struct SRenderTargetLevel {
  uint32_t framebuffer = 0;
  uint32_t colourTextures[3] = {};  // attached at colour slots 1..3
  int32_t width = -1, height = -1;
};
constexpr int32_t kRenderTargetLevels = 100;

// Binds the window's framebuffer and records it, with its size, as the window,
// the current target and the top of the stack. The host calls it every frame.
void RenderTarget_BindFramebuffer(uint32_t framebuffer, int32_t width, int32_t height);
// glBindFramebuffer; the name 0xFFFFFFFF is logged with the bind position.
void GR_BindFramebuffer(uint32_t framebuffer);
uint32_t RenderTarget_CurrentFramebuffer();
uint32_t RenderTarget_WindowFramebuffer();
// A clear of the window's depth and stencil over the whole window is owed
// until something is drawn onto the window (Batch_DrawArrays pays it first)
// or another clear of the window comes: a frame whose window takes only the
// application surface's copy, which writes colour alone, never pays it.
void RenderTarget_OweWindowDepthClear(int32_t stencil);
// Pays an owed clear when the window is the target (GL states come back).
void RenderTarget_PayOwedClear();
int32_t RenderTarget_Width();
int32_t RenderTarget_Height();

// Clears an uploaded texture to transparent black through a framebuffer of
// its own, made and dropped here; the current framebuffer stays bound.
void RenderTarget_ClearTexture(STexture* texture);
// Gives an uploaded render-target texture its framebuffer: the texture as
// colour 0, depth (and stencil) renderbuffers as the device allows, cleared to
// transparent black. Nothing happens to a texture without a GL texture.
void CreateTexture(STexture* texture, int32_t width, int32_t height);
// A copy of the top level one place up (0 when 99 levels are already pushed).
int32_t RenderTarget_Push();
// Draws into the texture from here (slot 0); slots 1..3 are refused (0).
int32_t RenderTarget_Set(int32_t slot, STexture* texture);
// Back to the level below (0 at the base).
int32_t RenderTarget_Pop();
// Every level back to no framebuffer and size -1; the stack uninitialised.
void RenderTarget_Reset();
// The index of the top level (0: only the window's), and a level.
int32_t RenderTarget_Depth();
const SRenderTargetLevel& RenderTarget_Level(int32_t index);
