// The built-ins of 3D primitives and shapes, 3D models and lights.
#include <cstdint>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "library/arrays.h"
#include "library/builtin_handler.h"
#include "rendering/d3d_functions.h"
#include "rendering/d3d_primitives.h"
#include "rendering/model3d.h"
#include "rendering/script_lights.h"

namespace {

// N comes from the size of the caller's array, so that size alone decides how many arguments are
// read. The highest index read is first + N - 1.
template <int N>
void FloatsFrom(SValue* args, int32_t first, float (&out)[N]) {
  for (int32_t i = 0; i < N; ++i) out[i] = Arg_GetFloat(args, first + i);
}
// Kept at 64 bits because the value may be a texture page handle as well as a small texture id;
// D3DPrim_Begin and the shapes tell the two apart later.
int64_t Texture(SValue* args, int32_t i) { return int64_t(Arg_GetNumberOrPtr(args, i)); }
// The cast keeps the 32 bits as they are: an argument of -1 becomes 0xFFFFFFFF.
uint32_t ColourAt(SValue* args, int32_t i) { return uint32_t(Arg_GetInt32(args, i)); }

// The six shapes read (x1, y1, z1, x2, y2, z2, texture, hrepeat, vrepeat, ...).
struct SShapeArgs {
  // c holds x1, y1, z1, x2, y2, z2 in that order. What follows vrepeat differs between the shapes,
  // so the handlers read it themselves from index 9 on.
  float c[6];
  int64_t texture;
  float hr, vr;
  explicit SShapeArgs(SValue* args, int32_t first = 0) {
    for (int32_t i = 0; i < 6; ++i) c[i] = Arg_GetFloat(args, first + i);
    texture = Texture(args, first + 6);
    hr = Arg_GetFloat(args, first + 7);
    vr = Arg_GetFloat(args, first + 8);
  }
};

}  // namespace

// The kind is passed on unchecked. One outside 1 to 6 still gathers vertices, but EmitPrim sends
// none of them out.
VANTOR_BUILTIN_ARGS(F_D3D_Primitive_Begin, 1) { D3DPrim_Begin(Arg_GetInt32(args, 0), -1); }
VANTOR_BUILTIN_ARGS(F_D3D_Primitive_Begin_Texture, 2) { D3DPrim_Begin(Arg_GetInt32(args, 0), Texture(args, 1)); }
VANTOR_BUILTIN(F_D3D_Primitive_End) { D3DPrim_End(); }
// With no colour argument the vertex takes the draw colour as it stands at this call, so changing
// the draw colour between two vertices gives them different colours.
VANTOR_BUILTIN_ARGS(F_D3D_Vertex, 3) {
  float a[3];
  FloatsFrom(args, 0, a);
  D3DPrim_Vertex(a[0], a[1], a[2]);
}
// The colour at index 3 is read as an integer and stays out of the float array; the alpha at index
// 4 is a float, which is turned into a colour component later.
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Colour, 5) {
  float a[3];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexColour(a[0], a[1], a[2], ColourAt(args, 3), Arg_GetFloat(args, 4));
}
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Texture, 5) {
  float a[5];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexTexture(a[0], a[1], a[2], a[3], a[4]);
}
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Texture_Colour, 7) {
  float a[5];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexTextureColour(a[0], a[1], a[2], a[3], a[4], ColourAt(args, 5), Arg_GetFloat(args, 6));
}
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Normal, 6) {
  float a[6];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexNormal(a[0], a[1], a[2], a[3], a[4], a[5]);
}
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Normal_Colour, 8) {
  float a[6];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexNormalColour(a[0], a[1], a[2], a[3], a[4], a[5], ColourAt(args, 6), Arg_GetFloat(args, 7));
}
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Normal_Texture, 8) {
  float a[8];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexNormalTexture(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}
// The longest vertex form: position at 0 to 2, normal at 3 to 5, u and v at 6 and 7, colour at 8,
// alpha at 9. The shorter forms keep this order and close the gaps.
VANTOR_BUILTIN_ARGS(F_D3D_Vertex_Normal_Texture_Colour, 10) {
  float a[8];
  FloatsFrom(args, 0, a);
  D3DPrim_VertexNormalTextureColour(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], ColourAt(args, 8),
                                    Arg_GetFloat(args, 9));
}

