// The physics benchmark: n dynamic boxes and circles (half each) dropped in a
// grid into a walled container, bound to instances of objects with physics,
// stepped at the room's update speed (60 a second, one library step a frame,
// 10 iterations) through the runner's frame, nothing drawn; against the same
// scene built directly on the library in this program (same bodies in the same
// order, same shapes, densities, frictions, restitutions, dampings, step and
// iterations). The runner is timed as a whole process, run for F frames and
// for 1 frame: the difference over F - 1 frames is its time per step. Prints
// the processor milliseconds per step of both and the ratio; then, without a
// target, the runner with collision events between the bodies and the walls
// (the contacts gathered and the events performed).
//
//
// With --sleep, a world at rest instead: n boxes in stacks of ten on a floor,
// the stacks a pixel apart (their boxes in the broad phase overlap, so each
// body has contacts with its neighbours, touching or not), stepped until
// every body sleeps (S frames), then F frames more; the runner as a whole
// process (a run of S + F frames less a run of S), against the library
// alone over the same F steps after S. The falling scene's figures to
// compare are its steps while the boxes fall (1000:400 and 10000:150).
//
// With --bind, the start of a world instead: n boxes 20 pixels apart (none
// overlapping, none colliding) bound at room start and stepped once, then
// twice; against the same bodies made and stepped once by the library alone
// in a process of its own. Whole processes, processor seconds, medians of R.
//
//   physics_bench [--runs R] [N[:F] ...]   (default 1000:1000 2000:1000 10000:200)
//   physics_bench --sleep [--runs R] [N[:F] ...] (default 1000:2000 10000:600 30000:300)
//   physics_bench --bind [--runs R] [N ...] (default 1000 10000 100000)
// VANTOR names another runner to time (an older build, side by side);
// KEEP=DIR keeps the games there (for a profiler).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game_writer.h"

namespace {

constexpr float kScale = 0.1f;  // metres per pixel
constexpr int kColumns = 100;
constexpr int kSpacing = 14;  // pixels between bodies of 10 pixels
constexpr int kHalf = 5;

struct SScene {
  int count;
  int width, floorY, wallHeight;
};

SScene SceneOf(int count) {
  SScene s;
  s.count = count;
  const int rows = (count + kColumns - 1) / kColumns;
  s.width = kColumns * kSpacing + 40;
  s.floorY = 40 + rows * kSpacing + 200;
  s.wallHeight = s.floorY;
  return s;
}

// Where body i starts, in pixels.
void StartOf(int i, int& x, int& y) {
  x = 30 + (i % kColumns) * kSpacing + (i / kColumns) % 2 * 3;
  y = 40 + (i / kColumns) * kSpacing;
}

std::string GameText(const SScene& s, bool events) {
  const std::string h = std::to_string(kHalf);
  // Collision group 1 on every fixture: the bodies touch without collision
  // events (which would otherwise decide the categories).
  const std::string material =
      " group 1 density 1 friction 0.3 restitution 0.1 linear_damping 0.1 angular_damping 0.1";
  std::string text = "format 14\nsprite square size 10 10\n";
  text += "object box sprite 0 visible 0 physics 1" + material + " shape 1 points -" + h + ",-" + h + "," + h + ",-" +
          h + "," + h + "," + h + ",-" + h + "," + h + "\n";
  if (events) text += "  event collision ball\n  end\n  event collision wall\n  end\n";
  text += "end\n";
  text += "object ball sprite 0 visible 0 physics 1" + material + " shape 0 points 0,0," + h + ",0\n";
  if (events) text += "  event collision box\n  end\n  event collision wall\n  end\n";
  text += "end\n";
  const std::string hw = std::to_string(s.width / 2), hh = std::to_string(s.wallHeight / 2);
  text += "object wall sprite 0 visible 0 physics 1 group 1 density 0 friction 0.3 restitution 0.1 shape 1 points -" + hw +
          ",-10," + hw + ",-10," + hw + ",10,-" + hw + ",10\nend\n";
  text += "object side sprite 0 visible 0 physics 1 group 1 density 0 friction 0.3 restitution 0.1 shape 1 points -10,-" +
          hh + ",10,-" + hh + ",10," + hh + ",-10," + hh + "\n";
  if (events) text += "  event collision box\n  end\n  event collision ball\n  end\n";
  text += "end\n";
  text += "room r0 width " + std::to_string(s.width) + " height " + std::to_string(s.floorY + 20) +
          " speed 60 physics 1 gravity_y 10 scale 0.1\n";
  for (int i = 0; i < s.count; ++i) {
    int x, y;
    StartOf(i, x, y);
    text += std::string("  instance ") + (i % 2 ? "ball " : "box ") + std::to_string(x) + " " + std::to_string(y) +
            "\n";
  }
  text += "  instance wall " + std::to_string(s.width / 2) + " " + std::to_string(s.floorY + 10) + "\n";
  text += "  instance side 10 " + std::to_string(s.wallHeight / 2) + "\n";
  text += "  instance side " + std::to_string(s.width - 10) + " " + std::to_string(s.wallHeight / 2) + "\n";
  return text + "end\n";
}

// A folder of its own for the bench's games and save areas.
std::string BenchFolder() {
  char pattern[] = "/tmp/physics-bench-XXXXXX";
  return mkdtemp(pattern) ? pattern : "/tmp";
}

// Builds a game from its text into path, and a copy into KEEP when that is
// set; false (said on standard error) when the text does not build.
bool WriteGame(const std::string& path, const std::string& text, const std::string& keptName) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!GameWriter_BuildFromText(text, bytes, error)) {
    std::fprintf(stderr, "physics_bench: %s\n", error.c_str());
    return false;
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (const char* keep = getenv("KEEP")) {
    std::filesystem::create_directories(keep);
    std::filesystem::copy_file(path, std::string(keep) + "/" + keptName + ".ios",
                               std::filesystem::copy_options::overwrite_existing);
  }
  return true;
}

