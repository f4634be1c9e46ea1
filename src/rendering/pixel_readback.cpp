/*
 * Moves pixels between GL framebuffers, textures and memory. The reading functions flush the batch
 * and end in ReadBound, which reads whatever framebuffer is bound; those that bind another one put
 * the current render target back afterwards. Window rows come from GL bottom first and are
 * reversed, while texture and surface rows are kept in GL order. Writing goes the other way, by
 * uploading memory into a texture or by drawing a quad into a destination's framebuffer.
 */
#include "rendering/pixel_readback.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/bitmap.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/image_decode.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"
#include "rendering/texture_draw.h"
#include "rendering/window_mapping.h"

namespace {

// Four bytes per pixel, multiplied in 64 bits: 40000 x 40000 pixels need 6.4 billion bytes, which
// 32 bits could not hold. Width and height must not be negative, or the casts turn them into huge
// sizes.
uint8_t* NewPixelBlock(int32_t width, int32_t height, bool clear) {
  return static_cast<uint8_t*>(
      MemoryManager::Alloc(uint64_t(width) * uint64_t(height) * 4, __FILE__, __LINE__, clear));
}

// Both 0 and kGLNone stand for a texture without a GL name, so testing only one of them would let
// the other reach GL.
bool HasGLTexture(const STexture* texture) { return texture->glTexture != kGLNone && texture->glTexture != 0; }

// glReadPixels of the bound framebuffer into a new block, GL rows as they come.
uint8_t* ReadBound(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The block is requested cleared because GL gives no defined values for pixels that lie outside
  // the framebuffer.
  uint8_t* block = NewPixelBlock(width, height, true);
  // RGBA rows are multiples of 4 bytes, so this alignment adds no padding and the block is packed.
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, block);
  return block;
}

}  // namespace

// The width and height pointers carry the wanted size in and the clipped size out. A null pointer
// counts as size 0, so nothing is read. The out values are written before the early return, so
// they can be below 1 when the result is null.
uint8_t* GR_ReadScreenPixels(int32_t areaWidth, int32_t areaHeight, int32_t x, int32_t y, int32_t* width,
                             int32_t* height) {
  int32_t w = width ? *width : 0, h = height ? *height : 0;
  int32_t roomWidth = 0, roomHeight = 0;
  Window_GetRoomSize(&roomWidth, &roomHeight);
  const int32_t windowWidth = Window_GetFramebufferWidth(), windowHeight = Window_GetFramebufferHeight();
  // The window position of the room point (the scale is 1 while no room runs).
  const float scaleX = roomWidth > 0 ? float(windowWidth) / float(roomWidth) : 1.0f;
  const float scaleY = roomHeight > 0 ? float(windowHeight) / float(roomHeight) : 1.0f;
  // Adding 0.5 before the cast rounds to the nearest window pixel. With a window 1280 wide and a
  // room 640 wide, room x 100 gives 2 * 100 + 0.5, cut to 200.
  const int32_t sx = int32_t(scaleX * float(x) + 0.5f), sy = int32_t(scaleY * float(y) + 0.5f);
  if (int64_t(sx) + w > areaWidth) w = areaWidth - (sx < 0 ? 0 : x);
  if (int64_t(sy) + h > areaHeight) h = areaHeight - (sy < 0 ? 0 : y);
  if (width) *width = w;
  if (height) *height = h;
  if (w < 1 || h < 1 || !GR_EnsureDevice()) return nullptr;
  // Drawing still waiting in the batch has to reach the framebuffer first, or it would be missing
  // from the pixels.
  Batch_Flush();
  // GL counts rows from the bottom. In a window 600 high, 100 rows starting at row 10 from the top
  // begin at GL row 600 - 110 = 490.
  uint8_t* flipped = ReadBound(sx, windowHeight - (h + sy), w, h);
  uint8_t* block = NewPixelBlock(w, h, false);
  const size_t row = size_t(w) * 4;
  // The last GL row is the top one on screen, so row i is taken from row h - 1 - i.
  for (int32_t i = 0; i < h; ++i) std::memcpy(block + row * size_t(i), flipped + row * size_t(h - 1 - i), row);
  MemoryManager::Free(flipped);
  return block;
}

// The source is packed while the bitmap has its own stride, so each row is copied to the address
// ScanLine gives. Rows without an address are skipped, and the scan is ended once after the last
// row.
void GR_CopyRowsIntoBitmap(TBitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t rows) {
  for (int32_t row = 0; row < rows; ++row) {
    uint8_t* address = nullptr;
    int32_t stride = 0;
    bitmap->ScanLine(row, address, stride);
    if (address) std::memcpy(address, pixels + size_t(row) * size_t(width) * 4, size_t(width) * 4);
  }
  bitmap->EndScanLine(nullptr);
}