VANTOR_BUILTIN_ARGS(F_D3D_Draw_Block, 9) {
  const SShapeArgs s(args);
  D3DPrim_DrawBlock(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr);
}
// Index 9 says whether the ends are closed and index 10 gives the number of steps round the
// circle, which D3DPrim_DrawCylinder brings into range.
VANTOR_BUILTIN_ARGS(F_D3D_Draw_Cylinder, 11) {
  const SShapeArgs s(args);
  D3DPrim_DrawCylinder(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr, Arg_GetBool(args, 9),
                       Arg_GetInt32(args, 10));
}
VANTOR_BUILTIN_ARGS(F_D3D_Draw_Cone, 11) {
  const SShapeArgs s(args);
  D3DPrim_DrawCone(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr, Arg_GetBool(args, 9),
                   Arg_GetInt32(args, 10));
}
VANTOR_BUILTIN_ARGS(F_D3D_Draw_Ellipsoid, 10) {
  const SShapeArgs s(args);
  D3DPrim_DrawEllipsoid(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr,
                        Arg_GetInt32(args, 9));
}
VANTOR_BUILTIN_ARGS(F_D3D_Draw_Wall, 9) {
  const SShapeArgs s(args);
  D3DPrim_DrawWall(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr);
}
VANTOR_BUILTIN_ARGS(F_D3D_Draw_Floor, 9) {
  const SShapeArgs s(args);
  D3DPrim_DrawFloor(s.texture, s.c[0], s.c[1], s.c[2], s.c[3], s.c[4], s.c[5], s.hr, s.vr);
}

// Models.

VANTOR_BUILTIN(F_D3D_Model_Create) { SValue_SetReal(result, Model3D_Create()); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Destroy, 1) { Model3D_Destroy(Arg_GetInt32(args, 0)); }
// An id for which Model3D_Get gives null is ignored without an error.
VANTOR_BUILTIN_ARGS(F_D3D_Model_Clear, 1) {
  if (C3DModel* model = Model3D_Get(Arg_GetInt32(args, 0))) model->Clear();
}
VANTOR_BUILTIN_ARGS(F_D3D_Model_Load, 2) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  SValue_SetReal(result, Model3D_Load(id, name));
}
VANTOR_BUILTIN_ARGS(F_D3D_Model_Save, 2) {
  const int32_t id = Arg_GetInt32(args, 0);
  // 0, or -1 when the file was not written.
  SValue_SetReal(result, Model3D_Save(id, Arg_GetString(args, 1)) ? 0 : -1);
}
VANTOR_BUILTIN_ARGS(F_D3D_Model_Load_Buffer, 2) {
  DebugConsole->Output("Calling d3d_model_load_buffer\n");
  Model3D_LoadBuffer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
VANTOR_BUILTIN_ARGS(F_D3D_Model_Save_Buffer, 2) { Model3D_SaveBuffer(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)); }
// The model is looked up first, so with an unknown id the position and texture are not even read.
// The texture is given here at draw time because the recorded shape commands carry none.
VANTOR_BUILTIN_ARGS(F_D3D_Model_Draw, 5) {
  C3DModel* model = Model3D_Get(Arg_GetInt32(args, 0));
  if (!model) return;
  float p[3];
  FloatsFrom(args, 1, p);
  model->Draw(Texture(args, 4), p[0], p[1], p[2]);
}

namespace {
// Appends a command of kind with the float arguments from index 1 on; the
// integer slots are read as integers.
template <int N>
void AppendCommand(SValue* args, int32_t kind, std::initializer_list<int32_t> integerSlots = {}) {
  // Argument 0 is the model id; without a model the command is dropped silently.
  C3DModel* model = Model3D_Get(Arg_GetInt32(args, 0));
  if (!model) return;
  SModelCommand c;
  c.kind = kind;
  // Slot i takes argument i + 1, because argument 0 is the model id. With N of 0 no slot is filled
  // and the command consists of its kind.
  for (int32_t i = 0; i < N; ++i) {
    bool integer = false;
    // For AppendCommand<5>(args, 3, {3}) slots 0 to 2 are the position, slot 3 is argument 4 read
    // as an integer colour, and slot 4 is the alpha.
    for (int32_t k : integerSlots) integer = integer || k == i;
    // Integers are stored as floats too. A float is exact up to 16777216, so a 24-bit colour such
    // as 0xFFFFFF (16777215) keeps its value.
    c.slot[i] = integer ? float(Arg_GetInt32(args, 1 + i)) : Arg_GetFloat(args, 1 + i);
  }
  model->commands.push_back(c);
}
}  // namespace

