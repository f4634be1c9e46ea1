/*
 * Compiles, links and selects GL programs and sends uniform data to them. An id is an index into
 * Programs, and each entry keeps its sources so that ShaderProgram_CompileAll can rebuild what
 * ShaderProgram_DeleteAllGL removed. Selection has two steps: ShaderProgram_SetCurrent notes a
 * request and ShaderProgram_UseCurrent makes it the bound program. Program switches go through
 * UseGL, which trusts CurrentGL, so after GL's program is changed elsewhere
 * ShaderProgram_ForgetGLState has to be called. Uniform uploads reach whichever program GL has in
 * use, so the right one must be current first.
 */
#include "rendering/shader_program.h"

#include <cstring>
#include <memory>

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"

namespace {

// The entries are held by pointer, so what ShaderProgram_Get returns stays valid while the list
// grows, until ShaderProgram_FreeAll.
std::vector<std::unique_ptr<SShaderProgram>> Programs;
// -1 means none. The two differ between a request and the ShaderProgram_UseCurrent that carries it
// out.
int32_t RequestedProgram = -1, BoundProgram = -1;
bool ProgramChanged = false;
GLuint CurrentGL = 0;  // the program GL has current, to skip redundant glUseProgram

void UseGL(GLuint program) {
  if (program == CurrentGL) return;
  CurrentGL = program;
  gl.UseProgram(program);
}

// The position in this table is the index into SShaderProgram::builtin, so the order has to match
// the U_ constants.
const char* const kBuiltinNames[U_BUILTIN_COUNT] = {
    "vn_Matrices", "vn_BaseTexture", "vn_LightingEnabled", "vn_VS_FogEnabled", "vn_FogStart", "vn_RcpFogRange",
    "vn_PS_FogEnabled", "vn_FogColour", "vn_AlphaTestEnabled", "vn_AlphaRefValue", "u_LightEnv.ambientcol",
    "u_LightEnv.m_dirLights_dir", "u_LightEnv.m_dirLights_diffusecol", "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol"};

bool Valid(int32_t id) { return id >= 0 && id < int32_t(Programs.size()) && Programs[size_t(id)]; }

std::string ReadLog(GLuint object, bool program) {
  GLint length = 0;
  if (program) {
    gl.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    gl.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // A reported length of 0 or 1 leaves no room for text, so a 1024-byte buffer is tried instead;
  // the string is then cut to what was written.
  if (length <= 1) length = 1024;
  std::string log(size_t(length), '\0');
  GLsizei written = 0;
  if (program) {
    gl.GetProgramInfoLog(object, length, &written, log.data());
  } else {
    gl.GetShaderInfoLog(object, length, &written, log.data());
  }
  log.resize(size_t(written));
  return log;
}

void StoreError(std::string* error, const std::string& text) {
  // Null means the caller does not want the text, as when ShaderProgram_CompileAll links.
  if (!error) return;
  DebugConsole->Output("Copying error %s\n", text.c_str());
  *error = text;
}

GLuint CompileGL(GLenum type, const std::string& source, std::string* error) {
  GLuint shader = gl.CreateShader(type);
  if (!shader) {
    StoreError(error, "Could not create GL shader object\n");
    return 0;
  }
  const char* text = source.c_str();
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint status = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status) return shader;
  const std::string log = ReadLog(shader, false);
  DebugConsole->Output("Error compiling shader:\n%s\n", log.c_str());
  DebugConsole->Output("\n%s\n", source.c_str());
  StoreError(error, log);
  // The failed object is deleted here, so a result of 0 leaves the caller nothing to free.
  gl.DeleteShader(shader);
  return 0;
}

// Gives the values per row; multiplied by Rows it gives the values per element. A vec3 is 1 * 3 =
// 3, a mat3 is 3 * 3 = 9 and a mat4, through the default here, is 4 * 4 = 16.
int32_t Components(GLenum type) {
  switch (type) {
    case GL_INT: case GL_FLOAT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: case GL_FLOAT_MAT3: return 3;
    default: return 4;
  }
}

int32_t Rows(GLenum type) {
  switch (type) {
    case GL_FLOAT_MAT2: return 2;
    case GL_FLOAT_MAT3: return 3;
    case GL_FLOAT_MAT4: return 4;
    default: return 1;
  }
}

void FindUniforms(SShaderProgram& p) {
  // glUniform1i below writes to the program in use, so this one has to be current before the
  // samplers get their stages.
  UseGL(p.glProgram);
  GLint active = 0;
  gl.GetProgramiv(p.glProgram, GL_ACTIVE_UNIFORMS, &active);
  struct SActive {
    std::string name;
    GLenum type;
    GLint size;
  };
  std::vector<SActive> all;
  bool hasBase = false;
  for (GLint i = 0; i < active; ++i) {
    char name[128];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    gl.GetActiveUniform(p.glProgram, GLuint(i), sizeof name, &length, &size, &type, name);
    all.push_back({std::string(name, size_t(length)), type, size});
    if (type == GL_SAMPLER_2D && all.back().name == "vn_BaseTexture") hasBase = true;
  }
  p.samplers.clear();
  p.uniforms.clear();
  // Stage 0 is kept for vn_BaseTexture, which may come anywhere in GL's list, hence a first pass
  // to look for it. Samplers s_a, vn_BaseTexture, s_b get stages 1, 0, 2; without the base texture
  // s_a and s_b get 0 and 1.
  int32_t nextStage = hasBase ? 1 : 0;
  for (const SActive& u : all) {
    const GLint location = gl.GetUniformLocation(p.glProgram, u.name.c_str());
    if (u.type == GL_SAMPLER_2D) {
      const int32_t stage = u.name == "vn_BaseTexture" ? 0 : nextStage++;
      p.samplers.push_back({u.name, location, stage});
      gl.Uniform1i(location, stage);
    } else if (u.type != GL_SAMPLER_CUBE) {
      // Cube samplers go into neither list; the other types are kept with their sizes.
      const int32_t components = Components(u.type), rows = Rows(u.type);
      p.uniforms.push_back({u.name, location, u.type, components, rows, rows * components, u.size});
    }
  }
  UseGL(0);
}

// Sorts attribute names into usages: 1 position, 2 colour, 3 normal, 4 everything else, with an
// index counted within each usage. The names in_Position, in_Colour, in_Colour1, in_TextureCoord
// give usages 1, 2, 2, 4 and indices 0, 0, 1, 0.
void BindAttributes(SShaderProgram& p, int32_t count, const char* const* names) {
  p.attribLocations.clear();
  p.attribUsages.clear();
  p.attribUsageIndices.clear();
  int32_t perUsage[5] = {};
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = names[i] ? names[i] : "";
    int32_t usage = 4;
    // Accepts the stem alone or followed by one or two digits up to 16: in_Colour16 matches,
    // in_Colour17 does not and falls to usage 4.
    auto numbered = [&](const char* stem) {
      const size_t n = std::strlen(stem);
      if (name.compare(0, n, stem) != 0) return false;
      if (name.size() == n) return true;
      const std::string rest = name.substr(n);
      if (rest.empty() || rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
      return std::stoi(rest) <= 16;
    };
    if (name == "in_Position") {
      usage = 1;
    } else if (numbered("in_Colour") || numbered("in_Color")) {
      usage = 2;
    } else if (name == "in_Normal") {
      usage = 3;
    }
    // A name the program does not use gives location -1 but is still stored, so the three lists
    // stay in step with the caller's names.
    p.attribLocations.push_back(gl.GetAttribLocation(p.glProgram, name.c_str()));
    p.attribUsages.push_back(usage);
    p.attribUsageIndices.push_back(perUsage[usage]++);
  }
}

// On failure the objects made so far stay in p, and the caller has to run DeleteGL. failedStage is
// set to 0 for the vertex and 1 for the fragment shader; it is left alone when the program itself
// fails to be created or linked.
bool LinkShaders(SShaderProgram& p, std::string* error, int32_t* failedStage, int32_t count, const char* const* names) {
  p.vertexShader = CompileGL(GL_VERTEX_SHADER, p.vertexSource, error);
  if (!p.vertexShader) {
    if (failedStage) *failedStage = 0;
    return false;
  }
  p.fragmentShader = CompileGL(GL_FRAGMENT_SHADER, p.fragmentSource, error);
  if (!p.fragmentShader) {
    if (failedStage) *failedStage = 1;
    return false;
  }
  p.glProgram = gl.CreateProgram();
  if (!p.glProgram) {
    StoreError(error, "Could not create GL program object\n");
    return false;
  }
  gl.AttachShader(p.glProgram, p.vertexShader);
  gl.AttachShader(p.glProgram, p.fragmentShader);
  gl.LinkProgram(p.glProgram);
  GLint status = 0;
  gl.GetProgramiv(p.glProgram, GL_LINK_STATUS, &status);
  if (!status) {
    const std::string log = ReadLog(p.glProgram, true);
    DebugConsole->Output("Error linking program:\n%s\n", log.c_str());
    StoreError(error, log);
    return false;
  }
  // Linking sets a program's uniforms to zero, so any matrices recorded as sent no longer count.
  p.matrixGeneration = -1;
  p.aPosition = gl.GetAttribLocation(p.glProgram, "in_Position");
  p.aNormal = gl.GetAttribLocation(p.glProgram, "in_Normal");
  p.aTextureCoord = gl.GetAttribLocation(p.glProgram, "in_TextureCoord");
  p.aColour = gl.GetAttribLocation(p.glProgram, "in_Colour");
  for (int32_t u = 0; u < U_BUILTIN_COUNT; ++u) p.builtin[u] = gl.GetUniformLocation(p.glProgram, kBuiltinNames[u]);
  FindUniforms(p);
  if (names) BindAttributes(p, count, names);
  return true;
}

// Both 0 and 0xFFFFFFFF stand for no object. Ending at 0xFFFFFFFF is what makes
// ShaderProgram_CompileAll pick the entry up again.
void DeleteGL(SShaderProgram& p) {
  if (p.glProgram != 0xFFFFFFFFu && p.glProgram) gl.DeleteProgram(p.glProgram);
  if (p.vertexShader != 0xFFFFFFFFu && p.vertexShader) gl.DeleteShader(p.vertexShader);
  if (p.fragmentShader != 0xFFFFFFFFu && p.fragmentShader) gl.DeleteShader(p.fragmentShader);
  p.glProgram = p.vertexShader = p.fragmentShader = 0xFFFFFFFFu;
}

}  // namespace

