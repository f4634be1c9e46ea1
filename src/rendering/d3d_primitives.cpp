/*
 * Gathers vertices in one shared buffer and sends them on as primitives, and builds whole shapes
 * through the same path. A begin clears the buffer and resolves the texture, the vertex functions
 * fill in what their form lacks and hand over to Add, and EmitPrim passes the result to the
 * recorder or else to the batch. When the buffer fills, D3DPrim_Flush emits it and puts back the
 * vertices that the next chunk needs to continue. The shapes use the same state, so a shape cannot
 * be drawn between a begin and its end without losing what was gathered.
 */
#include "rendering/d3d_primitives.h"

#include <algorithm>
#include <cmath>

#include "foundation/colour.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/graphics_recorder.h"
#include "rendering/render_state.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

SD3DPrimState D3DPrim;
// Null unless someone installs it; EmitPrim tests it at each emission.
void (*D3DPrim_EmitObserver)(int32_t kind, int32_t count, const SVertex36* vertices) = nullptr;

namespace {

SD3DPrimState& Prim = D3DPrim;

// Clears the old texture first, so every early return leaves the primitive untextured. A value in
// the id range is tried as a texture id and, if no such texture exists, still tried as a page
// handle.
void ResolveTexture(int64_t texture) {
  Prim.texture = -1;
  Prim.hasEntry = false;
  if (texture == -1) return;
  if (texture >= 0 && texture < INT32_MAX && Texture_Exists(int32_t(texture))) {
    Prim.texture = int32_t(texture);
    return;
  }
  if (const uint8_t* bytes = TexturePageHandle_Entry(texture)) {
    const STexturePageEntry entry = TexturePageEntry_Read(bytes);
    // An entry whose page texture does not exist counts as no texture; the source and target
    // fields then keep old values, which are not used while hasEntry is false.
    if (!Texture_Exists(entry.texture)) return;
    Prim.texture = entry.texture;
    Prim.hasEntry = true;
    Prim.sourceX = entry.sourceX;
    Prim.sourceY = entry.sourceY;
    Prim.targetWidth = entry.targetWidth;
    Prim.targetHeight = entry.targetHeight;
    const STexture* object = Texture_GetObject(entry.texture);
    // A missing or zero size becomes 1, because Add divides by it.
    Prim.pageWidth = object && object->width > 0 ? float(object->width) : 1.0f;
    Prim.pageHeight = object && object->height > 0 ? float(object->height) : 1.0f;
  }
}

// Starts over with an empty buffer. Vertices not yet emitted are dropped, and the texture stays
// fixed until the next start.
void StartPrim(int32_t kind, int64_t texture, int32_t capacity) {
  Prim.count = 0;
  Prim.kind = kind;
  Prim.capacity = capacity;
  ResolveTexture(texture);
}

// Leaves count and the vertices alone, so D3DPrim_Flush can emit first and then choose what to
// carry over. The recorder takes precedence over the batch while it is set.
void EmitPrim() {
  if (Prim.kind < 1 || Prim.kind > 6 || Prim.count <= 0) return;
  if (Prim.recorder) {
    Prim.recorder->AddPrimitive(Prim.kind, Prim.count, Prim.vertices);
  } else if (auto* room = static_cast<SVertex36*>(Batch_AllocVertices(
                 Prim.kind, Prim.texture >= 0 ? Texture_GetObject(Prim.texture) : nullptr, 36, Prim.count))) {
    // If the batch gives no room the copy is skipped, yet the observer below is still told.
    std::copy_n(Prim.vertices, Prim.count, room);
  }
  if (D3DPrim_EmitObserver) D3DPrim_EmitObserver(Prim.kind, Prim.count, Prim.vertices);
}

// Clearing bit 0 marks the colour as the draw colour: 0xFFFFFFFF is stored as 0xFFFFFFFE.
uint32_t PrimColour() { return GraphicsDevice.drawColour & ~1u; }
// Sets bit 0 before the alpha is put in, so 0x0000FE becomes 0x0000FF and the alpha comes on top.
uint32_t Explicit(uint32_t colour, float alpha) { return Colour_WithAlpha(colour | 1u, Colour_FromFloat(alpha)); }

void Add(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v) {
  // The buffer is emptied when the next vertex arrives, not when the last place is filled, so a
  // primitive of exactly the capacity goes out whole at its end.
  if (Prim.count >= Prim.capacity) D3DPrim_Flush();
  if (Prim.count >= kD3DPrimBufferVertices) return;  // a kind that never emits keeps its first 1000
  // Maps u and v from 0..1 on the entry to the page. With sourceX 64, targetWidth 32 and a page
  // 256 wide, u = 0.5 gives (32 * 0.5 + 64) / 256 = 0.3125.
  if (Prim.hasEntry) {
    u = std::fma(Prim.targetWidth, u, Prim.sourceX) / Prim.pageWidth;
    v = std::fma(Prim.targetHeight, v, Prim.sourceY) / Prim.pageHeight;
  }
  Prim.vertices[Prim.count++] = SVertex36{x, y, z, nx, ny, nz, colour, u, v};
}

// The common frame of the shapes.
struct SShapeFrame {
  bool repeat;
  SShapeFrame() {
    // Vertices already in the batch must be drawn before texture repeat changes, or they would be
    // drawn with the new setting.
    Batch_Flush();
    repeat = GR_D3D_GetTexRepeat();
    GR_D3D_SetTexRepeat(true);
  }
  ~SShapeFrame() {
    // The shape itself is flushed while repeat is still on, and then the caller's setting returns.
    // As a destructor this also runs on the early returns of the wall and the floor.
    Batch_Flush();
    GR_D3D_SetTexRepeat(repeat);
  }
};

// Keeps the steps within 3 to 128: 2 becomes 3 and 200 becomes 128. The upper limit must match the
// arrays of SCircleTable.
int32_t RoundSteps(int32_t steps) { return std::min(steps > 3 ? steps : 3, 128); }

// cos and sin of i * 2pi / n for i = 0..n.
struct SCircleTable {
  // 128 steps need 129 entries, because entry n repeats the start and closes the circle.
  float c[129], s[129];
  explicit SCircleTable(int32_t n) {
    for (int32_t i = 0; i <= n; ++i) {
      const float a = float(i) * 6.2831855f / float(n);
      c[i] = std::cos(a);
      s[i] = std::sin(a);
    }
  }
};

}  // namespace

