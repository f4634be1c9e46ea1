/*
 * Turns tile words into textured quads. A draw call first has TileLayoutOf work out where the
 * tiles lie on the texture, then ImageTileOf reduces each word to an image tile, with 0 meaning
 * that nothing is drawn. The tile goes to QuadOf when its texture coordinates can be used
 * directly, or to PartOf when the texture-page entry is trimmed. Both read the mirror, flip and
 * rotate bits from the same word, so a change to the orientation rules has to be made in both.
 */
#include "drawing/tilesets.h"

#include <algorithm>
#include <cstring>

#include "drawing/background.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

uint32_t STileSet::ImageTile(int32_t tile, int32_t frame) const {
  if (!tileIds || tile < 0 || tile >= tileCount || frame < 0 || frame >= frames) return 0;
  uint32_t id;
  // The table is grouped by tile, then frame: with 4 frames, tile 3 at frame 2 is entry 2 + 4 x 3
  // = 14, at byte 56. The copy avoids an aligned read from a byte pointer, and the 64-bit sum
  // keeps large tables from overflowing.
  std::memcpy(&id, tileIds + 4 * (int64_t(frame) + int64_t(frames) * tile), 4);
  return id;
}

const STileSet* Background_GetTileSet(int32_t index) {
  const CBackground* background = Background_Get(index);
  // Points into the background itself, so the result must not outlive it.
  return background ? &background->m_tileSet : nullptr;
}

