/*
 * Implements the script built-ins that measure, read, write, compare, create and copy arrays.
 * Handlers check their arguments as far as they need, then pass element work to SValue_ElementPtr
 * and SValue_SetElement and whole-array work to the Array_ helpers. An element is addressed by one
 * packed index: the 2D handlers build it from a row and a column, while the others take the
 * script's number as it stands.
 */
#include "library/array_functions.h"

#include "foundation/args.h"
#include "interpreter/math_epsilon.h"
#include "interpreter/vm_error.h"
#include "library/arrays.h"
#include "library/builtin_handler.h"

namespace {

// Kind alone is not enough: an array value may carry no record, and the handlers that use this
// test go on to the elements.
bool IsArray(const SValue& v) { return SValue_Kind(v) == VALUE_ARRAY && v.pRefArray != nullptr; }


// The element at a packed index, or the real 0 when it does not exist.
void ElementOrZero(SValue& result, SValue& array, int32_t index) {
  const SValue* element = SValue_ElementPtr(array, index);
  if (element) Builtin_SetCopy(result, *element);
  else SValue_SetReal(result, 0.0);
}

// The checks of array_set and its pre form: an error names what is wrong.
bool CheckedStore(const char* name, int needed, int argc, SValue* args) {
  // The count comes first, so args[0] is not read when the script passed nothing.
  if (argc < 1 || !IsArray(args[0])) {
    VM_Error("%s :: argument 0 is not an array", name);
    return false;
  }
  if (argc != needed) {
    VM_Error("%s :: takes %d arguments", name, needed);
    return false;
  }
  return true;
}

// The column is the argument right after the row.
int32_t PackedFromArgs(SValue* args, int rowIndex) {
  return Array_PackIndex(Arg_GetInt32(args, rowIndex), Arg_GetInt32(args, rowIndex + 1));
}

}  // namespace

// Needs no array test: Array_RowLength answers 0 for other kinds.
VANTOR_BUILTIN_ARGS(F_Array_Length_1D, 1) { SValue_SetReal(result, Array_RowLength(args[0], 0)); }

VANTOR_BUILTIN_ARGS(F_Array_Length_2D, 2) {
  // Returns without touching result, unlike the 1D form, which answers 0 here.
  if (!IsArray(args[0])) return;
  SValue_SetReal(result, Array_RowLength(args[0], Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_Array_Height_2D, 1) {
  if (argc != 1) return;
  SValue_SetReal(result, Array_Height(args[0]));
}

VANTOR_BUILTIN_ARGS(F_Array_Get, 2) {
  if (!IsArray(args[0])) {
    SValue_SetUndefined(result);
    return;
  }
  int32_t index = Arg_GetInt32(args, 1);
  const SValue* element = SValue_ElementPtr(args[0], index);
  if (element) {
    Builtin_SetCopy(result, *element);
    return;
  }
  // Splits the index for the message only: 64005 gives [2,5]. Division truncates towards zero, so
  // -1 shows as [0,-1].
  int32_t row = index / ARRAY_INDEX_STRIDE, column = index % ARRAY_INDEX_STRIDE;
  // A missing row is reported with length -1, which tells it from an empty row's 0.
  int32_t rowLength = row >= 0 && row < Array_Height(args[0]) ? Array_RowLength(args[0], row) : -1;
  VM_Error("array_get :: Index [%d,%d] out of range [%d,%d]", row, column, Array_Height(args[0]), rowLength);
}

VANTOR_BUILTIN_ARGS(F_Array_Set, 3) {
  if (!CheckedStore("array_set", 3, argc, args)) return;
  SValue_SetElement(args[0], args[2], Arg_GetInt32(args, 1));
}

VANTOR_BUILTIN_ARGS(F_Array_Set_Pre, 3) {
  if (!CheckedStore("array_set", 3, argc, args)) return;
  SValue_SetElement(args[0], args[2], Arg_GetInt32(args, 1));
  Builtin_SetCopy(result, args[2]);
}

VANTOR_BUILTIN_ARGS(F_Array_Set_Post, 3) {
  if (!IsArray(args[0])) return;
  int32_t index = Arg_GetInt32(args, 1);
  // The old value must be read before the store, or result would receive the new one.
  ElementOrZero(result, args[0], index);
  SValue_SetElement(args[0], args[2], index);
}

VANTOR_BUILTIN_ARGS(F_Array_Get_2D, 3) {
  if (argc != 3 || !IsArray(args[0])) return;
  // A missing element quietly reads as 0 here, where array_get raises an error.
  ElementOrZero(result, args[0], PackedFromArgs(args, 1));
}

VANTOR_BUILTIN_ARGS(F_Array_Set_2D, 4) {
  if (!CheckedStore("array_set_2d", 4, argc, args)) return;
  SValue_SetElement(args[0], args[3], PackedFromArgs(args, 1));
}

VANTOR_BUILTIN_ARGS(F_Array_Set_2D_Pre, 4) {
  if (!CheckedStore("array_set_2d", 4, argc, args)) return;
  SValue_SetElement(args[0], args[3], PackedFromArgs(args, 1));
  Builtin_SetCopy(result, args[3]);
}

VANTOR_BUILTIN_ARGS(F_Array_Set_2D_Post, 4) {
  if (!CheckedStore("array_set_2d", 4, argc, args)) return;
  int32_t index = PackedFromArgs(args, 1);
  ElementOrZero(result, args[0], index);
  SValue_SetElement(args[0], args[3], index);
}

VANTOR_BUILTIN_ARGS(F_Array_Equals, 2) {
  if (argc != 2) {
    VM_Error("array_equals :: takes 2 arguments");
    return;
  }
  for (int i = 0; i < 2; ++i) {
    // Tests the kind only: an array without a record passes and counts as having no rows, so it
    // equals an empty one.
    if (SValue_Kind(args[i]) != VALUE_ARRAY) {
      VM_Error("array_equals :: argument %d is not an array", i);
      return;
    }
  }
  bool equal = Array_Equals(args[0], args[1], Math_Epsilon);
  // Releases what result held before its fields are overwritten by hand.
  SValue_Free(result);
  result.val = equal ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_BOOL;
}

VANTOR_BUILTIN_ARGS(F_Array_Create, 1) {
  int32_t size = Arg_GetInt32(args, 0);
  // Only the upper limit is an error; a size below 1 goes through and gives an array with no
  // elements.
  if (size > VALUE_MAX_ITEMS) {
    VM_Error("array_create :: size must be <= %lld", static_cast<long long>(VALUE_MAX_ITEMS));
    return;
  }
  // Zeroed, this reads as the real 0, the fill used when the script gives none.
  SValue zero{};
  Array_Create(result, size, argc >= 2 ? args[1] : zero);
}

VANTOR_BUILTIN_ARGS(F_Array_Copy, 5) {
  if (argc != 5) {
    VM_Error("array_copy :: takes 5 arguments");
    return;
  }
  if (!IsArray(args[0])) {
    VM_Error("array_copy :: argument 0 is not an array");
    return;
  }
  if (!IsArray(args[2])) {
    VM_Error("array_copy :: argument 2 is not an array");
    return;
  }
  Array_Copy(args[0], Arg_GetInt32(args, 1), args[2], Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
}
