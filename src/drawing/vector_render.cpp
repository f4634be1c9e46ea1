// Drawing vector sprites: the triangles of one placed shape (points
// transformed, colours through the colour transform and the draw colour,
// texture coordinates per fill kind, and the anti-aliased fringe), whole
// frames with their clip masks in the stencil, tiled frames, and the shapes
// scripts place one by one with their own stack of masks.
#include <algorithm>
#include <cmath>
#include <vector>

#include "drawing/display_functions.h"
#include "drawing/sprite.h"
#include "drawing/vector_data.h"
#include "foundation/console.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/shaders.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

namespace {

// These constants drive nested clipping: each mask adds one to the stencil where it covers, so
// starting from 0 a pixel inside both of two masks holds 2, and content is drawn only where the
// stencil equals the number of live masks.
constexpr int32_t kStencilAlways = 8, kStencilEqual = 3;
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;

// The page texture a sprite's shapes may be drawn with (a script shader
// samples it), and where its first entry lies on it.
struct SShapePageTexture {
  STexture* texture = nullptr;
  float u = 0, v = 0;
  // True only when a script shader is pending at the time of the lookup. It makes solid fills and
  // lines go out as textured vertices, all at the one fixed (u, v).
  bool shader = false;
};

// Everything one item is drawn with.
struct SShapeDraw {
  // Borrowed, like gradient: both point at matrices in the caller's frame and must outlive the
  // RenderShape call. Anything that keeps an SShapeDraw longer has to copy the matrix and set both
  // pointers again.
  const float* m = nullptr;  // shape twips to world
  bool antialias = false;
  const float* gradient = nullptr;
  // d is the draw colour and goes with add to colour the body of the shape; e is the same colour
  // with alpha 0 and goes with fringeAdd to colour the outer rim of the fringe.
  int32_t d[4] = {}, e[4] = {}, multiply[4] = {}, add[4] = {}, fringeAdd[4] = {};
  SShapePageTexture page;
  float aaScale = 1;
};

// The per-mesh scratch points: transformed points, their fringe points, the
// same for the line part. Made once, at the first draw.
struct SScratch {
  // Each buffer holds 65536 pairs, which is 131072 floats or 512 KiB. That is as many points as a
  // 16-bit index can name, so no triangle or edge index can reach past the end.
  std::vector<float> points, fringe, linePoints, lineFringe;
  SScratch()
      : points(kVectorMaxMeshPoints * 2), fringe(kVectorMaxMeshPoints * 2), linePoints(kVectorMaxMeshPoints * 2),
        lineFringe(kVectorMaxMeshPoints * 2) {}
};
// One set of buffers is shared by all drawing and overwritten by each mesh. This works because
// Emit copies the vertices into the batch before the next mesh is transformed; it also means two
// threads must not draw shapes at once.
SScratch& Scratch() {
  static SScratch scratch;
  return scratch;
}

// Expects channels already clamped to 0..255. A negative or larger value would spill its bits into
// the neighbouring channels.
uint32_t PackColour(const int32_t (&c)[4]) {
  return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
}
int32_t ColourByte(uint32_t colour, int k) { return int32_t((colour >> (8 * k)) & 0xFF); }

// A solid colour through the draw colour and the colour transform
// (arithmetic shifts), each channel clamped to 0..255.
uint32_t SolidColour(uint32_t c, const int32_t* d, const int32_t* multiply, const int32_t* add) {
  int32_t out[4];
  // Both steps divide by 256 and round down, so with multiply 256 and add 0 a full channel loses
  // one: 255 * 255 = 65025, shifted gives 254, and 254 * 256 shifted stays 254. A negative
  // multiplier lowers the result and the clamp then stops it at 0.
  for (int k = 0; k < 4; ++k)
    out[k] = std::clamp(add[k] + ((multiply[k] * ((ColourByte(c, k) * d[k]) >> 8)) >> 8), 0, 255);
  return PackColour(out);
}
// A textured fill's colour: the draw colour through the transform, with
// logical shifts.
uint32_t TexturedColour(const int32_t* d, const int32_t* multiply, const int32_t* add) {
  int32_t out[4];
  for (int k = 0; k < 4; ++k) {
    // The product is taken modulo 2^32 and shifted without sign, so 256 * 255 gives exactly 255,
    // while a negative multiplier becomes a large value: -256 * 255 yields 16776961, which clamps
    // to 255 with a small add. SolidColour would give 0 there, so the two functions are not
    // interchangeable.
    const int64_t product = int64_t(uint32_t(uint32_t(multiply[k]) * uint32_t(d[k])) >> 8);
    out[k] = int32_t(std::clamp<int64_t>(add[k] + product, 0, 255));
  }
  return PackColour(out);
}

void Transform(const float* m, const float* in, uint32_t count, float* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const float x = in[2 * i], y = in[2 * i + 1];
    // Row vector times matrix, so the translation sits in elements 12 and 13. Only the 2D part is
    // used; z comes from GR_Depth when the vertex is written.
    out[2 * i] = m[0] * x + m[4] * y + m[12];
    out[2 * i + 1] = m[1] * x + m[5] * y + m[13];
  }
}
// Moves already transformed points outward. The vectors are directions, so they go through the
// rotation and scale of m but not its translation, which the points already contain. There must be
// at least count points, as the reader's one vector per point ensures.
void PushFringeOut(const float* m, const float* points, const float* vectors, uint32_t count, float scale, float* out) {
  for (uint32_t i = 0; i < count; ++i) {
    const float fx = vectors[2 * i] * scale, fy = vectors[2 * i + 1] * scale;
    out[2 * i] = points[2 * i] + m[0] * fx + m[4] * fy;
    out[2 * i + 1] = points[2 * i + 1] + m[1] * fx + m[5] * fy;
  }
}

