/*
 * Assembles the GLSL text of the built-in programs, keeps their ids in one flat table and uploads
 * the fog and light uniforms they read. Shader_CreateDefaultShaders fills the table by way of
 * Shader_BuildDefaultSource, and Shader_DefaultProgram looks ids up in it. Fog, alpha test and
 * light count are fixed when a program is compiled, so the variant number must agree with the
 * uniforms sent: the light class selects the variant, and the upload count is the array length
 * that variant declares. The uniform functions read the shared RenderShadow and Lights state.
 */
#include "rendering/default_shaders.h"

#include "host/gl_calls.h"
#include "rendering/lights.h"
#include "rendering/render_state.h"
#include "rendering/shader_program.h"

namespace {

constexpr int32_t kGroupSizes[4] = {4, 4, 4, 16};
// Running sums of kGroupSizes, both indexed by EDefaultGroup; the last group ends at 12 + 16 = 28,
// the length of DefaultPrograms.
constexpr int32_t kGroupStart[4] = {0, 4, 8, 12};
// -1 marks a slot without a program. Each entry is spelled out because an omitted one would become
// 0 and pass for a program id.
int32_t DefaultPrograms[28] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

const char* const kVertexHeader = "#define LOWPREC lowp\n";
// GLSL ES gives fragment shaders no default float precision, so it has to be declared ahead of any
// float.
const char* const kFragmentHeader = "precision mediump float;\n#define LOWPREC lowp\n";

// The fallback of 8 lights serves the unlit variants, which get no define but still declare the
// light arrays. DoLighting negates the world normal because light vectors run from the light
// towards the surface. A point light has full strength inside its range and none from the range
// outwards. Ambient is added after the vertex colour is multiplied in, so it is not tinted by it,
// and alpha passes through unlit.
const char* const kVertexCommon = R"(
#define MATRIX_VIEW 0
#define MATRIX_PROJECTION 1
#define MATRIX_WORLD 2
#define MATRIX_WORLD_VIEW 3
#define MATRIX_WORLD_VIEW_PROJECTION 4
#define MATRICES_MAX 5
uniform mat4 vn_Matrices[MATRICES_MAX];
uniform bool vn_LightingEnabled;
uniform bool vn_VS_FogEnabled;
uniform float vn_FogStart;
uniform float vn_RcpFogRange;
#ifndef MAX_VS_LIGHTS
#define MAX_VS_LIGHTS 8
#endif
struct LightEnv {
  vec4 ambientcol;
  vec4 m_dirLights_dir[MAX_VS_LIGHTS];
  vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];
  vec4 m_pointLights_posrange[MAX_VS_LIGHTS];
  vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];
};
uniform LightEnv u_LightEnv;

float CalcFogFactor(vec4 pos) {
#ifdef USE_FOG
  vec4 viewpos = vn_Matrices[MATRIX_WORLD_VIEW] * pos;
  return (viewpos.z - vn_FogStart) * vn_RcpFogRange;
#else
  return 0.0;
#endif
}

vec4 DoDirLight(vec3 normal, vec4 dir, vec4 colour) {
  return max(0.0, dot(normal, dir.xyz)) * colour;
}

vec4 DoPointLight(vec3 pos, vec3 normal, vec4 posrange, vec4 colour) {
  vec3 d = pos - posrange.xyz;
  float l = length(d);
  float attenuation = l < posrange.w ? 1.0 : 0.0;
  return max(0.0, dot(normal, d / l)) * attenuation * colour;
}

vec4 DoLighting(vec4 colour, vec4 pos, vec3 normal) {
  vec3 n = -normalize((vn_Matrices[MATRIX_WORLD] * vec4(normal, 0.0)).xyz);
  vec3 p = (vn_Matrices[MATRIX_WORLD] * pos).xyz;
  vec4 sum = vec4(0.0);
  for (int i = 0; i < MAX_VS_LIGHTS; i++) {
    sum += DoDirLight(n, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);
  }
  for (int i = 0; i < MAX_VS_LIGHTS; i++) {
    sum += DoPointLight(p, n, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);
  }
  vec4 lit = min(sum * colour + u_LightEnv.ambientcol, vec4(1.0));
  lit.a = colour.a;
  return lit;
}
)";

const char* const kVertexTextured = R"(
attribute vec3 in_Position;
attribute vec2 in_TextureCoord;
attribute LOWPREC vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = vn_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = in_Colour;
  v_vTexcoord = in_TextureCoord;
  v_fFog = CalcFogFactor(pos);
}
)";

// The lit colour travels in the same varying as a plain vertex colour, which lets this shader
// share the textured fragment shader.
const char* const kVertexLit = R"(
attribute vec3 in_Position;
attribute vec3 in_Normal;
attribute vec2 in_TextureCoord;
attribute LOWPREC vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = vn_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = DoLighting(in_Colour, pos, in_Normal);
  v_vTexcoord = in_TextureCoord;
  v_fFog = CalcFogFactor(pos);
}
)";

