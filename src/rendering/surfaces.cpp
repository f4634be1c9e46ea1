/*
 * Keeps surfaces, textures that can be drawn to and are found by integer id, and switches drawing
 * to them and back. Creating one makes a record and a texture; the draw calls look the id up and
 * hand its texture to the texture code. Setting slot 0 as target saves the viewport, view,
 * projection flag and target ids on a stack that moves in step with the render target's own, and a
 * reset restores them. A surface that is still a target is released before its texture is freed.
 */
#include "rendering/surfaces.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/bitmap.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/pixel_readback.h"
#include "rendering/render_target.h"
#include "rendering/rendering_frame.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_table.h"

// The size getters answer from these for the application surface, not from its record. They fall
// to 1 x 1 when its texture is freed or cannot be made.
int32_t Surface_ApplicationWidth = 0, Surface_ApplicationHeight = 0;

namespace {

constexpr int32_t kMaxBitmapSide = 16384;

// Never destroyed: a process that ends by exit() keeps its surfaces reachable.
std::map<int32_t, SSurface*>& Surfaces = *new std::map<int32_t, SSurface*>;
// Moves past each new id and is not set back by Surface_FreeAll, so a stale id from before does
// not soon name a new surface.
int32_t NextId = 0;
int32_t TargetIds[4] = {-1, -1, -1, -1};
// A flat array of saved levels. Within a level, words 0 to 3 are the viewport, 4 to 8 the view
// area as raw float bits, 9 the projection flag and 10 to 13 the four target ids.
// Surface_SetTarget and Surface_ResetTarget must agree on this layout.
int32_t Stack[kSurfaceStackWords];
int32_t StackCount = 0;
SSurfaceRoomHooks RoomHooks;

// The second test matters when no application surface is set: the marker value itself must not
// count as one.
bool IsApplication(int32_t id) { return id == Run_ApplicationSurface && id != kNoApplicationSurface; }

void SetView(float x, float y, float w, float h, float angle) {
  if (Run_Version2 && RoomHooks.setViewCamera) {
    RoomHooks.setViewCamera(x, y, w, h, angle);
  } else {
    GR_D3D_SetView2D(x, y, w, h, angle);
  }
}

bool IsTarget(int32_t id) { return std::find(std::begin(TargetIds), std::end(TargetIds), id) != std::end(TargetIds); }

// Resets the target until the surface is no target any more.
void ReleaseTarget(int32_t id) {
  // Each reset brings back an older set of targets, which may hold the same id again, hence the
  // loop. When nothing is left to pop, the id is wiped from the slots directly, which also ends
  // the loop. The guard limits it to one pass more than the stack has levels.
  for (int32_t guard = 0; IsTarget(id) && guard <= kSurfaceStackWords / kSurfaceLevelWords; ++guard) {
    if (!Surface_ResetTarget()) {
      for (int32_t& target : TargetIds) {
        if (target == id) target = -1;
      }
    }
  }
}

// A negative id makes a new record; any other id must already have one, which is reused so that
// the id survives a resize. On failure the record is deleted as well, so the id stops existing and
// -1 is returned.
int32_t CreateWith(int32_t width, int32_t height, int32_t id, bool stencil, int32_t formatKind, bool windowOrder) {
  SSurface* surface;
  if (!GLTexture_SizeFits(width, height)) {
    // A size GL cannot hold fails as a failed texture does, before any is made.
    if (id >= 0) {
      surface = Surface_Get(id);
      if (!surface) return -1;
      // Must run while the record is still in the map, because Surface_FreeTexture finds the
      // surface by id and also releases it as a target.
      if (surface->texture >= 0) Surface_FreeTexture(id);
      if (IsApplication(id)) Surface_ApplicationWidth = Surface_ApplicationHeight = 1;
      Surfaces.erase(id);
      delete surface;
    }
    return -1;
  }
  if (id < 0) {
    id = NextId;
    while (Surfaces.count(id)) ++id;
    surface = new SSurface;
    surface->id = id;
    Surfaces[id] = surface;
    NextId = id + 1;
  } else {
    surface = Surface_Get(id);
    if (!surface) return -1;
  }
  const int32_t texture = Texture_CreateEmpty(width, height, true, stencil, formatKind, windowOrder);
  if (texture < 0 || !Texture_GetObject(texture)) {
    // An entry may have been taken in the texture table without a usable object behind it; it is
    // given back here.
    if (texture >= 0) Texture_Free(texture);
    if (IsApplication(id)) Surface_ApplicationWidth = Surface_ApplicationHeight = 1;
    Surfaces.erase(id);
    delete surface;
    return -1;
  }
  surface->texture = texture;
  surface->width = width;
  surface->height = height;
  if (IsApplication(id)) {
    Surface_ApplicationWidth = width;
    Surface_ApplicationHeight = height;
  }
  return id;
}

STexture* TextureOf(int32_t id) {
  const SSurface* surface = Surface_Get(id);
  return surface ? Texture_GetObject(surface->texture) : nullptr;
}

}  // namespace

