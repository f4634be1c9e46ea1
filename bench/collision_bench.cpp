// The collision pass benchmark: n moving instances of two types (half each)
// with collision events between them, scattered at a fixed density, moving a
// few pixels a step. In one run: the pass in pair-list mode (through its index),
// in tree mode, and up to 20,000 instances the pair-list pass testing every
// pair and a brute-force pass over every pair of instances, over the same
// scene. Prints the processor time per step of each, the pair-list pass's
// time per instance, the ratios, and the tree's time per instance over log2(n).
//   collision_bench [--tree-only] [N ...]   (default 1000 10000 100000)
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "game_writer.h"
#include "interpreter/builtin_variables.h"
#include "runner/game_data.h"
#include "runner/engine_hooks.h"
#include "world/collision_pass.h"
#include "world/collision_tracking.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

const char* kGame =
    "sprite box size 8 8\n"
    "object a sprite 0\n"
    "  event collision b\n    push.i 1\n    pop.v.i self.hit\n  end\n"
    "end\n"
    "object b sprite 0\n"
    "  event collision a\n    push.i 1\n    pop.v.i self.hit\n  end\n"
    "end\n";

bool LoadGame() {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!GameWriter_BuildFromText(kGame, bytes, error)) {
    std::fprintf(stderr, "collision_bench: %s\n", error.c_str());
    return false;
  }
  auto* data = static_cast<uint8_t*>(MemoryManager::Alloc(bytes.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(data, bytes.data(), bytes.size());
  GameFile.data = GameFile.base = data;
  GameFile.size = int32_t(bytes.size());
  GameFile.end = data + bytes.size();
  Engine_RegisterHooks();
  Variable_BuiltIn_Init();
  Variable_InitGlobalSetMap();
  PreScanGameData(GameFile.data, GameFile.size);
  if (!ProcessGameChunks(GameFile.data, GameFile.size) || !Object_Prepare()) return false;
  // The pair list is built while the option is off.
  Game_Options.collisionTree = false;
  Game_Options.bboxRounding = true;
  Object_BuildEventLists();
  return true;
}

struct SMover {
  CGameInstance* instance;
  float vx, vy;
};

// One step of motion (untimed): previous positions, then a move wrapped in the world.
void Move(std::vector<SMover>& movers, float side) {
  for (SMover& m : movers) {
    CGameInstance* i = m.instance;
    i->m_xprevious = i->m_x;
    i->m_yprevious = i->m_y;
    float x = i->m_x + m.vx, y = i->m_y + m.vy;
    if (x < 0) x += side;
    if (x >= side) x -= side;
    if (y < 0) y += side;
    if (y >= side) y -= side;
    i->SetPosition(x, y);
  }
}

// Every pair of live instances once, in list order.
void BrutePass() {
  for (CGameInstance* a = Run_Room->m_pFirstActive; a; a = a->m_pNext) {
    if (a->m_marked || a->m_deactivated) continue;
    for (CGameInstance* b = a->m_pNext; b; b = b->m_pNext) {
      if (b->m_marked || b->m_deactivated) continue;
      if (Collision_Instance(a, b, true) && Collision_TypesMeet(a, b)) Collision_HandlePair(a, b, false);
    }
  }
}

// The thread's processor time in milliseconds: steadier than the wall clock
// on a shared machine (time spent waiting for a processor is not counted).
double CpuMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename Pass>
double MillisecondsPerStep(std::vector<SMover>& movers, float side, int steps, Pass&& pass) {
  double total = 0;
  for (int s = 0; s < steps; ++s) {
    Move(movers, side);
    const double start = CpuMilliseconds();
    pass();
    total += CpuMilliseconds() - start;
  }
  return total / steps;
}

bool g_treeOnly = false;

// Nodes a rectangle query visits (the algorithmic cost, apart from memory).
int64_t NodesVisited(const SCollisionNode* node, const SCollisionRect& r) {
  int64_t visits = 1;
  if (node->level > 0)
    for (int32_t i = 0; i < node->count; ++i)
      if (CollisionRect_Overlap(r, node->rects[i])) visits += NodesVisited(node->Child(i), r);
  return visits;
}

void RunSize(int32_t n) {
  // 40 x 40 pixels of world for each instance.
  const float side = std::sqrt(float(n)) * 40;
  std::mt19937 rng{uint32_t(n)};
  std::uniform_real_distribution<float> at(0, side), speed(-2, 2);
  std::vector<SMover> movers;
  const int32_t a = Object_Find("a"), b = Object_Find("b");
  for (int32_t k = 0; k < n; ++k)
    movers.push_back({Room_Running()->CreateInstance(k % 2 ? b : a, at(rng), at(rng)), speed(rng), speed(rng)});

  const int fastSteps = n <= 1000 ? 200 : n <= 10000 ? 40 : 20;
  const int slowSteps = n <= 1000 ? 20 : n <= 10000 ? 3 : 1;
  // The passes that test every pair take minutes past this.
  const bool everyPair = n <= 20000;

  Game_Options.collisionTree = false;
  double pairs = 0, walk = 0, brute = 0;
  if (!g_treeOnly) {
    pairs = MillisecondsPerStep(movers, side, fastSteps, [] { Collision_PairListPass(); });
    if (everyPair) {
      const int32_t minimum = Collision_PairIndexMinimum;
      Collision_PairIndexMinimum = INT32_MAX;
      walk = MillisecondsPerStep(movers, side, slowSteps, [] { Collision_PairListPass(); });
      Collision_PairIndexMinimum = minimum;
      brute = MillisecondsPerStep(movers, side, slowSteps, [] { BrutePass(); });
    }
  }

  // Tree mode: the first pass builds the tree for the room (untimed).
  Game_Options.collisionTree = true;
  Collision_TreePass();
  const double tree = MillisecondsPerStep(movers, side, fastSteps, [] { Collision_TreePass(); });

  const double perInstanceLog = tree * 1000.0 / (double(n) * std::log2(double(n)));
  int64_t visits = 0;
  for (const SMover& m : movers) visits += NodesVisited(Collision_Tree->Root(), Collision_InstanceRect(m.instance));
  std::printf("%7d instances: tree %8.3f ms/step  pairs %9.3f ms/step (%6.3f us/instance)", n, tree, pairs,
              pairs * 1000.0 / n);
  if (everyPair && !g_treeOnly)
    std::printf("  every pair %10.3f ms/step  brute force %10.3f  every pair/pairs %7.1fx  brute/tree %6.1fx", walk,
                brute, walk / pairs, brute / tree);
  std::printf("  pairs/tree %5.2fx  tree us/(n log2 n) %.4f  height %d  nodes visited/query %.2f\n", pairs / tree,
              perInstanceLog, Collision_Tree->Root()->level + 1, double(visits) / n);
  std::fflush(stdout);

  Game_Options.collisionTree = false;
  Run_Room->DeleteActiveInstances();
  Collision_DestroyTree();
  Collision_ClearLists();
}

}  // namespace

int main(int argc, char** argv) {
  if (!LoadGame()) return 1;
  std::vector<int32_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tree-only") == 0)
      g_treeOnly = true;
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  for (int32_t n : sizes)
    if (n > 1) RunSize(n);
  return 0;
}
