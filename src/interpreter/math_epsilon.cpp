/*
 * Keeps the tolerance for comparing reals and guards its range.
 */
#include "interpreter/math_epsilon.h"

double Math_Epsilon = 0.00001;

void Math_SetEpsilon(double e) {
  // Negated as a whole, because NaN fails both comparisons.
  if (!(e >= 0.0 && e < 1.0)) return;
  Math_Epsilon = e == 0.0 ? 1e-11 : e;
}
