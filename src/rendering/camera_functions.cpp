// The camera_* built-ins and the function forms of the per-view variables.
#include <cstdint>
#include <string>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "interpreter/builtin_variables.h"
#include "rendering/cameras.h"
#include "rendering/rendering_services.h"

namespace {

// Get returns a pointer to the one manager object, so the dereference needs no null test.
CCameraManager& Cameras() { return *CCameraManager::Get(); }

// The common start of a camera handler: -1 in the result, the count checked
// (the message shown on a mismatch), the camera of argument 0 looked up.
CCamera* Camera(SValue& result, int argc, SValue* args, int expected, const char* name) {
  // Written before either early exit. The setters, camera_apply and camera_destroy write no other
  // result, so they return -1 even when they succeed; a script cannot read success from it.
  SValue_SetReal(result, -1);
  // The count is compared before any argument is read, so FindCamera is not reached with a missing
  // argument 0.
  if (argc != expected) {
    Error_Show((std::string(name) + "() - wrong number of arguments").c_str(), false);
    return nullptr;
  }
  // An unknown id also gives null, but without a message: the handler then does nothing and the
  // script sees -1.
  return Cameras().FindCamera(Arg_GetInt32(args, 0));
}

// The 16 elements of a one-row array argument; false (with the runtime error) otherwise.
bool ReadCameraMatrix(const SValue& value, const char* name, float* out) {
  // Compares only the low 24 bits of kind, so a value with bits set in the top byte still counts
  // as an array. The null test guards the dereference that follows.
  if ((value.kind & 0xFFFFFF) != VALUE_ARRAY || !value.pRefArray) {
    Error_ShowRuntime((std::string(name) + "() - array invalid (has it been created properly?)").c_str(), false);
    return false;
  }
  const SRefArray* array = value.pRefArray;
  // Only row 0 is looked at and its length must be exactly 16. A two-dimensional 4 x 4 array has a
  // first row of length 4 and is refused; further rows after a valid first one are ignored.
  if (array->rowCount < 1 || !array->rows || array->rows[0].length != 16) {
    Error_ShowRuntime((std::string(name) + "() - must be 16 entries in array").c_str(), false);
    return false;
  }
  // out is filled only here, after both checks, so on false it holds whatever it held before and
  // must not be used.
  for (int32_t i = 0; i < 16; ++i) out[i] = Arg_GetFloat(array->rows[0].items, i);
  return true;
}

// Turns result into a new array of one row with 16 reals, the shape ReadCameraMatrix accepts, so a
// matrix from camera_get_view_mat can be handed straight back to camera_set_view_mat. It replaces
// the -1 that Camera() stored.
void MatrixResult(SValue& result, const float* m) {
  SValue_SetReal(result, 0);
  SRefArray* array = SRefArray_Create(&result);
  result.pRefArray = array;
  result.kind = VALUE_ARRAY;
  array->rowCount = 1;
  array->rows = static_cast<SRefArrayRow*>(MemoryManager::Alloc(sizeof(SRefArrayRow), __FILE__, __LINE__, true));
  // The allocation size, capacity and length must all stay at 16: the copy below writes 16 items,
  // and ReadCameraMatrix refuses any other length.
  array->rows[0].items = static_cast<SValue*>(MemoryManager::Alloc(sizeof(SValue) * 16, __FILE__, __LINE__, true));
  array->rows[0].capacity = 16;
  array->rows[0].length = 16;
  // Elements keep their order, so item i is m[i]; in a view or projection matrix the translation
  // sits in items 12 to 14.
  for (int32_t i = 0; i < 16; ++i) array->rows[0].items[i].val = m[i];
}

// The new camera has identity matrices, an empty rectangle and no target or scripts. Until it is
// given matrices or a rectangle, it shows nothing useful when applied.
VANTOR_BUILTIN(F_CameraCreate) {
  SValue_SetReal(result, -1);
  if (argc != 0) {
    Error_Show("camera_create() - doesn't take any arguments", false);
    return;
  }
  SValue_SetReal(result, Cameras().CreateCamera()->m_id);
}

// Takes x, y, width and height, then optionally angle, target, x speed, y speed, x border and y
// border. Each optional argument is tested against argc on its own, so a script may stop after any
// of them; arguments past the tenth are ignored.
VANTOR_BUILTIN(F_CameraCreateView) {
  SValue_SetReal(result, -1);
  if (argc < 4) {
    Error_Show("camera_create_view() - must have at least 4 arguments", false);
    return;
  }
  CCamera* c = Cameras().CreateCamera();
  c->m_viewX = Arg_GetFloat(args, 0), c->m_viewY = Arg_GetFloat(args, 1);
  c->m_viewWidth = Arg_GetFloat(args, 2), c->m_viewHeight = Arg_GetFloat(args, 3);
  c->m_angle = argc > 4 ? Arg_GetFloat(args, 4) : 0.0f;
  c->m_target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
  // A negative speed means no limit in Camera_FollowAxis, so by default the view jumps to its
  // target at once. A default of 0 would instead pin the view in place.
  c->m_speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1.0f;
  c->m_speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1.0f;
  c->m_borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0.0f;
  c->m_borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0.0f;
  // Must follow the assignments above, since Build2DOrtho reads the view size and angle from the
  // camera. It takes the centre, not the corner: a view at (100, 50) of 640 x 480 is centred on
  // (420, 290). m_viewBased stays false, so without a target Update leaves these matrices alone.
  c->Build2DOrtho(c->m_viewX + c->m_viewWidth / 2, c->m_viewY + c->m_viewHeight / 2);
  SValue_SetReal(result, c->m_id);
}

// Camera() serves here only to check the count and the id; DestroyCamera looks the id up again and
// clears the active camera if it is the one destroyed.
VANTOR_BUILTIN(F_CameraDestroy) {
  if (Camera(result, argc, args, 1, "camera_destroy")) Cameras().DestroyCamera(Arg_GetInt32(args, 0));
}
// Sends the camera's area and matrices to the device at once, but does not make it the active
// camera, so camera_get_active is unaffected.
VANTOR_BUILTIN(F_CameraApply) {
  if (CCamera* c = Camera(result, argc, args, 1, "camera_apply")) c->Apply();
}
VANTOR_BUILTIN(F_CameraGetActive) {
  CCamera* c = Cameras().GetActiveCamera();
  SValue_SetReal(result, c ? c->m_id : -1);
}
// The default is kept as an id, not a pointer, and destroying a camera does not reset it. The
// lookup makes an id that no longer has a camera come back as -1.
VANTOR_BUILTIN(F_CameraGetDefault) {
  SValue_SetReal(result, Cameras().FindCamera(Camera_DefaultId) ? Camera_DefaultId : -1);
}
// An id with no camera, -1 included, leaves the earlier default in place. The handler writes
// nothing to result.
VANTOR_BUILTIN(F_CameraSetDefault) {
  if (argc < 1) return;
  const int32_t id = Arg_GetInt32(args, 0);
  if (Cameras().FindCamera(id)) Camera_DefaultId = id;
}

// Shared body of the two matrix setters; View picks at compile time which matrix is replaced.
// Either setter also refreshes the inverse, the product and the 2D flag, so the fields must not be
// written directly.
template <bool View>
void SetMatrix(SValue& result, int argc, SValue* args, const char* name) {
  CCamera* c = Camera(result, argc, args, 2, name);
  float m[16];
  // Order matters: Camera() has checked that there are two arguments before args[1] is read, and m
  // is uninitialised unless ReadCameraMatrix returns true.
  if (!c || !ReadCameraMatrix(args[1], name, m)) return;
  if (View) c->SetViewMatrix(m);
  else c->SetProjMatrix(m);
}
VANTOR_BUILTIN(F_CameraSetViewMat) { SetMatrix<true>(result, argc, args, "camera_set_view_mat"); }
VANTOR_BUILTIN(F_CameraSetProjMat) { SetMatrix<false>(result, argc, args, "camera_set_proj_mat"); }

// One handler per integer field. The value is stored as given, without checking that the target or
// script exists; it takes effect when Update or the script runners next read it.
#define CAMERA_SET_INT(fn, name, field)                                        \
  VANTOR_BUILTIN(fn) {                                                         \
    if (CCamera* c = Camera(result, argc, args, 2, name)) c->field = Arg_GetInt32(args, 1); \
  }
// Any negative target stops following, because Update tests for below 0. For the three script
// fields only -1 means no script.
CAMERA_SET_INT(F_CameraSetViewTarget, "camera_set_view_target", m_target)
CAMERA_SET_INT(F_CameraSetUpdateScript, "camera_set_update_script", m_updateScript)
CAMERA_SET_INT(F_CameraSetBeginScript, "camera_set_begin_script", m_beginScript)
CAMERA_SET_INT(F_CameraSetEndScript, "camera_set_end_script", m_endScript)
#undef CAMERA_SET_INT

#define CAMERA_SET_PAIR(fn, name, a, b, flag)                                  \
  VANTOR_BUILTIN(fn) {                                                         \
    if (CCamera* c = Camera(result, argc, args, 3, name)) {                    \
      c->a = Arg_GetFloat(args, 1);                                            \
      c->b = Arg_GetFloat(args, 2);                                            \
      if (flag) c->m_viewBased = true;                                         \
    }                                                                          \
  }
CAMERA_SET_PAIR(F_CameraSetViewPos, "camera_set_view_pos", m_viewX, m_viewY, true)
CAMERA_SET_PAIR(F_CameraSetViewSize, "camera_set_view_size", m_viewWidth, m_viewHeight, true)
CAMERA_SET_PAIR(F_CameraSetViewSpeed, "camera_set_view_speed", m_speedX, m_speedY, false)
CAMERA_SET_PAIR(F_CameraSetViewBorder, "camera_set_view_border", m_borderX, m_borderY, false)
#undef CAMERA_SET_PAIR

VANTOR_BUILTIN(F_CameraSetViewAngle) {
  if (CCamera* c = Camera(result, argc, args, 2, "camera_set_view_angle")) {
    c->m_angle = Arg_GetFloat(args, 1);
    // Lets the next Update rebuild the matrices from the rectangle and angle. Without the flag, a
    // camera with no target would keep its old matrices and the new angle would never show.
    c->m_viewBased = true;
  }
}

VANTOR_BUILTIN(F_CameraGetViewMat) {
  if (CCamera* c = Camera(result, argc, args, 1, "camera_get_view_mat")) MatrixResult(result, c->m_view);
}
VANTOR_BUILTIN(F_CameraGetProjMat) {
  if (CCamera* c = Camera(result, argc, args, 1, "camera_get_proj_mat")) MatrixResult(result, c->m_proj);
}

// Reads one field back as a real. A result of -1 is ambiguous: it is left by a wrong count or
// unknown id, but is also a stored value for no target, no script or an unlimited speed.
#define CAMERA_GET(fn, name, field)                                                   \
  VANTOR_BUILTIN(fn) {                                                                \
    if (CCamera* c = Camera(result, argc, args, 1, name)) SValue_SetReal(result, c->field);  \
  }
CAMERA_GET(F_CameraGetViewTarget, "camera_get_view_target", m_target)
CAMERA_GET(F_CameraGetUpdateScript, "camera_get_update_script", m_updateScript)
CAMERA_GET(F_CameraGetBeginScript, "camera_get_begin_script", m_beginScript)
CAMERA_GET(F_CameraGetEndScript, "camera_get_end_script", m_endScript)
CAMERA_GET(F_CameraGetViewX, "camera_get_view_x", m_viewX)
CAMERA_GET(F_CameraGetViewY, "camera_get_view_y", m_viewY)
CAMERA_GET(F_CameraGetViewWidth, "camera_get_view_width", m_viewWidth)
CAMERA_GET(F_CameraGetViewHeight, "camera_get_view_height", m_viewHeight)
CAMERA_GET(F_CameraGetViewSpeedX, "camera_get_view_speed_x", m_speedX)
CAMERA_GET(F_CameraGetViewSpeedY, "camera_get_view_speed_y", m_speedY)
CAMERA_GET(F_CameraGetViewBorderX, "camera_get_view_border_x", m_borderX)
CAMERA_GET(F_CameraGetViewBorderY, "camera_get_view_border_y", m_borderY)
CAMERA_GET(F_CameraGetViewAngle, "camera_get_view_angle", m_angle)
#undef CAMERA_GET

// The view functions go through the per-view built-in variables.
void ViewGet(const char* variable, SValue& result, CGameInstance* self, SValue* args) {
  // Looks the variable up by name on each call, so the function form and the variable share one
  // getter and cannot drift apart.
  const int32_t id = Variable_BuiltIn_Find(variable);
  // The id must be tested first, as a negative one would index before the table. When there is no
  // getter, result is left untouched.
  if (id < 0 || !Variable_BuiltIn_Table[id].getter) return;
  // Argument 0 is the view number, passed as the array index; its range is left to the getter.
  Variable_BuiltIn_Table[id].getter(self, Arg_GetInt32(args, 0), &result);
}
void ViewSet(const char* variable, CGameInstance* self, SValue* args) {
  const int32_t id = Variable_BuiltIn_Find(variable);
  // A variable without a setter is skipped silently.
  if (id < 0 || !Variable_BuiltIn_Table[id].setter) return;
  // The setter takes an SValue, so argument 1 is read as a real and wrapped in a local one; the
  // setter sees VALUE_REAL whatever numeric kind the script passed.
  SValue value = SValue_MakeUndefined();
  value.kind = VALUE_REAL;
  value.val = Arg_GetReal(args, 1);
  Variable_BuiltIn_Table[id].setter(self, Arg_GetInt32(args, 0), &value);
}

// Defines both handlers of one variable. The set form never touches result.
#define VIEW_PAIR(get, set, variable)                                      \
  VANTOR_BUILTIN(get) { ViewGet(variable, result, self, args); }           \
  VANTOR_BUILTIN(set) { ViewSet(variable, self, args); }
VIEW_PAIR(F_ViewGetCamera, F_ViewSetCamera, "view_camera")
VIEW_PAIR(F_ViewGetVisible, F_ViewSetVisible, "view_visible")
VIEW_PAIR(F_ViewGetXport, F_ViewSetXport, "view_xport")
VIEW_PAIR(F_ViewGetYport, F_ViewSetYport, "view_yport")
VIEW_PAIR(F_ViewGetWport, F_ViewSetWport, "view_wport")
VIEW_PAIR(F_ViewGetHport, F_ViewSetHport, "view_hport")
VIEW_PAIR(F_ViewGetSurfaceId, F_ViewSetSurfaceId, "view_surface_id")
#undef VIEW_PAIR

const SBuiltinRow CameraRows[] = {
    {"camera_create", F_CameraCreate, 0, 1},
    {"camera_create_view", F_CameraCreateView, 4, 1},
    {"camera_destroy", F_CameraDestroy, 1, 1},
    {"camera_apply", F_CameraApply, 1, 1},
    {"camera_get_active", F_CameraGetActive, 0, 1},
    {"camera_get_default", F_CameraGetDefault, 0, 1},
    {"camera_set_default", F_CameraSetDefault, 1, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2, 1},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2, 1},
    {"camera_set_update_script", F_CameraSetUpdateScript, 2, 1},
    {"camera_set_begin_script", F_CameraSetBeginScript, 2, 1},
    {"camera_set_end_script", F_CameraSetEndScript, 2, 1},
    {"camera_set_view_pos", F_CameraSetViewPos, 3, 1},
    {"camera_set_view_size", F_CameraSetViewSize, 3, 1},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3, 1},
    {"camera_set_view_border", F_CameraSetViewBorder, 3, 1},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2, 1},
    {"camera_set_view_target", F_CameraSetViewTarget, 2, 1},
    {"camera_get_view_mat", F_CameraGetViewMat, 1, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1, 1},
    {"camera_get_update_script", F_CameraGetUpdateScript, 1, 1},
    {"camera_get_begin_script", F_CameraGetBeginScript, 1, 1},
    {"camera_get_end_script", F_CameraGetEndScript, 1, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1, 1},
    {"view_get_camera", F_ViewGetCamera, 1, 1},
    {"view_get_visible", F_ViewGetVisible, 1, 1},
    {"view_get_xport", F_ViewGetXport, 1, 1},
    {"view_get_yport", F_ViewGetYport, 1, 1},
    {"view_get_wport", F_ViewGetWport, 1, 1},
    {"view_get_hport", F_ViewGetHport, 1, 1},
    {"view_get_surface_id", F_ViewGetSurfaceId, 1, 1},
    {"view_set_camera", F_ViewSetCamera, 2, 1},
    {"view_set_visible", F_ViewSetVisible, 2, 1},
    {"view_set_xport", F_ViewSetXport, 2, 1},
    {"view_set_yport", F_ViewSetYport, 2, 1},
    {"view_set_wport", F_ViewSetWport, 2, 1},
    {"view_set_hport", F_ViewSetHport, 2, 1},
    {"view_set_surface_id", F_ViewSetSurfaceId, 2, 1},
};

}  // namespace

// Makes the handlers callable by the names in CameraRows. The third value of a row matches the
// arguments its handler needs, so change both together; for camera_create_view the 4 is a minimum.
void InitCameraFunctions() { Code_Function_RegisterRows(CameraRows); }