void Surface_SetRoomHooks(const SSurfaceRoomHooks& hooks) { RoomHooks = hooks; }

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
  return CreateWith(width, height, id, false, 0, IsApplication(id));
}

int32_t Surface_CreateApplication(int32_t width, int32_t height) { return CreateWith(width, height, -1, false, 0, true); }

int32_t Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t formatKind) {
  return CreateWith(width, height, id, true, formatKind, false);
}

SSurface* Surface_Get(int32_t id) {
  const auto found = Surfaces.find(id);
  return found == Surfaces.end() ? nullptr : found->second;
}

bool Surface_Exists(int32_t id) { return Surface_Get(id) != nullptr; }

int32_t Surface_GetWidth(int32_t id) {
  if (IsApplication(id)) return Surface_ApplicationWidth;
  const SSurface* surface = Surface_Get(id);
  return surface ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
  if (IsApplication(id)) return Surface_ApplicationHeight;
  const SSurface* surface = Surface_Get(id);
  return surface ? surface->height : -1;
}

int32_t Surface_GetTexture(int32_t id) {
  const SSurface* surface = Surface_Get(id);
  return surface ? surface->texture : -1;
}

// Frees the texture but keeps the record, so the id still exists, with texture -1 and size 0 x 0,
// ready for Surface_Create to fill again. The flush comes first so that queued draws using the
// texture are issued while it is still there.
int32_t Surface_FreeTexture(int32_t id) {
  SSurface* surface = Surface_Get(id);
  if (!surface) return 0;
  Batch_Flush();
  ReleaseTarget(id);
  GR_ForgetDeferredSurface(id);
  if (surface->texture >= 0) Texture_Free(surface->texture);
  surface->texture = -1;
  surface->width = surface->height = 0;
  if (IsApplication(id)) Surface_ApplicationWidth = Surface_ApplicationHeight = 1;
  return 1;
}

void Surface_Free(int32_t id, bool force) {
  if (IsApplication(id) && !force) return;
  SSurface* surface = Surface_Get(id);
  if (!surface) return;
  Batch_Flush();
  ReleaseTarget(id);
  GR_ForgetDeferredSurface(id);
  if (surface->texture >= 0) Texture_Free(surface->texture);
  Surfaces.erase(id);
  delete surface;
}

// The old pixels are lost. If the new texture cannot be made, the surface itself is gone too, not
// just its old size.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
  return Surface_FreeTexture(id) != 0 && Surface_Create(width, height, id) >= 0;
}

std::vector<int32_t> Surface_Ids() {
  std::vector<int32_t> ids;
  for (const auto& [id, surface] : Surfaces) ids.push_back(id);
  return ids;
}

