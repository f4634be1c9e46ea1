// Liquid particles drawn as sprite quads, written straight into the batch in
// requests of whole quads no larger than the batch's vertex limit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "drawing/sprite.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"
#include "rendering/batch.h"
#include "rendering/matrices.h"
#include "rendering/texture_page.h"
#include "rendering/texture_table.h"

namespace {

// What every quad of one draw shares.
struct SQuadSource {
  STexture* texture = nullptr;
  // A copy taken after any zero target size has been raised to 1, so the draws can use its sizes
  // as they are.
  STexturePageEntry entry;
  float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
  float originX = 0, originY = 0;
};

// The frame of the sprite, or false when nothing is to be drawn.
bool QuadSource(int32_t spriteIndex, int32_t frame, SQuadSource& out) {
  // Checks run in the order the data is reached: the sprite, its entry list, the entry's bytes,
  // then the texture. On false, out is untouched.
  const CSprite* sprite = Sprite_Get(spriteIndex);
  if (!sprite || sprite->m_pageEntries.empty()) return false;
  const int32_t n = int32_t(sprite->m_pageEntries.size());
  // Wraps the frame in both directions. With 4 frames, 5 becomes 1, and -1 stays -1 after the
  // remainder and then becomes 3. The empty check above keeps n from being zero.
  frame %= n;
  if (frame < 0) frame += n;
  uint8_t* bytes = sprite->m_pageEntries[size_t(frame)];
  if (!bytes) return false;
  STexturePageEntry entry = TexturePageEntry_Read(bytes);
  if (!Texture_Exists(entry.texture)) return false;
  // A target size of 0 becomes 1, in the entry itself.
  if (entry.targetWidth == 0 || entry.targetHeight == 0) {
    if (entry.targetWidth == 0) entry.targetWidth = 1;
    if (entry.targetHeight == 0) entry.targetHeight = 1;
    // Writing back into the sprite's own bytes makes the change last for later reads of this
    // entry. memcpy is used because bytes need not be aligned for an int16_t.
    std::memcpy(bytes + offsetof(STexturePageEntry, targetWidth), &entry.targetWidth, sizeof(int16_t));
    std::memcpy(bytes + offsetof(STexturePageEntry, targetHeight), &entry.targetHeight, sizeof(int16_t));
  }
  const STextureEntry* texture = Texture_GetEntry(entry.texture);
  out.texture = texture->texture;
  out.entry = entry;
  // The source rectangle in texture coordinates. With an inverse width of 1/256, sourceX 64 and
  // sourceWidth 32 give 0.25 to 0.375.
  out.uLeft = float(entry.sourceX) * texture->invWidth;
  out.vTop = float(entry.sourceY) * texture->invHeight;
  out.uRight = float(entry.sourceX + entry.sourceWidth) * texture->invWidth;
  out.vBottom = float(entry.sourceY + entry.sourceHeight) * texture->invHeight;
  out.originX = float(sprite->m_xOrigin);
  out.originY = float(sprite->m_yOrigin);
  return true;
}

// Corners top-left, top-right, bottom-right, bottom-left as two triangles.
void WriteQuad(SVertex24* v, const SQuadSource& q, const float (&x)[4], const float (&y)[4], uint32_t colour) {
  const float u[4] = {q.uLeft, q.uRight, q.uRight, q.uLeft};
  const float w[4] = {q.vTop, q.vTop, q.vBottom, q.vBottom};
  static const int kOrder[6] = {0, 1, 2, 2, 3, 0};
  for (int k = 0; k < 6; ++k) {
    const int c = kOrder[k];
    v[k] = SVertex24{x[c], y[c], GR_Depth, colour, u[c], w[c]};
  }
}

// Writes one quad per selected particle, in requests of whole quads.
template <typename TCorners>
void DrawSelected(const CPhysicsParticles& particles, uint32_t typeMask, int32_t category, const SQuadSource& q,
                  TCorners corners) {
  const int32_t count = particles.Count();
  // Selected particles are counted first so that each request asks for exactly the vertices it
  // will fill. Selection must not change between this pass and the writing pass, because the inner
  // loop below stops on the count and not on the end of the particles.
  int32_t remaining = 0;
  for (int32_t i = 0; i < count; ++i) remaining += particles.Selected(i, typeMask, category) ? 1 : 0;
  // Rounding down keeps quads whole: a limit of 1000 vertices gives 166 quads, or 996 vertices, so
  // 400 particles go out as 166, 166 and 68.
  const int32_t perRequest = std::max(Batch_GetMaxVertices() / 6, 1);
  int32_t next = 0;
  while (remaining > 0) {
    const int32_t quads = std::min(perRequest, remaining);
    auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, q.texture, 24, quads * 6));
    // A refused request ends the draw; quads from earlier requests stay in the batch.
    if (!v) return;
    // next runs on across requests, so each one resumes after the last particle written, while
    // done counts only the quads of this request.
    for (int32_t done = 0; done < quads; ++next) {
      if (!particles.Selected(next, typeMask, category)) continue;
      float x[4], y[4];
      uint32_t colour = corners(next, x, y);
      WriteQuad(v + 6 * done, q, x, y, colour);
      ++done;
    }
    remaining -= quads;
  }
}

}  // namespace

