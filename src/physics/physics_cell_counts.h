// Cheap upper bounds on how many of a set of boxes overlap a box.
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Boxes no larger than a size, counted by their lower corners on a grid
// with sums over rectangles: a box of the set overlaps a box only when its
// corner lies in that box widened below by the size, so the corners in the
// cells that widened box touches bound the count, in four reads. The grid
// spans the corners with at most about a given number of cells.
class CPhysicsCornerCounts {
 public:
  void Clear() { m_corners.clear(); }
  void Add(const b2Vec2& corner) { m_corners.push_back(corner); }

  void Build(const b2Vec2& size, size_t cells) {
    m_size = size;
    b2Vec2 low(INFINITY, INFINITY), high(-INFINITY, -INFINITY);
    for (const b2Vec2& c : m_corners) {
      low = b2Min(low, c);
      high = b2Max(high, c);
    }
    m_low = low;
    const double width = std::max(double(high.x) - low.x, 0.0), height = std::max(double(high.y) - low.y, 0.0);
    double side = std::max(std::sqrt(width * height / double(std::max<size_t>(cells, 1))), 1e-3);
    while ((width / side + 2) * (height / side + 2) > 2.0 * double(cells) + 64) side *= 1.5;
    m_inverse = float(1 / side);
    m_columns = int64_t(width / side) + 1;
    m_rows = int64_t(height / side) + 1;
    m_lastColumn = float(m_columns - 1);
    m_lastRow = float(m_rows - 1);
    m_sums.assign(size_t((m_columns + 1) * (m_rows + 1)), 0);
    const int64_t stride = m_columns + 1;
    for (const b2Vec2& c : m_corners)
      ++m_sums[size_t((Row(c.y) + 1) * stride + Column(c.x) + 1)];
    for (int64_t y = 1; y <= m_rows; ++y)
      for (int64_t x = 1; x <= m_columns; ++x)
        m_sums[size_t(y * stride + x)] +=
            m_sums[size_t((y - 1) * stride + x)] + m_sums[size_t(y * stride + x - 1)] - m_sums[size_t((y - 1) * stride + x - 1)];
  }

  int64_t Overlapping(const b2AABB& box) const {
    if (m_corners.empty()) return 0;
    if (!(box.lowerBound.x <= box.upperBound.x && box.lowerBound.y <= box.upperBound.y)) return int64_t(m_corners.size());
    const int64_t x0 = Column(box.lowerBound.x - m_size.x), x1 = Column(box.upperBound.x);
    const int64_t y0 = Row(box.lowerBound.y - m_size.y), y1 = Row(box.upperBound.y);
    const int64_t stride = m_columns + 1;
    return m_sums[size_t((y1 + 1) * stride + x1 + 1)] - m_sums[size_t(y0 * stride + x1 + 1)] -
           m_sums[size_t((y1 + 1) * stride + x0)] + m_sums[size_t(y0 * stride + x0)];
  }

 private:
  // The column and row of a coordinate, held to the grid (a box past an
  // edge reads the edge's cells: never fewer corners).
  // (Rounded the same way for every coordinate, so a larger one never
  // falls in an earlier cell.)
  int64_t Column(float x) const { return Index(x, m_low.x, m_lastColumn); }
  int64_t Row(float y) const { return Index(y, m_low.y, m_lastRow); }
  int64_t Index(float v, float low, float last) const {
    const float i = (v - low) * m_inverse;
    if (!(i >= 0)) return 0;  // below, or not a number
    return int64_t(i < last ? i : last);
  }

  std::vector<b2Vec2> m_corners;
  std::vector<int32_t> m_sums;
  b2Vec2 m_size{0, 0}, m_low{0, 0};
  float m_inverse = 1, m_lastColumn = 0, m_lastRow = 0;
  int64_t m_columns = 1, m_rows = 1;
};

// Boxes counted by the cells of a square grid they touch: a cheap upper
// bound on how many of them overlap a box (each that does shares a cell with
// it). A box over more cells than a limit is counted as overlapping every
// box. Cells are kept in an open-addressing table cleared by a stamp, so a
// count costs what the boxes touch, not what the world spans.

