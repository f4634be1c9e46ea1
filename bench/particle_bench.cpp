// Particles stepped and drawn each frame: 20,000 live particles of one shape
// type in one system through the particle engine, against a raw loop doing
// the same motion arithmetic and writing the same quads into a raw GL ES 2
// batch on the same offscreen context in the same run; glFinish ends every
// frame. Prints milliseconds per frame of each side and the ratio (target:
// at most 1.5). bench/run-particle-bench sweeps 10k, 100k and 1M as well.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gl_bench_device.h"
#include "raw_quads.h"
#include "drawing/drawing_services.h"
#include "drawing/particles.h"
#include "foundation/random.h"
#include "host/gl_calls.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_table.h"

namespace {

constexpr int32_t kWidth = 1024, kHeight = 768;
int32_t g_shapeTexture = -1;

double RunEngine(int32_t system, int32_t frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    GR_D3D_StartFrame();
    GR_Clear(0xFF000000u);
    ParticleSystem_Update(system);
    ParticleSystem_DrawIt(system);
    GR_D3D_EndFrame(true);
    gl.Finish();
  }
  return BenchSeconds(start) * 1000 / frames;
}

// The same particles as plain records, moved as the engine moves a particle
// of a type without gravity or wiggles, and drawn as its unrotated quads.
double RunRaw(std::vector<SParticle>& particles, const SParticleType& t, GLuint textureName, int32_t frames) {
  constexpr double kDegToRad = 3.141592653589793 / 180.0;
  return RunRawQuads(particles.size(), textureName, frames, [&](SVertex24* v, size_t i, int32_t) {
    SParticle& p = particles[i];
    ++p.age;
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed = std::max(p.speed + t.speedIncr, 0.0f);
    p.direction += t.dirIncr;
    p.x += float(p.speed * std::cos(p.direction * kDegToRad));
    p.y -= float(p.speed * std::sin(p.direction * kDegToRad));
    p.size = std::max(p.size + t.sizeIncr, 0.0f);
    const float f = 2.0f * float(p.age) / float(p.life);
    p.alpha = f < 1 ? t.alphaStart * (1 - f) + t.alphaMiddle * f : t.alphaMiddle * (2 - f) + t.alphaEnd * (f - 1);
    const float X = std::trunc(p.x), Y = std::trunc(p.y), h = 32 * p.size;
    const uint32_t colour = uint32_t(std::clamp(int32_t(p.alpha * 255), 0, 255)) << 24 | (uint32_t(p.colour) & 0xFFFFFF);
    v[0] = {X - h, Y - h, 0, colour, 0, 0};
    v[1] = {X + h, Y - h, 0, colour, 1, 0};
    v[2] = {X + h, Y + h, 0, colour, 1, 1};
    v[3] = v[2];
    v[4] = {X - h, Y + h, 0, colour, 0, 1};
    v[5] = v[0];
  });
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int32_t frames = argc > 2 ? std::atoi(argv[2]) : 300;
  int saved = -1;
  if (!StartBenchDevice("particle_bench", kWidth, kHeight, &saved)) return 1;
  std::vector<uint8_t> alpha(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double d = std::hypot(x - 31.5, y - 31.5) / 32;
      alpha[size_t(y * 64 + x)] = uint8_t(d >= 1 ? 0 : 255 * (1 - d));
    }
  g_shapeTexture = Texture_CreateFromAlpha(64, 64, alpha.data());
  Particle_SetShapeTextureMaker([](int32_t) { return g_shapeTexture; });
  Particle_CreateShapeTextures();
  RestoreStandardOutput(saved);

  Random_SetSeed(2101988);
  const int32_t system = ParticleSystem_Create(-1, true), type = ParticleType_Create();
  ParticleType_Shape(type, 1);
  ParticleType_Size(type, 0.1f, 0.2f, 0, 0);
  ParticleType_Speed(type, 0, 0.5f, -0.0001f, 0);
  ParticleType_Direction(type, 0, 360, 0.1f, 0);
  ParticleType_Life(type, 1000000000, 1000000000);
  ParticleType_Alpha2(type, 1, 0.5f);
  ParticleType_Colour1(type, 0x40C0FF);
  const int32_t emitter = ParticleEmitter_Create(system);
  ParticleEmitter_Region(system, emitter, 0, 0, 0, float(kWidth), 0, float(kHeight));
  ParticleEmitter_Burst(system, emitter, type, count);
  const SParticleSystem* s = ParticleSystem_Get(system);
  std::vector<SParticle> raw(s->particles.begin(), s->particles.begin() + s->particleCount);
  const GLuint textureName = [] {
    RunEngine(0, 1);  // a warm-up frame uploads the texture and compiles the program
    return Texture_GetObject(g_shapeTexture)->glTexture;
  }();
  RunRaw(raw, *ParticleType_Get(type), textureName, 1);
  double engine = 0, rawMs = 0;
  for (int round = 0; round < 2; ++round) {  // alternate the sides, keep the better of two
    const double e = RunEngine(system, frames / 2), r = RunRaw(raw, *ParticleType_Get(type), textureName, frames / 2);
    engine = round == 0 ? e : std::min(engine, e);
    rawMs = round == 0 ? r : std::min(rawMs, r);
  }
  std::printf("%d particles, %d frames a side\n", ParticleSystem_Get(system)->particleCount, frames);
  std::printf("particles: %.2f ms/frame\nraw GL:    %.2f ms/frame\nratio:     %.2f (target at most 1.5)\n", engine,
              rawMs, engine / rawMs);
  return 0;
}
