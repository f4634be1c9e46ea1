// CPath: control points with speeds, and the polyline computed from them.
//
// Every question about a place along the path is answered on the computed
// polyline by a fraction 0..1 of its total length. After every change of the
// points, the kind, the closed flag or the precision the polyline, its
// cumulative lengths, the length and the time are computed again at once.
#pragma once

#include <cstdint>
#include <vector>

struct SWadView;

// A control point; speed is a percentage of the speed a path is started with.
struct SPathPoint {
  float x = 0, y = 0, speed = 0;
};

// A point of the computed polyline; l is the length from the first point.
struct SPathComputedPoint {
  float x = 0, y = 0, speed = 0, l = 0;
};

class CPath {
 public:
  enum Kind : int32_t { kStraight = 0, kSmooth = 1 };

  // Empty, straight, closed, precision 4.
  CPath() = default;

  // Kind, closed flag, precision and points of a PATH record at the given
  // file offset; false (a damaged game file reported) when the record does
  // not fit the file.
  bool LoadFromChunk(const SWadView& view, uint32_t record);

  void SetKind(int32_t kind);          // 0 or 1; any other value is 0
  void SetClosed(bool closed);
  void SetPrecision(int32_t precision);  // clamped to 0..8
  // Appends a point; its index.
  int32_t AddPoint(float x, float y, float speed);
  // Before point n for n in 0..count (count appends); other n: nothing.
  void InsertPoint(int32_t n, float x, float y, float speed);
  // Point n for n in 0..count-1; other n: nothing.
  void ChangePoint(int32_t n, float x, float y, float speed);
  void DeletePoint(int32_t n);
  void Clear();
  // Kind, closed flag, precision and points of the source.
  void Assign(const CPath* source);
  // The source's points after these; a missing or empty source does nothing.
  void Append(const CPath* source);
  void Reverse();
  void Shift(float dx, float dy);
  // About the centre of the points' bounding box.
  void Mirror();
  void Flip();
  void Rotate(float angle);
  void Rescale(float xscale, float yscale);

  // Control point n; (0, 0, 1) for n outside 0..count-1.
  SPathPoint GetPoint(int32_t n) const;
  // Place and speed at fraction t of the length; (0, 0, 100) without points.
  SPathPoint GetPosition(float t) const;
  float GetX(float t) const { return GetPosition(t).x; }
  float GetY(float t) const { return GetPosition(t).y; }
  float GetSpeed(float t) const { return GetPosition(t).speed; }
  float GetLength() const { return m_length; }
  float GetTime() const { return m_time; }
  int32_t GetNumber() const { return int32_t(m_points.size()); }
  int32_t GetKind() const { return m_kind; }
  bool GetClosed() const { return m_closed; }
  int32_t GetPrecision() const { return m_precision; }
  const std::vector<SPathComputedPoint>& Computed() const { return m_computed; }
  // A line strip through the computed points in the draw colour: at their own
  // place (absolute), else moved so that the start lies at (x, y).
  void Draw(bool absolute, float x, float y) const;

 private:
  void Recompute();
  void ComputeSmooth();
  void Subdivide(int32_t depth, const SPathPoint& a, const SPathPoint& b, const SPathPoint& c);
  // Moves the points by (-cx, -cy), changes them, and moves them back.
  template <typename Change>
  void AboutCentre(Change&& change);

  std::vector<SPathPoint> m_points;
  std::vector<SPathComputedPoint> m_computed;
  int32_t m_kind = kStraight;
  bool m_closed = true;
  int32_t m_precision = 4;
  float m_length = 0;
  float m_time = 0;
};