double Seconds(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

// Processor seconds of one vantor process running the game for frames frames.
double RunVantor(const std::string& game, const std::string& folder, int frames) {
  pid_t child = fork();
  if (child == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string save = folder + "/save", count = std::to_string(frames);
    const char* binary = getenv("VANTOR") ? getenv("VANTOR") : VANTOR_BINARY;
    execl(binary, binary, "--save-dir", save.c_str(), "--max-frames", count.c_str(),
          "--no-frame-limit", game.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "physics_bench: vantor failed (%d)\n", status);
    std::exit(1);
  }
  return Seconds(usage);
}

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The same scene on the library alone; processor seconds of frames steps.
double RunDirect(const SScene& s, int frames, float& checkY) {
  b2World world(b2Vec2(0, 10));
  const float h = float(kHalf) * kScale * 1.0f;
  b2PolygonShape box;
  const b2Vec2 corners[] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  box.Set(corners, 4);
  b2CircleShape ball;
  ball.m_radius = 1.0f * kScale * float(kHalf);
  b2FixtureDef fixture;
  fixture.density = 1;
  fixture.friction = 0.3f;
  fixture.restitution = 0.1f;
  fixture.filter.groupIndex = 1;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.linearDamping = 0.1f;
  def.angularDamping = 0.1f;
  def.angle = 0.0f * -0.017453292f;
  for (int i = 0; i < s.count; ++i) {
    int x, y;
    StartOf(i, x, y);
    def.position.Set(float(x) * kScale, float(y) * kScale);
    fixture.shape = i % 2 ? static_cast<const b2Shape*>(&ball) : &box;
    world.CreateBody(&def)->CreateFixture(&fixture);
  }
  auto wall = [&](float x, float y, float hw, float hh) {
    b2BodyDef d;
    d.position.Set(x * kScale, y * kScale);
    d.angle = 0.0f * -0.017453292f;
    b2PolygonShape shape;
    const b2Vec2 c[] = {{-hw * kScale, -hh * kScale}, {hw * kScale, -hh * kScale}, {hw * kScale, hh * kScale},
                        {-hw * kScale, hh * kScale}};
    shape.Set(c, 4);
    b2FixtureDef f;
    f.shape = &shape;
    f.friction = 0.3f;
    f.restitution = 0.1f;
    f.filter.groupIndex = 1;
    world.CreateBody(&d)->CreateFixture(&f);
  };
  wall(float(s.width / 2), float(s.floorY + 10), float(s.width / 2), 10);
  wall(10, float(s.wallHeight / 2), 10, float(s.wallHeight / 2));
  wall(float(s.width - 10), float(s.wallHeight / 2), 10, float(s.wallHeight / 2));
  const double start = ProcessSeconds();
  for (int f = 0; f < frames; ++f) {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
    // The write-back's reads, so that the two do the same work.
    float sum = 0;
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) sum += b->GetPosition().y / kScale + b->GetAngle();
    checkY = sum;
  }
  return ProcessSeconds() - start;
}

// ---- the start of a world ----

constexpr int kBindColumns = 300;
constexpr int kBindSpacing = 20;
constexpr int kBindHalf = 8;

void BindPlace(int i, int& x, int& y) {
  x = 20 + (i % kBindColumns) * kBindSpacing;
  y = 20 + (i / kBindColumns) * kBindSpacing;
}

