// GL texture objects and the eight texture stages. A texture keeps a CPU
// copy of its pixels (or, for a page of the game file, its image data) and
// gets its GL texture on first use; the stages remember what is bound so
// redundant binds are skipped. Main thread; the GL context is current on it.
#pragma once

#include <cstdint>

#include "rendering/render_state.h"

constexpr uint32_t kGLNone = 0xFFFFFFFFu;

// TEX_REFUSED: image data that can never be uploaded here (a damaged header,
// PVRTC without the extension), or pixels GL had no memory for; said once,
// then drawn as the default texture.
enum ETextureFlags : uint32_t {
  TEX_FULLSIZE = 0x02, TEX_NPOT = 0x04, TEX_WANTMIPS = 0x10, TEX_HASMIPS = 0x20, TEX_RGBA8 = 0x40,
  TEX_REFUSED = 0x100
};

struct STexture {
  int32_t format = 6;  // 6 RGBA 8 bits a channel
  int32_t width = 0, height = 0;
  int32_t mipOption = 0;
  uint32_t flags = 0;
  uint32_t glTexture = kGLNone;
  uint32_t framebuffer = kGLNone, depthBuffer = kGLNone, stencilBuffer = kGLNone;
  uint32_t targetFlags = 0;  // the create flags: bit 1 render target, 2 depth, 3 stencil
  uint8_t* pixelBlock = nullptr;  // width * height * 4 + 16 bytes, zeroed, owned (calloc)
  uint8_t* cpuPixels = nullptr;   // rows of width RGBA pixels inside pixelBlock
  const uint8_t* imageData = nullptr;
  int32_t imageDataSize = 0;
  // A texture whose owner uploads straight to GL and brings the CPU copy up
  // to date only when it is read: called before every read of cpuPixels.
  void (*refreshCpuPixels)(STexture* texture, void* owner) = nullptr;
  void* refreshOwner = nullptr;
  // Every texture made is on one list, newest first; freed in any order.
  STexture* next = nullptr;
  STexture* previous = nullptr;
};

// The sampler settings of each stage (sampler ids 0..8), written by the
// render-state flush.
extern int32_t GLTexture_StageSamplers[kTextureStages][SS_MIPENABLE];
// The stage the batch binds its texture on.
extern int32_t GLTexture_BaseStage;
// Counts every change of a stage's texture.
extern int32_t GLTexture_BindCount;

// createFlags bit 1: render target (its framebuffer comes with the render-target layer);
// kTargetWindowOrder: a render target stored in the window's byte order when
// the device has one other than RGBA (see GraphicsDevice.windowBGRA).
constexpr uint32_t kTargetWindowOrder = 16;
STexture* GLTexture_Create(int32_t width, int32_t height, int32_t mipOption, uint32_t createFlags, int32_t format);
STexture* GLTexture_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height);

// What the constructors tell their callers.
struct STextureInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 32, format = 6;
};
// A texture of image-file data (PNG, "RAW " or PVR page) that is kept, not
// decoded, until the texture is first bound; the size comes from the header
// (0 x 0 for data that is not a page). size counts the bytes from data to the
// end of what may be read. Not scalable: never reduced by the global scale.
STexture* GLTexture_CreateFromFileData(const uint8_t* data, uint32_t size, STextureInfo* info, bool scalable);
// Decodes the PNG data and uploads it; the new GL name, 0 on failure.
uint32_t LoadTextureFromPNG(STexture* texture, int32_t mipMode);
// Uploads ahead of first use with the mip setting of stage 0.
void GLTexture_Prepare(STexture* texture);
// RGBA pixels of the texture: a PNG decoded on demand (decoded set; release
// with PNG_FreeDecoded), an RGBA8 "RAW " block in place, else the CPU copy;
// null for RGBA4444, PVR and unrecognised data.
const uint8_t* GLTexture_GetPixels(STexture* texture, bool& decoded);
// True when a draw queued now with the texture on stage 0 samples only its
// full-size image: it has no smaller mipmap levels and the stage's mipmap
// setting gives it none when it is bound.
bool GLTexture_SamplesFullSizeOnly(const STexture* texture);
// Drops the GL objects of every texture (all) or of those not uploaded from
// RGBA pixels; their data stays and they upload again on next use.
void GLTexture_FlushAll(bool all);
bool GLTexture_Uploaded(const STexture* texture);
int32_t GLTexture_SetPixels(STexture* texture, int32_t width, int32_t height, const uint8_t* pixels);
// Uploads a rectangle of the CPU copy. The batch is flushed first unless the
// caller knows no batched quad samples the rectangle.
int32_t GLTexture_UpdateRegion(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                               bool flushBatch = true);
// Gives a texture its GL storage with nothing copied and nothing cleared: its
// owner uploads every part it samples before sampling it.
void GLTexture_AllocateUninitialised(STexture* texture);
// Writes rows of width RGBA pixels into the GL texture at (x, y), leaving the
// CPU copy as it is and the binding of the active stage as it was; the
// caller knows no batched quad samples the rectangle. False without GL.
// RGBA pixels into a rectangle of the bound texture, in the byte order the
// texture is stored in (a render target in the window's order is swizzled).
void GLTexture_SubImage(const STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* pixels);
bool GLTexture_UploadRect(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* pixels);
// Brings a texture's CPU copy up to date (its owner's refresh), before a read.
void GLTexture_RefreshCpuPixels(STexture* texture);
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
// The longest side a texture of a script's size may have: the device's
// GL_MAX_TEXTURE_SIZE once it is known, before that 16384 (the device opened
// later refuses a larger one at its upload). GLTexture_SizeFits: both sides
// in 1..that limit.
int32_t GLTexture_SideLimit();
bool GLTexture_SizeFits(int64_t width, int64_t height);
void GLTexture_SetBlending();
// Forgets every stage binding (the GL objects went with their context).
void GLTexture_ResetStages();
