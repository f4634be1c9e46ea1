// Drawing particle systems: each particle as one of the 14 shape textures
// (or the game's own image of that shape), or as a sprite frame, with
// additive blending by type; the systems by depth for the room drawing; the
// engine's start-up, per-frame update and shutdown.
#include <cmath>
#include <limits>

#include "foundation/run_globals.h"
#include "rendering/batch.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_pages.h"
#include "rendering/texture_table.h"
#include "drawing/drawing_frame.h"
#include "drawing/drawing_services.h"
#include "drawing/particles.h"
#include "drawing/sprite.h"

namespace {
constexpr int32_t kShapes = 14;
// Returned when no depth is left. The search compares strictly against it, so a system at or below
// this depth is not found.
constexpr float kNoDepth = -1e9f;
// Textures made at run time and freed by Particle_Free; -1 marks a slot still to be made.
int32_t g_shapeTextures[kShapes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Page entries, which take precedence over the made textures. Particle_Free only forgets these
// pointers.
uint8_t* g_embedded[kShapes] = {};
int32_t (*g_textureMaker)(int32_t index) = nullptr;

// The position in this list is the shape number a type stores, so the order must stay.
constexpr const char* kShapeNames[kShapes] = {
    "pt_shape_pixel", "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring", "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow"};

// Walks from one index to another, stopping before the second. The blend mode is tracked locally
// and switched only on a change, which relies on mode 0 being current on entry. The breaks leave
// the loop, not the function, so the closing reset still runs.
void DrawRange(const SParticleSystem& s, int32_t from, int32_t to, int32_t step) {
  bool additive = false;
  const float ox = s.x, oy = s.y;
  for (int32_t i = from; i != to; i += step) {
    const SParticle& p = s.particles[size_t(i)];
    if (p.life < 1) break;
    const SParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    const CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Get(t->sprite) : nullptr;
    int32_t frame = 0;
    if (sprite) {
      if (sprite->m_frameCount <= 0) break;
      // Stretched animation spreads the frames over the life: 8 frames, age 15 and life 60 add 15
      // * 8 / 60 = 2 to the start frame. Life is at least 1 here, so the division cannot be by
      // zero.
      frame = !t->spriteAnimate   ? p.frame
              : !t->spriteStretch ? p.frame + p.age
                                  : p.frame + (p.age * sprite->m_frameCount) / p.life;
    } else if (t->shape < 0 || t->shape >= kShapes) {
      break;
    }
    float angle = p.orientation + (t->angRelative ? p.direction : 0.0f);
    // The wiggle repeats every 16 steps of age. The seed shifts its phase, so particles of one
    // type need not swing in step; the angle uses twice the seed and the size uses it once.
    angle += t->angWiggle * (Particle_Triangle(float((p.age + 2 * p.seed) % 16) * 0.25f) - 1);
    const float size = p.size + t->sizeWiggle * (Particle_Triangle(float((p.age + p.seed) % 16) * 0.25f) - 1);
    if (t->additive != additive) {
      additive = t->additive;
      GR_D3D_SetBlendMode(additive ? 1 : 0);
    }
    const float x = p.x + ox, y = p.y + oy;
    if (sprite) {
      sprite->Draw(frame, uint32_t(p.colour), x, y, t->xScale * size, t->yScale * size, angle, p.alpha);
      continue;
    }
    const float radians = angle * 0.017453292f;
    // This call takes radians, where the sprite call above takes the angle unconverted.
    if (uint8_t* entry = g_embedded[t->shape]) {
      TexturePage_DrawExt(entry, uint32_t(p.colour), 32, 32, x, y, t->xScale * size, t->yScale * size, radians,
                          p.alpha);
      continue;
    }
    STexture* texture = Texture_GetObject(g_shapeTextures[t->shape]);
    if (!texture) continue;
    const float X = std::trunc(x), Y = std::trunc(y);
    // Half extents: scale 1 and size 0.5 give 16, a quad 32 wide.
    const float hx = 32 * t->xScale * size, hy = 32 * t->yScale * size;
    const float corners[4][2] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    float px[4], py[4];
    if (std::fabs(radians) >= 0.0001f) {
      const float c = std::cos(radians), sn = std::sin(radians);
      for (int k = 0; k < 4; ++k) {
        // With y growing downwards this turns counter-clockwise: at 90 degrees an offset of (32,
        // 0) becomes (0, -32).
        px[k] = X + c * corners[k][0] + sn * corners[k][1];
        py[k] = Y - sn * corners[k][0] + c * corners[k][1];
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        px[k] = X + corners[k][0];
        py[k] = Y + corners[k][1];
      }
    }
    int32_t a = int32_t(p.alpha * 255);
    // Clamped so that the shift below keeps alpha within the top byte; an alpha of 0.5 gives 127.
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    const uint32_t colour = uint32_t(a) << 24 | (uint32_t(p.colour) & 0xFFFFFF);
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    static constexpr float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, texture, 24, 6));
    if (!v) continue;
    for (int k = 0; k < 6; ++k) {
      const int c = kOrder[k];
      v[k] = SVertex24{px[c], py[c], GR_Depth, colour, kU[c], kV[c]};
    }
  }
  GR_D3D_SetBlendMode(0);
}
}  // namespace

