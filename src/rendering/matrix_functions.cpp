// The matrix built-ins: device matrices, builders, products, the script
// matrix stack, the frustum, and the projections and world transform of
// version-1 content over the 3D layer (matrices.h).
#include <cstdint>
#include <initializer_list>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "interpreter/vm_error.h"
#include "library/arrays.h"
#include "library/builtin_handler.h"
#include "rendering/d3d_functions.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/matrix_stack.h"

namespace {

// Makes result a one-row array of count reals. The array has to be created first, because the loop
// writes through result.pRefArray.
void SetRealArray(SValue& result, const float* values, int32_t count) {
  Array_Create(result, count, SValue{});
  for (int32_t i = 0; i < count; ++i) SValue_SetReal(result.pRefArray->rows[0].items[i], double(values[i]));
}

// The pointer is tested as well as the kind, because RowLength and ReadMatrixArg dereference it.
bool HoldsArray(const SValue& v) { return SValue_Kind(v) == VALUE_ARRAY && v.pRefArray; }

// The length of the first row of an array value, -1 for anything else.
int32_t RowLength(const SValue& v) {
  // The -1 for a non-array and the 0 for an array without rows both differ from 16, so a caller
  // can reject either with one length test.
  if (!HoldsArray(v)) return -1;
  return v.pRefArray->rowCount > 0 ? v.pRefArray->rows[0].length : 0;
}

// The first n elements of the first row as floats (the caller checked the length).
void ReadMatrixArg(const SValue& v, float* out, int32_t n = 16) {
  SValue* items = v.pRefArray->rows[0].items;
  // Script reals are narrowed to float here, so a value can come back slightly changed: 0.1
  // returns from a matrix as about 0.1000000015.
  for (int32_t i = 0; i < n; ++i) out[i] = float(SValue_ToReal(items[i]));
}

}  // namespace

VANTOR_BUILTIN(F_Matrix_Get) {
  const int32_t kind = Arg_GetInt32(args, 0);
  // Kinds 0 to 2 are view, projection and world. The two products, 3 and 4, also sit in
  // GR_Matrices, but scripts can neither read them here nor set them in F_Matrix_Set, since they
  // are derived from the other three. A refused kind returns without writing result.
  if (kind < 0 || kind > 2) {
    Error_ShowRuntime("Illegal matrix type", true);
    return;
  }
  float m[16];
  GR_GetMatrix(kind, m);
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Set, 2) {
  const int32_t kind = Arg_GetInt32(args, 0);
  if (kind < 0 || kind > 2) {
    Error_ShowRuntime("Illegal matrix type", true);
    return;
  }
  // A non-array has length -1, so this one test covers a wrong type as well as a wrong length. It
  // must come before ReadMatrixArg, which reads 16 items unchecked.
  if (RowLength(args[1]) != 16) {
    Error_ShowRuntime("Illegal matrix", true);
    return;
  }
  float m[16];
  ReadMatrixArg(args[1], m);
  if (kind == MATRIX_WORLD) GR_MarkViewBoundsDirty();
  // The set call flushes the batch before it stores the matrix, so geometry already queued is
  // still drawn with the old one.
  GR_SetMatrix(kind, m);
}

