/*
 * Keeps a record for each texture, with CPU pixels or image-file data, and makes its GL object
 * when the texture is bound, prepared or given pixels. Binding runs from GLTexture_SetStage
 * through GLTexture_EnsureUploaded, which decides whether an upload is due, to GLTexture_Upload,
 * which picks the data source and may build mipmaps. All of it shares the stage slots, the active
 * stage and the default texture: a null slot stands for the default texture, which also replaces
 * data that could not be uploaded. An upload binds on the active stage, so code that uploads must
 * afterwards bind again or release that stage to keep the slots matching GL.
 */
#include "rendering/gl_texture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/image_decode.h"
#include "rendering/render_target.h"
#include "rendering/texture_pages.h"

// Holds the sampler ids below SS_MIPENABLE only; the mipmap setting itself is read through
// MipEnable.
int32_t GLTexture_StageSamplers[kTextureStages][SS_MIPENABLE];
int32_t GLTexture_BaseStage = 0;
int32_t GLTexture_BindCount = 0;

namespace {

STexture* TextureList = nullptr;
// Null until GLTexture_CreateDefault has run and again after GLTexture_FreeDefault, so users of it
// test for null first.
STexture* DefaultTexture = nullptr;
STexture* Stages[kTextureStages] = {};
// Mirrors GL's active texture unit. Change it together with gl.ActiveTexture, or later binds land
// on a unit whose slot says something else.
int32_t ActiveStage = 0;

// Tests against kGLNone, not 0: an empty texture carries the name 0 and so counts as uploaded.
bool Uploaded(const STexture* texture) { return texture->glTexture != kGLNone; }

// The list of every texture: linked at its head when made, unlinked wherever
// it stands when freed (textures are freed in any order, often oldest first).
void LinkTexture(STexture* texture) {
  texture->next = TextureList;
  texture->previous = nullptr;
  if (TextureList) TextureList->previous = texture;
  TextureList = texture;
}
void UnlinkTexture(STexture* texture) {
  if (texture->previous) texture->previous->next = texture->next;
  else if (TextureList == texture) TextureList = texture->next;
  if (texture->next) texture->next->previous = texture->previous;
  texture->next = texture->previous = nullptr;
}
// A power of two has one bit set, so clearing the lowest set bit leaves 0: 16 & 15 is 0, while 12
// & 11 is 8. Zero and negative sizes are refused first.
bool PowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

int32_t MipEnable(int32_t stage) { return CRenderStateManager::GetSamplerState(stage, SS_MIPENABLE); }

// Binds on the active stage without touching its slot, which the caller sets. The upload passes
// releaseStage as false because ReleaseActiveStage calls this function; true would make the two
// call each other without end.
void BindDefaultTexture() {
  if (!DefaultTexture) return;
  if (!Uploaded(DefaultTexture)) GLTexture_Upload(DefaultTexture, false, 0);
  gl.BindTexture(GL_TEXTURE_2D, DefaultTexture->glTexture);
}

// Before a bind of this layer: the active stage goes back to the default
// texture, so the stage slots stay true to what GL has bound.
void ReleaseActiveStage() {
  if (Stages[ActiveStage] != nullptr) ++GLTexture_BindCount;
  Stages[ActiveStage] = nullptr;
  if (!DefaultTexture) return;
  BindDefaultTexture();
  GLTexture_ApplySamplerState();
}

// Deletes the names but does not look at the stages; GLTexture_DeleteGL clears those first.
// Without a ready GL the names are just forgotten, and kGLNone in glTexture makes the next use
// upload again.
void DeleteGLNames(STexture* texture) {
  if (GraphicsDevice.glReady) {
    if (texture->glTexture != kGLNone && texture->glTexture != 0) gl.DeleteTextures(1, &texture->glTexture);
    if (texture->framebuffer != kGLNone && texture->framebuffer != 0) gl.DeleteFramebuffers(1, &texture->framebuffer);
    if (texture->depthBuffer != kGLNone && texture->depthBuffer != 0) {
      gl.DeleteRenderbuffers(1, &texture->depthBuffer);
    }
    if (texture->stencilBuffer != kGLNone && texture->stencilBuffer != 0) {
      gl.DeleteRenderbuffers(1, &texture->stencilBuffer);
    }
  }
  texture->glTexture = texture->framebuffer = texture->depthBuffer = texture->stencilBuffer = kGLNone;
}

// Fills one level of the texture now bound on the active stage. Null pixels reserve the storage
// and leave its contents undefined.
void TexImage(int32_t level, int32_t width, int32_t height, const void* pixels) {
  gl.TexImage2D(GL_TEXTURE_2D, level, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

bool WindowOrder(const STexture* texture) {
  return (texture->targetFlags & kTargetWindowOrder) && GraphicsDevice.windowBGRA;
}

constexpr GLenum kCompressedPvrtc4 = 0x8C02;  // GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG

// Leaves the new texture bound on the active stage without recording it in the slot. The alignment
// of 1 matters for 16-bit pixels: a row of 3 takes 6 bytes, and GL's default alignment of 4 would
// step 8.
void GenerateAndBind(STexture* texture) {
  gl.GenTextures(1, &texture->glTexture);
  gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

// Uploads a page from its image data; true when a mip chain was built.
bool UploadImageData(STexture* texture, bool wantMips, int32_t mipMode) {
  // A refused page stops here, so its message is not repeated at every bind.
  if (texture->flags & TEX_REFUSED) return false;
  STextureImageInfo info;
  if (!TextureImage_ReadHeader(texture->imageData, size_t(texture->imageDataSize), info)) {
    if (info.kind == ETextureImageKind::kNone) {
      DebugConsole->Output("FAILED\n");
    } else if (info.kind != ETextureImageKind::kPng) {
      texture->flags |= TEX_REFUSED;  // the header's own line said why
    }
    return false;
  }
  switch (info.kind) {
    case ETextureImageKind::kPng:
      if (!GraphicsDevice.quiet) DebugConsole->Output("Texture #3 %d,%d\n", texture->width, texture->height);
      LoadTextureFromPNG(texture, mipMode);
      // TEX_HASMIPS can be left over from an earlier upload, so it counts only if mipmaps were
      // wanted now and the decode really gave a GL texture.
      return (texture->flags & TEX_HASMIPS) && wantMips && GLTexture_Uploaded(texture);
    case ETextureImageKind::kRaw: {
      texture->width = info.width;
      texture->height = info.height;
      GenerateAndBind(texture);
      const uint8_t* pixels = texture->imageData + kRawHeaderSize;
      // 16-bit pixels get neither mipmaps nor TEX_RGBA8. Without that flag mip mode 1 does not ask
      // for a new upload at each bind, and GLTexture_FlushAll(false) drops the texture.
      if (info.rawFormat == 1) {
        texture->format = 11;
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, info.width, info.height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                      pixels);
        return false;
      }
      texture->format = 6;
      TexImage(0, info.width, info.height, pixels);
      texture->flags |= TEX_RGBA8;
      if (!wantMips) return false;
      GLTexture_BuildMipChain(texture, info.width, info.height, pixels);
      return true;
    }
    case ETextureImageKind::kPvr:
      if (!GraphicsDevice.pvrtc) {
        DebugConsole->Output("Texture page of %d x %d is PVRTC compressed and this GL has no PVRTC: it draws as the "
                             "default texture\n", info.width, info.height);
        texture->flags |= TEX_REFUSED;
        return false;
      }
      texture->width = info.width;
      texture->height = info.height;
      texture->format = 6;
      GenerateAndBind(texture);
      // Four bits a pixel make the data size width * height / 2: a 64 x 64 page takes 2048 bytes.
      gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, kCompressedPvrtc4, info.width, info.height, 0,
                              GLsizei(size_t(info.width) * size_t(info.height) / 2),
                              texture->imageData + kPvrHeaderSize);
      return false;
    case ETextureImageKind::kNone:
      break;
  }
  return false;
}

}  // namespace

// Falls back to 2048 while the device's limit is unknown, a smaller guess than GLTexture_SideLimit
// makes, since sizes are rounded to this one.
int32_t GLTexture_GetMaxSize() {
  return GraphicsDevice.maxTextureSize > 0 ? GraphicsDevice.maxTextureSize : 2048;
}

int32_t GLTexture_SideLimit() {
  constexpr int32_t kAssumedLimit = 16384;
  return GraphicsDevice.maxTextureSize > 0 ? GraphicsDevice.maxTextureSize : kAssumedLimit;
}

// The sides are 64-bit so that a large value is compared as it is and not cut to 32 bits first.
bool GLTexture_SizeFits(int64_t width, int64_t height) {
  const int64_t limit = GLTexture_SideLimit();
  return width >= 1 && height >= 1 && width <= limit && height <= limit;
}

// Rounds up to a power of two but not past the maximum: 300 gives 512, and 3000 with a maximum of
// 2048 gives 2048. Anything up to 1 gives 1.
int32_t GLTexture_RoundUpSize(int32_t n) {
  const int32_t maximum = GLTexture_GetMaxSize();
  if (maximum < 1) return maximum;
  int32_t size = 1;
  while (size < n) {
    // Tested before doubling, so size neither passes the maximum nor overflows.
    if (size > maximum / 2) return maximum;
    size *= 2;
  }
  return size;
}

// The record is linked at once and belongs to the caller until GLTexture_Free. No GL call is made
// here; the upload comes with first use.
STexture* GLTexture_Create(int32_t width, int32_t height, int32_t mipOption, uint32_t createFlags, int32_t format) {
  auto* texture = new STexture;
  texture->format = format;
  texture->mipOption = mipOption;
  // 0xE keeps bits 1 to 3, the render target, depth and stencil flags.
  texture->targetFlags = createFlags & (0xE | kTargetWindowOrder);
  LinkTexture(texture);
  // A size no texture may have makes one of nothing: no pixels, no GL. (A
  // device without sizes other than powers of two rounds to its limit.)
  if (width <= 0 || height <= 0 || (GraphicsDevice.npotTextures && !GLTexture_SizeFits(width, height))) {
    // The name 0 is not kGLNone, so Uploaded holds for this empty texture.
    texture->glTexture = texture->framebuffer = texture->depthBuffer = texture->stencilBuffer = 0;
    return texture;
  }
  if (GraphicsDevice.npotTextures) {
    texture->width = width;
    texture->height = height;
  } else {
    // A rounded size above 2048 is halved: with a device limit of 4096, 2500 rounds to 4096 and
    // becomes 2048.
    auto round = [](int32_t n) {
      int32_t size = GLTexture_RoundUpSize(n);
      return size > 2048 ? size / 2 : size;
    };
    texture->width = round(width);
    texture->height = round(height);
  }
  // A render target gets no CPU copy, and a null cpuPixels is what later sends its upload down the
  // storage-only path.
  if (!(createFlags & 2)) {
    // Zeroed: a large block comes straight from fresh pages, which cost
    // nothing until written (a glyph cache fills only the cells it uses).
    texture->pixelBlock =
        static_cast<uint8_t*>(std::calloc(size_t(texture->width) * size_t(texture->height) * 4 + 16, 1));
    // Null when the allocation failed; GLTexture_CreateFromRGBA relies on that to notice.
    texture->cpuPixels = texture->pixelBlock;
  } else if (!PowerOfTwo(texture->width) || !PowerOfTwo(texture->height)) {
    texture->flags |= TEX_NPOT;
  }
  return texture;
}

// Null means there was no memory or a side is over the device's limit. A side of zero or less
// gives an empty texture instead, which the caller still has to free.
STexture* GLTexture_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height) {
  STexture* texture = GLTexture_Create(width, height, 0, 0, 6);
  if (width > 0 && height > 0 && !texture->cpuPixels) {  // no memory for its pixels
    GLTexture_Free(texture);
    return nullptr;
  }
  GLTexture_SetPixels(texture, width, height, pixels);
  return texture;
}

