// The liquid-particle step: n water particles poured into a closed box of four
// static walls, left to settle, then timed. Prints the processor time per step
// (neighbours on the grid, pressure and damping, the walls' push-out) and per
// particle.
//   particle_bench [N ...]   (default 2000 10000 100000)
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "physics/particles/particle_system.h"

namespace {

double Seconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Run(int32_t n) {
  b2World world(b2Vec2(0, 10));
  // A box about twice as wide as the liquid's square, as deep as it is wide.
  const float radius = 0.05f;
  const float side = std::sqrt(float(n)) * 2 * radius;
  const float width = 2 * side;
  b2BodyDef def;
  b2Body* box = world.CreateBody(&def);
  b2PolygonShape wall;
  wall.SetAsBox(0.5f, width, b2Vec2(-0.5f, width / 2), 0);
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(0.5f, width, b2Vec2(width + 0.5f, width / 2), 0);
  box->CreateFixture(&wall, 0);
  wall.SetAsBox(width, 0.5f, b2Vec2(width / 2, width + 0.5f), 0);
  box->CreateFixture(&wall, 0);
  CParticleSystem particles(&world);
  particles.m_radius = radius;
  SParticleGroupDef group;
  group.position = b2Vec2(width / 2, width - side / 2 - radius);
  particles.CreateGroup(group, SParticleShape::Box(side / 2, side / 2));
  const float dt = 1.0f / 60;
  for (int32_t i = 0; i < 60; ++i) particles.Step(dt, world.GetGravity());
  const int32_t steps = n >= 100000 ? 20 : 200;
  const double start = Seconds();
  for (int32_t i = 0; i < steps; ++i) particles.Step(dt, world.GetGravity());
  const double perStep = (Seconds() - start) / steps;
  std::printf("%8d particles: %9.3f ms a step, %7.1f ns a particle\n", particles.Count(), perStep * 1e3,
              perStep * 1e9 / particles.Count());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {2000, 10000, 100000};
  for (int32_t n : sizes) Run(n);
  return 0;
}
