// The maths tolerance: the epsilon of the interpreter's comparisons of reals
// and of array_equals, set by math_set_epsilon.
#pragma once

// 0.00001 at start.
extern double Math_Epsilon;

// Values outside 0 <= e < 1 (NaN included) are ignored; 0 sets 1e-11; any
// other value is taken as it is.
void Math_SetEpsilon(double e);
