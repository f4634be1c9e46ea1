/*
 * Holds one shared epsilon, 0.00001 until set, which one built-in overwrites and the other returns
 * as a real.
 */
#include "library/math_epsilon.h"

#include "foundation/args.h"

double Math_Epsilon = 0.00001;

void F_MATH_Set_Epsilon(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  Math_Epsilon = Arg_GetReal(args, 0);
}

void F_MATH_Get_Epsilon(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  result.val = Math_Epsilon;
  result.flags = 0;
  result.kind = VALUE_REAL;
}
