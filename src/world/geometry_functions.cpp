// The geometry built-ins: points and rectangles in rectangles, triangles and circles.
#include <algorithm>
#include <cmath>

#include "foundation/args.h"
#include "library/builtin_handler.h"
#include "world/game_builtins.h"
#include "world/geometry.h"

// A source that encloses the destination gives 2, not 1, since only the source's containment is
// asked.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2) {
  if (sx1 > sx2) std::swap(sx1, sx2);
  if (sy1 > sy2) std::swap(sy1, sy2);
  if (dx1 > dx2) std::swap(dx1, dx2);
  if (dy1 > dy2) std::swap(dy1, dy2);
  if (sx1 >= dx1 && sx2 <= dx2 && sy1 >= dy1 && sy2 <= dy2) return 1;
  // Strict comparisons make a shared edge count as touching: 0,0 to 4,4 against 4,4 to 8,8 passes
  // this line and gives 2.
  if (sx2 < dx1 || sx1 > dx2 || sy2 < dy1 || sy1 > dy2) return 0;
  return 2;
}

int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3) {
  const float corners[4][2] = {{sx1, sy1}, {sx2, sy1}, {sx2, sy2}, {sx1, sy2}};
  int inside = 0;
  // Adds one for each corner inside, so the sum runs from 0 to 4.
  for (const auto& c : corners) inside += PointInTriangle(c[0], c[1], x1, y1, x2, y2, x3, y3);
  return inside == 4 ? 1 : inside > 0 ? 2 : 0;
}

int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r) {
  // Clamps the centre to the rectangle to get its nearest point. With 0,0 to 10,10, centre 13,5
  // and radius 5 that is 10,5, at squared distance 9 against 25, so they meet; corner 0,0 at 194
  // is outside, so the answer is 2.
  float nx = cx < sx1 ? sx1 : cx;
  nx = nx > sx2 ? sx2 : nx;
  float ny = cy < sy1 ? sy1 : cy;
  ny = ny > sy2 ? sy2 : ny;
  const float rr = r * r;
  // Squared distances are compared with the squared radius, which needs no root.
  auto squared = [&](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  if (squared(nx, ny) > rr) return 0;
  const bool all = squared(sx1, sy1) <= rr && squared(sx2, sy1) <= rr && squared(sx2, sy2) <= rr &&
                   squared(sx1, sy2) <= rr;
  return all ? 1 : 2;
}

namespace {
// Does no range check itself; each handler below reads only indices under the count in its
// heading.
float Coord(const SValue* args, int i) { return Arg_GetFloat(args, i); }
}  // namespace

// Edges count as inside. The corners are not put in order, so a reversed pair such as 10 to 0
// gives 0.
VANTOR_BUILTIN_ARGS(F_PointInRectangle, 6) {
  const float px = Coord(args, 0), py = Coord(args, 1);
  SValue_SetReal(result,
                 Coord(args, 2) <= px && px <= Coord(args, 4) && Coord(args, 3) <= py && py <= Coord(args, 5) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_PointInTriangle, 8) {
  SValue_SetReal(result, PointInTriangle(Coord(args, 0), Coord(args, 1), Coord(args, 2), Coord(args, 3), Coord(args, 4),
                                         Coord(args, 5), Coord(args, 6), Coord(args, 7))
                             ? 1
                             : 0);
}

// Compares the true distance with the radius, so a negative radius gives 0.
VANTOR_BUILTIN_ARGS(F_PointInCircle, 5) {
  const float dx = Coord(args, 0) - Coord(args, 2), dy = Coord(args, 1) - Coord(args, 3);
  SValue_SetReal(result, std::sqrt(dx * dx + dy * dy) <= Coord(args, 4) ? 1 : 0);
}

// Passes on the three-way answer as a number, not reduced to 1 or 0.
VANTOR_BUILTIN_ARGS(F_RectangleInRectangle, 8) {
  SValue_SetReal(result, RectangleInRectangle(Coord(args, 0), Coord(args, 1), Coord(args, 2), Coord(args, 3),
                                              Coord(args, 4), Coord(args, 5), Coord(args, 6), Coord(args, 7)));
}

VANTOR_BUILTIN_ARGS(F_RectangleInTriangle, 10) {
  SValue_SetReal(result,
                 RectangleInTriangle(Coord(args, 0), Coord(args, 1), Coord(args, 2), Coord(args, 3), Coord(args, 4),
                                     Coord(args, 5), Coord(args, 6), Coord(args, 7), Coord(args, 8), Coord(args, 9)));
}

VANTOR_BUILTIN_ARGS(F_RectangleInCircle, 7) {
  SValue_SetReal(result, RectangleInCircle(Coord(args, 0), Coord(args, 1), Coord(args, 2), Coord(args, 3),
                                           Coord(args, 4), Coord(args, 5), Coord(args, 6)));
}
