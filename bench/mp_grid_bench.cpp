// mp_grid_path on square grids with 30 % of the cells forbidden, corner to
// corner, with diagonals off and on, beside a plain breadth-first search over
// the same cells in the same run (ratio = our time / the plain search's; at
// most 2.0 is the target).
//   mp_grid_bench [side...]      (default 100 316 1000: 10k, 100k and 1M cells)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "world/motion_grid.h"
#include "world/path.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A plain search over the same cells: a distance array and a FIFO of cell
// indexes (kept between runs); a diagonal step needs both orthogonal cells open.
int64_t PlainSearch(const std::vector<int32_t>& cells, int32_t side, bool diagonal, int32_t& steps) {
  // Storage kept between runs, as ours is: only the fill is timed.
  static std::vector<int32_t> distance, queue;
  distance.assign(cells.size(), -1);
  queue.reserve(cells.size());
  queue.clear();
  queue.push_back(0);
  distance[0] = 0;
  const int32_t goal = int32_t(cells.size()) - 1;
  int64_t expanded = 0;
  steps = -1;
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t c = queue[head];
    ++expanded;
    if (c == goal) {
      steps = distance[size_t(c)];
      break;
    }
    const int32_t h = c / side, v = c % side;
    auto open = [&](int32_t nh, int32_t nv) {
      return nh >= 0 && nv >= 0 && nh < side && nv < side && cells[size_t(nh * side + nv)] == 0;
    };
    auto visit = [&](int32_t nh, int32_t nv) {
      const int32_t n = nh * side + nv;
      if (distance[size_t(n)] >= 0) return;
      distance[size_t(n)] = distance[size_t(c)] + 1;
      queue.push_back(n);
    };
    const bool left = open(h - 1, v), right = open(h + 1, v), up = open(h, v - 1), down = open(h, v + 1);
    if (left) visit(h - 1, v);
    if (right) visit(h + 1, v);
    if (up) visit(h, v - 1);
    if (down) visit(h, v + 1);
    if (diagonal) {
      if (left && down && open(h - 1, v + 1)) visit(h - 1, v + 1);
      if (left && up && open(h - 1, v - 1)) visit(h - 1, v - 1);
      if (right && down && open(h + 1, v + 1)) visit(h + 1, v + 1);
      if (right && up && open(h + 1, v - 1)) visit(h + 1, v - 1);
    }
  }
  return expanded;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sides;
  for (int i = 1; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
  if (sides.empty()) sides = {100, 316, 1000};
  std::printf("%-8s %-9s %12s %12s %12s %12s %7s %s\n", "cells", "diagonal", "ours (ms)", "expanded", "plain (ms)",
              "expanded", "ratio", "path points");
  for (int32_t side : sides) {
    const int32_t id = MPGrid_Create(0, 0, side, side, 1, 1);
    CMotionGrid* grid = MPGrid_Get(id);
    std::mt19937 random(12345);
    for (int32_t& cell : grid->m_cells) cell = random() % 100 < 30 ? MP_CELL_FORBIDDEN : MP_CELL_FREE;
    grid->m_cells.front() = grid->m_cells.back() = MP_CELL_FREE;
    for (bool diagonal : {false, true}) {
      CPath path;
      double ours = 1e30, plain = 1e30;
      int32_t steps = 0;
      int64_t plainExpanded = 0;
      bool found = false;
      for (int repeat = 0; repeat < 5; ++repeat) {  // best of five
        Clock::time_point start = Clock::now();
        found = MPGrid_Path(id, &path, 0, 0, side - 1, side - 1, diagonal);
        ours = std::min(ours, Milliseconds(start));
        start = Clock::now();
        plainExpanded = PlainSearch(grid->m_cells, side, diagonal, steps);
        plain = std::min(plain, Milliseconds(start));
      }
      std::printf("%-8d %-9s %12.3f %12lld %12.3f %12lld %7.2f %d%s\n", side * side, diagonal ? "on" : "off", ours,
                  static_cast<long long>(grid->LastExpanded()), plain, static_cast<long long>(plainExpanded),
                  ours / plain, path.GetNumber(), found == (steps >= 0) ? "" : "  (results differ)");
    }
    MPGrid_Destroy(id);
  }
  return 0;
}
