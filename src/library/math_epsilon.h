// The comparison epsilon of the interpreter's typed comparisons, set and
// read by math_set_epsilon and math_get_epsilon.
#pragma once

#include "foundation/value.h"

class CGameInstance;

extern double Math_Epsilon;

void F_MATH_Set_Epsilon(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_MATH_Get_Epsilon(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