const char* const kVertexUntextured = R"(
attribute vec3 in_Position;
attribute LOWPREC vec4 in_Colour;
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main() {
  vec4 pos = vec4(in_Position, 1.0);
  gl_Position = vn_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;
  gl_PointSize = 1.0;
  v_vColour = in_Colour;
  v_fFog = CalcFogFactor(pos);
}
)";

// The fog factor is clamped here, after interpolation, because the vertex shader passes it on
// unclamped. Fog changes only the colour and leaves alpha alone.
const char* const kFragmentCommon = R"(
uniform sampler2D vn_BaseTexture;
uniform bool vn_PS_FogEnabled;
uniform LOWPREC vec4 vn_FogColour;
uniform bool vn_AlphaTestEnabled;
uniform LOWPREC float vn_AlphaRefValue;

void DoAlphaTest(vec4 colour) {
#ifdef USE_ALPHATEST
  if (colour.a <= vn_AlphaRefValue) discard;
#endif
}

vec4 DoFog(vec4 colour, float f) {
#ifdef USE_FOG
  return vec4(mix(colour.rgb, vn_FogColour.rgb, clamp(f, 0.0, 1.0)), colour.a);
#else
  return colour;
#endif
}
)";

const char* const kFragmentTextured = R"(
varying LOWPREC vec4 v_vColour;
varying vec2 v_vTexcoord;
varying float v_fFog;
void main() {
  vec4 colour = v_vColour * texture2D(vn_BaseTexture, v_vTexcoord);
  DoAlphaTest(colour);
  gl_FragColor = DoFog(colour, v_fFog);
}
)";

const char* const kFragmentUntextured = R"(
varying LOWPREC vec4 v_vColour;
varying float v_fFog;
void main() {
  vec4 colour = v_vColour;
  DoAlphaTest(colour);
  gl_FragColor = DoFog(colour, v_fFog);
}
)";

struct SGroupSources {
  const char* vertexBody;
  const char* fragmentBody;
  bool lit;
};
// Rows follow the order of EDefaultGroup. Each pair must agree on its varyings: the textured
// fragment shader reads v_vTexcoord, which kVertexUntextured does not write.
const SGroupSources kGroups[4] = {{kVertexTextured, kFragmentTextured, false},
                                  {kVertexTextured, kFragmentTextured, false},
                                  {kVertexUntextured, kFragmentUntextured, false},
                                  {kVertexLit, kFragmentTextured, true}};

// GL reports location -1 for a uniform that is not active in the program, so such uploads are
// skipped.
void Uniform1(GLint location, float value) {
  if (location != -1) gl.Uniform1f(location, value);
}

void UniformBool(GLint location, bool value) {
  if (location != -1) gl.Uniform1i(location, value ? 1 : 0);
}

}  // namespace

std::string Shader_BuildDefaultSource(int32_t variant, const char* header, const char* common, const char* body,
                                      bool lit) {
  // The defines have to precede the common text, whose #ifdef blocks test them. Lit variant 13
  // (binary 1101) gives fog, no alpha test and 1 << 3 = 8 lights.
  std::string text = header;
  if (variant & 1) text += "#define USE_FOG\n";
  if (variant & 2) text += "#define USE_ALPHATEST\n";
  if (lit) text += "#define MAX_VS_LIGHTS " + std::to_string(1 << ((variant >> 2) & 3)) + "\n";
  text += common;
  text += body;
  return text;
}

void Shader_CreateDefaultShaders() {
  for (int32_t group : {SHADERGROUP_TEXTURED, SHADERGROUP_UNLIT3D, SHADERGROUP_LIT3D, SHADERGROUP_UNTEXTURED}) {
    int32_t* ids = DefaultPrograms + kGroupStart[group];
    // Variant 0 stands for its whole group: once it has an id, later calls leave all the group's
    // variants as they are.
    if (ids[0] != -1) continue;
    const SGroupSources& sources = kGroups[group];
    for (int32_t variant = 0; variant < kGroupSizes[group]; ++variant) {
      const std::string vertex =
          Shader_BuildDefaultSource(variant, kVertexHeader, kVertexCommon, sources.vertexBody, sources.lit);
      const std::string fragment =
          Shader_BuildDefaultSource(variant, kFragmentHeader, kFragmentCommon, sources.fragmentBody, sources.lit);
      ids[variant] = ShaderProgram_Add(vertex.c_str(), fragment.c_str());
    }
  }
}

// Only forgets the ids and deletes nothing in GL; the next Shader_CreateDefaultShaders then builds
// every group again.
void Shader_ResetDefaultShaders() {
  for (int32_t& id : DefaultPrograms) id = -1;
}