void Particle_SetShapeTextureMaker(int32_t (*maker)(int32_t index)) { g_textureMaker = maker; }

int32_t Particle_ShapeTexture(int32_t shape) { return shape >= 0 && shape < kShapes ? g_shapeTextures[shape] : -1; }

// Fills only the empty slots, so a repeated call keeps existing textures, and does nothing until a
// maker is set. The maker counts shapes from 1.
void Particle_CreateShapeTextures() {
  for (int32_t i = 0; i < kShapes; ++i) {
    if (g_shapeTextures[i] >= 0 || !g_textureMaker) continue;
    g_shapeTextures[i] = g_textureMaker(i + 1);
  }
}

void Particle_BindShapes() {
  for (int32_t i = 0; i < kShapes; ++i) {
    const SEmbeddedImage* image = EmbeddedImage_Find(kShapeNames[i], true);
    g_embedded[i] = image ? image->entry : nullptr;
  }
}

void Particle_Init() {
  ParticleType_FreeAll();
  ParticleSystem_DestroyAll();
}

void Particle_Free() {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    Particles_Clear(i);
    ParticleEmitter_DestroyAll(i);
  }
  ParticleType_FreeAll();
  ParticleSystem_DestroyAll();
  for (int32_t i = 0; i < kShapes; ++i) {
    if (g_shapeTextures[i] >= 0) Texture_Free(g_shapeTextures[i]);
    // Back to -1, so that Particle_CreateShapeTextures can make the texture again.
    g_shapeTextures[i] = -1;
    g_embedded[i] = nullptr;
  }
}

// Ignores autoDraw, unlike ParticleSystem_Draw. Three particles are visited as 0, 1, 2 or as 2, 1,
// 0; an empty system gives equal bounds and draws nothing.
void ParticleSystem_DrawIt(int32_t system) {
  const SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  if (s->drawOldToNew) DrawRange(*s, 0, s->particleCount, 1);
  else DrawRange(*s, s->particleCount - 1, -1, -1);
}

void ParticleSystem_Draw(int32_t system) {
  const SParticleSystem* s = ParticleSystem_Get(system);
  if (s && s->autoDraw) ParticleSystem_DrawIt(system);
}

float Particle_MaxDepth() { return Particle_NextDepth(std::numeric_limits<float>::infinity()); }

// Finds the greatest depth strictly below the given one among the auto-drawn systems. From
// Particle_MaxDepth on, depths 100, 50, 50 and -10 come out as 100, 50, -10 and then kNoDepth. The
// tied pair is one step, in which Particle_DrawAtDepth draws both.
float Particle_NextDepth(float depth) {
  float best = kNoDepth;
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const SParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->autoDraw && s->depth < depth && s->depth > best) best = s->depth;
  }
  return best;
}

void Particle_DrawAtDepth(float depth) {
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const SParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->autoDraw && std::fabs(s->depth - depth) < 0.01f) ParticleSystem_DrawIt(i);
  }
}

void Particle_UpdateAll() {
  if (Profiler_On) Profiler_Push(6, 11);
  for (int32_t i = 0; i < ParticleSystem_Count(); ++i) {
    const SParticleSystem* s = ParticleSystem_Get(i);
    if (s && s->autoUpdate) ParticleSystem_Update(i);
  }
  if (Profiler_On) Profiler_Pop();
}

void Particle_ClearEffects() { Effect_Clear(); }
void Particle_StartRoom() { ParticleSystem_RoomStart(); }
void Particle_EndRoom() { ParticleSystem_RoomEnd(); }