class CPhysicsCellCounts {
 public:
  // The most cells one box may touch before it counts as overlapping all.
  static constexpr double MAX_CELLS = 64;

  // Empties the grid for cells of a side (metres), room for about cells cells.
  void Reset(float side, size_t cells) {
    m_inverse = 1.0 / double(side);
    m_everywhere = 0;
    m_used = 0;
    size_t size = 64;
    while (size < 2 * cells) size *= 2;
    if (m_cells.size() < size) {
      m_cells.assign(size, SCell{});
      m_stamp = 1;
    } else if (++m_stamp == 0) {
      for (SCell& cell : m_cells) cell.stamp = 0;
      m_stamp = 1;
    }
  }

  void Add(const b2AABB& box) {
    int64_t x0, y0, x1, y1;
    if (!Cells(box, x0, y0, x1, y1)) {
      ++m_everywhere;
      return;
    }
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) ++Find(x, y).count;
  }

  // An upper bound on the boxes added that overlap box; -1 when it touches
  // too many cells to add up.
  int64_t Overlapping(const b2AABB& box) const {
    int64_t x0, y0, x1, y1;
    if (!Cells(box, x0, y0, x1, y1)) return -1;
    int64_t sum = m_everywhere;
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) sum += Count(x, y);
    return sum;
  }

 private:
  struct SCell {
    int64_t x = 0, y = 0;
    int64_t count = 0;
    uint32_t stamp = 0;
  };

  bool Cells(const b2AABB& box, int64_t& x0, int64_t& y0, int64_t& x1, int64_t& y1) const {
    const double fx0 = std::floor(double(box.lowerBound.x) * m_inverse);
    const double fy0 = std::floor(double(box.lowerBound.y) * m_inverse);
    const double fx1 = std::floor(double(box.upperBound.x) * m_inverse);
    const double fy1 = std::floor(double(box.upperBound.y) * m_inverse);
    // (Not a number fails every comparison: counted everywhere.)
    if (!((fx1 - fx0 + 1) * (fy1 - fy0 + 1) <= MAX_CELLS) || !(fx0 <= fx1) || !(fy0 <= fy1)) return false;
    if (!(std::abs(fx0) < 1e15 && std::abs(fy0) < 1e15 && std::abs(fx1) < 1e15 && std::abs(fy1) < 1e15)) return false;
    x0 = int64_t(fx0), y0 = int64_t(fy0), x1 = int64_t(fx1), y1 = int64_t(fy1);
    return true;
  }

  size_t Slot(int64_t x, int64_t y) const {
    uint64_t h = uint64_t(x) * 0x9E3779B97F4A7C15ull ^ (uint64_t(y) + 0x632BE59BD9B4E019ull) * 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    return size_t(h) & (m_cells.size() - 1);
  }

  SCell& Find(int64_t x, int64_t y) {
    if (2 * (m_used + 1) > m_cells.size()) Grow();
    for (size_t i = Slot(x, y);; i = (i + 1) & (m_cells.size() - 1)) {
      SCell& cell = m_cells[i];
      if (cell.stamp != m_stamp) {
        cell = SCell{x, y, 0, m_stamp};
        ++m_used;
        return cell;
      }
      if (cell.x == x && cell.y == y) return cell;
    }
  }

  int64_t Count(int64_t x, int64_t y) const {
    for (size_t i = Slot(x, y);; i = (i + 1) & (m_cells.size() - 1)) {
      const SCell& cell = m_cells[i];
      if (cell.stamp != m_stamp) return 0;
      if (cell.x == x && cell.y == y) return cell.count;
    }
  }

  void Grow() {
    std::vector<SCell> old;
    old.swap(m_cells);
    const uint32_t stamp = m_stamp;
    m_cells.assign(old.size() * 2, SCell{});
    m_stamp = 1;
    m_used = 0;
    for (const SCell& cell : old)
      if (cell.stamp == stamp) Find(cell.x, cell.y).count = cell.count;
  }

  std::vector<SCell> m_cells;
  uint32_t m_stamp = 1;
  size_t m_used = 0;
  int64_t m_everywhere = 0;
  double m_inverse = 1;
};