// One part of a mesh (fill or line) on its way into the batch.
struct SPart {
  const float* world = nullptr;      // transformed points
  const float* fringe = nullptr;     // pushed-out points
  const float* shape = nullptr;      // untransformed points, for texture coordinates
  const float* vectors = nullptr;    // fringe vectors, for texture coordinates
  const std::vector<uint16_t>* triangles = nullptr;
  const std::vector<uint16_t>* fringeEdges = nullptr;
  uint32_t inner = 0, outer = 0;
  STexture* texture = nullptr;
  bool textured = false;
  // With a matrix set, shape must be set too, and vectors as well if a fringe is drawn, because
  // Put computes the texture coordinates from the untransformed points.
  const float* uv = nullptr;  // texture coordinate matrix, or null for a fixed (u, v)
  float u = 0, v = 0;
  float aaScale = 1;
};

// A vertex of point i, inner (world point) or outer (fringe point).
template <typename V>
void Put(V& out, const SPart& p, uint16_t i, bool outer) {
  const float* at = outer ? p.fringe : p.world;
  out.x = at[2 * i];
  out.y = at[2 * i + 1];
  out.z = GR_Depth;
  out.colour = outer ? p.outer : p.inner;
  // Decided at compile time from the vertex size, so the 16-byte vertex, which gets no texture
  // coordinates, never compiles the u and v writes.
  if constexpr (sizeof(V) == sizeof(SVertex24)) {
    if (!p.uv) {
      out.u = p.u, out.v = p.v;
    } else {
      float x = p.shape[2 * i], y = p.shape[2 * i + 1];
      // The outer point is pushed by the same width in shape units as its position was, so the
      // texture carries on across the fringe at the same scale instead of stretching its edge
      // texel.
      if (outer) x += p.vectors[2 * i] * p.aaScale, y += p.vectors[2 * i + 1] * p.aaScale;
      out.u = p.uv[0] * x + p.uv[4] * y + p.uv[12];
      out.v = p.uv[1] * x + p.uv[5] * y + p.uv[13];
    }
  }
}

template <typename V>
void Emit(const SPart& p, bool antialias) {
  const int32_t kind = sizeof(V) == sizeof(SVertex24) ? 24 : 16;
  const int32_t maxVertices = Batch_GetMaxVertices();
  if (antialias && p.fringeEdges) {
    const std::vector<uint16_t>& e = *p.fringeEdges;
    // Each edge becomes a quad of two triangles, hence six vertices. Rounding the piece down to
    // whole edges keeps a quad from being split: a limit of 1000 vertices gives 166 edges, or 996
    // vertices. The lower bound of 1 keeps the loop advancing when the limit is tiny.
    const size_t edges = e.size() / 2, chunk = size_t(std::max(maxVertices / 6, 1));
    for (size_t first = 0; first < edges; first += chunk) {
      const size_t n = std::min(chunk, edges - first);
      V* out = static_cast<V*>(Batch_AllocVertices(PR_TRIANGLELIST, p.texture, kind, int32_t(n * 6)));
      if (!out) return;
      for (size_t k = 0; k < n; ++k) {
        const uint16_t a = e[2 * (first + k)], b = e[2 * (first + k) + 1];
        // The quad runs from the edge a-b on the shape to the same edge pushed out. The inner
        // corners take the body colour and the outer ones the rim colour, and interpolation
        // between them makes the soft border.
        Put(out[0], p, a, false), Put(out[1], p, b, false), Put(out[2], p, a, true);
        Put(out[3], p, a, true), Put(out[4], p, b, false), Put(out[5], p, b, true);
        out += 6;
      }
    }
  }
  const std::vector<uint16_t>& t = *p.triangles;
  const size_t triangles = t.size() / 3, chunk = size_t(std::max(maxVertices / 3, 1));
  for (size_t first = 0; first < triangles; first += chunk) {
    const size_t n = std::min(chunk, triangles - first);
    V* out = static_cast<V*>(Batch_AllocVertices(PR_TRIANGLELIST, p.texture, kind, int32_t(n * 3)));
    if (!out) return;
    for (size_t k = 0; k < n * 3; ++k) Put(out[k], p, t[first * 3 + k], false);
  }
}

