// The 3D area's script side without a game: the matrix built-ins against
// hand-computed values, the script matrix stack and the frustum, the light
// tables, the primitive recorder's list forms and colour swap, the gathering
// buffer's seamless chunks and the shapes' primitives, texture-page
// coordinates, and the model text forms with their failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "file_size_limit.h"
#include "gl_harness.h"
#include "foundation/run_globals.h"
#include "library/arrays.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/library_call.h"
#include "rendering/d3d_functions.h"
#include "rendering/d3d_primitives.h"
#include "rendering/graphics_device.h"
#include "rendering/graphics_recorder.h"
#include "rendering/matrices.h"
#include "rendering/matrix_stack.h"
#include "rendering/model3d.h"
#include "rendering/render_state.h"
#include "rendering/script_lights.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Calls the script built-ins directly and compares what they return with values worked out by
// hand. Number lists are packed into script values and passed to a handler, and the returned array
// is unpacked into doubles that are compared with a tolerance. The matrix stack, frustum, lights,
// primitive gatherer and model table are shared by the whole process, so the tests reset or
// restore much of what they touch. Shapes are checked by hooking an observer onto emission and
// pointing the gatherer at a recorder; only the last test compares pixels.
std::vector<double> Numbers(const SValue& v) {
  std::vector<double> out;
  if (SValue_Kind(v) != VALUE_ARRAY || !v.pRefArray) return out;
  for (int32_t i = 0; i < v.pRefArray->rows[0].length; ++i) out.push_back(v.pRefArray->rows[0].items[i].val);
  return out;
}

// The array is created at its full length first, so the loop only overwrites existing elements. It
// fills row 0, the same row that Numbers reads back.
SValue ArrayOf(const std::vector<double>& values) {
  SValue a{};
  Array_Create(a, int32_t(values.size()), SValue{});
  for (size_t i = 0; i < values.size(); ++i) SValue_SetReal(a.pRefArray->rows[0].items[i], values[i]);
  return a;
}

std::vector<SValue> Reals(std::initializer_list<double> values) {
  std::vector<SValue> out;
  for (double v : values) out.push_back(Real(v));
  return out;
}

// The numbers are copied out while the call object is still alive, so the returned list does not
// refer to the script result. A handler that returns no array gives an empty list, which fails the
// size check in ExpectNear wherever values are expected.
std::vector<double> CallArray(TBuiltinHandler handler, std::vector<SValue> args) {
  SCall call(handler, std::move(args));
  return Numbers(call.result);
}

// The size check must come first because the loop indexes got by the length of want. A failed
// ASSERT leaves only this helper, so the calling test carries on with its next check. The
// tolerance absorbs rounding, such as a cosine of 90 degrees that is not exactly 0.
void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " element " << i;
}

// The stack, the frustum and the script lights are globals that outlive a test. Clearing them here
// makes checks such as "before any build" and "never defined" independent of the order in which
// the tests run.
struct D3DFunctions : LibraryTest {
  void SetUp() override {
    LibraryTest::SetUp();
    MatrixStack_Clear();
    Frustum_Reset();
    ScriptLight_Reset();
  }
};