int32_t ShaderProgram_Add(const char* vertexSource, const char* fragmentSource, std::string* error,
                          int32_t* failedStage, int32_t attributeCount, const char* const* attributeNames) {
  if (!vertexSource || !fragmentSource || !GR_EnsureDevice()) return -1;
  auto program = std::make_unique<SShaderProgram>();
  program->vertexSource = vertexSource;
  program->fragmentSource = fragmentSource;
  if (!LinkShaders(*program, error, failedStage, attributeCount, attributeNames)) {
    DeleteGL(*program);
    return -1;
  }
  // Stored only after a successful link, so a failed call uses up no id.
  Programs.push_back(std::move(program));
  return int32_t(Programs.size()) - 1;
}

SShaderProgram* ShaderProgram_Get(int32_t id) { return Valid(id) ? Programs[size_t(id)].get() : nullptr; }
int32_t ShaderProgram_Count() { return int32_t(Programs.size()); }

void ShaderProgram_CompileAll() {
  for (auto& program : Programs) {
    // Only entries without GL objects are rebuilt, in place, so ids stay the same. One that fails
    // goes back to 0xFFFFFFFF and is tried again at the next call.
    if (program && program->glProgram == 0xFFFFFFFFu && !LinkShaders(*program, nullptr, nullptr, 0, nullptr)) {
      DeleteGL(*program);
    }
  }
  if (!Valid(BoundProgram)) {
    BoundProgram = -1;
  } else {
    UseGL(Programs[size_t(BoundProgram)]->glProgram);
  }
  // A request that was never carried out is dropped in favour of the bound program.
  if (BoundProgram != RequestedProgram) {
    RequestedProgram = BoundProgram;
    ProgramChanged = false;
  }
}