TBitmap* GR_CreateBitmapFromScreen(int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t* visible = GraphicsDevice.visibleRect;
  const int32_t areaWidth = visible[2] - visible[0], areaHeight = visible[3] - visible[1];
  // Only the far edges are clipped, with a negative start counted as 0: in an area 640 wide, 100
  // pixels from x 600 become 40. The sum is taken in 64 bits so that large arguments cannot
  // overflow.
  if (int64_t(std::max(x, 0)) + width > areaWidth) width = areaWidth - std::max(x, 0);
  if (int64_t(std::max(y, 0)) + height > areaHeight) height = areaHeight - std::max(y, 0);
  if (width < 1 || height < 1) return nullptr;
  TBitmap* bitmap = TBitmap::Create();
  bitmap->SetWidth(width);
  bitmap->SetHeight(height);
  bitmap->SetPixelFormat(kPixel32);
  int32_t readWidth = width, readHeight = height;
  uint8_t* pixels = GR_ReadScreenPixels(areaWidth, areaHeight, x, y, &readWidth, &readHeight);
  // When the pixels cannot be read the caller still gets a bitmap of the clipped size; null is
  // kept for an empty rectangle.
  if (!pixels) return bitmap;
  readWidth = std::min(readWidth, width);
  readHeight = std::min(readHeight, height);
  GR_CopyRowsIntoBitmap(bitmap, pixels, readWidth, readHeight);
  MemoryManager::Free(pixels);
  return bitmap;
}

uint32_t GR_GetScreenPixel(int32_t x, int32_t y) {
  int32_t width = 1, height = 1;
  uint8_t* pixels = GR_ReadScreenPixels(GraphicsDevice.deviceWidth, GraphicsDevice.deviceHeight, x, y, &width,
                                        &height);
  if (!pixels) return 0;
  uint32_t word;
  // Copying the bytes avoids reading the block through a pointer of another type. On a
  // little-endian machine red 0x11, green 0x22, blue 0x33 and alpha 0x44 give 0x44332211.
  std::memcpy(&word, pixels, 4);
  MemoryManager::Free(pixels);
  return word;
}

uint8_t* GR_ReadTexturePixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!texture || width < 1 || height < 1 || x < 0 || y < 0 || int64_t(x) + width > texture->width ||
      int64_t(y) + height > texture->height) {
    return nullptr;
  }
  if (texture->framebuffer == kGLNone || texture->framebuffer == 0) {
    bool decoded = false;
    const uint8_t* source = nullptr;
    // The pixels in memory are asked for only when there is no GL texture or the global scale is
    // not 1; otherwise the texture is read back through GL below.
    if (!HasGLTexture(texture) || Texture_GlobalScale != 1) source = GLTexture_GetPixels(texture, decoded);
    if (source) {
      uint8_t* block = NewPixelBlock(width, height, false);
      const size_t row = size_t(width) * 4;
      for (int32_t i = 0; i < height; ++i) {
        // In a texture 256 wide, the point (3, 2) starts at byte (2 * 256 + 3) * 4 = 2060.
        std::memcpy(block + row * size_t(i), source + (size_t(y + i) * size_t(texture->width) + size_t(x)) * 4, row);
      }
      // Released only after the rows are copied, and only when GLTexture_GetPixels reported that
      // it had to decode.
      if (decoded) PNG_FreeDecoded();
      return block;
    }
  }
  if (!GR_EnsureDevice() || !HasGLTexture(texture)) return nullptr;
  Batch_Flush();
  gl.Flush();
  // A texture cannot be read with glReadPixels directly, so it is attached to a temporary
  // framebuffer for the read.
  GLuint framebuffer = 0;
  gl.GenFramebuffers(1, &framebuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glTexture, 0);
  uint8_t* block = ReadBound(x, y, width, height);
  gl.DeleteFramebuffers(1, &framebuffer);
  // Deleting a bound framebuffer leaves GL on framebuffer 0, so the current target has to be bound
  // again before drawing goes on.
  GR_BindFramebuffer(RenderTarget_CurrentFramebuffer());
  return block;
}

uint8_t* GR_ReadSurfacePixels(STexture* texture, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!texture || width < 1 || height < 1 || !GR_EnsureDevice()) return nullptr;
  // Preparing the texture may create its framebuffer, hence the second test; a texture that still
  // has none gives null.
  if (texture->framebuffer == kGLNone || texture->framebuffer == 0) GLTexture_Prepare(texture);
  if (texture->framebuffer == kGLNone || texture->framebuffer == 0) return nullptr;
  Batch_Flush();
  gl.Flush();
  GR_BindFramebuffer(texture->framebuffer);
  gl.Flush();
  uint8_t* block = ReadBound(x, y, width, height);
  GR_BindFramebuffer(RenderTarget_CurrentFramebuffer());
  return block;
}

