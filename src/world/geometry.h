// Point and rectangle tests of the geometry built-ins (single precision).
#pragma once

#include "library/maths.h"  // PointInTriangle
// 1: every corner of the source inside the destination (edges included);
// 2: otherwise overlapping or touching; 0: apart. Both are put in order first.
int RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
// 1: every corner inside the triangle; 2: some; 0: none.
int RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2, float x3,
                        float y3);
// 0: the rectangle's nearest point to the centre lies outside the circle;
// else 1 when every corner is inside, 2 otherwise. Corners are taken as given.
int RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