// Copies the top left part that both sizes share and crops the rest. The source rows are taken as
// width * 4 bytes with no padding. Without GL only the CPU copy changes, and the first upload
// carries it over.
int32_t GLTexture_SetPixels(STexture* texture, int32_t width, int32_t height, const uint8_t* pixels) {
  if (!texture || !texture->cpuPixels || width <= 0 || height <= 0) return 1;
  const size_t rowBytes = size_t(texture->width) * 4;
  // A smaller source does not cover the whole texture, so old pixels are cleared to transparent
  // black first.
  if (width < texture->width || height < texture->height) {
    std::memset(texture->cpuPixels, 0, rowBytes * size_t(texture->height));
  }
  const int32_t w = std::min(width, texture->width), h = std::min(height, texture->height);
  for (int32_t y = 0; y < h; ++y) {
    // The two row strides differ: a 100-wide source in a 128-wide texture copies 400 bytes a row,
    // stepping 400 in the source and 512 in the texture.
    std::memcpy(texture->cpuPixels + rowBytes * size_t(y), pixels + size_t(width) * 4 * size_t(y), size_t(w) * 4);
  }
  if (GraphicsDevice.glReady) {
    if (!Uploaded(texture)) {
      GLTexture_EnsureUploaded(texture, true, MipEnable(ActiveStage));
      ReleaseActiveStage();  // the upload left the texture bound on the active stage
    } else {
      GLTexture_UpdateRegion(texture, 0, 0, texture->width, texture->height);
    }
  }
  DebugConsole->Output("finished(2)!!\n");
  return 1;
}