// Vertices are row vectors multiplied from the left, so the translation sits in elements 12 to 14
// and (1,0,0) simply picks out the first row. For z 90 that row is (0, -1, 0), which the transform
// call below confirms.
TEST_F(D3DFunctions, MatrixBuildersAgainstHandComputedValues) {
  const struct {
    const char* what;
    std::vector<double> args;
    std::vector<double> want;
  } cases[] = {
      {"translation only", {10, 20, 30, 0, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}},
      {"z 90: (1,0,0) goes to (0,-1,0)", {0, 0, 0, 0, 0, 90, 1, 1, 1}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {"x 90", {0, 0, 0, 90, 0, 0, 1, 1, 1}, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}},
      {"y 90", {0, 0, 0, 0, 90, 0, 1, 1, 1}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
      {"scales by column", {0, 0, 0, 0, 0, 0, 2, 3, 4}, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    std::vector<SValue> args;
    for (double v : c.args) args.push_back(Real(v));
    ExpectNear(CallArray(F_Matrix_Build, std::move(args)), c.want, c.what);
  }
  {
    SCall built(F_Matrix_Build, Reals({0, 0, 0, 0, 0, 90, 1, 1, 1}));
    // The transform takes the matrix array first and then x, y and z as three separate numbers.
    std::vector<SValue> args(4);
    SValue_Copy(args[0], built.result);
    args[1] = Real(1);
    args[2] = Real(0);
    args[3] = Real(0);
    ExpectNear(CallArray(F_Matrix_Transform_Vertex, std::move(args)), {0, -1, 0}, "transform (1,0,0) by z 90");
  }
  ExpectNear(CallArray(F_Matrix_Build_Identity, {}), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "identity");
  // A product applies its left matrix first: translate by 5 then scale by 2 moves the origin to 10.
  SValue t = ArrayOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});
  SValue s = ArrayOf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
  // The last row of t is (5, 0, 0, 1); multiplied by s it becomes (10, 0, 0, 1). In the other
  // order the origin would end at 5, so this result pins down the order of the operands.
  ExpectNear(CallArray(F_Matrix_Multiply, {t, s}), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}, "t x s");
  // Wrong calls: the count other than nine; a short matrix to multiply.
  { SCall call(F_Matrix_Build, Reals({0, 0, 0})); EXPECT_TRUE(Reported("Illegal argument count or type")); }
  // The error from the call above is cleared so that the next check can only be met by its own
  // message.
  Error_ResetState();
  { SCall call(F_Matrix_Get, Reals({3})); EXPECT_TRUE(Reported("Illegal matrix type")); }
  {
    // Fifteen elements is one short of a 4 x 4 matrix, which must raise an error instead of
    // reading past the end of the array.
    SCall call(F_Matrix_Multiply, {ArrayOf(std::vector<double>(15, 1.0)), ArrayOf(std::vector<double>(16, 1.0))});
    EXPECT_TRUE(VMErrorRaised);
  }
}

TEST_F(D3DFunctions, TheMatrixStackHoldsFiftyPushesAndComposesLeftFirst) {
  SValue a = ArrayOf({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1});   // translate 5
  SValue b = ArrayOf({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});   // scale 2
  { SCall call(F_Matrix_Stack_Set, {b}); }
  { SCall call(F_Matrix_Stack_Push, {a}); }
  // A over B: A x B, translation first then the scale, so the origin goes to 10.
  ExpectNear(CallArray(F_Matrix_Stack_Top, {}), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}, "A x B");
  { SCall call(F_Matrix_Stack_Clear, {}); }
  // Pushing without an argument still uses up a level. Each push is checked separately so that a
  // failure names the push at which the limit was reached too early.
  for (int i = 0; i < 50; ++i) {
    SCall call(F_Matrix_Stack_Push, {});
    ASSERT_FALSE(ErrorFatalShown) << "push " << i + 1;
  }
  { SCall call(F_Matrix_Stack_Push, {}); }
  EXPECT_TRUE(Reported("matrix_stack_push() - stack is full"));
  EXPECT_TRUE(ErrorFatalShown);
  // Fifty pops are enough to empty the stack, which shows that the refused 51st push added no
  // level.
  for (int i = 0; i < 50; ++i) { SCall call(F_Matrix_Stack_Pop, {}); }
  EXPECT_EQ(CallReal(F_Matrix_Stack_Is_Empty, {}), 1);
  // The base matrix is spoiled on purpose. Without this the entry could already hold 1, and the
  // check after the pop would pass even if the pop did nothing.
  MatrixStack.entries[0][0] = 7;
  { SCall call(F_Matrix_Stack_Pop, {}); }
  EXPECT_EQ(MatrixStack.entries[0][0], 1) << "a pop at the base leaves the identity";
}

