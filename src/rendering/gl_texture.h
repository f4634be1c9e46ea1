// GL texture objects and the eight texture stages. A texture keeps a CPU
// copy of its pixels (or, for a page of the game file, its image data) and
// gets its GL texture on first use; the stages remember what is bound so
// redundant binds are skipped. Main thread; the GL context is current on it.
#pragma once

#include <cstdint>

#include "rendering/render_state.h"

constexpr uint32_t kGLNone = 0xFFFFFFFFu;

enum ETextureFlags : uint32_t {
  TEX_FULLSIZE = 0x02, TEX_NPOT = 0x04, TEX_WANTMIPS = 0x10, TEX_HASMIPS = 0x20, TEX_RGBA8 = 0x40
};

struct STexture {
  int32_t format = 6;  // 6 RGBA 8 bits a channel
  int32_t width = 0, height = 0;
  int32_t mipOption = 0;
  uint32_t flags = 0;
  uint32_t glTexture = kGLNone;
  uint32_t framebuffer = kGLNone, depthBuffer = kGLNone, stencilBuffer = kGLNone;
  uint8_t* pixelBlock = nullptr;  // width * height * 4 + 16 bytes, owned
  uint8_t* cpuPixels = nullptr;   // rows of width RGBA pixels inside pixelBlock
  const uint8_t* imageData = nullptr;
  int32_t imageDataSize = 0;
  STexture* next = nullptr;
};

// The sampler settings of each stage (sampler ids 0..8), written by the
// render-state flush.
extern int32_t GLTexture_StageSamplers[kTextureStages][SS_MIPENABLE];
// The stage the batch binds its texture on.
extern int32_t GLTexture_BaseStage;
// Counts every change of a stage's texture.
extern int32_t GLTexture_BindCount;

// createFlags bit 1: render target (its framebuffer comes with the render-target layer).
STexture* GLTexture_Create(int32_t width, int32_t height, int32_t mipOption, uint32_t createFlags, int32_t format);
STexture* GLTexture_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height);
int32_t GLTexture_SetPixels(STexture* texture, int32_t width, int32_t height, const uint8_t* pixels);
int32_t GLTexture_UpdateRegion(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
void GLTexture_EnsureUploaded(STexture* texture, bool releaseStage, int32_t mipMode);
void GLTexture_Upload(STexture* texture, bool releaseStage, int32_t mipMode);
void GLTexture_BuildMipChain(STexture* texture, int32_t width, int32_t height, const uint8_t* pixels);
// Binds texture (null: the default texture) on stage.
void GLTexture_SetStage(int32_t stage, STexture* texture);
STexture* GLTexture_GetStage(int32_t stage);
void GLTexture_SetActiveStage(int32_t stage);
int32_t GLTexture_GetActiveStage();
void GLTexture_ApplySamplerState();
void GLTexture_BindDefault();
void GLTexture_CreateDefault();
void GLTexture_FreeDefault();
STexture* GLTexture_GetDefault();
void GLTexture_DeleteGL(STexture* texture);
void GLTexture_Free(STexture* texture);
int32_t GLTexture_RoundUpSize(int32_t n);
int32_t GLTexture_GetMaxSize();
void GLTexture_SetBlending();
// Forgets every stage binding (the GL objects went with their context).
void GLTexture_ResetStages();