int32_t GLTexture_UpdateRegion(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                               bool flushBatch) {
  if (!texture || !texture->cpuPixels) return 0;
  // Still a success: the later first upload takes the whole CPU copy, this rectangle included.
  if (!Uploaded(texture) || !GraphicsDevice.glReady) return 1;
  // Clips the rectangle to the texture: x = -4 with width 10 becomes columns 0 to 5. A rectangle
  // wholly outside changes nothing and returns 1.
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + width, texture->width), y1 = std::min(y + height, texture->height);
  if (x1 <= x0 || y1 <= y0) return 1;
  // Quads already queued may sample the old pixels, so they have to be drawn before these are
  // overwritten.
  if (flushBatch) Batch_Flush();
  ReleaseActiveStage();
  gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
  // The rectangle is packed into rows without gaps, because the rows of the CPU copy lie a full
  // texture width apart while the upload reads them back to back.
  std::vector<uint8_t> rows(size_t(x1 - x0) * size_t(y1 - y0) * 4);
  for (int32_t row = y0; row < y1; ++row) {
    std::memcpy(rows.data() + size_t(row - y0) * size_t(x1 - x0) * 4,
                texture->cpuPixels + (size_t(row) * size_t(texture->width) + size_t(x0)) * 4, size_t(x1 - x0) * 4);
  }
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x1 - x0, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // Rebinds the default texture over the one bound above. The slot is already null, so the bind
  // count does not rise a second time.
  ReleaseActiveStage();
  return 1;
}