// With identity matrices the planes are those of the clip volume itself: x + w >= 0 gives (1, 0,
// 0, 1) and z >= 0 gives (0, 0, 1, 0), so depth runs from 0 and not from -1. A sphere passes while
// its distance to a plane is at least minus its radius: -2 fails for radius 1, and -1 just passes.
TEST_F(D3DFunctions, FrustumOfTheIdentityAndTheSphereTest) {
  EXPECT_TRUE(Frustum_TestSphere(0, 0, 0, 1)) << "before any build";
  float identity[16];
  Matrix_Identity(identity);
  Frustum_Build(identity, identity);
  const float left[4] = {1, 0, 0, 1}, nearPlane[4] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(FrustumPlanes[0][i], left[i]);
    EXPECT_FLOAT_EQ(FrustumPlanes[4][i], nearPlane[i]);
  }
  EXPECT_FALSE(Frustum_TestSphere(0, 0, -2, 1)) << "fails the near plane by 1";
  EXPECT_TRUE(Frustum_TestSphere(0, 0, -1, 1)) << "touches it: distance 0";
  EXPECT_TRUE(Frustum_TestSphere(0, 0, 0.5f, 0));
}

TEST_F(D3DFunctions, LightTablesAndDrawLightGet) {
  // The seven elements are the enabled flag, the type (0 for direction, 1 for point), three
  // coordinates, the range and the colour. An index that was never defined reads as zeros and is
  // not an error.
  ExpectNear(CallArray(F_Draw_Light_Get, Reals({0})), {0, 0, 0, 0, 0, 0, 0}, "never defined");
  EXPECT_EQ(CallReal(F_Draw_Light_Get_Ambient, {}), 4294967295.0);
  { SCall call(F_D3D_Light_Define_Direction, Reals({0, 2, 0, 0, 255})); }
  // The direction (2, 0, 0) reads back as (-1, 0, 0), reversed and at unit length, with 1 in the
  // range element. The colour 255 comes back as 4278190335, which is 0xFF0000FF: the top byte is
  // filled in.
  ExpectNear(CallArray(F_Draw_Light_Get, Reals({0})), {0, 0, -1, 0, 0, 1, 4278190335.0}, "direction");
  { SCall call(F_D3D_Light_Define_Point, Reals({3, 10, 20, 30, 100, 0xFF00})); }
  { SCall call(F_D3D_Light_Enable, Reals({3, 1})); }
  ExpectNear(CallArray(F_Draw_Light_Get, Reals({3})), {1, 1, 10, 20, 30, 100, double(0xFF00FF00u)}, "point");
  EXPECT_EQ(Lights.type[3], 1) << "forwarded to the device lights";
  // Light 3 owns bit 3 of the mask, and 1 << 3 is 8.
  EXPECT_EQ(Lights.enabledMask & 8, 8);
  { SCall call(F_D3D_Light_Define_Point, Reals({8, 1, 1, 1, 1, 1})); }
  EXPECT_TRUE(Reported("Light index out of range - must be between 0 and 7 (inclusive)"));
  { SCall call(F_D3D_Light_Define_Ambient, Reals({255})); }
  // Unlike the colours of single lights, the ambient colour comes back exactly as given, with no
  // top byte added.
  EXPECT_EQ(CallReal(F_Draw_Light_Get_Ambient, {}), 255);
  { SCall call(F_D3D_Set_Lighting, Reals({1})); }
  EXPECT_EQ(CallReal(F_Draw_Get_Lighting, {}), 1);
  EXPECT_NE(CRenderStateManager::GetRenderState(RS_LIGHTING), 0);
  { SCall call(F_D3D_Set_Lighting, Reals({0})); }
}

// The x coordinate doubles as the vertex's identity. Ids reads it back, so the expected lists can
// be written as plain sequences of vertex numbers.
SVertex36 V(float id, uint32_t colour = 0) { return SVertex36{id, 0, 0, 0, 0, 0, colour, 0, 0}; }
std::vector<float> Ids(const std::vector<SVertex36>& list) {
  std::vector<float> out;
  for (const SVertex36& v : list) out.push_back(v.x);
  return out;
}