void Surface_FreeAll() {
  std::vector<int32_t> ids;
  for (const auto& [id, surface] : Surfaces) ids.push_back(id);
  for (int32_t id : ids) {
    ReleaseTarget(id);
    GR_ForgetDeferredSurface(id);
    SSurface* surface = Surfaces[id];
    if (surface->texture >= 0) Texture_Free(surface->texture);
    delete surface;
  }
  Surfaces.clear();
  StackCount = 0;
  for (int32_t& target : TargetIds) target = -1;
  Run_ApplicationSurface = kNoApplicationSurface;
}

// Only slot 0 saves a level and changes the viewport and view. Slots 1 to 3 just add a surface to
// the present target, and the reset of slot 0 puts back all four ids together.
bool Surface_SetTarget(int32_t slot, int32_t id) {
  if (slot < 0 || slot > 3 || !GR_EnsureDevice()) return false;
  Batch_Flush();
  const SSurface* surface = Surface_Get(id);
  STexture* texture = surface ? Texture_GetObject(surface->texture) : nullptr;
  if (!texture || StackCount > kSurfaceStackWords - kSurfaceLevelWords) return false;
  if (slot != 0) {
    TargetIds[slot] = id;
    return RenderTarget_Set(slot, texture) != 0;
  }
  // The level is taken now and pushed only once the framebuffer is bound, so
  // a refused set leaves the stack as it was.
  int32_t level[kSurfaceLevelWords];
  std::memcpy(level, GraphicsDevice.viewport, 4 * sizeof(int32_t));
  static_assert(sizeof(float) == sizeof(int32_t));
  // The floats are copied bit for bit into integer words, which works because the assertion above
  // holds both types to the same size.
  std::memcpy(level + 4, GraphicsDevice.viewArea, sizeof GraphicsDevice.viewArea);
  level[9] = GR_Plain2DProjection ? 1 : 0;
  std::memcpy(level + 10, TargetIds, sizeof TargetIds);
  if (!RenderTarget_Push()) {
    Error_Show("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
               false);
    return false;
  }
  if (!RenderTarget_Set(0, texture)) {
    // Undoes the push, so the render target's stack and this one keep the same depth.
    RenderTarget_Pop();
    return false;
  }
  std::memcpy(Stack + StackCount, level, sizeof level);
  StackCount += kSurfaceLevelWords;
  // One view unit becomes one pixel: a 320 x 240 surface gets a 320 x 240 viewport and a view of
  // the same size from 0, 0.
  GR_D3D_SetViewport(0, 0, surface->width, surface->height);
  SetView(0, 0, float(surface->width), float(surface->height), 0);
  TargetIds[0] = id;
  GR_MarkViewBoundsDirty();
  return true;
}

bool Surface_ResetTarget() {
  if (!GraphicsDevice.glReady) return false;
  Batch_Flush();
  if (!RenderTarget_Pop()) return false;
  // The render target had a level but none was saved here, so there is no view to restore; slot 0
  // is cleared and the caller is told false.
  if (StackCount == 0) {
    TargetIds[0] = -1;
    return false;
  }
  StackCount -= kSurfaceLevelWords;
  const int32_t* level = Stack + StackCount;
  std::memcpy(TargetIds, level + 10, sizeof TargetIds);
  GR_Plain2DProjection = level[9] != 0;
  // On leaving the last surface while the GUI is being drawn, the hook sets up the drawing state
  // in place of the saved viewport and view.
  if (StackCount == 0 && RoomHooks.drawingGUI && RoomHooks.drawingGUI() && RoomHooks.beginGUIDraw) {
    RoomHooks.beginGUIDraw();
  } else {
    GR_D3D_SetViewport(level[0], level[1], level[2], level[3]);
    float area[5];
    std::memcpy(area, level + 4, sizeof area);
    SetView(area[0], area[1], area[2], area[3], area[4]);
  }
  GR_MarkViewBoundsDirty();
  return true;
}