void EmitPart(const SPart& p, bool antialias) {
  if (p.textured) Emit<SVertex24>(p, antialias);
  else Emit<SVertex16>(p, antialias);
}

// Falls back to 1 for an unknown or empty texture, because the callers divide by the result.
// TextureHeight does the same.
int32_t TextureWidth(int32_t id) {
  const STextureEntry* e = Texture_GetEntry(id);
  return e && e->width > 0 ? e->width : 1;
}
int32_t TextureHeight(int32_t id) {
  const STextureEntry* e = Texture_GetEntry(id);
  return e && e->height > 0 ? e->height : 1;
}

// The entry of a page-entry index of the sprite, or null.
const uint8_t* PageEntry(const CSprite& sprite, int32_t index) {
  if (index < 0 || size_t(index) >= sprite.m_pageEntries.size()) return nullptr;
  return sprite.m_pageEntries[size_t(index)];
}

// Goes through a temporary so that out may be the same array as a or b, which calls such as
// Mul(uv, uv, page) rely on. With row vectors a is applied first, then b.
void Mul(float* out, const float* a, const float* b) {
  float t[16];
  Matrix_Multiply(t, a, b);
  std::copy(t, t + 16, out);
}
void ScaleTranslate(float* out, float sx, float sy, float tx, float ty) {
  Matrix_Identity(out);
  out[0] = sx, out[5] = sy, out[12] = tx, out[13] = ty;
}

