// The liquid-particle step. Prints the processor time per step and per
// particle of one scene:
//   tank N   n water particles poured into a closed box of four static walls,
//            left to settle, then timed (neighbours on the grid, pressure and
//            damping, the walls' push-out);
//   pegs B   water of about 9 B particles made over a field of B static pegs
//            (0.1 m boxes 0.3 m apart) in a walled box, timed from its
//            first step as it falls through them: every particle among many
//            fixtures, each fixture near a few particles;
//   pile B   the same water with B boxes a quarter of its side on one spot
//            in its middle: each box meets a sixteenth of the particles, so
//            past a few hundred boxes a step makes the pairs of fixtures and
//            particles up to its bound (says "bounded");
//   drop B   B dynamic boxes (0.3 m) dropped into about 10 B settled
//            particles, the world stepped with the particles;
//   crowd N  N particles made on one point in a walled box, timed from
//            their first step: past about 3,000, a step makes their
//            contacts up to its bound (says "bounded").
// Each line ends with a checksum of the particles' and bodies' positions and
// velocities: builds that must move them alike print the same.
//   liquid_particle_bench [tank|pegs|pile|drop|crowd] [N ...]
//     (default: tank 2000 10000 100000; the others 200 2000 20000)
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "peak_memory.h"
#include "physics/particles/particle_system.h"