TEST(GraphicsRecorder, PrimitivesBecomeListsAndOnlyDrawColourVerticesAreRecoloured) {
  const SVertex36 five[] = {V(0), V(1), V(2), V(3), V(4)};  // A..E
  // In a strip every second triangle has its vertices reversed to keep the winding: vertices 1, 2,
  // 3 are stored as 3, 2, 1. Counts too small for one triangle or line store nothing, and an
  // unknown type such as 9 is kept as points.
  const struct {
    int32_t type, count;
    std::vector<float> triangles, lines, points;
  } cases[] = {
      {PR_TRIANGLESTRIP, 5, {0, 1, 2, 3, 2, 1, 2, 3, 4}, {}, {}},
      {PR_TRIANGLEFAN, 4, {0, 1, 2, 0, 2, 3}, {}, {}},
      {PR_TRIANGLELIST, 3, {0, 1, 2}, {}, {}},
      {PR_LINESTRIP, 3, {}, {0, 1, 1, 2}, {}},
      {PR_LINESTRIP, 1, {}, {}, {}},
      {PR_TRIANGLESTRIP, 2, {}, {}, {}},
      {PR_LINELIST, 2, {}, {0, 1}, {}},
      {PR_POINTLIST, 2, {}, {}, {0, 1}},
      {9, 1, {}, {}, {0}},
  };
  for (const auto& c : cases) {
    CGraphicsRecorder r;
    r.AddPrimitive(c.type, c.count, five);
    EXPECT_EQ(Ids(r.triangles), c.triangles) << c.type << "/" << c.count;
    EXPECT_EQ(Ids(r.lines), c.lines) << c.type << "/" << c.count;
    EXPECT_EQ(Ids(r.points), c.points) << c.type << "/" << c.count;
  }
  // 999999 is 3 x 333333, so a split at that size falls between two triangles. 2000000 vertices
  // become two full buffers and a remainder of 2.
  EXPECT_EQ(GraphicsRecorder_BufferCounts(2000000), (std::vector<int32_t>{999999, 999999, 2}));
  EXPECT_EQ(GraphicsRecorder_BufferCounts(999999), (std::vector<int32_t>{999999}));

  CGraphicsRecorder r;
  r.colour = 0xFF000000u;
  // Bit 0 tells the two kinds of vertex apart: clear means the draw colour was taken, set means
  // the colour was given explicitly. Vertices 0 and 2 equal the recorder's colour and change;
  // vertex 1 differs from it only in bit 0 and must stay.
  const SVertex36 mixed[] = {V(0, 0xFF000000u), V(1, 0xFF000001u), V(2, 0xFF000000u)};
  r.AddPrimitive(PR_TRIANGLELIST, 3, mixed);
  r.ReplaceColour(0xFF0000FFu);
  EXPECT_EQ(r.triangles[0].colour, 0xFF0000FEu) << "took the draw colour: bit 0 cleared";
  EXPECT_EQ(r.triangles[1].colour, 0xFF000001u) << "explicit colour untouched";
  // The recorder keeps the new colour in the same form as the vertices, with bit 0 cleared, so a
  // later replacement can find them again.
  EXPECT_EQ(r.colour, 0xFF0000FEu);
  CGraphicsRecorder none;  // no vertex took the draw colour
  none.colour = 0;
  const SVertex36 odd[] = {V(0, 1u)};
  none.AddPrimitive(PR_POINTLIST, 1, odd);
  none.ReplaceColour(0x00FF00u);
  EXPECT_EQ(none.points[0].colour, 1u);
  EXPECT_EQ(none.colour, 0x00FF00u);
}

// Records each emission for as long as the object lives. The observer lambda captures nothing and
// reaches the object through the static pointer, so only the most recently created instance
// receives emissions and two should not overlap. The vertices are copied, so the lists do not
// depend on the gatherer's own storage.
struct SEmissions {
  std::vector<std::pair<int32_t, int32_t>> kinds;  // kind, count
  std::vector<SVertex36> vertices;
  static SEmissions* current;
  SEmissions() {
    current = this;
    D3DPrim_EmitObserver = [](int32_t kind, int32_t count, const SVertex36* v) {
      current->kinds.emplace_back(kind, count);
      current->vertices.insert(current->vertices.end(), v, v + count);
    };
  }
  // The hook must go before the object does, or a later emission would write into a destroyed
  // instance.
  ~SEmissions() { D3DPrim_EmitObserver = nullptr; }
};
SEmissions* SEmissions::current = nullptr;