namespace {

// The low 19 bits hold the tile index, up to 524287; the orientation bits lie above them.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28, kTileFlip = 1u << 29, kTileRotate = 1u << 30;

// How the tiles of a tile set lie on its texture: the texture, the tile's
// size in texture coordinates, the first tile's corner and the step from one
// tile to the next; direct when a tile's quad can be cut straight from it.
struct STileLayout {
  const STileSet* set = nullptr;
  STexture* texture = nullptr;
  // Null when the background has its own texture; direct is then true, so PartOf is not reached
  // without an entry.
  uint8_t* entry = nullptr;
  bool direct = false;
  float us = 0, vs = 0, uo = 0, vo = 0, su = 0, sv = 0;
};

bool TileLayoutOf(int32_t index, STileLayout& out) {
  CBackground* background = Background_Get(index);
  if (!background) return false;
  const STileSet& set = background->m_tileSet;
  // Draw_Tilemap divides by the tile size, so zero must be refused here.
  if (set.tileWidth <= 0 || set.tileHeight <= 0) return false;
  out.set = &set;
  const float tw = float(set.tileWidth), th = float(set.tileHeight), bx = float(set.borderX), by = float(set.borderY);
  if (background->m_pageEntry) {
    out.entry = const_cast<uint8_t*>(background->m_pageEntry);
    const STexturePageEntry e = TexturePageEntry_Read(out.entry);
    STextureEntry* t = Texture_GetEntry(e.texture);
    if (!t || e.fullWidth <= 0 || e.fullHeight <= 0) return false;
    out.texture = t->texture;
    // Direct only if the stored part fills the whole image; with trimmed edges, a tile may lie
    // partly outside the stored pixels.
    out.direct = e.targetX == 0 && e.targetY == 0 && e.targetWidth == e.fullWidth && e.targetHeight == e.fullHeight;
    // Scale from image pixels to page pixels: an image 256 wide stored 128 wide gives 0.5, so a
    // 16-pixel tile spans 8 page pixels.
    const float rx = float(e.sourceWidth) / float(e.fullWidth), ry = float(e.sourceHeight) / float(e.fullHeight);
    out.us = t->invWidth * tw * rx, out.vs = t->invHeight * th * ry;
    out.uo = t->invWidth * (float(e.sourceX) + bx * rx), out.vo = t->invHeight * (float(e.sourceY) + by * ry);
    // One tile to the next: the tile and the borders on both sides.
    out.su = t->invWidth * (tw + 2 * bx) * rx, out.sv = t->invHeight * (th + 2 * by) * ry;
    return true;
  }
  STextureEntry* t = Texture_GetEntry(background->m_texture);
  if (!t || t->width <= 0 || t->height <= 0) return false;
  out.texture = t->texture;
  out.direct = true;
  out.us = tw / float(t->width), out.vs = th / float(t->height);
  out.uo = bx / float(t->width), out.vo = by / float(t->height);
  // uo is one border's width in texture coordinates, so the step is a tile plus two borders, as in
  // the entry case.
  out.su = out.us + 2 * out.uo, out.sv = out.vs + 2 * out.vo;
  return true;
}

// The image tile a word shows at an animation frame, 0 for none: an index
// at or past the tile count shows nothing, and a table of no frames counts
// as one frame.
uint32_t ImageTileOf(const STileSet& set, uint32_t word, int32_t frame) {
  const uint32_t index = word & kTileIndexMask;
  // The signed 64-bit comparison makes a negative tile count reject every index.
  if (index == 0 || int64_t(index) >= int64_t(set.tileCount)) return 0;
  // Without a table the index is itself the image tile, whereas STileSet::ImageTile gives 0 in
  // that case.
  if (!set.tileIds) return index;
  const int32_t frames = set.frames > 0 ? set.frames : 1;
  if (frame < 0 || frame >= frames) frame = 0;
  uint32_t id;
  std::memcpy(&id, set.tileIds + 4 * (int64_t(frame) + int64_t(frames) * index), 4);
  return id;
}

void QuadOf(const STileLayout& l, uint32_t tile, uint32_t word, float x, float y, float depth) {
  const STileSet& set = *l.set;
  const int32_t columns = set.columns > 0 ? set.columns : 1;
  // With 5 columns, tile 13 lies in column 3 of row 2.
  float uL = float(int64_t(tile) % columns) * l.su + l.uo, vT = float(int64_t(tile) / columns) * l.sv + l.vo;
  float uR = uL + l.us, vB = vT + l.vs;
  // Swapping the edges reverses the image without moving the quad. This comes before the rotation,
  // so the turn applies to the already mirrored or flipped tile.
  if (word & kTileMirror) std::swap(uL, uR);
  if (word & kTileFlip) std::swap(vT, vB);
  // Corners top-left, top-right, bottom-left, bottom-right.
  float u[4] = {uL, uR, uL, uR}, v[4] = {vT, vT, vB, vB};
  if (word & kTileRotate) {
    // A clockwise quarter turn: the top-left corner shows the image's bottom-left, and the
    // top-right its top-left.
    const float ru[4] = {uL, uL, uR, uR}, rv[4] = {vB, vT, vB, vT};
    std::copy(ru, ru + 4, u);
    std::copy(rv, rv + 4, v);
  }
  const float w = float(set.tileWidth), h = float(set.tileHeight);
  const float px[4] = {x, x + w, x, x + w}, py[4] = {y, y, y + h, y + h};
  auto* out = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, l.texture, 24, 6));
  if (!out) return;
  // Two triangles that share the edge between corners 1 and 2.
  const int32_t order[6] = {0, 1, 2, 2, 1, 3};
  for (int32_t i = 0; i < 6; ++i) out[i] = {px[order[i]], py[order[i]], depth, 0xFFFFFFFFu, u[order[i]], v[order[i]]};
}

