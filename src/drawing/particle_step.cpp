// Particles coming to life at a point or over an emitter's region, and one
// step of a system: aging with death and step spawns, motion with gravity and
// wiggles, size, colour and alpha, then the streams. Every random number is
// drawn from the engine's generator in a fixed order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "foundation/colour.h"
#include "foundation/console.h"
#include "foundation/random.h"
#include "foundation/run_globals.h"
#include "drawing/particles.h"

namespace {
constexpr double kExactDegToRad = 3.141592653589793 / 180.0;

// lo + a draw x (hi - lo) in double precision when the range is not empty;
// else lo, drawing nothing.
float RandomBetween(float lo, float hi) {
  if (hi - lo > 0) return float(lo + Random_Real(1) * (double(hi) - double(lo)));
  return lo;
}

// The same over colour parameters read as unsigned, truncated to an integer.
uint32_t RandomChannel(int32_t lo, int32_t hi) {
  return uint32_t(int64_t(RandomBetween(float(uint32_t(lo)), float(uint32_t(hi))))) & 0xFF;
}

void UpdateColour(const SParticleType& t, SParticle& p) {
  const int32_t* c = t.colourParam;
  if (p.age < 1 || p.life < 1) {
    switch (t.colourMode) {
      case 0: case 1: case 2: p.colour = c[0]; break;
      case 3: {
        const uint32_t r = RandomChannel(c[0], c[1]), g = RandomChannel(c[2], c[3]), b = RandomChannel(c[4], c[5]);
        p.colour = int32_t(r | g << 8 | b << 16);
        break;
      }
      case 4: {
        const uint32_t h = RandomChannel(c[0], c[1]), s = RandomChannel(c[2], c[3]), v = RandomChannel(c[4], c[5]);
        p.colour = int32_t(Colour_FromHSV(uint8_t(h), uint8_t(s), uint8_t(v)));
        break;
      }
      case 5: p.colour = int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), float(Random_Real(1)))); break;
      default: break;
    }
    return;
  }
  if (t.colourMode == 1) {
    p.colour = int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), std::min(float(p.age) / float(p.life), 1.0f)));
  } else if (t.colourMode == 2) {
    const float f = std::min(2.0f * float(p.age) / float(p.life), 2.0f);
    p.colour = f >= 1 ? int32_t(Colour_Merge(uint32_t(c[1]), uint32_t(c[2]), f - 1))
                      : int32_t(Colour_Merge(uint32_t(c[0]), uint32_t(c[1]), f));
  }
}

void Setup(const SParticleType& t, int32_t type, SParticle& p, float x, float y) {
  p.alive = 1;
  p.type = type;
  p.x = p.xPrevious = x;
  p.y = p.yPrevious = y;
  p.speed = RandomBetween(t.speedMin, t.speedMax);
  p.direction = RandomBetween(t.dirMin, t.dirMax);
  p.orientation = RandomBetween(t.angMin, t.angMax);
  p.age = 0;
  p.life = int32_t(RandomBetween(float(t.lifeMin), float(t.lifeMax)));
  UpdateColour(t, p);
  p.alpha = t.alphaStart;
  p.size = RandomBetween(t.sizeMin, t.sizeMax);
  p.frame = t.spriteRandom ? Random_Int(10000) : 0;
  p.seed = Random_Int(100000);
}

// Room for up to count more particles in a system, the array grown to hold
// them; the number that fit. A system holds at most kMaxParticles live ones,
// and an array that cannot grow leaves it as it was.
int32_t MakeRoom(SParticleSystem* s, int64_t count) {
  const int64_t wanted = std::min<int64_t>(int64_t(s->particleCount) + std::max<int64_t>(count, 0), kMaxParticles);
  if (int64_t(s->particles.size()) < wanted) {
    try {
      if (int64_t(s->particles.capacity()) < wanted) {
        s->particles.reserve(size_t(std::min<int64_t>(std::max<int64_t>(wanted, 2 * int64_t(s->particles.size())),
                                                      kMaxParticles)));
      }
      s->particles.resize(size_t(wanted));
    } catch (const std::bad_alloc&) {
      return std::max(int32_t(s->particles.size()) - s->particleCount, 0);
    }
  }
  return int32_t(std::max<int64_t>(wanted - s->particleCount, 0));
}

// Appends count particles, as many as the system has room for; returns the
// index of the first (the count of live ones before), or -1 when nothing was
// made.
int32_t Append(int32_t system, int32_t type, int32_t count, float x, float y) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) {
    DebugConsole->Output("part_particles_create :: particle system does not exist!");
    return -1;
  }
  const SParticleType* t = ParticleType_Get(type);
  if (!t) {
    DebugConsole->Output("part_particles_create :: particle type does not exist!");
    return -1;
  }
  const int32_t first = s->particleCount;
  const int32_t made = MakeRoom(s, count);
  for (int32_t i = 0; i < made; ++i) {
    SParticle& p = s->particles[size_t(s->particleCount++)];
    p = SParticle{};
    Setup(*t, type, p, x, y);
  }
  return first;
}

// n > 0: n particles; n < 0: one with chance 1 in -n.
void Spawn(int32_t system, int32_t type, int32_t n, float x, float y) {
  if (n < 0) {
    if (int64_t(Random_Real(1) * -double(n)) == 0) Particles_Create(system, type, 1, x, y);
  } else if (n > 0) {
    Particles_Create(system, type, n, x, y);
  }
}

}  // namespace

void Particles_Create(int32_t system, int32_t type, int32_t count, float x, float y) {
  Append(system, type, count, x, y);
}

