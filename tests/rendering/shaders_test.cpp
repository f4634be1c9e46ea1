// Game shaders on the offscreen context: uniforms set through the built-ins
// reach the drawn pixels, the setters' component and matrix counts, sampler
// stages, a shader that fails to compile, and the texture queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "gl_harness.h"
#include "library/arrays.h"
#include "library/library_call.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"
#include "rendering/rendering_services.h"
#include "rendering/shader_program.h"
#include "rendering/shaders.h"
#include "rendering/texture_table.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// Vertex stage shared by the shaders here. Positions go through entry 4 of vn_Matrices and the
// colour passes on unchanged, so a drawn pixel depends on the fragment stage and the draw colour.
const char* const kVertex =
    "attribute vec3 in_Position; attribute vec4 in_Colour; attribute vec2 in_TextureCoord;\n"
    "uniform mat4 vn_Matrices[5]; varying vec4 v_colour;\n"
    "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_colour = in_Colour; }\n";
// The colour times u_tint; u_pair and u_one add nothing unless set.
const char* const kTint =
    "precision mediump float; varying vec4 v_colour; uniform vec4 u_tint; uniform vec2 u_pair; uniform float u_one;\n"
    "uniform mat4 u_matrix;\n"
    "void main() { gl_FragColor = v_colour * u_tint + vec4(u_pair, u_one, 0.0) + u_matrix[3] * 0.0001; }\n";
// u_other is declared ahead of vn_BaseTexture on purpose: stages handed out in plain declaration
// order would give it stage 0.
const char* const kSamplers =
    "precision mediump float; varying vec4 v_colour; uniform sampler2D u_other; uniform sampler2D vn_BaseTexture;\n"
    "void main() { gl_FragColor = texture2D(u_other, vec2(0.5)) * texture2D(vn_BaseTexture, vec2(0.5)); }\n";
// Has no vn_BaseTexture, so its one sampler is free to take stage 0.
const char* const kOneSampler =
    "precision mediump float; uniform sampler2D u_first;\n"
    "void main() { gl_FragColor = texture2D(u_first, vec2(0.5)); }\n";

// Finds a built-in by its script name, or gives null when the name is unknown. The static flag
// makes the registration happen once per process, however many tests run.
TBuiltinHandler Handler(const char* name) {
  static bool registered = false;
  if (!registered) {
    InitShaderFunctions();
    registered = true;
  }
  int32_t index = -1;
  if (!Code_Function_Find(name, index)) return nullptr;
  const char* found = nullptr;
  TBuiltinHandler handler = nullptr;
  int32_t argc = 0, flag = 0;
  Code_Function_GetInfo(index, found, handler, argc, flag);
  return handler;
}

// Calls a built-in through the function table, so its registered name is tested along with its
// code. The numeric result comes back; a refusal has to be looked up with Reported.
double Builtin(const char* name, std::vector<SValue> args) {
  SCall call(Handler(name), std::move(args));
  return call.Number();
}

// Builds a one-row script array. Array_Create fills it with Real(0), so the loop has to replace
// just the number in each item.
SValue RealArray(const std::vector<double>& values) {
  SValue array{};
  Array_Create(array, int32_t(values.size()), Real(0));
  for (size_t i = 0; i < values.size(); ++i) array.pRefArray->rows[0].items[i].val = values[i];
  return array;
}

// Each test starts with no shaders, which is why the first Shader_Add can be addressed as handle 0
// and the second as handle 1. White at full alpha makes a tinted pixel equal to the tint itself.
// VMIgnoreErrors is on during a test so that refused calls can be checked by their message.
class ShadersTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    Shader_FreeAll();
    Error_ResetState();
    VMIgnoreErrors = true;
    GR_SetColour(0xFFFFFF);
    GR_SetAlpha(1);
  }
  void TearDown() override {
    Shader_Reset();
    // Whatever is still batched is drawn while the programs exist; freeing comes after.
    Batch_Flush();
    Shader_FreeAll();
    VMIgnoreErrors = false;
    Error_ResetState();
    CRenderTest::TearDown();
  }
  static bool Reported(const std::string& part) { return LibraryTest::Reported(part); }
  // shader->program is an index into the program table, while glGetUniformfv wants GL's own name.
  // The shader must have compiled, as a failed one has the index -1.
  static GLint ProgramOf(const SShader* shader) { return GLint(ShaderProgram_Get(shader->program)->glProgram); }
};