std::string BindGameText(int count) {
  const std::string h = std::to_string(kBindHalf);
  std::string text = "format 14\nsprite square size 16 16\n";
  text += "object box sprite 0 visible 0 physics 1 density 1 friction 0.3 shape 1 points -" + h + ",-" + h + "," + h +
          ",-" + h + "," + h + "," + h + ",-" + h + "," + h + "\nend\n";
  const int rows = (count + kBindColumns - 1) / kBindColumns;
  text += "room r0 width " + std::to_string(kBindColumns * kBindSpacing + 40) + " height " +
          std::to_string(rows * kBindSpacing + 40) + " speed 60 physics 1 gravity_y 10 scale 0.1\n";
  for (int i = 0; i < count; ++i) {
    int x, y;
    BindPlace(i, x, y);
    text += "  instance box " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  return text + "end\n";
}

// Processor seconds of a child process that makes the bodies on the library
// alone and steps them once.
double RunDirectBind(int count) {
  pid_t child = fork();
  if (child == 0) {
    b2World world(b2Vec2(0, 10));
    const float h = float(kBindHalf) * kScale;
    b2PolygonShape box;
    box.SetAsBox(h, h);
    b2FixtureDef fixture;
    fixture.shape = &box;
    fixture.density = 1;
    fixture.friction = 0.3f;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    for (int i = 0; i < count; ++i) {
      int x, y;
      BindPlace(i, x, y);
      def.position.Set(float(x) * kScale, float(y) * kScale);
      world.CreateBody(&def)->CreateFixture(&fixture);
    }
    world.Step(1.0f / 60, 10, 10);
    _exit(world.GetBodyCount() == count ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "physics_bench: the direct run failed (%d)\n", status);
    std::exit(1);
  }
  return Seconds(usage);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int BindSweep(int runs, std::vector<int> sizes) {
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  const std::string folder = BenchFolder();
  std::printf("%8s %18s %18s %16s %7s\n", "bodies", "runner 1 frame s", "runner 2 frames s", "direct 1 step s",
              "ratio");
  for (int count : sizes) {
    const std::string game = folder + "/game.ios";
    if (!WriteGame(game, BindGameText(count), "bind-" + std::to_string(count))) return 1;
    std::vector<double> one, two, direct;
    for (int r = 0; r < runs; ++r) {
      one.push_back(RunVantor(game, folder, 1));
      two.push_back(RunVantor(game, folder, 2));
      direct.push_back(RunDirectBind(count));
    }
    std::printf("%8d %18.3f %18.3f %16.3f %7.2f\n", count, Median(one), Median(two), Median(direct),
                Median(one) / Median(direct));
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

// ---- a world at rest ----

constexpr int kStack = 10;        // boxes a stack
constexpr int kStackSpacing = 11;  // stacks 1 pixel apart: each box near eight others
constexpr int kSettle = 240;      // frames until every body sleeps

int StackCount(int count) { return (count + kStack - 1) / kStack; }

void StackPlace(int i, int floorY, int& x, int& y) {
  x = 30 + (i / kStack) * kStackSpacing;
  y = floorY - kHalf - (i % kStack) * 2 * kHalf;
}

std::string SleepGameText(int count) {
  const std::string h = std::to_string(kHalf);
  const int width = StackCount(count) * kStackSpacing + 60, floorY = kStack * 2 * kHalf + 60;
  std::string text = "format 14\nsprite square size 10 10\n";
  text += "object box sprite 0 visible 0 physics 1 group 1 density 1 friction 0.5 shape 1 points -" + h + ",-" + h +
          "," + h + ",-" + h + "," + h + "," + h + ",-" + h + "," + h + "\nend\n";
  const std::string hw = std::to_string(width / 2);
  text += "object floor sprite 0 visible 0 physics 1 group 1 density 0 friction 0.5 shape 1 points -" + hw + ",-10," +
          hw + ",-10," + hw + ",10,-" + hw + ",10\nend\n";
  text += "room r0 width " + std::to_string(width) + " height " + std::to_string(floorY + 20) +
          " speed 60 physics 1 gravity_y 10 scale 0.1\n";
  for (int i = 0; i < count; ++i) {
    int x, y;
    StackPlace(i, floorY, x, y);
    text += "  instance box " + std::to_string(x) + " " + std::to_string(y) + "\n";
  }
  text += "  instance floor " + std::to_string(width / 2) + " " + std::to_string(floorY + 10) + "\n";
  return text + "end\n";
}

// The same world on the library alone: processor seconds of frames steps
// after the settling ones; the bodies still awake then.
double RunDirectSleep(int count, int frames, int& awake, float& check) {
  b2World world(b2Vec2(0, 10));
  const int width = StackCount(count) * kStackSpacing + 60, floorY = kStack * 2 * kHalf + 60;
  const float h = float(kHalf) * kScale;
  b2PolygonShape box;
  const b2Vec2 corners[] = {{-h, -h}, {h, -h}, {h, h}, {-h, h}};
  box.Set(corners, 4);
  b2FixtureDef fixture;
  fixture.shape = &box;
  fixture.density = 1;
  fixture.friction = 0.5f;
  fixture.filter.groupIndex = 1;
  b2BodyDef def;
  def.type = b2_dynamicBody;
  for (int i = 0; i < count; ++i) {
    int x, y;
    StackPlace(i, floorY, x, y);
    def.position.Set(float(x) * kScale, float(y) * kScale);
    world.CreateBody(&def)->CreateFixture(&fixture);
  }
  b2BodyDef ground;
  ground.position.Set(float(width / 2) * kScale, float(floorY + 10) * kScale);
  b2PolygonShape floorShape;
  const float hw = float(width / 2) * kScale, hh = 10 * kScale;
  const b2Vec2 c[] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  floorShape.Set(c, 4);
  b2FixtureDef f;
  f.shape = &floorShape;
  f.friction = 0.5f;
  f.filter.groupIndex = 1;
  world.CreateBody(&ground)->CreateFixture(&f);
  float sum = 0;
  const auto step = [&] {
    world.Step(1.0f / 60, 10, 10);
    world.ClearForces();
    for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) sum += b->GetPosition().y / kScale + b->GetAngle();
  };
  for (int k = 0; k < kSettle; ++k) step();
  const double start = ProcessSeconds();
  for (int k = 0; k < frames; ++k) step();
  const double spent = ProcessSeconds() - start;
  awake = 0;
  for (b2Body* b = world.GetBodyList(); b; b = b->GetNext()) awake += b->IsAwake() && b->GetType() == b2_dynamicBody;
  check = sum;
  return spent;
}

int SleepSweep(int runs, std::vector<std::pair<int, int>> sizes) {
  if (sizes.empty()) sizes = {{1000, 2000}, {10000, 600}, {30000, 300}};
  const std::string folder = BenchFolder();
  std::printf("%8s %7s %14s %14s %7s %7s\n", "bodies", "frames", "runner ms/step", "direct ms/step", "ratio", "awake");
  for (const auto& [count, frames] : sizes) {
    const std::string game = folder + "/game.ios";
    if (!WriteGame(game, SleepGameText(count), "sleep-" + std::to_string(count))) return 1;
    double runner = 1e30, direct = 1e30;
    int awake = 0;
    for (int r = 0; r < runs; ++r) {
      const double whole = RunVantor(game, folder, kSettle + frames);
      const double settled = RunVantor(game, folder, kSettle);
      runner = std::min(runner, (whole - settled) / double(frames));
      float check = 0;
      direct = std::min(direct, RunDirectSleep(count, frames, awake, check) / double(frames));
    }
    std::printf("%8d %7d %14.3f %14.3f %7.2f %7d\n", count, frames, runner * 1e3, direct * 1e3, runner / direct, awake);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 1;
  bool bind = false, sleep = false;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    if (!std::strcmp(argv[i], "--sleep")) {
      sleep = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--bind")) {
      bind = true;
      continue;
    }
    const int n = std::atoi(argv[i]);
    const char* colon = std::strchr(argv[i], ':');
    sizes.emplace_back(n, colon ? std::atoi(colon + 1) : 1000);
  }
  if (bind) {
    std::vector<int> counts;
    for (const auto& [n, frames] : sizes) counts.push_back(n);
    return BindSweep(runs, counts);
  }
  if (sleep) return SleepSweep(runs, sizes);
  if (sizes.empty()) sizes = {{1000, 1000}, {2000, 1000}, {10000, 200}};
  const std::string folder = BenchFolder();
  std::printf("%8s %7s %14s %14s %7s %16s\n", "bodies", "frames", "runner ms/step", "direct ms/step", "ratio",
              "events ms/step");
  for (const auto& [count, frames] : sizes) {
    const SScene scene = SceneOf(count);
    double best[3] = {1e30, 1e30, 1e30};
    for (int events = 0; events < 2; ++events) {
      const std::string game = folder + "/game.ios";
      const std::string kept = std::string(events ? "events-" : "falling-") + std::to_string(count);
      if (!WriteGame(game, GameText(scene, events != 0), kept)) return 1;
      for (int r = 0; r < runs; ++r) {
        const double whole = RunVantor(game, folder, frames);
        const double one = RunVantor(game, folder, 1);
        best[events ? 2 : 0] = std::min(best[events ? 2 : 0], (whole - one) / double(frames - 1));
      }
    }
    float check = 0;
    for (int r = 0; r < runs; ++r) best[1] = std::min(best[1], RunDirect(scene, frames, check) / double(frames));
    std::printf("%8d %7d %14.3f %14.3f %7.2f %16.3f\n", count, frames, best[0] * 1e3, best[1] * 1e3,
                best[0] / best[1], best[2] * 1e3);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