void ShaderProgram_SetCurrent(int32_t id) {
  if (id == RequestedProgram) return;
  // Going back before the switch costs nothing: with 2 bound, requesting 5 and then 2 sets the
  // flag and clears it again.
  ProgramChanged = id != BoundProgram;
  RequestedProgram = id;
}

void ShaderProgram_UseCurrent() {
  if (!ProgramChanged) return;
  if (Valid(RequestedProgram)) {
    BoundProgram = RequestedProgram;
    if (GraphicsDevice.glReady) UseGL(Programs[size_t(BoundProgram)]->glProgram);
  } else {
    BoundProgram = -1;
  }
  ProgramChanged = false;
}

int32_t ShaderProgram_Requested() { return RequestedProgram; }
int32_t ShaderProgram_Bound() { return BoundProgram; }
bool ShaderProgram_Changed() { return ProgramChanged; }

void ShaderProgram_UniformFv(int32_t location, int32_t components, int32_t count, const float* data) {
  // Location -1 means the linked program has no such uniform. Otherwise data must hold components
  // * count values.
  if (location == -1 || !data || !GraphicsDevice.glReady) return;
  // Geometry already in the batch has to be drawn with the old value before it is replaced.
  Batch_Flush();
  switch (components) {
    case 1: gl.Uniform1fv(location, count, data); break;
    case 2: gl.Uniform2fv(location, count, data); break;
    case 3: gl.Uniform3fv(location, count, data); break;
    case 4: gl.Uniform4fv(location, count, data); break;
    default: break;
  }
}

