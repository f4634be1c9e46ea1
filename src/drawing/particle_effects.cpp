// The built-in effects: two systems (below and above everything), 35 types
// configured anew on each call, lives and speeds scaled so that an effect
// lasts about as long in seconds at any frame rate above 30.
#include <cmath>

#include "foundation/random.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "drawing/particles.h"

namespace {
constexpr int32_t kEffectTypes = 35;
int32_t g_below = -1, g_above = -1;
bool g_effectTypesMade = false;
int32_t g_effectTypes[kEffectTypes];

// Slots of the types, in the order they are made.
enum : int32_t {
  // Six explosion slots, nine groups of three sizes, then rain and snow: 6 + 27 + 2 = 35, which
  // kEffectTypes must match.
  kExplosion = 0,  // small A, small B, medium A, medium B, large A, large B
  kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21, kSpark = 24, kFlare = 27,
  kCloud = 30, kRain = 33, kSnow = 34
};

// Writes the new id back through the reference, so a system destroyed since the last effect is
// replaced. The depth is set only on creation.
int32_t EnsureSystem(int32_t& index, float depth) {
  if (!ParticleSystem_Exists(index)) {
    index = ParticleSystem_Create(-1, true);
    ParticleSystem_Depth(index, depth);
  }
  return index;
}

void EnsureAll() {
  EnsureSystem(g_below, Run_Version2 ? 50.0f : 100000.0f);
  EnsureSystem(g_above, Run_Version2 ? -15000.0f : -100000.0f);
  // The flag alone tells whether the stored ids are usable, so Effect_ForgetTypes has to be called
  // when the types are freed; otherwise the ids here would name types that are gone.
  if (g_effectTypesMade) return;
  for (int32_t& t : g_effectTypes) t = ParticleType_Create();
  g_effectTypesMade = true;
}

int32_t RoomValue(int32_t (*get)()) { return get ? get() : 0; }

// A life of n steps at the time scale: n / g to the nearest, halves to even.
int32_t Life(double n, double g) { return int32_t(std::nearbyint(n / g)); }
}  // namespace

// Scales per-step amounts to a nominal 30 steps a second. Speed 60 at 60 fps gives 30 / 60 = 0.5.
// When the real rate lags by a ratio of 1.2 or more it counts instead: speed 60 at 40 fps gives 30
// / 40 = 0.75. If either value is 30 or less, nothing is scaled.
double Effect_TimeScale(int32_t speed, double fps) {
  if (speed > 30 && fps > 30) return double(speed) / fps >= 1.2 ? 30.0 / fps : 30.0 / double(speed);
  return 1.0;
}

// Gives -1 until the first Effect_Create has made the systems.
int32_t Effect_System(bool below) { return below ? g_below : g_above; }

void Effect_ForgetTypes() { g_effectTypesMade = false; }

void Effect_Clear() {
  Particles_Clear(g_below);
  Particles_Clear(g_above);
}