// Expects the texture to be bound with level 0 in place, and makes each further level by averaging
// the one before down to 1 x 1: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1. The given pixels are only
// read.
void GLTexture_BuildMipChain(STexture* texture, int32_t width, int32_t height, const uint8_t* pixels) {
  std::vector<uint8_t> scratch[2];
  // Sized for level 1, the largest level made here, so both buffers hold every later one.
  const size_t bytes = size_t(std::max(width / 2, 1)) * size_t(std::max(height / 2, 1)) * 4;
  scratch[0].resize(bytes);
  scratch[1].resize(bytes);
  const uint8_t* source = pixels;
  int32_t w = width, h = height, level = 0, which = 0;
  while (w > 1 || h > 1) {
    const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    uint8_t* out = scratch[which].data();
    for (int32_t y = 0; y < nh; ++y) {
      for (int32_t x = 0; x < nw; ++x) {
        for (int32_t c = 0; c < 4; ++c) {
          int32_t sum;
          // Averages a 2 x 2 block per channel, rounding down: 255, 255, 255 and 254 give 254.
          // With an odd side the last column or row is left out: width 5 gives 2 pixels from
          // columns 0 to 3.
          if (w > 1 && h > 1) {
            const uint8_t* p = source + (size_t(y * 2) * size_t(w) + size_t(x * 2)) * 4 + c;
            sum = (p[0] + p[4] + p[size_t(w) * 4] + p[size_t(w) * 4 + 4]) / 4;
          } else if (h == 1) {
            const uint8_t* p = source + size_t(x * 2) * 4 + c;
            sum = (p[0] + p[4]) / 2;
          } else {
            // The image is one pixel wide here, so a row is 4 bytes and p[4] is the same channel
            // one row down.
            const uint8_t* p = source + size_t(y * 2) * 4 + c;
            sum = (p[0] + p[4]) / 2;
          }
          out[(size_t(y) * size_t(nw) + size_t(x)) * 4 + c] = uint8_t(sum);
        }
      }
    }
    TexImage(++level, nw, nh, out);
    source = out;
    // The buffer just written is the source of the next level, so the next output must go to the
    // other one.
    which ^= 1;
    w = nw;
    h = nh;
  }
  // Set even for a 1 x 1 image, for which the loop makes no level; otherwise mip mode 1 would
  // upload it again at each bind.
  texture->flags |= TEX_HASMIPS;
}