int32_t Shader_DefaultProgram(int32_t group, int32_t variant) {
  // The size check keeps a variant of 4 or more in a small group from reaching the next group's
  // slots. Group 3, variant 5 reads slot 12 + 5 = 17.
  if (group < 0 || group > 3 || variant < 0 || variant >= kGroupSizes[group]) return -1;
  return DefaultPrograms[kGroupStart[group] + variant];
}

void Shader_SetFogUniforms(const SShaderProgram* program) {
  const bool fog = RenderShadow.fog;
  UniformBool(program->builtin[U_VS_FOGENABLED], fog);
  UniformBool(program->builtin[U_PS_FOGENABLED], fog);
  // With fog off, the switches are enough and the other fog uniforms keep their former values.
  if (!fog) return;
  Uniform1(program->builtin[U_FOGSTART], RenderShadow.fogStart);
  const float range = RenderShadow.fogEnd - RenderShadow.fogStart;
  // The shader multiplies by this reciprocal: fog from 100 to 300 gives 0.005, so depth 200 is
  // half fogged. An empty or reversed range uses 1 and avoids a division by zero.
  Uniform1(program->builtin[U_RCPFOGRANGE], range > 0 ? 1.0f / range : 1.0f);
  if (program->builtin[U_FOGCOLOUR] != -1) gl.Uniform4fv(program->builtin[U_FOGCOLOUR], 1, RenderShadow.fogColour);
}

// Packs the enabled lights by kind into arrays without gaps. lightCount must not exceed
// kLightSlots, the number of rows here, and has to cover the longer kind, or the lights beyond it
// are not sent.
void Shader_SetLightUniforms(const SShaderProgram* program, int32_t lightCount) {
  float dirs[kLightSlots][4], dirColours[kLightSlots][4], points[kLightSlots][4], pointColours[kLightSlots][4];
  int32_t dirUsed = 0, pointUsed = 0;
  for (int32_t slot = 0; slot < kLightSlots; ++slot) {
    if (!(Lights.enabledMask & (1 << slot))) continue;
    float (*target)[4];
    float (*colours)[4];
    int32_t* used;
    // Enabled slots 0 (type 0), 3 (type 1) and 5 (type 0) end up as dirs rows 0 and 1 and points
    // row 0.
    if (Lights.type[slot] == 0) {
      target = dirs, colours = dirColours, used = &dirUsed;
    } else if (Lights.type[slot] == 1) {
      target = points, colours = pointColours, used = &pointUsed;
    } else {
      continue;
    }
    float* entry = target[*used];
    entry[0] = Lights.position[slot][0];
    entry[1] = Lights.position[slot][1];
    entry[2] = Lights.position[slot][2];
    // Both kinds store the range in w, but the shader reads it only for point lights.
    entry[3] = Lights.range[slot];
    for (int c = 0; c < 4; ++c) colours[*used][c] = Lights.colour[slot][c];
    ++*used;
  }
  // The shader loops over every declared light, so unused rows up to lightCount need defined
  // values; their black colour makes them add nothing.
  auto fillEmpty = [](float (*target)[4], float (*colours)[4], int32_t from, int32_t to) {
    for (int32_t i = from; i < to; ++i) {
      target[i][0] = 0, target[i][1] = 1, target[i][2] = 0, target[i][3] = 1;
      colours[i][0] = colours[i][1] = colours[i][2] = colours[i][3] = 0;
    }
  };
  fillEmpty(dirs, dirColours, dirUsed, lightCount);
  fillEmpty(points, pointColours, pointUsed, lightCount);
  const int32_t* u = program->builtin;
  if (u[U_LIGHT_AMBIENT] != -1) gl.Uniform4fv(u[U_LIGHT_AMBIENT], 1, Lights.ambient);
  if (u[U_LIGHT_DIRS] != -1) gl.Uniform4fv(u[U_LIGHT_DIRS], lightCount, &dirs[0][0]);
  if (u[U_LIGHT_DIRCOLOURS] != -1) gl.Uniform4fv(u[U_LIGHT_DIRCOLOURS], lightCount, &dirColours[0][0]);
  if (u[U_LIGHT_POINTS] != -1) gl.Uniform4fv(u[U_LIGHT_POINTS], lightCount, &points[0][0]);
  if (u[U_LIGHT_POINTCOLOURS] != -1) gl.Uniform4fv(u[U_LIGHT_POINTCOLOURS], lightCount, &pointColours[0][0]);
}

// Rounds up to the next compiled light count, so 3 becomes 4 and 5 becomes 8. No lights still
// gives 1, the smallest array a lit variant has.
int32_t Shader_LightUploadCount(int32_t n) {
  static const int32_t counts[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
  return counts[n < 0 ? 0 : n > 8 ? 8 : n];
}

// The exponent of Shader_LightUploadCount: 3 lights give class 2, and 1 << 2 = 4. The two tables
// must change together, or the upload would not fit the variant.
int32_t Shader_LightClass(int32_t n) {
  static const int32_t classes[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};
  return classes[n < 0 ? 0 : n > 8 ? 8 : n];
}