TEST_F(ShadersTest, UniformsSetFromScriptsTintWhatIsDrawn) {
  SShader* tint = Shader_Add("tint", kVertex, kTint);
  SShader* other = Shader_Add("other", kVertex, kTint);
  ASSERT_FALSE(tint->failed) << tint->errorText;
  ASSERT_EQ(Builtin("shader_is_compiled", {Real(0)}), 1);
  Builtin("shader_set", {Real(0)});
  EXPECT_EQ(Builtin("shader_current", {}), 0);
  // The handle is an index into the program's uniform list, and -1 stands for a name that is not
  // there, so 0 is a valid answer.
  const double u = Builtin("shader_get_uniform", {Real(0), Text("u_tint")});
  ASSERT_GE(u, 0);
  Builtin("shader_set_uniform_f", {Real(u), Real(1), Real(0), Real(0), Real(1)});
  GR_DrawRectangle(false, 0, 0, 31, 63);
  // Set right after selecting another shader: the new one gets it.
  Builtin("shader_set", {Real(1)});
  Builtin("shader_set_uniform_f", {Real(Builtin("shader_get_uniform", {Real(1), Text("u_tint")})), Real(0), Real(0),
                               Real(1), Real(1)});
  GR_DrawRectangle(false, 32, 0, 63, 31);
  Builtin("shader_reset", {});
  EXPECT_EQ(Builtin("shader_current", {}), -1);
  GR_DrawRectangle(false, 32, 32, 63, 63);
  // Pixels are read after all three draws. A rectangle still batched when the shader or tint
  // changed would show up here in the wrong colour.
  EXPECT_EQ(Pixel(10, 10), PixelOf(Rgba(255, 0, 0, 255)));
  EXPECT_EQ(Pixel(40, 10), PixelOf(Rgba(0, 0, 255, 255)));
  EXPECT_EQ(Pixel(40, 40), PixelOf(Rgba(255, 255, 255, 255))) << "the default program after the reset";
  // Equal sources still get separate programs, so the tint of one shader cannot leak into the
  // other.
  EXPECT_NE(other->program, tint->program);
}

TEST_F(ShadersTest, SettersSendAtMostTheUniformsComponentsAndWholeMatrices) {
  SShader* tint = Shader_Add("tint", kVertex, kTint);
  Builtin("shader_set", {Real(0)});
  const int pair = int(Builtin("shader_get_uniform", {Real(0), Text("u_pair")}));
  const int one = int(Builtin("shader_get_uniform", {Real(0), Text("u_one")}));
  // GLSL linkers drop uniforms that do not affect the output. kTint therefore adds a tiny share of
  // u_matrix's last column, which keeps the uniform findable.
  const int matrix = int(Builtin("shader_get_uniform", {Real(0), Text("u_matrix")}));
  EXPECT_EQ(Builtin("shader_get_uniform", {Real(0), Text("u_missing")}), -1);
  // Four values for a vec2: 0.25 and 0.5 arrive, the rest is dropped. The float below likewise
  // takes 0.125 and ignores 0.875.
  Builtin("shader_set_uniform_f", {Real(pair), Real(0.25), Real(0.5), Real(0.75), Real(1)});
  Builtin("shader_set_uniform_f", {Real(one), Real(0.125), Real(0.875)});
  Batch_Flush();
  const SShaderProgram* program = ShaderProgram_Get(tint->program);
  // Sixteen floats, because GL writes a whole mat4 here further down.
  float got[16] = {};
  gl.GetUniformfv(ProgramOf(tint), program->uniforms[size_t(pair)].location, got);
  EXPECT_FLOAT_EQ(got[0], 0.25f);
  EXPECT_FLOAT_EQ(got[1], 0.5f);
  gl.GetUniformfv(ProgramOf(tint), program->uniforms[size_t(one)].location, got);
  EXPECT_FLOAT_EQ(got[0], 0.125f);

  // The values 1 to 20 hold one whole matrix, 20 / 16 = 1, and 17 to 20 are left over without an
  // error.
  std::vector<double> twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = double(i + 1);
  SValue array20 = RealArray(twenty);
  Builtin("shader_set_uniform_matrix_array", {Real(matrix), array20});
  gl.GetUniformfv(ProgramOf(tint), program->uniforms[size_t(matrix)].location, got);
  EXPECT_FLOAT_EQ(got[0], 1.0f);
  EXPECT_FLOAT_EQ(got[15], 16.0f) << "one matrix from the first sixteen values";
  EXPECT_FALSE(Reported("Illegal array count"));
  // Fifteen values make no whole matrix, so the call is refused. Had any been uploaded, the first
  // element would read 9 instead of 1.
  SValue array15 = RealArray(std::vector<double>(15, 9.0));
  Builtin("shader_set_uniform_matrix_array", {Real(matrix), array15});
  EXPECT_TRUE(Reported("Illegal array count"));
  gl.GetUniformfv(ProgramOf(tint), program->uniforms[size_t(matrix)].location, got);
  EXPECT_FLOAT_EQ(got[0], 1.0f) << "fifteen values upload nothing";

  SValue floats = RealArray({0.5, 0.25, 7});
  Builtin("shader_set_uniform_f_array", {Real(pair), floats});
  gl.GetUniformfv(ProgramOf(tint), program->uniforms[size_t(pair)].location, got);
  EXPECT_FLOAT_EQ(got[0], 0.5f);
  EXPECT_FLOAT_EQ(got[1], 0.25f);
  Error_ResetState();
  // A plain number in place of an array is refused by type.
  Builtin("shader_set_uniform_f_array", {Real(pair), Real(3)});
  EXPECT_TRUE(Reported("Illegal argument type"));
}