void GLTexture_Upload(STexture* texture, bool releaseStage, int32_t mipMode) {
  // Mode 1 asks for mipmaps on every texture, mode 2 only on those with TEX_WANTMIPS, and other
  // modes on none.
  const bool wantMips = mipMode == 1 || (mipMode == 2 && (texture->flags & TEX_WANTMIPS));
  bool builtChain = false;
  if (releaseStage) ReleaseActiveStage();
  if (Uploaded(texture)) return;  // the default texture, uploaded by the release
  if (texture->imageData) {
    builtChain = UploadImageData(texture, wantMips, mipMode);
    if (!Uploaded(texture)) return;
  } else {
    // A size the device cannot hold never reaches GL: the texture stays
    // without a GL name and draws as the default one.
    if (!GLTexture_SizeFits(texture->width, texture->height) || (texture->flags & TEX_REFUSED)) return;
    if (!GraphicsDevice.quiet) DebugConsole->Output("Texture #1 %d,%d\n", texture->width, texture->height);
    // The owner may have newer pixels than the CPU copy, so they are fetched before the copy is
    // read.
    GLTexture_RefreshCpuPixels(texture);
    GenerateAndBind(texture);
    if (texture->cpuPixels) {
      if (!GraphicsDevice.quiet) DebugConsole->Output("Texture #2 %d,%d\n", texture->width, texture->height);
      // Clears errors left by earlier calls, so that the check below speaks for this upload. The
      // limit of 8 keeps a context that goes on reporting errors from holding the loop forever.
      for (int i = 0; i < 8 && gl.GetError() != GL_NO_ERROR; ++i) {
      }
      TexImage(0, texture->width, texture->height, texture->cpuPixels);
      if (gl.GetError() == GL_OUT_OF_MEMORY) {
        // Said once: the texture draws as the default one from now on.
        DebugConsole->Output("Out of memory for a texture of %d x %d\n", texture->width, texture->height);
        texture->flags |= TEX_REFUSED;
        // With the name gone Uploaded is false, and GLTexture_SetStage falls back to the default
        // texture.
        DeleteGLNames(texture);
        return;
      }
      texture->flags |= TEX_RGBA8;
      if (wantMips) {
        GLTexture_BuildMipChain(texture, texture->width, texture->height, texture->cpuPixels);
        builtChain = true;
      }
    } else {
      if (WindowOrder(texture)) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, texture->width, texture->height, 0, GL_BGRA_EXT,
                      GL_UNSIGNED_BYTE, nullptr);
      } else {
        TexImage(0, texture->width, texture->height, nullptr);
      }
      if (texture->targetFlags & 2) CreateTexture(texture, texture->width, texture->height);
    }
  }
  // GLTexture_ApplySamplerState reads this flag to decide whether the texture may repeat.
  if (!PowerOfTwo(texture->width) || !PowerOfTwo(texture->height)) texture->flags |= TEX_NPOT;
  // Drops a flag left from an earlier upload; a mipmap filter on a texture with one level would
  // make it incomplete for GL.
  if (!builtChain) texture->flags &= ~TEX_HASMIPS;
}

// Works only for a texture with a CPU copy and no GL object yet. Afterwards it counts as uploaded,
// so a bind in mip mode 0 does not copy the CPU pixels over what the owner has written.
void GLTexture_AllocateUninitialised(STexture* texture) {
  if (!texture || !texture->cpuPixels || !GraphicsDevice.glReady || Uploaded(texture)) return;
  if (!GLTexture_SizeFits(texture->width, texture->height)) return;
  ReleaseActiveStage();
  GenerateAndBind(texture);
  TexImage(0, texture->width, texture->height, nullptr);
  texture->flags |= TEX_RGBA8;
  texture->flags &= ~TEX_HASMIPS;
  if (!PowerOfTwo(texture->width) || !PowerOfTwo(texture->height)) texture->flags |= TEX_NPOT;
  ReleaseActiveStage();
}

void GLTexture_SubImage(const STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* pixels) {
  if (!WindowOrder(texture)) {
    gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return;
  }
  std::vector<uint8_t> swapped(pixels, pixels + size_t(width) * size_t(height) * 4);
  // Exchanges red and blue in a copy, as the caller's pixels are const: 10, 20, 30, 40 becomes 30,
  // 20, 10, 40.
  for (size_t i = 0; i < swapped.size(); i += 4) std::swap(swapped[i], swapped[i + 2]);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, swapped.data());
}