// Draws the item mesh by mesh, the fill part before the line part, so a mesh's lines lie over its
// own fill. Style indices are used without a check here, since the reader has already held them
// against the style lists.
void RenderShape(const CSprite& sprite, const SVectorItem& item, const SShapeDraw& s) {
  if (item.type != SVectorItem::kShape || item.subShapes.empty()) return;
  SScratch& scratch = Scratch();
  const float* m = s.m;
  for (const SVectorSubShape& sub : item.subShapes) {
    // Set when a texture page cannot be found. The continue that follows also skips the current
    // mesh's lines, and the loop then ends for this sub-shape; the next sub-shape starts with the
    // flag cleared.
    bool skipRest = false;
    for (const SVectorMesh& mesh : sub.meshes) {
      if (skipRest) break;
      const uint32_t points = mesh.PointCount();
      const uint32_t vectors = uint32_t(mesh.fringeVectors.size() / 2);
      if (points > kVectorMaxMeshPoints) {
        DebugConsole->Output("SWF subshape has too many verts!!");
        continue;
      }
      if (s.antialias && vectors > kVectorMaxMeshPoints) {
        DebugConsole->Output("SWF subshape has too many aa verts!!");
        continue;
      }
      if (mesh.fillStyle >= 0 && !mesh.triangles.empty()) {
        Transform(m, mesh.points.data(), points, scratch.points.data());
        const bool fringe = s.antialias && vectors > 0;
        if (fringe)
          PushFringeOut(m, scratch.points.data(), mesh.fringeVectors.data(), vectors, s.aaScale, scratch.fringe.data());
        const SVectorFill& fill = sub.fills[size_t(mesh.fillStyle)];
        SPart part;
        part.world = scratch.points.data();
        part.fringe = scratch.fringe.data();
        part.shape = mesh.points.data();
        part.vectors = mesh.fringeVectors.data();
        part.triangles = &mesh.triangles;
        // A null edge list tells Emit to draw no fringe, which covers both antialiasing being off
        // and a mesh that has vectors but no edges.
        part.fringeEdges = fringe && !mesh.fringeEdges.empty() ? &mesh.fringeEdges : nullptr;
        part.aaScale = s.aaScale;
        float uv[16];
        bool draw = true;
        if (fill.type == SVectorFill::kSolid) {
          part.inner = SolidColour(fill.colour, s.d, s.multiply, s.add);
          part.outer = SolidColour(fill.colour, s.e, s.multiply, s.fringeAdd);
          // A pending script shader samples the page texture, so even a flat colour needs a
          // texture and coordinates; every vertex gets the corner of the sprite's first page
          // entry.
          if (s.page.shader) {
            part.textured = true, part.texture = s.page.texture, part.u = s.page.u, part.v = s.page.v;
          }
        } else if (fill.type == SVectorFill::kGradient) {
          if (fill.pageEntry >= 0) {
            const uint8_t* bytes = PageEntry(sprite, fill.pageEntry);
            const STexturePageEntry e = bytes ? TexturePageEntry_Read(bytes) : STexturePageEntry{};
            STexture* texture = bytes ? Texture_GetObject(e.texture) : nullptr;
            if (!texture) {
              skipRest = true;
              continue;
            }
            const float tw = float(TextureWidth(e.texture)), th = float(TextureHeight(e.texture));
            float page[16];
            // The fill matrix takes shape twips to gradient space and s.gradient takes that to
            // 0..1; the page matrix then squeezes 0..1 into the entry's rectangle on the page.
            Mul(uv, fill.matrix, s.gradient);
            // Scaling by the width less one makes coordinate 1 land on the entry's last column
            // rather than on its neighbour: with sourceX 10, sourceWidth 256 and a page 1024 wide,
            // 0 maps to 10/1024 and 1 to 265/1024.
            ScaleTranslate(page, float(e.sourceWidth - 1) / tw, float(e.sourceHeight - 1) / th, float(e.sourceX) / tw,
                           float(e.sourceY) / th);
            Mul(uv, uv, page);
            part.texture = texture;
          } else {
            Mul(uv, fill.matrix, s.gradient);
            part.texture = Texture_GetObject(fill.texture);
          }
          CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, 1);
          CRenderStateManager::SetSamplerState(0, SS_ADDRESSV, 1);
        } else if (fill.type == SVectorFill::kBitmap) {
          draw = fill.bitmapItem >= 0;
          if (draw) {
            const SVectorItem& bitmap = sprite.m_vector->items[size_t(fill.bitmapItem)];
            float place[16];
            if (bitmap.pageEntry >= 0) {
              const uint8_t* bytes = PageEntry(sprite, bitmap.pageEntry);
              const STexturePageEntry e = bytes ? TexturePageEntry_Read(bytes) : STexturePageEntry{};
              STexture* texture = bytes ? Texture_GetObject(e.texture) : nullptr;
              if (!texture) {
                skipRest = true;
                continue;
              }
              // The entry may be stored on the page at another size than the full bitmap, and the
              // fill matrix yields coordinates in full-size pixels. A bitmap 200 wide stored 100
              // wide gives sx = 0.5.
              const float sx = e.fullWidth > 0 ? float(e.sourceWidth) / float(e.fullWidth) : 1.0f;
              const float sy = e.fullHeight > 0 ? float(e.sourceHeight) / float(e.fullHeight) : 1.0f;
              const float tw = float(TextureWidth(e.texture)), th = float(TextureHeight(e.texture));
              // The offset is divided by sx because the next step multiplies everything by sx /
              // tw; together they give (x * sx + sourceX) / tw. With sx 0.5, sourceX 30 and tw
              // 1024, x = 200 becomes (200 + 60) * 0.5 / 1024 = 130/1024.
              ScaleTranslate(place, 1, 1, sx != 0 ? float(e.sourceX) / sx : 0, sy != 0 ? float(e.sourceY) / sy : 0);
              Mul(uv, fill.matrix, place);
              ScaleTranslate(place, sx / tw, sy / th, 0, 0);
              Mul(uv, uv, place);
              part.texture = texture;
            } else {
              part.texture = Texture_GetObject(bitmap.texture);
              // A bitmap without a decoded texture only loses its fill. The mesh's lines and the
              // following meshes are still drawn, unlike the missing page case above.
              draw = part.texture != nullptr;
              ScaleTranslate(place, 1.0f / float(TextureWidth(bitmap.texture)),
                             1.0f / float(TextureHeight(bitmap.texture)), 0, 0);
              Mul(uv, fill.matrix, place);
            }
            const int32_t address = fill.kind == 0 || fill.kind == 2 ? 0 : 1;
            if (draw) {
              CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, address);
              CRenderStateManager::SetSamplerState(0, SS_ADDRESSV, address);
            }
          }
        } else {
          draw = false;
        }
        // Shared end of both textured kinds. The fill's own colour plays no part; the vertices
        // carry the draw colour through the transform, to be combined with the texture.
        if (draw && (fill.type == SVectorFill::kGradient || fill.type == SVectorFill::kBitmap)) {
          if (!part.texture) draw = false;
          part.textured = true;
          part.uv = uv;
          part.inner = TexturedColour(s.d, s.multiply, s.add);
          part.outer = TexturedColour(s.e, s.multiply, s.fringeAdd);
        }
        if (draw) EmitPart(part, fringe);
      }
      if (mesh.lineStyle >= 0 && !mesh.lineTriangles.empty()) {
        // Cut to the scratch size rather than refused. The line indices are 16 bits wide, so
        // points past 65536 could not be named by a triangle anyway.
        const uint32_t linePoints = std::min(mesh.LinePointCount(), kVectorMaxMeshPoints);
        const uint32_t lineVectors =
            std::min(uint32_t(mesh.lineFringeVectors.size() / 2), kVectorMaxMeshPoints);
        Transform(m, mesh.linePoints.data(), linePoints, scratch.linePoints.data());
        const bool fringe = s.antialias && lineVectors > 0;
        if (fringe)
          PushFringeOut(m, scratch.linePoints.data(), mesh.lineFringeVectors.data(), lineVectors, s.aaScale,
                        scratch.lineFringe.data());
        const uint32_t colour = sub.lineColours[size_t(mesh.lineStyle)];
        SPart part;
        part.world = scratch.linePoints.data();
        part.fringe = scratch.lineFringe.data();
        // The shape and vectors pointers stay null here. That holds only as long as lines never
        // set a uv matrix, since Put reads both pointers just in that case.
        part.triangles = &mesh.lineTriangles;
        part.fringeEdges = fringe && !mesh.lineFringeEdges.empty() ? &mesh.lineFringeEdges : nullptr;
        part.inner = SolidColour(colour, s.d, s.multiply, s.add);
        part.outer = SolidColour(colour, s.e, s.multiply, s.fringeAdd);
        if (s.page.shader) part.textured = true, part.texture = s.page.texture, part.u = s.page.u, part.v = s.page.v;
        EmitPart(part, fringe);
      }
    }
  }
}