TEST_F(ShadersTest, BaseTextureTakesStageZeroWhereverItStands) {
  const SShader* both = Shader_Add("both", kVertex, kSamplers);
  const SShader* single = Shader_Add("single", kVertex, kOneSampler);
  ASSERT_FALSE(both->failed) << both->errorText;
  ASSERT_FALSE(single->failed) << single->errorText;
  EXPECT_EQ(Builtin("shader_get_sampler_index", {Real(0), Text("vn_BaseTexture")}), 0);
  EXPECT_EQ(Builtin("shader_get_sampler_index", {Real(0), Text("u_other")}), 1);
  EXPECT_EQ(Builtin("shader_get_sampler_index", {Real(1), Text("u_first")}), 0);
  // A sampler the shader lacks gives -1, as baseTextureStage does below.
  EXPECT_EQ(Builtin("shader_get_sampler_index", {Real(1), Text("vn_BaseTexture")}), -1);
  EXPECT_EQ(both->baseTextureStage, 0);
  EXPECT_EQ(single->baseTextureStage, -1);
}

TEST_F(ShadersTest, AFailingShaderKeepsItsLogAndDrawsFallBackToTheDefaultProgram) {
  // The undeclared name makes the fragment stage fail to compile.
  const SShader* broken = Shader_Add("broken", kVertex, "void main() { gl_FragColor = nonsense; }");
  EXPECT_TRUE(broken->failed);
  EXPECT_EQ(broken->program, -1);
  EXPECT_NE(broken->errorText, "");
  // The text must be the compiler's log; "Invalid shader" is kept for a shader added without
  // sources, as below.
  EXPECT_NE(broken->errorText, "Invalid shader");
  EXPECT_EQ(Builtin("shader_is_compiled", {Real(0)}), 0);
  const SShader* absent = Shader_Add("absent", nullptr, nullptr);
  EXPECT_EQ(absent->errorText, "Invalid shader");
  // A failed shader can still be selected. It has no program, so the rectangle comes out in the
  // plain white draw colour.
  Builtin("shader_set", {Real(0)});
  GR_DrawRectangle(false, 0, 0, 63, 63);
  EXPECT_EQ(Pixel(30, 30), PixelOf(Rgba(255, 255, 255, 255)));
  // Handle 7 was never added. The answer is 0 just as for the broken shader, and the reported
  // error is what tells the two apart.
  EXPECT_EQ(Builtin("shader_is_compiled", {Real(7)}), 0);
  EXPECT_TRUE(Reported("Illegal shader handle"));
}

TEST_F(ShadersTest, ResetWithAnArgumentIsRefusedAndKeepsTheShader) {
  Shader_Add("tint", kVertex, kTint);
  Builtin("shader_set", {Real(0)});
  Builtin("shader_reset", {Real(1)});
  // The message names shader_set although shader_reset was called.
  EXPECT_TRUE(Reported("shader_set: Illegal argument count"));
  EXPECT_EQ(Builtin("shader_current", {}), 0);
  Error_ResetState();
  Builtin("shader_set", {Real(3)});
  EXPECT_TRUE(Reported("Illegal shader handle"));
  EXPECT_EQ(Builtin("shader_current", {}), 0);
  // -1 is no illegal handle: it deselects the shader, where 3 above was refused and left shader 0
  // current.
  Builtin("shader_set", {Real(-1)});
  EXPECT_EQ(Builtin("shader_current", {}), -1);
}

TEST_F(ShadersTest, TexelSizesAndStagesTakeOnlyTexturesThatExist) {
  // Width and height differ, so swapped axes would be noticed, and both are powers of two, so the
  // size needs no rounding up.
  const int32_t id = Texture_CreateEmpty(256, 128, false, false, 0);
  ASSERT_GE(id, 0);
  EXPECT_DOUBLE_EQ(Builtin("texture_get_texel_width", {Real(id)}), 1.0 / 256);
  EXPECT_DOUBLE_EQ(Builtin("texture_get_texel_height", {Real(id)}), 1.0 / 128);
  // A negative id, one past the textures in use, a very large one, and a number needing 37 bits
  // that no int32 can hold. Each must give the fallback size 1.
  for (double value : {-1.0, 9999.0, double(0x40000000 + 77), 123456789012.0}) {
    EXPECT_DOUBLE_EQ(Builtin("texture_get_texel_width", {Real(value)}), 1.0) << value;
    Builtin("texture_set_stage", {Real(0), Real(value)});  // names nothing or none: no fault
  }
  EXPECT_EQ(Builtin("shaders_are_supported", {}), 1);
  Texture_Free(id);
}

}  }  // namespace
