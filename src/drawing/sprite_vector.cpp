// Vector sprites: loading the vector data into a sprite, freeing it, and
// the point test against a shape item's fill triangles.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "drawing/sprite.h"
#include "drawing/vector_data.h"
#include "foundation/console.h"
#include "library/maths.h"
#include "rendering/matrices.h"

namespace {

// A float held to the int32 range, as the platform's conversion holds it
// (values past the range give its ends, not undefined results).
int32_t HeldToInt32(float value) {
  // The test is written negated so that a NaN, which fails every comparison, lands here too and
  // gives 0. The upper test uses 2147483648 because a float can't hold INT32_MAX; what passes both
  // tests fits, and the cast drops the fraction: 12.9 gives 12, -12.9 gives -12.
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
  if (value >= 2147483648.0f) return INT32_MAX;
  return int32_t(value);
}

}  // namespace

// Reads into a separate object first, so refused data leaves the sprite with its old vector data
// and settings.
bool CSprite::LoadSWF(const uint8_t* data, size_t size, int32_t xorig, int32_t yorig) {
  auto read = std::make_unique<SVectorData>();
  std::string error;
  if (!VectorData_Read(data, size, *read, error)) {
    DebugConsole->Output("Vector sprite data refused: %s\n", error.c_str());
    return false;
  }
  FreeSWF();
  m_vector = read.release();
  const SVectorData& v = *m_vector;
  // When m_vectorInFile is set, the sprite keeps its own precise flag, box mode and preload
  // setting; otherwise they are set here.
  const bool fromFile = !m_vectorInFile;
  if (!v.maskRuns.empty()) {
    m_width = v.maskWidth;
    m_height = v.maskHeight;
    if (fromFile) m_precise = 1;
    SetMasks(v.maskRuns);
  } else {
    m_width = HeldToInt32(v.right);
    m_height = HeldToInt32(v.bottom);
    if (fromFile) m_precise = 0;
  }
  if (fromFile) {
    m_bboxMode = 0;
    m_preload = 1;
  }
  // Must follow the m_precise assignments above. A sprite with m_vectorInFile set and m_precise
  // zero keeps its present box and origin, and xorig and yorig go unused.
  if (fromFile || m_precise) {
    m_bbox = VectorBox();
    m_xOrigin = xorig;
    m_yOrigin = yorig;
  }
  m_frameCount = int32_t(v.frames.size());
  m_transparent = 1;
  // Distance from the origin to the farthest box corner, so box and origin must be final by now. A
  // box of 0, 0, 30, 40 gives 50 with the origin at 0, 0 and 25 with it at 15, 20.
  float radius = 0;
  const float ox = float(m_xOrigin), oy = float(m_yOrigin);
  for (float cx : {float(m_bbox.left), float(m_bbox.right)})
    for (float cy : {float(m_bbox.top), float(m_bbox.bottom)})
      radius = std::max(radius, std::sqrt((cx - ox) * (cx - ox) + (cy - oy) * (cy - oy)));
  m_cullRadius = HeldToInt32(radius);
  return true;
}

SRect CSprite::VectorBox() const {
  if (!m_vector) return SRect{};
  return SRect{HeldToInt32(m_vector->left), HeldToInt32(m_vector->top), HeldToInt32(m_vector->right),
               HeldToInt32(m_vector->bottom)};
}

// Nulling the pointer makes a second call harmless and lets LoadSWF call this on a sprite without
// vector data.
void CSprite::FreeSWF() {
  if (!m_vector) return;
  VectorData_Free(*m_vector);
  delete m_vector;
  m_vector = nullptr;
}

// Scaling comes first and translation last, so x and y are neither scaled nor turned.
void VectorShape_Transform(float* out, float x, float y, float xscale, float yscale, float angle) {
  float scale[16], rotate[16], move[16], t[16];
  Matrix_BuildScaling(scale, kTwipsToPixels * xscale, kTwipsToPixels * yscale, 1);
  Matrix_BuildRotationZ(rotate, angle);
  Matrix_BuildTranslation(move, x, y, 0);
  Matrix_Multiply(t, scale, rotate);
  Matrix_Multiply(out, t, move);
}

// Moves the triangles to where the shape is drawn instead of moving the point back, so no inverse
// matrix is needed. The first item with the id decides, and the first triangle hit ends the
// search.
bool CSprite::CollisionShape(int32_t shapeId, float x, float y, float angle, float xscale, float yscale, float px,
                             float py) const {
  if (!m_vector) return false;
  const SVectorItem* item = nullptr;
  for (const SVectorItem& i : m_vector->items)
    if (i.id == shapeId) {
      item = &i;
      break;
    }
  if (!item || item->type != SVectorItem::kShape || item->subShapes.empty()) return false;
  float m[16];
  VectorShape_Transform(m, x, y, xscale, yscale, angle);
  for (const SVectorSubShape& sub : item->subShapes)
    for (const SVectorMesh& mesh : sub.meshes) {
      if (mesh.fillStyle < 0 || mesh.triangles.empty()) continue;
      const float* p = mesh.points.data();
      // Points are stored as x, y pairs: index 3 reads p[6] and p[7].
      auto at = [&](uint16_t i, float& tx, float& ty) {
        tx = m[0] * p[2 * i] + m[4] * p[2 * i + 1] + m[12];
        ty = m[1] * p[2 * i] + m[5] * p[2 * i + 1] + m[13];
      };
      // Three indices make a triangle; the bound leaves out an incomplete last group, so 7 indices
      // give two triangles.
      for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        float ax, ay, bx, by, cx, cy;
        at(mesh.triangles[t], ax, ay);
        at(mesh.triangles[t + 1], bx, by);
        at(mesh.triangles[t + 2], cx, cy);
        if (PointInTriangle(px, py, ax, ay, bx, by, cx, cy)) return true;
      }
    }
  return false;
}