// Looks only at the sprite's first page entry. Without an entry or its texture the result keeps
// its defaults, so shader stays false and solid parts go out untextured.
SShapePageTexture PageTextureOf(const CSprite& sprite) {
  SShapePageTexture page;
  const uint8_t* bytes = PageEntry(sprite, 0);
  if (!bytes) return page;
  const STexturePageEntry e = TexturePageEntry_Read(bytes);
  STexture* texture = Texture_GetObject(e.texture);
  if (!texture) return page;
  page.texture = texture;
  page.u = float(e.sourceX) / float(TextureWidth(e.texture));
  page.v = float(e.sourceY) / float(TextureHeight(e.texture));
  page.shader = Shader_Pending() != nullptr;
  return page;
}

// The fringe width in shape units that makes one pixel on the target.
float FringeWidth(const float* m) {
  float world[16], view[16], projection[16], wv[16], p[16];
  GR_GetMatrix(2, world);
  GR_GetMatrix(0, view);
  GR_GetMatrix(1, projection);
  Matrix_Multiply(wv, world, view);
  Mul(p, m, wv);
  Mul(p, p, projection);
  auto map = [&](float x, float y, float& ox, float& oy) {
    const float z = GR_Depth;
    const float w = p[3] * x + p[7] * y + p[11] * z + p[15];
    ox = p[0] * x + p[4] * y + p[8] * z + p[12];
    oy = p[1] * x + p[5] * y + p[9] * z + p[13];
    if (w != 0) ox /= w, oy /= w;
  };
  float x0, y0, x1, y1, x2, y2;
  map(0, 0, x0, y0);
  map(1, 0, x1, y1);
  map(0, 1, x2, y2);
  const float vw = float(GraphicsDevice.viewport[2]), vh = float(GraphicsDevice.viewport[3]);
  const float ax = (x1 - x0) * vw, ay = (y1 - y0) * vh, bx = (x2 - x0) * vw, by = (y2 - y0) * vh;
  auto length = [](float sq) { return sq > 0 ? std::sqrt(sq) : std::max(sq, 0.0f); };
  const float l = std::max(length(ax * ax + ay * ay), length(bx * bx + by * by));
  // Clip space is 2 wide across the viewport, so l is twice the step in pixels and 2 / l is units
  // per pixel. At 0.05 pixels per twip l is 0.1 and the width is 20 twips, times the antialias
  // level. A shape scaled to nothing uses 1 instead of dividing by zero.
  return Display_VectorAntialiasLevel * (l / 2 > 0 ? 2 / l : 1.0f);
}

// The stencil and write states a frame or a composed shape changes.
constexpr int32_t kSavedStates[6] = {RS_STENCILREF,  RS_STENCILENABLE,     RS_STENCILFUNC,
                                     RS_STENCILPASS, RS_COLORWRITEENABLE, RS_ZWRITEENABLE};
void SetState(int32_t id, int32_t value) { CRenderStateManager::SetRenderState(id, value); }

// Prepares for drawing a mask: the shape touches the stencil alone, with colour and depth writes
// off. It leaves the stencil enable and reference as they are, so the stencil must already be
// enabled.
void MaskWriting(int32_t pass) {
  SetState(RS_STENCILFUNC, kStencilAlways);
  SetState(RS_STENCILPASS, pass);
  SetState(RS_COLORWRITEENABLE, 0);
  SetState(RS_ZWRITEENABLE, 0);
}
// Switches back to visible drawing, clipped to pixels covered by all live masks. The reference
// must be the mask count after the latest push or removal, and the colour and depth values are
// those that MaskWriting turned off.
void MaskTesting(int32_t reference, int32_t colourMask, int32_t depthWrite) {
  SetState(RS_STENCILREF, reference);
  SetState(RS_STENCILFUNC, kStencilEqual);
  SetState(RS_STENCILPASS, kStencilKeep);
  SetState(RS_COLORWRITEENABLE, colourMask);
  SetState(RS_ZWRITEENABLE, depthWrite);
}