VANTOR_BUILTIN(F_Matrix_Build_Identity) {
  float m[16];
  Matrix_Identity(m);
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN(F_Matrix_Build) {
  if (argc != 9) {
    Error_ShowRuntime("Illegal argument count or type", true);
    return;
  }
  float a[9];
  // Arguments 0 to 2 are the translation, 3 to 5 the rotations about x, y and z in degrees, and 6
  // to 8 the scales, the same order as the parameters of Matrix_BuildTransform.
  for (int32_t i = 0; i < 9; ++i) a[i] = Arg_GetFloat(args, i);
  float m[16];
  Matrix_BuildTransform(m, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Build_LookAt, 9) {
  float v[9];
  for (int32_t i = 0; i < 9; ++i) v[i] = Arg_GetFloat(args, i);
  float m[16];
  // The nine numbers are three vectors laid end to end: eye at 0, target at 3 and up at 6.
  Matrix_BuildLookAt(m, v, v + 3, v + 6);
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Build_Projection_Ortho, 4) {
  float m[16];
  Matrix_BuildOrtho(m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Build_Projection_Perspective, 4) {
  const float w = Arg_GetFloat(args, 0), h = Arg_GetFloat(args, 1);
  // Only an exact zero is refused, tested on the floats that go to the builder. Negative sizes
  // pass, and the near and far values are not checked here.
  if (w == 0 || h == 0) {
    Error_ShowRuntime("matrix_build_projection_perspective() - can't have width or height of zero", true);
    return;
  }
  float m[16];
  Matrix_BuildPerspective(m, w, h, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Build_Projection_Perspective_Fov, 4) {
  const float fov = Arg_GetFloat(args, 0), aspect = Arg_GetFloat(args, 1);
  if (fov == 0 || aspect == 0) {
    Error_ShowRuntime("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
    return;
  }
  float m[16];
  // Scripts give the field of view in degrees but the builder takes radians: 60 becomes about
  // 1.0472.
  Matrix_BuildPerspectiveFov(m, fov * kDegToRad, aspect, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN(F_Matrix_Multiply) {
  // The count is tested first, because the checks below already read args[0] and args[1].
  if (argc != 2) {
    VM_Error("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (!HoldsArray(args[0]) || !HoldsArray(args[1])) {
    VM_Error("Illegal argument type expected array");
    return;
  }
  if (RowLength(args[0]) != 16 || RowLength(args[1]) != 16) {
    VM_Error("Illegal matrix expected array with 16 elements");
    return;
  }
  float a[16], b[16], m[16];
  ReadMatrixArg(args[0], a);
  ReadMatrixArg(args[1], b);
  // The first argument acts on a point first. If a moves x by 3 and b scales by 2, then x = 1
  // becomes (1 + 3) * 2 = 8. The product needs its own buffer, as the output must differ from both
  // inputs.
  Matrix_Multiply(m, a, b);
  SetRealArray(result, m, 16);
}

VANTOR_BUILTIN_ARGS(F_Matrix_Transform_Vertex, 4) {
  if (!HoldsArray(args[0])) {
    Error_ShowRuntime("Illegal argument type", true);
    return;
  }
  // Elements past a short row are read as 0.
  float m[16] = {};
  const int32_t n = RowLength(args[0]);
  // The count is capped at 16, so a longer row cannot overrun m. A row of 12 elements leaves m[12]
  // to m[14] at 0, which means no translation.
  ReadMatrixArg(args[0], m, n < 16 ? n : 16);
  float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
  Matrix_TransformVertex(m, x, y, z);
  const float out[3] = {x, y, z};
  SetRealArray(result, out, 3);
}

VANTOR_BUILTIN(F_Frustum_Build) {
  // The planes are a snapshot of the current device matrices. A later change of view or projection
  // does not move them until this is called again.
  float view[16], projection[16];
  GR_GetMatrix(MATRIX_VIEW, view);
  GR_GetMatrix(MATRIX_PROJECTION, projection);
  Frustum_Build(view, projection);
}

VANTOR_BUILTIN_ARGS(F_Frustum_Test_Sphere, 4) {
  // The answer depends on the planes left by the last F_Frustum_Build, not on the device matrices
  // at the time of the call.
  SValue_SetReal(result, Frustum_TestSphere(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                            Arg_GetFloat(args, 3))
                             ? 1
                             : 0);
}

VANTOR_BUILTIN(F_Matrix_Stack_Push) {
  // The top is raised before anything is written, so the new entry has to be filled below. After a
  // successful raise the top is at least 1, which keeps the index top - 1 valid.
  if (!MatrixStack_Raise()) {
    Error_ShowRuntime("matrix_stack_push() - stack is full", true);
    return;
  }
  float* top = MatrixStack_Top();
  const float* previous = MatrixStack.entries[MatrixStack.top - 1];
  if (argc < 1) {
    for (int32_t i = 0; i < 16; ++i) top[i] = previous[i];
    return;
  }
  if (!HoldsArray(args[0])) {
    Error_ShowRuntime("matrix_stack_push() - argument must be matrix", false);
    return;
  }
  if (RowLength(args[0]) != 16) {
    Error_ShowRuntime("matrix_stack_multiply() - matrix not valid", true);
    return;
  }
  float given[16];
  ReadMatrixArg(args[0], given);
  // The given matrix goes on the left, so it acts before everything already on the stack, as a
  // child transform inside its parent. The two entries are distinct, which Matrix_Multiply
  // requires of its output.
  Matrix_Multiply(top, given, previous);
}

VANTOR_BUILTIN(F_Matrix_Stack_Pop) { MatrixStack_Pop(); }

VANTOR_BUILTIN(F_Matrix_Stack_Set) {
  // The order of the two tests matters: args[0] is looked at only once the count is known to be 1.
  if (argc != 1 || !HoldsArray(args[0])) {
    Error_ShowRuntime("matrix_stack_set() - expects matrix", false);
    return;
  }
  if (RowLength(args[0]) != 16) {
    Error_ShowRuntime("matrix_stack_set() - Illegal matrix", true);
    return;
  }
  // Overwrites the current entry without moving the top and without combining it with the entry
  // below.
  ReadMatrixArg(args[0], MatrixStack_Top());
}

VANTOR_BUILTIN(F_Matrix_Stack_Clear) { MatrixStack_Clear(); }
VANTOR_BUILTIN(F_Matrix_Stack_Top) { SetRealArray(result, MatrixStack_Top(), 16); }
// Empty means that only the base entry is left, even if F_Matrix_Stack_Set has replaced its
// identity.
VANTOR_BUILTIN(F_Matrix_Stack_Is_Empty) { SValue_SetReal(result, MatrixStack.top == 0 ? 1 : 0); }

namespace {
// N is deduced from the caller's array, so the loop cannot overrun it. It must not exceed the
// arguments present; each caller sizes its array to the count in its own declaration.
template <int N>
void LeadingFloats(SValue* args, float (&out)[N]) {
  for (int32_t i = 0; i < N; ++i) out[i] = Arg_GetFloat(args, i);
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_D3D_Set_Projection, 9) {
  float a[9];
  LeadingFloats(args, a);
  GR_D3D_SetProjectionLookAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}
VANTOR_BUILTIN_ARGS(F_D3D_Set_Projection_Ext, 13) {
  float a[13];
  LeadingFloats(args, a);
  // The first nine values are laid out as in F_D3D_Set_Projection; angle, aspect, near and far
  // follow.
  GR_D3D_SetProjectionExt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12]);
}
VANTOR_BUILTIN_ARGS(F_D3D_Set_Projection_Ortho, 5) {
  float a[5];
  LeadingFloats(args, a);
  GR_D3D_SetProjectionOrtho(a[0], a[1], a[2], a[3], a[4]);
}
VANTOR_BUILTIN_ARGS(F_D3D_Set_Projection_Perspective, 5) {
  float a[5];
  LeadingFloats(args, a);
  GR_D3D_SetProjectionPerspective(a[0], a[1], a[2], a[3], a[4]);
}

VANTOR_BUILTIN(F_D3D_Transform_Set_Identity) { GR_D3D_TransformSetIdentity(); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Translation, 3) {
  GR_D3D_TransformSetTranslation(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Scaling, 3) {
  GR_D3D_TransformSetScaling(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Rotation_X, 1) { GR_D3D_TransformSetRotationX(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Rotation_Y, 1) { GR_D3D_TransformSetRotationY(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Rotation_Z, 1) { GR_D3D_TransformSetRotationZ(Arg_GetFloat(args, 0)); }
// The axis comes first and the angle, in degrees, last.
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Set_Rotation_Axis, 4) {
  GR_D3D_TransformSetRotationAxis(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                  Arg_GetFloat(args, 3));
}
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Translation, 3) {
  GR_D3D_TransformAddTranslation(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Scaling, 3) {
  GR_D3D_TransformAddScaling(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Rotation_X, 1) { GR_D3D_TransformAddRotationX(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Rotation_Y, 1) { GR_D3D_TransformAddRotationY(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Rotation_Z, 1) { GR_D3D_TransformAddRotationZ(Arg_GetFloat(args, 0)); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Add_Rotation_Axis, 4) {
  GR_D3D_TransformAddRotationAxis(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                  Arg_GetFloat(args, 3));
}
VANTOR_BUILTIN(F_D3D_Transform_Stack_Clear) { GR_D3D_TransformStackClear(); }
VANTOR_BUILTIN(F_D3D_Transform_Stack_Empty) { SValue_SetReal(result, GR_D3D_TransformStackEmpty() ? 1 : 0); }
// These built-ins work on the world transform stack, which is separate from the MatrixStack behind
// F_Matrix_Stack_Push. The integer result is handed to the script as a real.
VANTOR_BUILTIN(F_D3D_Transform_Stack_Push) { SValue_SetReal(result, GR_D3D_TransformStackPush()); }
VANTOR_BUILTIN(F_D3D_Transform_Stack_Pop) { SValue_SetReal(result, GR_D3D_TransformStackPop()); }
VANTOR_BUILTIN(F_D3D_Transform_Stack_Top) { SValue_SetReal(result, GR_D3D_TransformStackTop()); }
VANTOR_BUILTIN(F_D3D_Transform_Stack_Discard) { SValue_SetReal(result, GR_D3D_TransformStackDiscard()); }
VANTOR_BUILTIN_ARGS(F_D3D_Transform_Vertex, 3) {
  float v[3] = {Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)};
  // The point is changed in place through the three pointers, so v holds the output when the array
  // is built.
  GR_D3D_TransformVertex(&v[0], &v[1], &v[2]);
  SetRealArray(result, v, 3);
}