void Particles_CreateColour(int32_t system, int32_t type, int32_t colour, int32_t count, float x, float y) {
  const int32_t first = Append(system, type, count, x, y);
  if (first < 0) return;
  SParticleSystem* s = ParticleSystem_Get(system);
  for (int32_t i = first; i < s->particleCount; ++i) s->particles[size_t(i)].colour = colour;
}

float Particle_RandomDistributed(int32_t distribution, float min, float max) {
  const float c = max - min;
  if (!(c > 0)) return min;
  if (distribution == 1 || distribution == 2) {
    double f;
    for (;;) {
      f = (Random_Real(1) - 0.5) * 6;
      const double e = std::exp(-f * f / 2);
      if (Random_Real(1) < e) break;
    }
    if (distribution == 2) f = f < 0 ? f + 6 : f;
    else f += 3;
    return float(min + (c * 0.16666667f) * f);
  }
  return float(min + Random_Real(1) * c);
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t count) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || size_t(emitter) >= s->emitters.size() || !s->emitters[size_t(emitter)].inUse) return;
  if (count < 0) {
    if (Random_Int(count == INT32_MIN ? INT32_MAX : -count) != 0) return;
    count = 1;
  }
  count = MakeRoom(s, count);
  const SParticleEmitter e = s->emitters[size_t(emitter)];
  for (int32_t i = 0; i < count; ++i) {
    float u, v;
    for (;;) {
      u = Particle_RandomDistributed(e.distribution, 0, 1);
      v = Particle_RandomDistributed(e.distribution, 0, 1);
      if (e.distribution == 2 && e.shape != 3) {
        const double r = Random_Real(1), w = Random_Real(1);
        if (r < 0.5) u = float(w);
        else v = float(w);
      }
      if (e.shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
      if (e.shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
      break;
    }
    const float x = e.xMin + (e.xMax - e.xMin) * u;
    const float y = e.yMin + (e.yMax - e.yMin) * (e.shape == 3 ? u : v);
    Particles_Create(system, type, 1, x, y);
  }
}

void ParticleSystem_Update(int32_t system) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return;
  // Aging and spawning; particles appended meanwhile are handled too. The
  // array may grow, so a particle is re-read by index after each spawn.
  for (int32_t i = 0; i < s->particleCount; ++i) {
    SParticle* p = &s->particles[size_t(i)];
    ++p->age;
    const SParticleType* t = ParticleType_Get(p->type);
    if (p->age >= p->life) {
      p->alive = 0;
      if (t) Spawn(system, t->deathType, t->deathNumber, p->x, p->y);
      continue;
    }
    if (!t || t->stepNumber == 0) continue;
    if (t->stepType == p->type) {
      Error_ShowRuntime("Error: a particle cannot spawn another of the same type", false);
      continue;
    }
    Spawn(system, t->stepType, t->stepNumber, p->x, p->y);
  }
  // Packing the live ones to the front, in order.
  int32_t live = 0;
  for (int32_t i = 0; i < s->particleCount; ++i) {
    if (!s->particles[size_t(i)].alive) continue;
    if (live != i) s->particles[size_t(live)] = s->particles[size_t(i)];
    ++live;
  }
  s->particleCount = live;

  for (int32_t i = 0; i < live; ++i) {
    SParticle& p = s->particles[size_t(i)];
    const SParticleType* t = ParticleType_Get(p.type);
    if (!t) continue;
    // Motion.
    p.xPrevious = p.x;
    p.yPrevious = p.y;
    p.speed = std::max(p.speed + t->speedIncr, 0.0f);
    p.direction += t->dirIncr;
    p.orientation += t->angIncr;
    if (t->gravity != 0) {
      const double vx = p.speed * std::cos(p.direction * kExactDegToRad) + t->gravity * std::cos(t->gravityDir * kExactDegToRad);
      const double vy =
          -(p.speed * std::sin(p.direction * kExactDegToRad) + t->gravity * std::sin(t->gravityDir * kExactDegToRad));
      double direction;
      if (vx == 0) {
        direction = vy > 0 ? 270 : 90;
      } else {
        const double a = std::atan2(vy, vx) / kExactDegToRad;
        direction = a <= 0 ? -a : 360 - a;
      }
      direction -= 360 * std::floor(direction / 360);
      p.direction = float(direction);
      p.speed = float(std::sqrt(vx * vx + vy * vy));
    }
    const float movedDirection =
        p.direction + t->dirWiggle * (Particle_Triangle(float((p.age + 3 * p.seed) % 24) * 0.16666667f) - 1);
    const float movedSpeed = p.speed + t->speedWiggle * (Particle_Triangle(float((p.age + 4 * p.seed) % 20) * 0.2f) - 1);
    p.x += float(movedSpeed * std::cos(movedDirection * kExactDegToRad));
    p.y -= float(movedSpeed * std::sin(movedDirection * kExactDegToRad));
    // Look.
    p.size = std::max(p.size + t->sizeIncr, 0.0f);
    UpdateColour(*t, p);
    const float f = p.life < 1 ? 1.0f : 2.0f * float(p.age) / float(p.life);
    p.alpha = f < 1 ? t->alphaStart * (1 - f) + t->alphaMiddle * f : t->alphaMiddle * (2 - f) + t->alphaEnd * (f - 1);
  }

  for (size_t e = 0; e < s->emitters.size(); ++e) {
    const SParticleEmitter& em = s->emitters[e];
    if (em.inUse && em.streamNumber != 0) ParticleEmitter_Burst(system, int32_t(e), em.streamType, em.streamNumber);
    s = ParticleSystem_Get(system);
  }
}