bool GLTexture_UploadRect(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height,
                          const uint8_t* pixels) {
  if (!texture || !Uploaded(texture) || !GraphicsDevice.glReady) return false;
  // A rectangle that reaches outside is refused whole, not clipped as in GLTexture_UpdateRegion: x
  // = 250 with width 10 fails on a 256-wide texture.
  if (width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > texture->width || y + height > texture->height)
    return false;
  // The texture is bound only for the copy and the previous binding comes
  // back: the stage records stay true without a rebind of the default.
  GLint bound = 0;
  gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  gl.BindTexture(GL_TEXTURE_2D, GLuint(bound));
  return true;
}

void GLTexture_RefreshCpuPixels(STexture* texture) {
  if (texture && texture->refreshCpuPixels && texture->cpuPixels)
    texture->refreshCpuPixels(texture, texture->refreshOwner);
}

// Uploads when there is no GL texture or when its mipmaps do not fit the mode. Mode 0 replaces a
// texture that has them; modes 1 and 2 replace one that lacks them, mode 1 only for RGBA8 data and
// mode 2 only with TEX_WANTMIPS.
void GLTexture_EnsureUploaded(STexture* texture, bool releaseStage, int32_t mipMode) {
  const bool uploaded = Uploaded(texture);
  const bool hasMips = texture->flags & TEX_HASMIPS;
  bool upload;
  switch (mipMode) {
    case 0: upload = !uploaded || hasMips; break;
    case 1: upload = !uploaded || ((texture->flags & TEX_RGBA8) && !hasMips); break;
    case 2: upload = !uploaded || ((texture->flags & TEX_WANTMIPS) && !hasMips); break;
    default: upload = !uploaded; break;
  }
  if (!upload) return;
  // GLTexture_Upload returns early for a texture that has a name, so the old one must go first.
  if (uploaded) DeleteGLNames(texture);
  GLTexture_Upload(texture, releaseStage, mipMode);
}

void GLTexture_SetActiveStage(int32_t stage) {
  if (stage < 0 || stage >= kTextureStages) return;
  if (stage != ActiveStage) {
    ActiveStage = stage;
    if (GraphicsDevice.glReady) gl.ActiveTexture(GL_TEXTURE0 + stage);
  }
  if (Stages[stage]) GLTexture_ApplySamplerState();
}

int32_t GLTexture_GetActiveStage() { return ActiveStage; }
STexture* GLTexture_GetStage(int32_t stage) { return stage >= 0 && stage < kTextureStages ? Stages[stage] : nullptr; }

void GLTexture_SetStage(int32_t stage, STexture* texture) {
  if (stage < 0 || stage >= kTextureStages || !GraphicsDevice.glReady) return;
  // Skips a repeated bind only while the GL object still exists; after GLTexture_FlushAll the same
  // texture passes through here and is uploaded again.
  if (Stages[stage] == texture) {
    if (texture ? Uploaded(texture) : (!DefaultTexture || Uploaded(DefaultTexture))) return;
  }
  // The stage is switched before the upload, which binds and releases on whichever stage is
  // active.
  if (stage != ActiveStage) {
    ActiveStage = stage;
    gl.ActiveTexture(GL_TEXTURE0 + stage);
  }
  if (texture) {
    GLTexture_EnsureUploaded(texture, true, MipEnable(stage));
    ++GLTexture_BindCount;
    if (Uploaded(texture)) {
      gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
    } else {
      BindDefaultTexture();  // data that did not upload draws as the default texture
    }
  } else {
    ++GLTexture_BindCount;
    BindDefaultTexture();
  }
  // Written after the upload, because the release inside it sets this slot to null.
  Stages[stage] = texture;
  GLTexture_ApplySamplerState();
}

