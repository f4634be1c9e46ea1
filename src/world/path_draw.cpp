// Drawing a path (draw_path).
#include <vector>

#include "rendering/primitives.h"
#include "world/path.h"

// The offset is taken from the first computed point. A closed path needs no extra leg here, as its
// polyline already ends on a copy of that point.
void CPath::Draw(bool absolute, float x, float y) const {
  if (m_computed.empty()) return;
  const float dx = absolute ? 0 : x - m_computed[0].x, dy = absolute ? 0 : y - m_computed[0].y;
  std::vector<float> points;
  points.reserve(m_computed.size() * 2);
  for (const SPathComputedPoint& p : m_computed) {
    points.push_back(p.x + dx);
    points.push_back(p.y + dy);
  }
  GR_DrawLineStrip(points.data(), int32_t(m_computed.size()));
}