int32_t Surface_StackWords() { return StackCount; }
int32_t Surface_GetTargetId(int32_t slot) { return slot >= 0 && slot < 4 ? TargetIds[slot] : -1; }

void Surface_Draw(int32_t id, float x, float y) {
  if (const SSurface* surface = Surface_Get(id)) Texture_DrawSimple(surface->texture, x, y);
}

void Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                     float alpha) {
  if (const SSurface* surface = Surface_Get(id)) {
    Texture_DrawExt(surface->texture, colour, 0, 0, x, y, xscale, yscale, angle * kDegToRad, alpha);
  }
}

bool Surface_CopyOntoWindow(int32_t id) {
  STexture* texture = TextureOf(id);
  if (!GraphicsDevice.glReady || !GraphicsDevice.framebufferBlit || !texture || texture->framebuffer == kGLNone ||
      texture->framebuffer == 0)
    return false;
  const int32_t width = texture->width, height = texture->height;
  Batch_Flush();
  gl.BindFramebuffer(kGLReadFramebuffer, texture->framebuffer);
  gl.BindFramebuffer(kGLDrawFramebuffer, RenderTarget_CurrentFramebuffer());
  // A surface keeps the room's top row first and the window shows it at the
  // top: the copy turns it over. With the window blue first and the surface
  // made in its order that is a plain copy of rows for the driver.
  gl.Disable(GL_SCISSOR_TEST);
  // The destination runs from height down to 0, which flips the rows: with 480 rows, source row 0
  // lands in row 479. The scissor test is off during the copy because it would clip a blit as it
  // clips a draw.
  gl.BlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  gl.Enable(GL_SCISSOR_TEST);
  GR_BindFramebuffer(RenderTarget_CurrentFramebuffer());
  return true;
}

void Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float width, float height, float alpha) {
  const SSurface* surface = Surface_Get(id);
  // The negated comparisons also turn away NaN. The surface size is tested because it is the
  // divisor below and is 0 after Surface_FreeTexture. A width of 640 on a 320 wide surface gives a
  // scale of 2.
  if (!surface || !(width > 0) || !(height > 0) || surface->width <= 0 || surface->height <= 0) return;
  Texture_DrawExt(surface->texture, colour, 0, 0, x, y, width / float(surface->width), height / float(surface->height),
                  0, alpha);
}

bool Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float alpha) {
  const SSurface* surface = Surface_Get(id);
  if (!surface) {
    Error_ShowRuntime("Trying to use non-existing surface.", false);
    return false;
  }
  Texture_DrawPart(surface->texture, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
  return true;
}

void Surface_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha) {
  if (const SSurface* surface = Surface_Get(id)) {
    Texture_DrawGeneral(surface->texture, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale,
                        angle * kDegToRad, alpha);
  }
}

void Surface_DrawTiled(int32_t id, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                       float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) {
  if (const SSurface* surface = Surface_Get(id)) {
    Texture_DrawTiled(surface->texture, htiled, vtiled, colour, 0, 0, x, y, xscale, yscale, areaLeft, areaTop,
                      areaWidth, areaHeight, alpha);
  }
}