TEST(D3DPrimitives, LongStripsContinueAcrossChunksAndShapesEmitTheirParts) {
  // Recorded as triangles: the split strip must give exactly the unsplit strip's triangles.
  std::vector<SVertex36> strip;
  // Each vertex gets a different pair of x and y, for example vertex 5 is (1, 2), so comparing the
  // two coordinates below is enough to identify it.
  for (int i = 0; i < 1001; ++i) strip.push_back(SVertex36{float(i % 2), float(i / 2), 0, 0, 0, 0, 0, 0, 0});
  CGraphicsRecorder whole, split;
  whole.AddPrimitive(PR_TRIANGLESTRIP, 1001, strip.data());
  {
    SEmissions e;
    // With a recorder set, the primitives are added to it. It is a local variable, so the pointer
    // is set back to null before the recorder goes out of scope.
    D3DPrim.recorder = &split;
    D3DPrim_Begin(PR_TRIANGLESTRIP, -1);
    for (const SVertex36& v : strip) D3DPrim_Vertex(v.x, v.y, v.z);
    D3DPrim_End();
    D3DPrim.recorder = nullptr;
    // The second chunk repeats vertices 998 and 999 before the new vertex 1000, hence 3. The first
    // chunk has an even length, so the alternating winding continues correctly: 998 triangles and
    // then 1 make the 999 of the unsplit strip.
    EXPECT_EQ(e.kinds, (std::vector<std::pair<int32_t, int32_t>>{{5, 1000}, {5, 3}}));
  }
  ASSERT_EQ(split.triangles.size(), whole.triangles.size());
  for (size_t i = 0; i < whole.triangles.size(); ++i) {
    ASSERT_EQ(split.triangles[i].x, whole.triangles[i].x) << i;
    ASSERT_EQ(split.triangles[i].y, whole.triangles[i].y) << i;
  }
  {
    SEmissions e;
    CGraphicsRecorder sink;
    D3DPrim.recorder = &sink;
    D3DPrim_Begin(PR_TRIANGLELIST, -1);
    for (int i = 0; i < 1000; ++i) D3DPrim_Vertex(0, 0, 0);
    D3DPrim_End();
    D3DPrim.recorder = nullptr;
    // A list is cut at 999 vertices, which is 333 whole triangles, so no triangle straddles two
    // chunks. The leftover vertex is still emitted although it forms no triangle.
    EXPECT_EQ(e.kinds, (std::vector<std::pair<int32_t, int32_t>>{{4, 999}, {4, 1}}));
  }
  // The counts follow from the steps. A side strip has two vertices per step plus a closing pair,
  // 2 x (24 + 1) = 50, and a cap fan has a centre and a closing vertex, 24 + 2 = 26. A block is 6
  // faces x 2 triangles x 3 vertices = 36. Steps are held between 3 and 128, giving strips of 8
  // and 258 at the limits.
  const struct {
    const char* what;
    void (*draw)();
    std::vector<std::pair<int32_t, int32_t>> parts;
  } shapes[] = {
      {"closed cylinder of 24", [] { D3DPrim_DrawCylinder(-1, 0, 0, 0, 1, 1, 1, 1, 1, true, 24); },
       {{6, 26}, {5, 50}, {6, 26}}},
      {"cylinder of 2 steps uses 3", [] { D3DPrim_DrawCylinder(-1, 0, 0, 0, 1, 1, 1, 1, 1, false, 2); }, {{5, 8}}},
      {"cylinder of 500 steps uses 128", [] { D3DPrim_DrawCylinder(-1, 0, 0, 0, 1, 1, 1, 1, 1, false, 500); },
       {{5, 258}}},
      {"closed cone", [] { D3DPrim_DrawCone(-1, 0, 0, 0, 1, 1, 1, 1, 1, true, 4); }, {{5, 10}, {6, 6}}},
      {"block", [] { D3DPrim_DrawBlock(-1, 0, 0, 0, 1, 1, 1, 1, 1); }, {{4, 36}}},
      {"wall", [] { D3DPrim_DrawWall(-1, 0, 0, 0, 1, 0, 1, 1, 1); }, {{6, 4}}},
      {"wall of no length", [] { D3DPrim_DrawWall(-1, 5, 5, 0, 5, 5, 10, 1, 1); }, {}},
      {"floor", [] { D3DPrim_DrawFloor(-1, 0, 0, 0, 1, 1, 0, 1, 1); }, {{6, 4}}},
  };
  CGraphicsRecorder sink;
  D3DPrim.recorder = &sink;
  for (const auto& s : shapes) {
    // A fresh observer for each shape starts its list empty, so the parts of one shape are not
    // counted with the next.
    SEmissions e;
    s.draw();
    EXPECT_EQ(e.kinds, s.parts) << s.what;
  }
  {
    SEmissions e;
    D3DPrim_DrawEllipsoid(-1, 0, 0, 0, 1, 1, 1, 1, 1, 24);
    // 24 steps around give half as many bands from pole to pole, each a strip of 2 x (24 + 1) = 50
    // vertices.
    const std::vector<std::pair<int32_t, int32_t>> bands(12, {5, 50});
    EXPECT_EQ(e.kinds, bands) << "12 bands of 50";
  }
  D3DPrim.recorder = nullptr;
}