// 999 is 333 whole triangles, so a flush does not cut a triangle of a list in two. The other kinds
// can use the full 1000.
void D3DPrim_Begin(int32_t kind, int64_t texture) { StartPrim(kind, texture, kind == PR_TRIANGLELIST ? 999 : 1000); }

void D3DPrim_End() { EmitPrim(); }

// Emits a full buffer and seeds the next chunk so that the shape goes on without a gap. A kind
// outside 1 to 6 returns at once with its vertices kept.
void D3DPrim_Flush() {
  if (Prim.kind < 1 || Prim.kind > 6) return;
  const int32_t n = Prim.count;
  // The vertices to carry over are copied before the front of the buffer is overwritten. With n of
  // 0 the copies are meaningless, and the return below comes before their use.
  const SVertex36 first = Prim.vertices[0];
  const SVertex36 last = n > 0 ? Prim.vertices[n - 1] : first;
  const SVertex36 beforeLast = n > 1 ? Prim.vertices[n - 2] : first;
  EmitPrim();
  Prim.count = 0;
  if (n == 0) return;
  switch (Prim.kind) {
    // A fan needs its centre and the latest rim vertex for the next triangle.
    case PR_TRIANGLEFAN:
      Prim.vertices[0] = first;
      Prim.vertices[1] = last;
      Prim.count = 2;
      break;
    case PR_TRIANGLESTRIP:
      // Triangles of a strip alternate in winding. After an even count the next triangle has the
      // even winding of a fresh strip, so two vertices are enough. After an odd count, say 5, the
      // next one is odd; doubling the first vertex adds an empty triangle that shifts the order by
      // one.
      if (n % 2 == 0) {
        Prim.vertices[0] = beforeLast;
        Prim.vertices[1] = last;
        Prim.count = 2;
      } else {
        Prim.vertices[0] = beforeLast;
        Prim.vertices[1] = beforeLast;
        Prim.vertices[2] = last;
        Prim.count = 3;
      }
      break;
    // The last point starts the next line. Lists and points fall to the default and carry nothing.
    case PR_LINESTRIP:
      Prim.vertices[0] = last;
      Prim.count = 1;
      break;
    default:
      break;
  }
}

void D3DPrim_Vertex(float x, float y, float z) { Add(x, y, z, 0, 0, 0, PrimColour(), 0, 0); }
void D3DPrim_VertexColour(float x, float y, float z, uint32_t colour, float alpha) {
  Add(x, y, z, 0, 0, 0, Explicit(colour, alpha), 0, 0);
}
void D3DPrim_VertexTexture(float x, float y, float z, float u, float v) { Add(x, y, z, 0, 0, 0, PrimColour(), u, v); }
void D3DPrim_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha) {
  Add(x, y, z, 0, 0, 0, Explicit(colour, alpha), u, v);
}
void D3DPrim_VertexNormal(float x, float y, float z, float nx, float ny, float nz) {
  Add(x, y, z, nx, ny, nz, PrimColour(), 0, 0);
}
void D3DPrim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha) {
  Add(x, y, z, nx, ny, nz, Explicit(colour, alpha), 0, 0);
}
void D3DPrim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v) {
  Add(x, y, z, nx, ny, nz, PrimColour(), u, v);
}
void D3DPrim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha) {
  Add(x, y, z, nx, ny, nz, Explicit(colour, alpha), u, v);
}