void GR_UpdateTextureRegion(const uint8_t* pixels, STexture* texture, int32_t x, int32_t y, int32_t width,
                            int32_t height) {
  if (!pixels || !texture || width < 1 || height < 1) return;
  Batch_Flush();
  // The first form applies when the far edge passes the texture, the second when it does not. At x
  // 60 in a texture 64 wide, 10 pixels clip to 64 - 60 = 4; at x -2 they clip to 10 - 2 = 8.
  const int64_t cw = texture->width < int64_t(width) + x ? int64_t(texture->width) - std::max(x, 0)
                                                          : int64_t(width) + std::min(x, 0);
  const int64_t ch = texture->height < int64_t(height) + y ? int64_t(texture->height) - std::max(y, 0)
                                                            : int64_t(height) + std::min(y, 0);
  if (cw <= 0 || ch <= 0 || !GR_EnsureDevice()) return;
  if (!HasGLTexture(texture)) GLTexture_Prepare(texture);
  if (!HasGLTexture(texture)) return;
  gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (x >= 0 && y >= 0 && cw == width && ch == height) {
    GLTexture_SubImage(texture, x, y, width, height, pixels);
  } else {
    // Index of the first source pixel that is inside the texture. For the 10 x 10 block at (-2,
    // -3) it is 3 * 10 + 0 + 2 = 32, which is column 2 of row 3.
    const int64_t first = (y < 0 ? -int64_t(y) * width : 0) + std::max(x, 0) - x;
    // Uploaded one row at a time because the source rows are longer than the clipped ones and must
    // be stepped by the full width.
    for (int64_t i = 0; i < ch; ++i) {
      GLTexture_SubImage(texture, std::max(x, 0), std::max(y, 0) + int32_t(i), int32_t(cw), 1,
                         pixels + 4 * (first + i * width));
    }
  }
  GLTexture_BindDefault();  // the stages stay true to what GL has bound
}

void GR_CopyTextureRegion(STexture* destination, int32_t dx, int32_t dy, STexture* source, int32_t sx, int32_t sy,
                          int32_t width, int32_t height) {
  if (!destination || !source || !GR_EnsureDevice()) return;
  if (destination->framebuffer == kGLNone || destination->framebuffer == 0) GLTexture_Prepare(destination);
  if (destination->framebuffer == kGLNone || destination->framebuffer == 0) return;
  // Vertices batched so far belong to the current target, so they are drawn before the framebuffer
  // and matrices change.
  Batch_Flush();
  float view[16], projection[16], world[16];
  GR_GetMatrix(MATRIX_VIEW, view);
  GR_GetMatrix(MATRIX_PROJECTION, projection);
  GR_GetMatrix(MATRIX_WORLD, world);
  GR_BindFramebuffer(destination->framebuffer);
  const int32_t sign = RenderTarget_VerticalSign;
  // The sign is switched only while the projection is built, so that the quad is laid out for the
  // destination and later projections are unaffected.
  RenderTarget_VerticalSign = -1;
  GR_D3D_SetProjectionOrtho(0, 0, float(destination->width), float(destination->height), 0);
  RenderTarget_VerticalSign = sign;
  gl.Viewport(0, 0, destination->width, destination->height);
  gl.Scissor(0, 0, destination->width, destination->height);
  // A size below 1 is replaced by 1 to keep the divisions below defined. With a source 256 wide,
  // sx 64 and width 32 give u from 0.25 to 0.375.
  const float sw = float(source->width > 0 ? source->width : 1), sh = float(source->height > 0 ? source->height : 1);
  const float x1 = float(dx), y1 = float(dy), x2 = float(dx + width), y2 = float(dy + height);
  Texture_DrawQuad(source, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, x1, y1, x2, y1, x2, y2, x1, y2,
                   float(sx) / sw, float(sy) / sh, float(sx + width) / sw, float(sy + height) / sh);
  // The quad has to be drawn while the destination and its matrices are still set; restoring them
  // first would send it to the wrong place.
  Batch_Flush();
  GR_SetMatrices(world, view, projection);
  const int32_t* applied = GraphicsDevice.appliedViewport;
  GR_SetViewportAndScissor(applied[0], applied[1], applied[2], applied[3]);
  GR_BindFramebuffer(RenderTarget_CurrentFramebuffer());
}