TBitmap* Surface_CreateBitmap(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  STexture* texture = TextureOf(id);
  if (!texture || !GR_EnsureDevice()) return nullptr;
  if (w < 1 || h < 1 || w > kMaxBitmapSide || h > kMaxBitmapSide) return nullptr;
  Batch_Flush();
  const int64_t W = texture->width, H = texture->height;
  uint8_t* buffer;
  if (x < 0 || y < 0 || int64_t(x) + w > W || int64_t(y) + h > H) {
    DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w,
                         h);
    buffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
    // The part of the request that lies on the surface. With W = 100, x = -10 and w = 50 it is 40
    // wide; x = 80 and w = 50 gives 20; x = -10 and w = 200 gives 100. A request wholly outside
    // gives zero or less, and nothing is read.
    const int64_t readWidth = int64_t(x) + w > W ? W - std::max(x, 0) : int64_t(w) + std::min(x, 0);
    const int64_t readHeight = int64_t(y) + h > H ? H - std::max(y, 0) : int64_t(h) + std::min(y, 0);
    if (readWidth > 0 && readHeight > 0) {
      uint8_t* part = GR_ReadSurfacePixels(texture, std::max(x, 0), std::max(y, 0), int32_t(readWidth),
                                           int32_t(readHeight));
      if (part) {
        // Where the part starts inside the requested block: x = -10 places its first pixel in
        // column 10, so pixels keep their position relative to the request.
        const int64_t column = x < 0 ? -int64_t(x) : 0, row0 = y < 0 ? -int64_t(y) : 0;
        for (int64_t row = 0; row < readHeight; ++row) {
          std::memcpy(buffer + ((row0 + row) * w + column) * 4, part + row * readWidth * 4, size_t(readWidth) * 4);
        }
        MemoryManager::Free(part);
      }
    }
  } else {
    buffer = GR_ReadSurfacePixels(texture, x, y, w, h);
    // A failed read gives no bitmap here, while in the clipped case above the bitmap is still made
    // from the block as allocated.
    if (!buffer) return nullptr;
  }
  TBitmap* bitmap = TBitmap::Create();
  bitmap->SetPixelFormat(kPixel32);
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  GR_CopyRowsIntoBitmap(bitmap, buffer, w, h);
  MemoryManager::Free(buffer);
  return bitmap;
}

uint8_t* Surface_ReadRect(int32_t id, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  const SSurface* surface = Surface_Get(id);
  STexture* texture = TextureOf(id);
  if (!surface || !texture || *width < 1 || *height < 1) return nullptr;
  // Clips the rectangle in 64 bits so that adding position and size cannot overflow. On a 100 wide
  // surface, x = -10 and width 50 become 0 and 40. The caller's values change only when some part
  // remains.
  const int64_t left = std::max<int64_t>(*x, 0), top = std::max<int64_t>(*y, 0);
  const int64_t right = std::min<int64_t>(int64_t(*x) + *width, surface->width);
  const int64_t bottom = std::min<int64_t>(int64_t(*y) + *height, surface->height);
  if (right <= left || bottom <= top) return nullptr;
  *x = int32_t(left);
  *y = int32_t(top);
  *width = int32_t(right - left);
  *height = int32_t(bottom - top);
  return GR_ReadSurfacePixels(texture, *x, *y, *width, *height);
}

bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height) {
  if (!Surface_Exists(id)) return false;
  *width = Surface_GetWidth(id);
  *height = Surface_GetHeight(id);
  return true;
}

uint8_t* Surface_ReadPixels(int32_t id, int32_t width, int32_t height) {
  int32_t x = 0, y = 0, w = width, h = height;
  uint8_t* part = Surface_ReadRect(id, &x, &y, &w, &h);
  // An unclipped read is passed on as it is. Either way the caller gets a block it must release
  // with MemoryManager::Free.
  if (!part || (w == width && h == height)) return part;
  // Callers expect width x height: the part that lies on the surface, zeros around.
  auto* block = static_cast<uint8_t*>(
      MemoryManager::Alloc(uint64_t(width) * uint64_t(height) * 4, __FILE__, __LINE__, true));
  for (int32_t row = 0; row < h; ++row) {
    // The two blocks have different row lengths: for 64 x 64 asked of a 50 x 40 surface, row 1
    // moves from byte 200 to byte 256.
    std::memcpy(block + size_t(row) * size_t(width) * 4, part + size_t(row) * size_t(w) * 4, size_t(w) * 4);
  }
  MemoryManager::Free(part);
  return block;
}

void Surface_WritePixels(int32_t id, const uint8_t* pixels, int32_t width, int32_t height) {
  STexture* texture = TextureOf(id);
  if (texture) GR_UpdateTextureRegion(pixels, texture, 0, 0, width, height);
}