// Wrap and filter settings belong to the GL texture object, not to the stage, so they are set
// again after each bind: the same texture may last have been used with another stage's settings.
void GLTexture_ApplySamplerState() {
  if (!GraphicsDevice.glReady) return;
  const STexture* texture = Stages[ActiveStage] ? Stages[ActiveStage] : DefaultTexture;
  if (!texture) return;
  const int32_t* s = GLTexture_StageSamplers[ActiveStage];
  GLint wrapU = s[SS_ADDRESSU] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  GLint wrapV = s[SS_ADDRESSV] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  // If either axis would repeat, both are clamped, since basic OpenGL ES 2 treats a repeating
  // texture with such sides as incomplete.
  if ((texture->flags & TEX_NPOT) && (wrapU != GL_CLAMP_TO_EDGE || wrapV != GL_CLAMP_TO_EDGE)) {
    wrapU = wrapV = GL_CLAMP_TO_EDGE;
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapU);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapV);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s[SS_MAGFILTER] == 1 ? GL_LINEAR : GL_NEAREST);
  GLint minFilter;
  if (!(texture->flags & TEX_HASMIPS)) {
    minFilter = s[SS_MINFILTER] == 1 ? GL_LINEAR : GL_NEAREST;
  } else {
    static const GLint table[2][3] = {{GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
                                      {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
    // The row is the blend between levels, the column the filter within one: mip filter 1 with min
    // filter 0 gives GL_NEAREST_MIPMAP_LINEAR. A min filter outside 0 to 2 uses the last column.
    const int32_t row = s[SS_MIPFILTER] == 0 ? 0 : 1;
    const int32_t column = s[SS_MINFILTER] >= 0 && s[SS_MINFILTER] <= 2 ? s[SS_MINFILTER] : 2;
    minFilter = table[row][column];
    if (GraphicsDevice.anisotropy) {
      // Only mip filter 2 uses anisotropy, capped at the device's maximum. Other filters write 1
      // because the texture object keeps the value of its last use.
      const float level = s[SS_MIPFILTER] == 2 ? float(std::min(s[SS_MAXANISOTROPY], GraphicsDevice.maxAnisotropy))
                                               : 1.0f;
      gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, level);
    }
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
}

void GLTexture_BindDefault() {
  if (!GraphicsDevice.glReady) return;
  Stages[ActiveStage] = nullptr;
  BindDefaultTexture();
  GLTexture_ApplySamplerState();
}

// Frees the old default before making a 16 x 16 white one. With GL ready it is uploaded at once,
// otherwise when BindDefaultTexture first needs it.
void GLTexture_CreateDefault() {
  GLTexture_FreeDefault();
  DefaultTexture = GLTexture_Create(16, 16, 1, 0, 6);
  uint8_t white[16 * 16 * 4];
  std::memset(white, 0xFF, sizeof white);
  GLTexture_SetPixels(DefaultTexture, 16, 16, white);
}

void GLTexture_FreeDefault() {
  if (!DefaultTexture) return;
  STexture* texture = DefaultTexture;
  // Cleared before the free, so that GLTexture_DeleteGL does not bind the texture being deleted on
  // the stages it leaves.
  DefaultTexture = nullptr;
  GLTexture_Free(texture);
}

STexture* GLTexture_GetDefault() { return DefaultTexture; }

void GLTexture_DeleteGL(STexture* texture) {
  if (!texture) return;
  // A stage that held the texture holds the default one from now on, in GL
  // as in its slot: GL binds no texture in place of a deleted one, and a
  // stage whose slot says "default" is not bound again.
  for (int32_t stage = 0; stage < kTextureStages; ++stage) {
    if (Stages[stage] != texture) continue;
    Stages[stage] = nullptr;
    if (!GraphicsDevice.glReady || !DefaultTexture || texture == DefaultTexture) continue;
    const int32_t active = ActiveStage;
    // GLTexture_ApplySamplerState works on ActiveStage, so the variable is moved along with GL's
    // unit and both are put back below.
    ActiveStage = stage;
    if (stage != active) gl.ActiveTexture(GL_TEXTURE0 + stage);
    BindDefaultTexture();
    GLTexture_ApplySamplerState();
    ActiveStage = active;
    if (stage != active) gl.ActiveTexture(GL_TEXTURE0 + active);
  }
  DeleteGLNames(texture);
}

// The batch and the stages let go of the texture before its memory does. pixelBlock is freed and
// cpuPixels is not, as it points into that block; imageData is not owned and is left alone.
void GLTexture_Free(STexture* texture) {
  if (!texture) return;
  Batch_ForgetTexture(texture);
  GLTexture_DeleteGL(texture);
  std::free(texture->pixelBlock);
  UnlinkTexture(texture);
  delete texture;
}

void GLTexture_SetBlending() {}

// Makes no GL calls; stage 0 is the active unit of a new context.
void GLTexture_ResetStages() {
  for (STexture*& slot : Stages) slot = nullptr;
  ActiveStage = 0;
}

bool GLTexture_Uploaded(const STexture* texture) { return texture && Uploaded(texture); }

STexture* GLTexture_CreateFromFileData(const uint8_t* data, uint32_t size, STextureInfo* info, bool scalable) {
  auto* texture = new STexture;
  LinkTexture(texture);
  // Keeps the pointer and copies nothing, so the data must stay in place as long as the texture
  // may upload or be read from it.
  texture->imageData = data;
  texture->imageDataSize = int32_t(std::min<uint32_t>(size, INT32_MAX));
  if (!scalable) texture->flags |= TEX_FULLSIZE;
  STextureImageInfo header;
  if (TextureImage_ReadHeader(data, size, header)) {
    texture->width = header.width;
    texture->height = header.height;
    // Format 11 marks 16-bit pixels, 6 those of 8 bits a channel; info reports them as 16 and 32
    // bits.
    texture->format = header.kind == ETextureImageKind::kRaw && header.rawFormat == 1 ? 11 : 6;
  } else if (header.kind == ETextureImageKind::kRaw || header.kind == ETextureImageKind::kPvr) {
    texture->flags |= TEX_REFUSED;
  }
  if (info) {
    info->width = texture->width;
    info->height = texture->height;
    info->format = texture->format;
    info->bitsPerPixel = texture->format == 6 ? 32 : 16;
  }
  return texture;
}

uint32_t LoadTextureFromPNG(STexture* texture, int32_t mipMode) {
  const bool reduce = !(texture->flags & TEX_FULLSIZE);
  int32_t width = 0, height = 0;
  const uint8_t* pixels = PNG_Decode(texture->imageData, size_t(texture->imageDataSize), width, height, reduce);
  if (!pixels) {
    DebugConsole->Output("LoadTextureFromPNG :: a PNG error occured\n");
    return 0;
  }
  ReleaseActiveStage();
  // The record keeps the image's full size (its header's) when the page was
  // reduced; the GL texture has the decoded size.
  if (!reduce || Texture_GlobalScale <= 1) {
    texture->width = width;
    texture->height = height;
  }
  GenerateAndBind(texture);
  TexImage(0, width, height, pixels);
  texture->flags |= TEX_RGBA8;
  const bool wantMips = mipMode == 1 || (mipMode == 2 && (texture->flags & TEX_WANTMIPS));
  if (wantMips) GLTexture_BuildMipChain(texture, width, height, pixels);
  // Released only now, because the mipmap chain above still reads the decoded pixels.
  PNG_FreeDecoded();
  texture->format = 6;
  return texture->glTexture;
}

void GLTexture_Prepare(STexture* texture) {
  if (!texture || !GraphicsDevice.glReady) return;
  GLTexture_EnsureUploaded(texture, true, MipEnable(0));
  ReleaseActiveStage();  // the upload left the texture bound on the active stage
}

// Only a PNG sets decoded. The other results point into memory the texture uses and must not be
// released by the caller.
const uint8_t* GLTexture_GetPixels(STexture* texture, bool& decoded) {
  decoded = false;
  if (!texture) return nullptr;
  if (!texture->imageData) {
    GLTexture_RefreshCpuPixels(texture);
    return texture->cpuPixels;
  }
  STextureImageInfo info;
  if (!TextureImage_ReadHeader(texture->imageData, size_t(texture->imageDataSize), info)) {
    if (info.kind == ETextureImageKind::kNone) DebugConsole->Output("FAILED\n");
    return nullptr;
  }
  if (info.kind == ETextureImageKind::kPng) {
    int32_t width, height;
    const uint8_t* pixels = PNG_Decode(texture->imageData, size_t(texture->imageDataSize), width, height,
                                       !(texture->flags & TEX_FULLSIZE));
    decoded = pixels != nullptr;
    return pixels;
  }
  if (info.kind == ETextureImageKind::kRaw && info.rawFormat != 1) return texture->imageData + kRawHeaderSize;
  return nullptr;
}

// Mode 0 gives no mipmaps, and mode 2 gives none without TEX_WANTMIPS; mode 1 always answers
// false.
bool GLTexture_SamplesFullSizeOnly(const STexture* texture) {
  if (!texture || (texture->flags & TEX_HASMIPS)) return false;
  const int32_t mode = MipEnable(0);
  return mode == 0 || (mode == 2 && !(texture->flags & TEX_WANTMIPS));
}

void GLTexture_FlushAll(bool all) {
  // Queued quads still refer to these textures, so they are drawn before the GL objects go.
  Batch_Flush();
  for (STexture* texture = TextureList; texture; texture = texture->next) {
    if (all || !(texture->flags & TEX_RGBA8)) GLTexture_DeleteGL(texture);
  }
}