// Six faces of two triangles make 36 vertices in one list, well below the capacity. The normals
// are fixed, so they point outwards when x1 < x2, y1 < y2 and z1 < z2.
void D3DPrim_DrawBlock(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                       float vr) {
  SShapeFrame frame;
  StartPrim(PR_TRIANGLELIST, texture, 999);
  struct SCorner {
    float x, y, z, u, v;
  };
  auto face = [&](float nx, float ny, float nz, std::initializer_list<SCorner> corners) {
    for (const SCorner& c : corners) D3DPrim_VertexNormalTexture(c.x, c.y, c.z, nx, ny, nz, c.u, c.v);
  };
  face(0, 0, -1, {{x1, y1, z1, 0, 0}, {x1, y2, z1, 0, vr}, {x2, y2, z1, hr, vr}, {x2, y2, z1, hr, vr},
                  {x2, y1, z1, hr, 0}, {x1, y1, z1, 0, 0}});
  face(0, 0, 1, {{x1, y1, z2, 0, 0}, {x2, y1, z2, hr, 0}, {x2, y2, z2, hr, vr}, {x2, y2, z2, hr, vr},
                 {x1, y2, z2, 0, vr}, {x1, y1, z2, 0, 0}});
  face(0, 1, 0, {{x1, y2, z1, 0, 0}, {x1, y2, z2, 0, vr}, {x2, y2, z2, hr, vr}, {x2, y2, z2, hr, vr},
                 {x2, y2, z1, hr, 0}, {x1, y2, z1, 0, 0}});
  face(1, 0, 0, {{x2, y2, z1, 0, 0}, {x2, y2, z2, 0, vr}, {x2, y1, z2, hr, vr}, {x2, y1, z2, hr, vr},
                 {x2, y1, z1, hr, 0}, {x2, y2, z1, 0, 0}});
  face(0, -1, 0, {{x2, y1, z1, 0, 0}, {x2, y1, z2, 0, vr}, {x1, y1, z2, hr, vr}, {x1, y1, z2, hr, vr},
                  {x1, y1, z1, hr, 0}, {x2, y1, z1, 0, 0}});
  face(-1, 0, 0, {{x1, y1, z1, 0, 0}, {x1, y1, z2, 0, vr}, {x1, y2, z2, hr, vr}, {x1, y2, z2, hr, vr},
                  {x1, y2, z1, hr, 0}, {x1, y1, z1, 0, 0}});
  EmitPrim();
}

namespace {
// Draws the bottom disc at z1. The rim runs from n down to 0, the reverse of the cylinder's top,
// so that its front faces down.
void BaseFan(int64_t texture, const SCircleTable& t, int32_t n, float cx, float cy, float rx, float ry, float z1) {
  StartPrim(PR_TRIANGLEFAN, texture, 1000);
  D3DPrim_VertexNormalTexture(cx, cy, z1, 0, 0, -1, 0, 0);
  for (int32_t i = n; i >= 0; --i) D3DPrim_VertexNormalTexture(cx + rx * t.c[i], cy + ry * t.s[i], z1, 0, 0, -1, 0, 0);
  EmitPrim();
}
}  // namespace

void D3DPrim_DrawCylinder(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                          float vr, bool closed, int32_t steps) {
  SShapeFrame frame;
  const int32_t n = RoundSteps(steps);
  const SCircleTable t(n);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  if (closed) {
    StartPrim(PR_TRIANGLEFAN, texture, 1000);
    D3DPrim_VertexNormalTexture(cx, cy, z2, 0, 0, 1, 0, vr);
    for (int32_t i = 0; i <= n; ++i) D3DPrim_VertexNormalTexture(cx + rx * t.c[i], cy + ry * t.s[i], z2, 0, 0, 1, 0, vr);
    EmitPrim();
  }
  // The side is a strip of vertex pairs, top then bottom. With n = 4 that is 10 vertices, and u
  // runs from 0 to hr in quarters; the last pair lies on the first but has u = hr, which is why
  // the seam is not shared.
  StartPrim(PR_TRIANGLESTRIP, texture, 1000);
  for (int32_t i = 0; i <= n; ++i) {
    const float px = cx + rx * t.c[i], py = cy + ry * t.s[i], u = float(i) * hr / float(n);
    D3DPrim_VertexNormalTexture(px, py, z2, t.c[i], t.s[i], 0, u, vr);
    D3DPrim_VertexNormalTexture(px, py, z1, t.c[i], t.s[i], 0, u, 0);
  }
  EmitPrim();
  if (closed) BaseFan(texture, t, n, cx, cy, rx, ry, z1);
}