// This is the marking that CGraphicsRecorder::ReplaceColour relies on: a vertex with an explicit
// black and one that took a black draw colour must differ in bit 0.
TEST(D3DPrimitives, ColourMarking) {
  const uint32_t saved = GraphicsDevice.drawColour;
  SEmissions e;
  CGraphicsRecorder sink;
  D3DPrim.recorder = &sink;
  GraphicsDevice.drawColour = 0xFF000000u;
  D3DPrim_Begin(PR_POINTLIST, -1);
  D3DPrim_VertexColour(0, 0, 0, 0, 1);
  D3DPrim_Vertex(0, 0, 0);
  // The draw colour changes between begin and end to show that it is read for each vertex and not
  // once per primitive.
  GraphicsDevice.drawColour = 0xFF0000FFu;
  D3DPrim_Vertex(0, 0, 0);
  D3DPrim_End();
  D3DPrim.recorder = nullptr;
  GraphicsDevice.drawColour = saved;
  ASSERT_EQ(e.vertices.size(), 3u);
  EXPECT_EQ(e.vertices[0].colour, 0xFF000001u) << "explicit black, bit 0 set";
  EXPECT_EQ(e.vertices[1].colour, 0xFF000000u) << "the draw colour black, bit 0 clear";
  EXPECT_EQ(e.vertices[2].colour, 0xFF0000FEu);
}

C3DModel OneVertexModel() {
  C3DModel m;
  m.Add(2, {1, 2, 3});
  return m;
}

