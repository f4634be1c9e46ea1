// Handlers of the array built-ins of the maths area.
#pragma once

#include "library/builtin_handler.h"

VANTOR_BUILTIN(F_Array_Length_1D);
VANTOR_BUILTIN(F_Array_Length_2D);
VANTOR_BUILTIN(F_Array_Height_2D);
VANTOR_BUILTIN(F_Array_Get);
VANTOR_BUILTIN(F_Array_Set);
// The pre forms answer the value just stored, the post forms the value the element held before, or
// 0 where it did not exist.
VANTOR_BUILTIN(F_Array_Set_Pre);
VANTOR_BUILTIN(F_Array_Set_Post);
VANTOR_BUILTIN(F_Array_Get_2D);
VANTOR_BUILTIN(F_Array_Set_2D);
VANTOR_BUILTIN(F_Array_Set_2D_Pre);
VANTOR_BUILTIN(F_Array_Set_2D_Post);
VANTOR_BUILTIN(F_Array_Equals);
VANTOR_BUILTIN(F_Array_Create);
VANTOR_BUILTIN(F_Array_Copy);