// The masks of the shapes scripts place, kept across calls until the end call.
struct SPendingMask {
  int32_t shapeId = 0, depth = 0, clipDepth = 0;
  float m[16] = {};
  SShapeDraw draw;
};
constexpr int32_t kMaxPendingMasks = 256;
// One list serves all sprites. An entry keeps a shape id, not the item, and the id is looked up in
// whichever sprite's call removes the mask, so a sequence from -1 to -2 should stay on one sprite.
SPendingMask g_Pending[kMaxPendingMasks];
int32_t g_PendingCount = 0;
int32_t g_SavedStates[6] = {};

// A linear search in which the first item wins when an id occurs twice. Scripts name shapes by id,
// while frame instances hold an index into the items directly.
const SVectorItem* ItemById(const SVectorData& v, int32_t id) {
  for (const SVectorItem& item : v.items)
    if (item.id == id) return &item;
  return nullptr;
}

void GradientMatrix(float* g) {
  Matrix_Identity(g);
  // Maps gradient space -16384..16384 to texture coordinates 0..1: -16384 / 32768 + 0.5 = 0, the
  // centre 0 gives 0.5, and 16384 gives 1.
  g[0] = g[5] = g[10] = 1.0f / 32768.0f;
  g[12] = g[13] = 0.5f;
}

// Draws a mask again exactly as it was first drawn, without antialiasing and with the kept matrix,
// so that the decrement hits the same pixels the increment did. The caller must have set
// MaskWriting with the decrement.
void RedrawMask(const CSprite& sprite, SPendingMask& mask) {
  const SVectorItem* item = ItemById(*sprite.m_vector, mask.shapeId);
  if (!item) return;
  float g[16];
  GradientMatrix(g);
  SShapeDraw draw = mask.draw;
  draw.m = mask.m;
  draw.gradient = g;
  draw.antialias = false;
  draw.aaScale = 0;
  RenderShape(sprite, *item, draw);
}

}  // namespace

void CSprite::DrawSWFShape(const SVectorInstance& instance, const float* transform, const float* gradient,
                           const int32_t* drawColour, const int32_t* fringeColour, bool antialias) const {
  float m[16];
  Matrix_Multiply(m, instance.matrix, transform);
  SShapeDraw s;
  s.m = m;
  s.antialias = antialias;
  s.aaScale = antialias ? FringeWidth(m) : 1;
  s.gradient = gradient;
  std::copy(drawColour, drawColour + 4, s.d);
  std::copy(fringeColour, fringeColour + 4, s.e);
  std::copy(std::begin(instance.multiply), std::end(instance.multiply), s.multiply);
  std::copy(std::begin(instance.add), std::end(instance.add), s.add);
  std::copy(std::begin(instance.fringeAdd), std::end(instance.fringeAdd), s.fringeAdd);
  s.page = PageTextureOf(*this);
  // Nothing is drawn for a disabled instance or a bad item index, but DrawSWF still counts such an
  // instance if it is a mask. The stencil then stays below the reference and what it clips does
  // not appear.
  if (instance.draw == 0 || instance.item < 0 || size_t(instance.item) >= m_vector->items.size()) return;
  RenderShape(*this, m_vector->items[size_t(instance.item)], s);
}