// The second argument of AppendCommand is the command kind, numbered 0 to 15 in the order of these
// handlers. Keep the numbers and the slot order when adding a handler, since a command is
// described by nothing else.
VANTOR_BUILTIN_ARGS(F_D3D_Model_Primitive_Begin, 2) { AppendCommand<1>(args, 0, {0}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Primitive_End, 1) { AppendCommand<0>(args, 1); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex, 4) { AppendCommand<3>(args, 2); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Colour, 6) { AppendCommand<5>(args, 3, {3}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Texture, 6) { AppendCommand<5>(args, 4); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Texture_Colour, 8) { AppendCommand<7>(args, 5, {5}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Normal, 7) { AppendCommand<6>(args, 6); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Normal_Colour, 9) { AppendCommand<8>(args, 7, {6}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Normal_Texture, 9) { AppendCommand<8>(args, 8); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Vertex_Normal_Texture_Colour, 11) { AppendCommand<10>(args, 9, {8}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Block, 9) { AppendCommand<8>(args, 10); }
// The eight floats are appended first; slots 8 and 9 are then written into the command just added,
// because the closed flag has to be read as a bool and AppendCommand knows floats and integers
// only.
VANTOR_BUILTIN_ARGS(F_D3D_Model_Cylinder, 11) {
  AppendCommand<8>(args, 11);
  // The same lookup as in AppendCommand. If it finds the model, a command was pushed a moment ago,
  // so back() refers to that command; if not, nothing was pushed and nothing is patched.
  if (C3DModel* model = Model3D_Get(Arg_GetInt32(args, 0))) {
    model->commands.back().slot[8] = Arg_GetBool(args, 9) ? 1.0f : 0.0f;
    model->commands.back().slot[9] = float(Arg_GetInt32(args, 10));
  }
}
VANTOR_BUILTIN_ARGS(F_D3D_Model_Cone, 11) {
  AppendCommand<8>(args, 12);
  if (C3DModel* model = Model3D_Get(Arg_GetInt32(args, 0))) {
    model->commands.back().slot[8] = Arg_GetBool(args, 9) ? 1.0f : 0.0f;
    model->commands.back().slot[9] = float(Arg_GetInt32(args, 10));
  }
}
// There is no closed flag here, so the steps go to slot 8, while the cylinder and cone keep theirs
// in slot 9.
VANTOR_BUILTIN_ARGS(F_D3D_Model_Ellipsoid, 10) { AppendCommand<9>(args, 13, {8}); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Wall, 9) { AppendCommand<8>(args, 14); }
VANTOR_BUILTIN_ARGS(F_D3D_Model_Floor, 9) { AppendCommand<8>(args, 15); }

// Lights.

namespace {
bool CheckIndex(int32_t index) {
  // One unsigned comparison covers both ends: -1 becomes 4294967295 and fails like 8 does.
  if (uint32_t(index) <= 7) return true;
  Error_ShowRuntime("Light index out of range - must be between 0 and 7 (inclusive)", false);
  return false;
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_D3D_Light_Define_Ambient, 1) { ScriptLight_SetAmbient(ColourAt(args, 0)); }
// The arguments are read before the index is checked, so a bad index is reported after the reading
// and leaves the lights unchanged.
VANTOR_BUILTIN_ARGS(F_D3D_Light_Define_Direction, 5) {
  const int32_t index = Arg_GetInt32(args, 0);
  float d[3];
  FloatsFrom(args, 1, d);
  const uint32_t colour = ColourAt(args, 4);
  if (CheckIndex(index)) ScriptLight_DefineDirection(index, d[0], d[1], d[2], colour);
}
// Four floats from index 1 on, the first three being the position, push the colour to index 5, one
// later than for a directional light.
VANTOR_BUILTIN_ARGS(F_D3D_Light_Define_Point, 6) {
  const int32_t index = Arg_GetInt32(args, 0);
  float p[4];
  FloatsFrom(args, 1, p);
  const uint32_t colour = ColourAt(args, 5);
  if (CheckIndex(index)) ScriptLight_DefinePoint(index, p[0], p[1], p[2], p[3], colour);
}
VANTOR_BUILTIN_ARGS(F_D3D_Light_Enable, 2) {
  const int32_t index = Arg_GetInt32(args, 0);
  const bool on = Arg_GetBool(args, 1);
  if (CheckIndex(index)) ScriptLight_Enable(index, on);
}
VANTOR_BUILTIN_ARGS(F_D3D_Set_Lighting, 1) { ScriptLight_SetLighting(Arg_GetBool(args, 0)); }
VANTOR_BUILTIN(F_Draw_Light_Get_Ambient) { SValue_SetReal(result, double(ScriptLights.ambient)); }
// Checks the argument count and the range itself, with messages that name the function. After
// either error it returns without writing result.
VANTOR_BUILTIN(F_Draw_Light_Get) {
  if (argc != 1) {
    Error_ShowRuntime("draw_light_get() - wrong number of arguments - should take light index", false);
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  if (uint32_t(index) > 7) {
    Error_ShowRuntime("draw_light_get() - light index out of range", false);
    return;
  }
  double values[7];
  ScriptLight_Get(index, values);
  // The array has to exist with its seven entries before the loop can write into row 0.
  Array_Create(result, 7, SValue{});
  for (int32_t i = 0; i < 7; ++i) SValue_SetReal(result.pRefArray->rows[0].items[i], values[i]);
}
VANTOR_BUILTIN(F_Draw_Get_Lighting) { SValue_SetReal(result, ScriptLights.lighting ? 1 : 0); }