void D3DPrim_DrawCone(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr, float vr,
                      bool closed, int32_t steps) {
  SShapeFrame frame;
  const int32_t n = RoundSteps(steps);
  const SCircleTable t(n);
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, rx = (x2 - x1) / 2, ry = (y2 - y1) / 2;
  StartPrim(PR_TRIANGLESTRIP, texture, 1000);
  for (int32_t i = 0; i <= n; ++i) {
    const float u = float(i) * hr / float(n);
    // The tip is repeated at every step so that it can carry the u of its own slice.
    D3DPrim_VertexNormalTexture(cx, cy, z2, 0, 0, 1, u, vr);
    D3DPrim_VertexNormalTexture(cx + rx * t.c[i], cy + ry * t.s[i], z1, t.c[i], t.s[i], 0, u, 0);
  }
  EmitPrim();
  if (closed) BaseFan(texture, t, n, cx, cy, rx, ry, z1);
}

void D3DPrim_DrawEllipsoid(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                           float vr, int32_t steps) {
  SShapeFrame frame;
  const int32_t n = RoundSteps(steps);
  const SCircleTable t(n);
  // Half as many rings as steps, rounded up: 24 steps give 12 rings, 5 give 3. A ring is a strip
  // of its own with 2 * (n + 1) vertices, at most 258.
  const int32_t rings = (n + 1) / 2;
  const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, cz = (z1 + z2) / 2;
  const float rx = (x2 - x1) / 2, ry = (y2 - y1) / 2, rz = (z2 - z1) / 2;
  // Point j on circle m. At m = 0 the sine is 0 and the cosine 1, so the circle shrinks to the
  // pole at z2; m = rings is the pole at z1.
  auto ring = [&](int32_t m, int32_t j) {
    const float phi = float(m) * 3.1415927f / float(rings);
    const float sp = std::sin(phi), cp = std::cos(phi);
    D3DPrim_VertexNormalTexture(cx + rx * sp * t.c[j], cy + ry * sp * t.s[j], cz + rz * cp, sp * t.c[j], sp * t.s[j],
                                cp, float(j) * hr / float(n), float(m) * vr / float(rings));
  };
  for (int32_t k = 0; k < rings; ++k) {
    StartPrim(PR_TRIANGLESTRIP, texture, 1000);
    for (int32_t j = 0; j <= n; ++j) {
      ring(k, j);
      ring(k + 1, j);
    }
    EmitPrim();
  }
}

void D3DPrim_DrawWall(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                      float vr) {
  SShapeFrame frame;
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
  // Without length in x and y there is no direction for the normal, and the divisions below would
  // be by zero, so nothing is drawn.
  if (length == 0) return;
  // The normal is the wall's direction turned in the xy plane: a wall from (0, 0) to (10, 0) has
  // the normal (0, -1).
  const float nx = (y2 - y1) / length, ny = -(x2 - x1) / length;
  StartPrim(PR_TRIANGLEFAN, texture, 1000);
  D3DPrim_VertexNormalTexture(x1, y1, z1, nx, ny, 0, 0, 0);
  D3DPrim_VertexNormalTexture(x2, y2, z1, nx, ny, 0, hr, 0);
  D3DPrim_VertexNormalTexture(x2, y2, z2, nx, ny, 0, hr, vr);
  D3DPrim_VertexNormalTexture(x1, y1, z2, nx, ny, 0, 0, vr);
  EmitPrim();
}

void D3DPrim_DrawFloor(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                       float vr) {
  SShapeFrame frame;
  // The slope is measured in x and z and y plays no part. A level floor with x1 < x2 gets the
  // normal (0, 0, 1), and one that climbs along x leans back against the slope.
  const float length = std::sqrt((x2 - x1) * (x2 - x1) + (z2 - z1) * (z2 - z1));
  if (length == 0) return;
  const float nx = -(z2 - z1) / length, nz = (x2 - x1) / length;
  StartPrim(PR_TRIANGLEFAN, texture, 1000);
  D3DPrim_VertexNormalTexture(x1, y1, z1, nx, 0, nz, 0, 0);
  D3DPrim_VertexNormalTexture(x1, y2, z1, nx, 0, nz, 0, vr);
  D3DPrim_VertexNormalTexture(x2, y2, z2, nx, 0, nz, hr, vr);
  D3DPrim_VertexNormalTexture(x2, y1, z2, nx, 0, nz, hr, 0);
  EmitPrim();
}