TEST(Models, TextFormsRoundTripAndBadTextsLeaveTheModelEmpty) {
  // A command line holds the kind and ten slots. The vertex fills three of them, so seven zeros
  // follow, each number padded to the same column width.
  const std::string zeros = "     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000";
  EXPECT_EQ(OneVertexModel().SaveText(), "100\n1\n2     1.0000     2.0000     3.0000" + zeros + "\n");
  // The buffer form holds the same values separated by single spaces, and each line is a string of
  // its own.
  const std::vector<std::string> lines = OneVertexModel().SaveBufferLines();
  EXPECT_EQ(lines, (std::vector<std::string>{"100\n", "1\n",
                                             "2 1.0000 2.0000 3.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000\n"}));

  C3DModel cylinder;
  // This command fills all ten slots, so the round trip also covers the last column, which the
  // vertex model leaves at 0.
  cylinder.Add(11, {0, 0, 0, 1, 1, 1, 1, 1, 1, 24});
  const std::string text = cylinder.SaveText();
  EXPECT_NE(text.find("     1.0000    24.0000\n"), std::string::npos) << text;
  C3DModel back;
  ASSERT_TRUE(back.LoadText(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size())));
  ASSERT_EQ(back.commands.size(), 1u);
  EXPECT_EQ(back.commands[0].kind, 11);
  EXPECT_EQ(back.commands[0].slot[8], 1.0f);
  EXPECT_EQ(back.commands[0].slot[9], 24.0f);

  const struct {
    const char* what;
    std::string text;
    bool ok;
    size_t commands;
  } cases[] = {
      {"header 101", "101\n1\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
      {"CR LF and no last newline", "100\r\n1\r\n\r\n2 1 2 3 0 0 0 0 0 0 0", true, 1},
      {"a short line", "100\n1\n2 1 2 3\n", false, 0},
      {"fewer lines than the count", "100\n3\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
      {"a huge count with one line", "100\n2000000000\n2 1 2 3 0 0 0 0 0 0 0\n", false, 0},
      {"count 0", "100\n0\n", true, 0},
      {"empty", "", false, 0},
  };
  for (const auto& c : cases) {
    // The model starts with one command, so a failed load has to remove what was there; an empty
    // model would hide a load that returns early without clearing.
    C3DModel m = OneVertexModel();
    EXPECT_EQ(m.LoadText(reinterpret_cast<const uint8_t*>(c.text.data()), int64_t(c.text.size())), c.ok) << c.what;
    EXPECT_EQ(m.commands.size(), c.commands) << c.what;
    // The count in the text is untrusted input: the case claiming 2000000000 commands must fail
    // without that much memory being reserved first.
    EXPECT_LE(m.commands.capacity(), 4u) << c.what << ": no count sizes the array";
  }
}

TEST_F(D3DFunctions, ModelsSaveAndLoadThroughBuffersAndFiles) {
  const int32_t id = int32_t(CallReal(F_D3D_Model_Create, {}));
  { SCall call(F_D3D_Model_Vertex, Reals({double(id), 1, 2, 3})); }
  { SCall call(F_D3D_Model_Vertex_Colour, Reals({double(id), 1, 2, 3, 255, 0.5})); }
  ASSERT_EQ(Model3D_Get(id)->commands.size(), 2u);
  EXPECT_EQ(Model3D_Get(id)->commands[1].slot[3], 255.0f);
  // The vertex line alone takes 73 bytes with its newline and terminating zero, more than the 64
  // the buffer starts with, so the save also exercises growing.
  const int32_t buffer = Buffer_Create(64, BUFFER_GROW, 1);
  { SCall call(F_D3D_Model_Save_Buffer, Reals({double(id), double(buffer)})); }
  IBuffer* b = Buffer_Get(buffer);
  ASSERT_NE(b, nullptr);
  // The load below starts at the buffer's current position, so the save has to leave it at 0.
  EXPECT_EQ(b->m_Position, 0);
  const std::string bytes(reinterpret_cast<const char*>(b->m_pData), size_t(b->UsedSize()));
  // The explicit length keeps the embedded zero bytes, which would otherwise end the string. The
  // literal is split because \0 directly followed by 2 would be read as one octal escape.
  EXPECT_EQ(bytes.substr(0, 8), std::string("100\n\0" "2\n\0", 8));
  const int32_t other = int32_t(CallReal(F_D3D_Model_Create, {}));
  EXPECT_EQ(other, id + 1);
  { SCall call(F_D3D_Model_Load_Buffer, Reals({double(other), double(buffer)})); }
  ASSERT_EQ(Model3D_Get(other)->commands.size(), 2u);
  EXPECT_EQ(Model3D_Get(other)->commands[1].slot[4], 0.5f);
  Buffer_Delete(buffer);

  // A file in the save area: 0 when written, -1 when the write fails (the
  // file size limit stands in for a full disk).
  std::string pattern = (std::filesystem::temp_directory_path() / "vantor-models-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
  // holds the real directory name.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  Platform_SetSaveDirectory(pattern + "/");
  EXPECT_EQ(CallReal(F_D3D_Model_Save, {Real(id), Text("model.txt")}), 0);
  // The complete file must be larger than 8 bytes, or the limit used next would not interrupt the
  // write.
  EXPECT_GT(std::filesystem::file_size(pattern + "/model.txt"), 8u);
  const double full = WithFileSizeLimit(8, [&] { return CallReal(F_D3D_Model_Save, {Real(id), Text("model.txt")}); });
  EXPECT_EQ(full, -1);
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(pattern);
  { SCall call(F_D3D_Model_Destroy, Reals({double(id)})); }
  EXPECT_EQ(Model3D_Get(id), nullptr);
  EXPECT_EQ(CallReal(F_D3D_Model_Create, {}), id) << "the lowest empty slot is reused";
  // The model table outlives the test, so it is emptied for whatever runs next.
  Model3D_FreeAll();
}

using D3DDrawing = CRenderTest;

TEST_F(D3DDrawing, PageCoordinatesRepeatStateAndARecordingDrawnMovedShiftsItsPixels) {
  // An entry at source (64, 32), 32 x 32, on a 256 x 256 page: u, v (1, 1) is (0.375, 0.25).
  const int32_t page = Texture_CreateEmpty(256, 256, false, false, 0);
  STexturePageEntry fields;
  fields.sourceX = 64;
  fields.sourceY = 32;
  fields.sourceWidth = fields.sourceHeight = fields.targetWidth = fields.targetHeight = 32;
  fields.texture = int16_t(page);
  static uint8_t entry[kTexturePageEntrySize];
  std::memcpy(entry, &fields, kTexturePageEntrySize);
  // The address of the array serves as the owner key; the same key is used below to release the
  // handle before the texture it refers to is freed.
  const int64_t handle = TexturePageHandle_Register(entry, &entry);
  {
    SEmissions e;
    CGraphicsRecorder sink;
    D3DPrim.recorder = &sink;
    D3DPrim_Begin(PR_POINTLIST, handle);
    D3DPrim_VertexTexture(0, 0, 0, 1, 1);
    D3DPrim_End();
    D3DPrim_Begin(PR_POINTLIST, 0x7FFFFFF0);  // names nothing: untextured, coordinates as given
    D3DPrim_VertexTexture(0, 0, 0, 1, 1);
    D3DPrim_End();
    D3DPrim.recorder = nullptr;
    ASSERT_EQ(e.vertices.size(), 2u);
    // The coordinates map into the entry's part of the page: (64 + 32) / 256 = 0.375 and (32 + 32)
    // / 256 = 0.25.
    EXPECT_FLOAT_EQ(e.vertices[0].u, 0.375f);
    EXPECT_FLOAT_EQ(e.vertices[0].v, 0.25f);
    EXPECT_FLOAT_EQ(e.vertices[1].u, 1.0f);
    EXPECT_EQ(D3DPrim.texture, -1);
  }
  TexturePageHandle_ReleaseOwner(&entry);
  Texture_Free(page);

  // Repeat is on while a shape emits and as it was afterwards.
  GR_D3D_SetTexRepeat(false);
  // The variable is static because the observer lambda has no captures and could not reach an
  // ordinary local.
  static bool repeatSeen = false;
  D3DPrim_EmitObserver = [](int32_t, int32_t, const SVertex36*) { repeatSeen = GR_D3D_GetTexRepeat(); };
  D3DPrim_DrawFloor(-1, 0, 0, 0, 1, 1, 1, 1, 1);
  D3DPrim_EmitObserver = nullptr;
  EXPECT_TRUE(repeatSeen);
  EXPECT_FALSE(GR_D3D_GetTexRepeat());

  // A recording drawn at x + 10 is the same picture moved 10 pixels right
  // (on a target cleared of what the shapes above drew).
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1);
  CGraphicsRecorder r;
  const uint32_t white = Rgba(255, 255, 255, 255);
  // The corners are in strip order, left and right on top and then left and right below, and span
  // 16 x 26 pixels.
  const SVertex36 quad[] = {{4, 4, 0, 0, 0, 0, white, 0, 0}, {20, 4, 0, 0, 0, 0, white, 0, 0},
                            {4, 30, 0, 0, 0, 0, white, 0, 0}, {20, 30, 0, 0, 0, 0, white, 0, 0}};
  r.AddPrimitive(PR_TRIANGLESTRIP, 4, quad);
  r.Draw(0, 0, 0);
  // The first picture has to be read before the clear, since both draws use the same target.
  const SImage first = ReadBack();
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1);
  r.Draw(10, 0, 0);
  const SImage moved = ReadBack();
  int32_t lit = 0;
  for (int32_t y = 0; y < kTargetHeight; ++y) {
    for (int32_t x = 0; x < kTargetWidth; ++x) {
      // The ten leftmost columns have no counterpart in the first picture and must be black.
      const uint8_t* want = x >= 10 ? first.At(x - 10, y) : nullptr;
      const uint8_t* got = moved.At(x, y);
      if (got[0]) ++lit;
      ASSERT_EQ(got[0], want ? want[0] : 0) << x << "," << y;
    }
  }
  // Two empty pictures would also match each other, so the lit pixels are counted too: the whole
  // quad, 416 pixels, must be visible after the move.
  EXPECT_EQ(lit, 16 * 26);
}

}  }  // namespace