void CSprite::DrawSWF(int32_t frame, uint32_t colour, float xorig, float yorig, float x, float y, float xscale,
                      float yscale, float angle, float alpha) const {
  if (!m_vector || m_vector->items.empty() || m_vector->frames.empty()) return;
  const int32_t addressU = CRenderStateManager::GetSamplerState(0, SS_ADDRESSU);
  const int32_t addressV = CRenderStateManager::GetSamplerState(0, SS_ADDRESSV);
  int32_t saved[6];
  for (int i = 0; i < 6; ++i) saved[i] = CRenderStateManager::GetRenderState(kSavedStates[i]);
  // Positions 4 and 5 follow the order of kSavedStates; reordering that table means changing these
  // and the same indices in DrawShape.
  const int32_t colourMask = saved[4], depthWrite = saved[5];

  const int32_t a = std::clamp(int32_t(alpha * 255.0f), 0, 255);
  const int32_t d[4] = {ColourByte(colour, 0), ColourByte(colour, 1), ColourByte(colour, 2), a};
  const int32_t e[4] = {d[0], d[1], d[2], 0};
  float t[16], step[16];
  // Pixels are turned into twips first, because this step precedes the scaling: an origin of 10
  // moves by -200 twips, and at xscale 2 the scaling by 0.1 makes that -20 pixels. Rotation comes
  // after it and so turns about the origin; the position is added last.
  Matrix_BuildTranslation(t, -xorig / kTwipsToPixels, -yorig / kTwipsToPixels, 0);
  Matrix_BuildScaling(step, kTwipsToPixels * xscale, kTwipsToPixels * yscale, 1);
  Mul(t, t, step);
  Matrix_BuildRotationZ(step, angle);
  Mul(t, t, step);
  Matrix_BuildTranslation(step, x, y, 0);
  Mul(t, t, step);
  float g[16];
  GradientMatrix(g);

  const int32_t count = int32_t(m_vector->frames.size());
  int32_t i = frame % count;
  // The remainder of a negative frame is negative in C++, so it is shifted back into range: frame
  // -1 of 5 becomes 4.
  if (i < 0) i += count;
  const SVectorFrame& f = m_vector->frames[size_t(i)];
  // Static to reuse its memory between calls. It holds pointers into this frame's instances, so it
  // is emptied before use and again at the end, and DrawSWF must not be entered again while one
  // call is running.
  static std::vector<const SVectorInstance*> masks;
  masks.clear();
  masks.reserve(f.instances.size());
  for (const SVectorInstance& in : f.instances) {
    // Before an instance is drawn, masks whose clipDepth lies below its depth are taken back out
    // of the stencil. A mask with clipDepth 5 still clips an instance at depth 5 and is removed
    // when one at depth 6 arrives.
    for (size_t k = 0; k < masks.size();) {
      if (masks[k]->clipDepth >= in.depth) {
        ++k;
        continue;
      }
      const SVectorInstance* mask = masks[k];
      masks.erase(masks.begin() + long(k));
      MaskWriting(kStencilDecrement);
      DrawSWFShape(*mask, t, g, d, e, false);
      // Uses the size after the erase, so the reference matches the stencil with that mask's
      // increment undone.
      MaskTesting(int32_t(masks.size()), colourMask, depthWrite);
    }
    const bool isMask = in.clipDepth > 0;
    if (isMask) {
      masks.push_back(&in);
      SetState(RS_STENCILENABLE, 1);
      MaskWriting(kStencilIncrement);
    } else if (masks.empty()) {
      SetState(RS_STENCILENABLE, 0);
    }
    // Masks are drawn hard-edged, since a fringe would also count in the stencil and widen the
    // clipped area.
    DrawSWFShape(in, t, g, d, e, Display_VectorAntialias && !isMask);
    if (isMask) MaskTesting(int32_t(masks.size()), colourMask, depthWrite);
  }
  // Masks still open when the frame ends are undone too, so their counts do not stay in the
  // stencil and upset the next clipped drawing.
  for (const SVectorInstance* mask : masks) {
    MaskWriting(kStencilDecrement);
    DrawSWFShape(*mask, t, g, d, e, false);
  }
  masks.clear();
  CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, addressU);
  CRenderStateManager::SetSamplerState(0, SS_ADDRESSV, addressV);
  for (int k = 0; k < 6; ++k) SetState(kSavedStates[k], saved[k]);
}

void CSprite::DrawTiledSWF(int32_t frame, bool htiled, bool vtiled, uint32_t colour, float x, float y, float xscale,
                           float yscale, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                           float alpha) const {
  if (xscale == 0 || yscale == 0) return;
  const float tw = float(m_width) * std::fabs(xscale), th = float(m_height) * std::fabs(yscale);
  float ox = float(m_xOrigin) * xscale, oy = float(m_yOrigin) * yscale;
  // With a negative scale the origin offset is moved into the tile: width 32, origin 10 and scale
  // -1 give -10 + 32 = 22, and the mirrored sprite drawn there covers 0 to 32.
  if (ox < 0) ox += tw;
  if (oy < 0) oy += th;
  const float ax = htiled ? areaLeft : 0, ay = vtiled ? areaTop : 0;
  auto floatMod = [](float v, float b) { return b > 0 ? (v / b - std::floor(v / b)) * b : v; };
  float dx = x - ax - ox, dy = y - ay - oy;
  if (tw > 0) dx = floatMod(dx, tw);
  if (th > 0) dy = floatMod(dy, th);
  // On a tiled axis the first copy must begin at or before the area's edge. With tiles 32 wide and
  // an offset of 40, the remainder 8 becomes -24.
  if (dx > 0) dx -= tw;
  if (dy > 0) dy -= th;
  // The extra tile makes up for the first one starting early: an area of 100 with tiles of 32
  // needs 4 + 1 = 5, which from -24 reaches 136.
  const int32_t nx = htiled && tw > 0 ? int32_t(std::ceil(areaWidth / tw)) + 1 : 1;
  const int32_t ny = vtiled && th > 0 ? int32_t(std::ceil(areaHeight / th)) + 1 : 1;
  for (int32_t r = 0; r < ny; ++r)
    for (int32_t c = 0; c < nx; ++c)
      DrawSWF(frame, colour, float(m_xOrigin), float(m_yOrigin), ox + ax + dx + float(c) * tw,
              oy + ay + dy + float(r) * th, xscale, yscale, 0, alpha);
}