void CPhysicsParticles::Draw(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame) const {
  SQuadSource q;
  if (!QuadSource(sprite, frame, q)) return;
  const float s = m_pWorld->m_scale;
  // Offset from the particle to the quad's left top corner, in pixels. With targetX 2 and an
  // origin of 16, dx is -14, so a particle at pixel 50 has its left edge at 36.
  const float dx = float(q.entry.targetX) - q.originX, dy = float(q.entry.targetY) - q.originY;
  const float w = float(q.entry.targetWidth), h = float(q.entry.targetHeight);
  DrawSelected(*this, typeMask, category, q, [&](int32_t i, float (&x)[4], float (&y)[4]) {
    const b2Vec2 p = m_system.m_positions[size_t(i)];
    const float left = p.x / s + dx, top = p.y / s + dy;
    x[0] = x[3] = left;
    x[1] = x[2] = left + w;
    y[0] = y[1] = top;
    y[2] = y[3] = top + h;
    const SParticleColour& c = m_system.m_colours[size_t(i)];
    // Each particle is drawn in its own stored colour, with red in the lowest byte and alpha in
    // the highest.
    return uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | uint32_t(c.a) << 24;
  });
}

void CPhysicsParticles::DrawExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t frame, uint32_t colour,
                                float xscale, float yscale, float radians, float alpha) const {
  SQuadSource q;
  if (!QuadSource(sprite, frame, q)) return;
  const float s = m_pWorld->m_scale;
  const float scaled = alpha * 255.0f;
  // Clamps instead of wrapping: alpha 2 gives 255, and a negative or NaN alpha gives 0.
  const uint32_t alphaByte = scaled >= 255.0f ? 255u : scaled > 0 ? uint32_t(scaled) : 0u;
  const uint32_t word = alphaByte << 24 | (colour & 0xFFFFFFu);
  const float bx = q.originX - float(q.entry.targetX), by = q.originY - float(q.entry.targetY);
  // Corner offsets are the same for all particles, so they are scaled and turned once here and
  // only the position is added per particle. With bx 14, a target width of 32 and xscale 2, the
  // left edge is at -28 and the right at 36.
  float cx[4] = {-bx * xscale, (float(q.entry.targetWidth) - bx) * xscale, 0, 0};
  float cy[4] = {-by * yscale, -by * yscale, (float(q.entry.targetHeight) - by) * yscale, 0};
  cx[2] = cx[1];
  cx[3] = cx[0];
  cy[3] = cy[2];
  if (std::fabs(radians) >= 0.001f) {
    const float c = std::cos(radians), n = std::sin(radians);
    for (int k = 0; k < 4; ++k) {
      // As y grows downwards, a positive angle turns the quad counterclockwise on screen: at a
      // quarter turn the offset (10, 0) becomes (0, -10).
      const float tx = cx[k] * c + cy[k] * n, ty = -cx[k] * n + cy[k] * c;
      cx[k] = tx;
      cy[k] = ty;
    }
  }
  DrawSelected(*this, typeMask, category, q, [&](int32_t i, float (&x)[4], float (&y)[4]) {
    const b2Vec2 p = m_system.m_positions[size_t(i)];
    for (int k = 0; k < 4; ++k) {
      x[k] = p.x / s + cx[k];
      y[k] = p.y / s + cy[k];
    }
    return word;
  });
}