void ShaderProgram_UniformIv(int32_t location, int32_t components, int32_t count, const int32_t* data) {
  if (location == -1 || !data || !GraphicsDevice.glReady) return;
  Batch_Flush();
  switch (components) {
    case 1: gl.Uniform1iv(location, count, data); break;
    case 2: gl.Uniform2iv(location, count, data); break;
    case 3: gl.Uniform3iv(location, count, data); break;
    case 4: gl.Uniform4iv(location, count, data); break;
    default: break;
  }
}

// size is the side of a square matrix, so size 4 with count 2 reads 32 floats. They are taken in
// column order, as GL_FALSE asks for no transposing.
void ShaderProgram_UniformMatrixFv(int32_t location, int32_t size, int32_t count, const float* data) {
  if (location == -1 || !data || !GraphicsDevice.glReady) return;
  Batch_Flush();
  switch (size) {
    case 2: gl.UniformMatrix2fv(location, count, GL_FALSE, data); break;
    case 3: gl.UniformMatrix3fv(location, count, GL_FALSE, data); break;
    case 4: gl.UniformMatrix4fv(location, count, GL_FALSE, data); break;
    default: break;
  }
}

void ShaderProgram_UploadMatrices() {
  const SShaderProgram* program = ShaderProgram_Get(BoundProgram);
  if (!program || GraphicsDevice.programmable != 1) return;
  // Sends the whole matrix table as one array, which relies on the matrices lying one after
  // another in memory.
  ShaderProgram_UniformMatrixFv(program->builtin[U_MATRICES], 4, MATRIX_COUNT, &GR_Matrices[0][0]);
}

void ShaderProgram_DeleteAllGL() {
  if (!GraphicsDevice.glReady) return;
  // GL puts off deleting a program that is in use, so none is left current before the loop.
  UseGL(0);
  for (auto& program : Programs) {
    if (program) DeleteGL(*program);
  }
}

void ShaderProgram_FreeAll() {
  // Makes no GL calls, so the GL objects have to be deleted beforehand through
  // ShaderProgram_DeleteAllGL.
  Programs.clear();
  RequestedProgram = BoundProgram = -1;
  ProgramChanged = false;
}

// Leaves the requested and bound ids as they are; program must not be null.
void ShaderProgram_MakeCurrentGL(const SShaderProgram* program) { UseGL(program->glProgram); }

void ShaderProgram_ForgetGLState() {
  // Differs from 0 and from a linked program's name, so the next UseGL reaches GL even when it
  // asks for program 0.
  CurrentGL = 0xFFFFFFFFu;
  for (auto& program : Programs) {
    if (program) program->matrixGeneration = -1;
  }
}