// A tile of a trimmed entry, through the entry's part draw.
void PartOf(const STileLayout& l, uint32_t tile, uint32_t word, float x, float y) {
  const STileSet& set = *l.set;
  const int32_t columns = set.columns > 0 ? set.columns : 1;
  const float tw = float(set.tileWidth), th = float(set.tileHeight);
  // Here positions are in image pixels, not texture coordinates: tile 13 of 5 columns, 16 wide
  // with a border of 2, starts at 2 + 3 x 20 = 62.
  const float left = float(set.borderX) + float(int64_t(tile) % columns) * (tw + 2 * float(set.borderX));
  const float top = float(set.borderY) + float(int64_t(tile) / columns) * (th + 2 * float(set.borderY));
  const bool mirror = word & kTileMirror, flip = word & kTileFlip, rotate = word & kTileRotate;
  float dx = 0, dy = 0;
  if (!rotate) {
    // A scale of -1 draws back from the anchor, so the anchor moves to the far edge to keep the
    // tile in its cell.
    dx = mirror ? tw : 0, dy = flip ? th : 0;
  } else {
    // After the quarter turn the image's x axis runs down and its y axis runs left, so mirror now
    // decides dy and flip decides dx. The unflipped case needs the offset th.
    dx = flip ? 0 : th, dy = mirror ? tw : 0;
  }
  TexturePage_DrawPart(l.entry, 0xFFFFFF, left, top, tw, th, x + dx, y + dy, mirror ? -1.0f : 1.0f,
                       flip ? -1.0f : 1.0f, rotate ? -1.5707964f : 0.0f, 1.0f);
}

}  // namespace

void Draw_Tilemap(int32_t tileset, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask, float frame,
                  float x, float y, float depth, const int32_t* rect) {
  STileLayout l;
  if (!cells || width <= 0 || height <= 0 || !TileLayoutOf(tileset, l)) return;
  const int32_t tw = l.set->tileWidth, th = l.set->tileHeight;
  const int32_t k = int32_t(frame);
  int32_t c0 = 0, r0 = 0, c1 = width, r1 = height;
  // Only direct layouts are limited to the rectangle; trimmed ones go through every cell.
  if (l.direct && rect) {
    const int64_t px = int64_t(x), py = int64_t(y);
    c0 = int32_t(std::max<int64_t>(0, (rect[0] - px) / tw));
    r0 = int32_t(std::max<int64_t>(0, (rect[1] - py) / th));
    // Adding tw makes the end column cover a partly visible tile: with tw 16, x 0 and a right edge
    // of 100, 116 / 16 = 7, so column 6 (96 to 111) is the last drawn. A rectangle wholly left of
    // the map gives 0 and an empty loop.
    c1 = int32_t(std::min<int64_t>(width, std::max<int64_t>(0, (rect[2] + tw - px) / tw)));
    r1 = int32_t(std::min<int64_t>(height, std::max<int64_t>(0, (rect[3] + th - py) / th)));
  }
  for (int32_t r = r0; r < r1; ++r)
    for (int32_t c = c0; c < c1; ++c) {
      // The mask comes before the index and orientation are read, so it can remove either.
      const uint32_t word = cells[int64_t(r) * width + c] & mask;
      const uint32_t tile = ImageTileOf(*l.set, word, k);
      if (tile == 0) continue;
      const float cx = x + float(c * tw), cy = y + float(r * th);
      if (l.direct) QuadOf(l, tile, word, cx, cy, depth);
      else PartOf(l, tile, word, cx, cy);
    }
}

void Draw_TilemapCells(int32_t tileset, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask,
                       float frame, float x, float y, float depth) {
  Draw_Tilemap(tileset, cells, width, height, mask, frame, x, y, depth, GraphicsDevice.visibleRect);
}

void Draw_TileData(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth) {
  STileLayout l;
  if (!TileLayoutOf(tileset, l)) return;
  const int32_t frames = l.set->frames;
  // Handling -1 and 0 apart keeps the remainder from overflowing or dividing by zero. Otherwise
  // frames wrap: frame 7 of 3 becomes 1. A negative remainder is turned into frame 0 by
  // ImageTileOf.
  if (frames == -1) frame = 0;
  else if (frames != 0) frame %= frames;
  const uint32_t tile = ImageTileOf(*l.set, data, frame);
  if (tile == 0) return;
  if (l.direct) QuadOf(l, tile, data, x, y, depth);
  else PartOf(l, tile, data, x, y);
}