// Makes sure the systems and types exist, configures the type for this kind and size, then creates
// the particles. Speeds and growth are multiplied by the time scale and lives divided by it: at
// 0.5, a speed of 4 for 12 steps becomes 2 for 24, the same distance. The types are shared between
// calls, so living particles also see a change in whatever is read from their type later.
void Effect_Create(bool below, int32_t kind, int32_t size, int32_t colour, float x, float y) {
  EnsureAll();
  const SParticleRoomHooks& hooks = Particle_RoomHooks();
  const int32_t speed = Run_Version2 ? int32_t(Run_FrameTimer.GetFPS()) : RoomValue(hooks.roomSpeed);
  const double g = Effect_TimeScale(speed, double(Run_Fps));
  const float gf = float(g);
  // Only 0 and 2 select small and large; any other size means medium, which also keeps the table
  // lookups in range.
  const int32_t sz = size == 0 || size == 2 ? size : 1;
  const int32_t system = below ? g_below : g_above;
  auto create = [&](int32_t type, int32_t n, float px, float py) {
    Particles_CreateColour(system, type, colour, n, px, py);
  };
  switch (kind) {
    case 0: {
      static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f}, kIncA[3] = {0.05f, 0.1f, 0.2f},
                             kIncB[3] = {0.1f, 0.2f, 0.4f}, kSpeed[3] = {2, 4, 7}, kFriction[3] = {-0.1f, -0.18f, -0.2f};
      static constexpr double kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
      // Two slots per size: medium uses 2 and 3. The first type is the burst of 20 moving
      // particles, the second a single still one that grows twice as fast.
      const int32_t a = g_effectTypes[kExplosion + 2 * sz], b = g_effectTypes[kExplosion + 2 * sz + 1];
      ParticleType_Shape(a, 10);
      ParticleType_Size(a, kSize[sz], kSize[sz], kIncA[sz] * gf, 0);
      ParticleType_Orientation(a, false, 0, 360, 0, 0);
      ParticleType_Direction(a, 0, 360, 0, 0);
      ParticleType_Speed(a, kSpeed[sz] * gf, kSpeed[sz] * gf, kFriction[sz] * gf, 0);
      ParticleType_Alpha2(a, 0.6f, 0);
      ParticleType_Life(a, Life(kLifeMin[sz], g), Life(kLifeMax[sz], g));
      ParticleType_Shape(b, 10);
      ParticleType_Size(b, kSize[sz], kSize[sz], kIncB[sz] * gf, 0);
      ParticleType_Orientation(b, false, 0, 360, 0, 0);
      ParticleType_Alpha2(b, 0.8f, 0);
      ParticleType_Life(b, Life(kLifeMax[sz], g), Life(kLifeMax[sz], g));
      create(a, 20, x, y);
      // Bypasses the helper because this particle has colour 0, not the caller's colour.
      Particles_CreateColour(system, b, 0, 1, x, y);
      break;
    }
    case 1: case 2: {
      static constexpr float kRingInc[3] = {0.15f, 0.25f, 0.4f}, kEllipseInc[3] = {0.2f, 0.35f, 0.6f};
      static constexpr double kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
      // Ring and ellipse need separate slots: only the ellipse sets a scale, and in a shared slot
      // that scale would carry over to the next ring.
      const int32_t t = g_effectTypes[(kind == 1 ? kRing : kEllipse) + sz];
      ParticleType_Shape(t, 6);
      ParticleType_Alpha2(t, 1, 0);
      // Starts at nothing and grows: a medium ring gains 0.25 a step for 13 to 15 steps, ending
      // near 3.25 to 3.75.
      ParticleType_Size(t, 0, 0, (kind == 1 ? kRingInc : kEllipseInc)[sz] * gf, 0);
      if (kind == 2) ParticleType_Scale(t, 1, 0.5f);
      ParticleType_Life(t, Life(kLifeMin[sz], g), Life(kLifeMax[sz], g));
      create(t, 1, x, y);
      break;
    }
    case 3: {
      static constexpr float kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
      static constexpr double kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40};
      static constexpr int32_t kCount[3] = {75, 150, 250};
      const int32_t t = g_effectTypes[kFirework + 1];
      ParticleType_Shape(t, 8);
      ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
      ParticleType_Speed(t, 0.5f * gf, kSpeedMax[sz] * gf, 0, 0);
      ParticleType_Direction(t, 0, 360, 0, 0);
      ParticleType_Alpha2(t, 1, 0.4f);
      ParticleType_Life(t, Life(kLifeMin[sz], g), Life(kLifeMax[sz], g));
      // Direction 270 is down the screen, so the sparks fly out in all directions and then sink.
      ParticleType_Gravity(t, kGravity[sz] * gf, 270);
      create(t, kCount[sz], x, y);
      break;
    }
    case 4: case 5: {
      static constexpr float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1.0f};
      static constexpr float kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
      static constexpr double kLife[3] = {25, 30, 50};
      static constexpr int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
      // Plain smoke never sets a speed, so it must not share a slot with rising smoke, whose
      // upward speed would stay in the type.
      const int32_t t = g_effectTypes[(kind == 4 ? kSmoke : kSmokeUp) + sz];
      ParticleType_Shape(t, 10);
      ParticleType_Size(t, kMin[sz], kMax[sz], -0.01f * gf, 0);
      ParticleType_Alpha2(t, 0.4f, 0);
      ParticleType_Life(t, Life(kLife[sz], g), Life(kLife[sz], g));
      if (kind == 5) {
        ParticleType_Speed(t, kSpeedMin[sz] * gf, kSpeedMax[sz] * gf, 0, 0);
        ParticleType_Direction(t, 90, 90, 0, 0);
      }
      const int32_t d = kSpread[sz];
      for (int32_t i = 0; i < kCount[sz]; ++i) {
        // Each puff gets its own place in a square around the point; a medium one starts from x -
        // 15 and adds Random_Int(30). Drawing x before y fixes the order in which random numbers
        // are used.
        const float px = x - float(d) + float(Random_Int(2 * d));
        const float py = y - float(d) + float(Random_Int(2 * d));
        create(t, 1, px, py);
      }
      break;
    }
    case 6: case 7: case 8: {
      // Growth and life are matched so that the size runs out as the life ends: 0.4 - 20 * 0.02,
      // 0.75 - 25 * 0.03 and 1.2 - 30 * 0.04 are all 0. Change them together.
      static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f}, kInc[3] = {-0.02f, -0.03f, -0.04f};
      static constexpr double kLife[3] = {20, 25, 30};
      static constexpr int32_t kBase[3] = {kStar, kSpark, kFlare}, kShape[3] = {4, 9, 8};
      const int32_t t = g_effectTypes[kBase[kind - 6] + sz];
      ParticleType_Shape(t, kShape[kind - 6]);
      // The small star's range is written backwards, so it is always its minimum.
      const float max = kind == 6 && sz == 0 ? 0.3f : kSize[sz];
      ParticleType_Size(t, kSize[sz], max, kInc[sz] * gf, 0);
      ParticleType_Orientation(t, false, 0, 360, 0, 0);
      ParticleType_Life(t, Life(kLife[sz], g), Life(kLife[sz], g));
      create(t, 1, x, y);
      break;
    }
    case 9: {
      static constexpr float kSize[3] = {2, 4, 8};
      const int32_t t = g_effectTypes[kCloud + sz];
      ParticleType_Shape(t, 10);
      ParticleType_Size(t, kSize[sz], kSize[sz], 0, 0);
      ParticleType_Scale(t, 1, 0.5f);
      // Fades in from nothing to 0.3 and out again, so the cloud neither pops up nor vanishes
      // abruptly.
      ParticleType_Alpha3(t, 0, 0.3f, 0);
      ParticleType_Life(t, Life(100, g), Life(100, g));
      create(t, 1, x, y);
      break;
    }
    case 10: {
      const int32_t t = g_effectTypes[kRain];
      ParticleType_Shape(t, 3);
      ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
      // The orientation is relative to the direction, which lays the line shape along its fall.
      ParticleType_Orientation(t, true, 0, 0, 0, 0);
      ParticleType_Speed(t, 7 * gf, 7 * gf, 0, 0);
      ParticleType_Direction(t, 260, 260, 0, 0);
      ParticleType_Alpha1(t, 0.4f);
      // Long enough to cross the room: a height of 480 gives 96 steps, and 96 * 7 = 672. The time
      // scale cancels out of that distance.
      const int32_t life = Life(double(RoomValue(hooks.roomHeight)) * 0.2, g);
      ParticleType_Life(t, life, life);
      const int32_t n = size == 0 ? 2 : size == 2 ? 9 : 5;
      const double width = double(RoomValue(hooks.roomWidth));
      for (int32_t i = 0; i < n; ++i) {
        // The caller's x and y are not used; drops start above the room. Direction 260 slants to
        // the left, so the extra fifth of the width feeds the right-hand side.
        const float px = float(Random_Real(1) * 1.2 * width);
        const float py = float(Random_Real(20) - 30);
        create(t, 1, px, py);
      }
      break;
    }
    case 11: {
      const int32_t t = g_effectTypes[kSnow];
      ParticleType_Shape(t, 13);
      ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
      ParticleType_Alpha1(t, 0.6f);
      ParticleType_Orientation(t, false, 0, 360, 0, 0);
      ParticleType_Speed(t, 2.5f * gf, 3 * gf, 0, 0);
      ParticleType_Direction(t, 240, 300, 0, 20);
      const int32_t height = RoomValue(hooks.roomHeight);
      // Both bounds are half the room's height in steps, one computed in float and one in double.
      // For 480 that is 240 steps, or 600 to 720 of travel at speeds 2.5 to 3.
      ParticleType_Life(t, int32_t(std::nearbyint(float(height) * 0.5f / gf)), Life(double(height) * 0.5, g));
      const int32_t n = size == 0 ? 1 : size == 2 ? 7 : 3;
      const double width = double(RoomValue(hooks.roomWidth));
      for (int32_t i = 0; i < n; ++i) {
        // Flakes drift both ways, so the range begins 60 left of the room; a width of 640 gives
        // -60 to 708.
        const float px = float(Random_Real(1) * 1.2 * width - 60);
        const float py = float(Random_Real(20) - 30);
        create(t, 1, px, py);
      }
      break;
    }
    // An unknown kind creates no particles, though the systems and types have been made by then.
    default: break;
  }
}