namespace {

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr float kRadius = 0.05f;
constexpr float kDt = 1.0f / 60;

// Four static walls (left, right, floor, roof) around [0, width] x [0, height].
void Walls(b2World& world, float width, float height) {
  b2BodyDef def;
  b2Body* box = world.CreateBody(&def);
  b2PolygonShape wall;
  wall.SetAsBox(0.5f, height, b2Vec2(-0.5f, height / 2), 0);
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(0.5f, height, b2Vec2(width + 0.5f, height / 2), 0);
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(width, 0.5f, b2Vec2(width / 2, height + 0.5f), 0);
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(width, 0.5f, b2Vec2(width / 2, -0.5f), 0);
  box->CreateFixture(&wall, 0);
}

// FNV-1a over the bytes of the values.
template <typename T>
uint64_t Hash(uint64_t h, const T* values, size_t count) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(values);
  for (size_t i = 0; i < count * sizeof(T); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

// Steps timed (the world too when asked), then the figures of the line.
void Time(CParticleSystem& particles, b2World& world, int32_t steps, const char* what, int32_t size,
          bool stepWorld = false) {
  int32_t bounded = 0;
  const double start = Seconds();
  for (int32_t i = 0; i < steps; ++i) {
    if (stepWorld) world.Step(kDt, 8, 3);
    particles.Step(kDt, world.GetGravity());
    bounded += particles.ContactsBounded() || particles.FixturePairsBounded() ? 1 : 0;
  }
  const double perStep = (Seconds() - start) / steps;
  uint64_t h = 14695981039346656037ull;
  h = Hash(h, particles.m_positions.data(), particles.m_positions.size());
  h = Hash(h, particles.m_velocities.data(), particles.m_velocities.size());
  for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) {
    const b2Vec2 state[2] = {body->GetPosition(), body->GetLinearVelocity()};
    h = Hash(h, state, 2);
  }
  std::printf("%s %6d, %7d particles: %9.3f ms a step, %7.1f ns a particle, %d of %d steps bounded, peak %ld MiB, "
              "checksum %016llx\n",
              what, size, particles.Count(), perStep * 1e3, perStep * 1e9 / particles.Count(), bounded, steps,
              PeakKiB() / 1024, static_cast<unsigned long long>(h));
}

void Tank(int32_t n) {
  b2World world(b2Vec2(0, 10));
  // A box about twice as wide as the liquid's square, as deep as it is wide.
  const float side = std::sqrt(float(n)) * 2 * kRadius;
  const float width = 2 * side;
  Walls(world, width, width);
  CParticleSystem particles(&world);
  particles.m_radius = kRadius;
  SParticleGroupDef group;
  group.position = b2Vec2(width / 2, width - side / 2 - kRadius);
  particles.CreateGroup(group, SParticleShape::Box(side / 2, side / 2));
  for (int32_t i = 0; i < 60; ++i) particles.Step(kDt, world.GetGravity());
  Time(particles, world, n >= 100000 ? 20 : 200, "tank", n);
}

// Pegs on a lattice 0.3 m apart (or all on one spot), water made over them.
void Field(int32_t boxes, bool piled) {
  b2World world(b2Vec2(0, 10));
  const int32_t side = std::max(1, int32_t(std::lround(std::sqrt(double(boxes)))));
  const float spacing = 0.3f;
  const float width = float(side) * spacing;
  Walls(world, width, width + 1);
  b2BodyDef def;
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape peg;
  for (int32_t i = 0; i < boxes; ++i) {
    const b2Vec2 at = piled ? b2Vec2(width / 2, width / 2 + 1)
                            : b2Vec2((float(i % side) + 0.5f) * spacing, (float(i / side) + 0.5f) * spacing + 1);
    const float half = piled ? width / 8 : 0.05f;
    peg.SetAsBox(half, half, at, 0);
    body->CreateFixture(&peg, 0);
  }
  CParticleSystem particles(&world);
  particles.m_radius = kRadius;
  SParticleGroupDef group;
  group.position = b2Vec2(width / 2, width / 2 + 1);
  particles.CreateGroup(group, SParticleShape::Box(width / 2 - kRadius, width / 2 - kRadius));
  Time(particles, world, boxes >= 20000 ? 3 : 10, piled ? "pile" : "pegs", boxes);
}

// Dynamic boxes dropped into settled water, the world stepped with it.
void Drop(int32_t boxes) {
  b2World world(b2Vec2(0, 10));
  const int32_t n = 10 * boxes;
  const float side = std::sqrt(float(n)) * 2 * kRadius;
  const float width = 2 * side;
  const float height = 2 * side + 0.4f * float(boxes) / std::max(1.0f, width / 0.4f) + 1;
  Walls(world, width, height);
  CParticleSystem particles(&world);
  particles.m_radius = kRadius;
  SParticleGroupDef group;
  group.position = b2Vec2(width / 2, height - side / 2 - kRadius);
  particles.CreateGroup(group, SParticleShape::Box(side, side / 2));
  for (int32_t i = 0; i < 30; ++i) particles.Step(kDt, world.GetGravity());
  // Rows of boxes 0.4 m apart above the water.
  const int32_t perRow = std::max(1, int32_t(width / 0.4f) - 1);
  b2PolygonShape shape;
  shape.SetAsBox(0.15f, 0.15f);
  for (int32_t i = 0; i < boxes; ++i) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2((float(i % perRow) + 1) * 0.4f, height - side - 0.5f - float(i / perRow) * 0.4f);
    world.CreateBody(&def)->CreateFixture(&shape, 1.0f);
  }
  Time(particles, world, boxes >= 20000 ? 10 : 60, "drop", boxes, true);
}

// Particles on one point, each within a diameter of every other.
void Crowd(int32_t n) {
  b2World world(b2Vec2(0, 10));
  Walls(world, 10, 10);
  CParticleSystem particles(&world);
  particles.m_radius = kRadius;
  for (int32_t i = 0; i < n; ++i) particles.CreateParticle(0, b2Vec2(5, 5), b2Vec2(0, 0), SParticleColour{}, 0);
  Time(particles, world, n >= 20000 ? 3 : 10, "crowd", n);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* scene = "tank";
  for (const char* name : {"tank", "pegs", "pile", "drop", "crowd"})
    if (argc > 1 && !std::strcmp(argv[1], name)) scene = argv[first++];
  std::vector<int32_t> sizes;
  for (int i = first; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  const bool tank = !std::strcmp(scene, "tank");
  if (sizes.empty()) sizes = tank ? std::vector<int32_t>{2000, 10000, 100000} : std::vector<int32_t>{200, 2000, 20000};
  for (int32_t n : sizes) {
    if (tank)
      Tank(n);
    else if (!std::strcmp(scene, "drop"))
      Drop(n);
    else if (!std::strcmp(scene, "crowd"))
      Crowd(n);
    else
      Field(n, !std::strcmp(scene, "pile"));
  }
  return 0;
}