void CSprite::DrawShape(int32_t shapeId, int32_t depth, int32_t clipDepth, uint32_t colour, uint32_t addColour,
                        float x, float y, float xscale, float yscale, float angle, float alpha) const {
  if (!m_vector || m_vector->items.empty()) return;
  // Opens a sequence of placed shapes. It has to come before them, because later calls take the
  // colour and depth write states they restore from what is saved here.
  if (shapeId == -1) {
    for (int i = 0; i < 6; ++i) g_SavedStates[i] = CRenderStateManager::GetRenderState(kSavedStates[i]);
    return;
  }
  // Closes the sequence: the masks still pending are taken out of the stencil and the states saved
  // by the -1 call are put back.
  if (shapeId == -2) {
    if (g_PendingCount > 0) {
      MaskWriting(kStencilDecrement);
      for (int32_t i = 0; i < g_PendingCount; ++i) RedrawMask(*this, g_Pending[i]);
    }
    g_PendingCount = 0;
    for (int i = 0; i < 6; ++i) SetState(kSavedStates[i], g_SavedStates[i]);
    return;
  }
  const int32_t addressU = CRenderStateManager::GetSamplerState(0, SS_ADDRESSU);
  const int32_t addressV = CRenderStateManager::GetSamplerState(0, SS_ADDRESSV);
  const int32_t a = std::clamp(int32_t(alpha * 255.0f), 0, 255);
  SShapeDraw s;
  const int32_t d[4] = {ColourByte(colour, 0), ColourByte(colour, 1), ColourByte(colour, 2), a};
  std::copy(d, d + 4, s.d);
  s.e[0] = d[0], s.e[1] = d[1], s.e[2] = d[2], s.e[3] = 0;
  std::fill(s.multiply, s.multiply + 4, 255);
  s.add[0] = ColourByte(addColour, 0), s.add[1] = ColourByte(addColour, 1), s.add[2] = ColourByte(addColour, 2), s.add[3] = a;
  // The fringe add keeps the add's colour and fades to no alpha.
  s.fringeAdd[0] = s.add[0], s.fringeAdd[1] = s.add[1], s.fringeAdd[2] = s.add[2], s.fringeAdd[3] = 0;
  float m[16], g[16];
  VectorShape_Transform(m, x, y, xscale, yscale, angle);
  GradientMatrix(g);
  s.gradient = g;
  s.page = PageTextureOf(*this);

  // Same rule as in DrawSWF, by the depth the script passes: masks that end below this shape are
  // undone first, so shapes should be placed in rising depth order.
  for (int32_t i = 0; i < g_PendingCount;) {
    if (g_Pending[i].clipDepth >= depth) {
      ++i;
      continue;
    }
    MaskWriting(kStencilDecrement);
    RedrawMask(*this, g_Pending[i]);
    // The count is lowered only after the list is closed up, hence the minus one here. The index
    // stays put, as the next mask has moved into this slot.
    MaskTesting(g_PendingCount - 1, g_SavedStates[4], g_SavedStates[5]);
    std::copy(g_Pending + i + 1, g_Pending + g_PendingCount, g_Pending + i);
    --g_PendingCount;
  }
  const SVectorItem* item = ItemById(*m_vector, shapeId);
  bool drawn = item != nullptr;
  if (clipDepth > 0) {
    if (g_PendingCount < kMaxPendingMasks) {
      SPendingMask& mask = g_Pending[g_PendingCount++];
      mask.shapeId = shapeId, mask.depth = depth, mask.clipDepth = clipDepth;
      // The matrix is copied because m and g belong to this call, while the entry lives until a
      // later one; RedrawMask points the kept draw at its own copies.
      std::copy(m, m + 16, mask.m);
      mask.draw = s;
      mask.draw.gradient = nullptr;  // set again when redrawn
    } else {
      drawn = false;  // the list is full: the mask is not made at all
    }
    SetState(RS_STENCILENABLE, 1);
    MaskWriting(kStencilIncrement);
    s.antialias = false;
  } else {
    s.antialias = Display_VectorAntialias;
    if (g_PendingCount == 0) SetState(RS_STENCILENABLE, 0);
  }
  s.aaScale = s.antialias ? FringeWidth(m) : 1;
  s.m = m;
  if (drawn) RenderShape(*this, *item, s);
  // Once the mask is in the stencil, the shapes placed next are tested against the new count,
  // until a later call or the closing one removes it.
  if (clipDepth >= 1) MaskTesting(g_PendingCount, g_SavedStates[4], g_SavedStates[5]);
  CRenderStateManager::SetSamplerState(0, SS_ADDRESSU, addressU);
  CRenderStateManager::SetSamplerState(0, SS_ADDRESSV, addressV);
}
