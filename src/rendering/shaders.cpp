/*
 * Turns shader records into linked GL programs and controls which one draws use. Records come from
 * the game file's chunk or from texts passed in at run time; both paths store the record first and
 * compile it afterwards. Selection has two steps: a shader is made pending, then applying it
 * flushes the batch, makes its program current and uploads the matrices and light tables. The
 * uniform setters work on the applied shader and take positions in its program's uniform list, not
 * GL locations.
 */
#include "rendering/shaders.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/console.h"
#include "foundation/game_file.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/lights.h"
#include "rendering/script_lights.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/shader_program.h"

namespace {

// Each record is allocated on its own, so the raw pointers in PendingShader and CurrentShader stay
// valid while the list grows. Clearing the list ends them.
std::vector<std::unique_ptr<SShader>> Shaders;
SShader* PendingShader = nullptr;
SShader* CurrentShader = nullptr;
bool PendingChanged = false;
int32_t BaseTextureStage = 0;

// Whether the setters may address the current shader: the uniform entry.
const SShaderUniform* CurrentUniform(int32_t index, SShaderProgram** programOut = nullptr) {
  // An index of -1 gives null, so built-in uniforms that a shader does not use can be uploaded
  // without a test at each call.
  if (index < 0 || GraphicsDevice.programmable != 1 || !CurrentShader) return nullptr;
  SShaderProgram* program = ShaderProgram_Get(CurrentShader->program);
  if (!program || index >= int32_t(program->uniforms.size())) return nullptr;
  // Uniform uploads go to the program GL has current.
  Batch_Flush();
  // The flush comes first so that vertices already queued are drawn with the old uniform values,
  // not with those about to be written.
  ShaderProgram_MakeCurrentGL(program);
  if (programOut) *programOut = program;
  return &program->uniforms[size_t(index)];
}

// Asks GL for the location and searches the list for it instead of comparing names. GL gives an
// array the same location with or without a trailing [0], so either spelling finds the entry.
int32_t UniformIndexOf(const SShaderProgram* program, const char* name) {
  if (!program || !name || program->uniforms.empty() || !GraphicsDevice.glReady) return -1;
  const GLint location = gl.GetUniformLocation(program->glProgram, name);
  if (location == -1) return -1;
  for (size_t i = 0; i < program->uniforms.size(); ++i) {
    if (program->uniforms[i].location == location) return int32_t(i);
  }
  return -1;
}

bool ReadText(SWadView view, uint32_t at, const char*& out) {
  return view.Contains(at, 4) && view.ReadString(view.U32(at), out);
}

}  // namespace

// Failure takes two forms. When the compile or link leaves a log, failed and errorText are set
// here. Without a log, or when programmable is not 1, failed is left alone and LoadRecord fills in
// a general reason.
bool Shader_Load(SShader& shader) {
  if (GraphicsDevice.programmable != 1) {
    DebugConsole->Output("NOGL2!!! Shader_Load\n");
    return false;
  }
  std::string error;
  const int32_t id = ShaderProgram_Add(shader.sources[0], shader.sources[1], &error, nullptr,
                                       int32_t(shader.attributeNames.size()), shader.attributeNames.data());
  if (id < 0) {
    shader.program = -1;
    if (!error.empty()) {
      shader.failed = true;
      shader.errorText = error;
    }
    return false;
  }
  shader.program = id;
  const SShaderProgram* program = ShaderProgram_Get(id);
  shader.baseTextureStage = -1;
  for (const SShaderSampler& s : program->samplers) {
    if (s.name == "vn_BaseTexture") {
      shader.baseTextureStage = s.stage;
      break;
    }
  }
  shader.uMatrices = UniformIndexOf(program, "vn_Matrices");
  shader.uLightsDirection = UniformIndexOf(program, "vn_Lights_Direction");
  shader.uLightsPosRange = UniformIndexOf(program, "vn_Lights_PosRange");
  shader.uLightsColour = UniformIndexOf(program, "vn_Lights_Colour");
  shader.uAmbientColour = UniformIndexOf(program, "vn_AmbientColour");
  shader.uLightingEnabled = UniformIndexOf(program, "vn_LightingEnabled");
  return true;
}

namespace {

void LoadRecord(SShader& shader) {
  if (Shader_Load(shader) || shader.failed) return;
  DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n", shader.name);
  shader.failed = true;
  shader.errorText = "Invalid shader";
}

}  // namespace

int32_t SHDR_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  Shader_FreeAll();
  SWadView view = Wad_View();
  const uint32_t offset = uint32_t(chunk - file);
  uint32_t count = 0;
  if (!Wad_ReadPointerList(view, offset, size, "shader", count)) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = view.U32(offset + 4 + 4 * i);
    if (entry == 0) continue;
    auto shader = std::make_unique<SShader>();
    uint32_t kind = 0, attributes = 0;
    bool ok = ReadText(view, entry, shader->name) && view.ReadU32(uint64_t(entry) + 4, kind);
    // The eight source offsets sit at entry + 8 to entry + 36, just before the attribute count at
    // entry + 40. Once ok is false no further field is read.
    for (uint32_t s = 0; ok && s < 8; ++s) ok = ReadText(view, entry + 8 + 4 * s, shader->sources[s]);
    // The whole name table is checked before the loop, with a 64-bit size, so a damaged count can
    // neither wrap nor keep the loop adding names.
    ok = ok && view.ReadU32(uint64_t(entry) + 40, attributes) && view.Contains(uint64_t(entry) + 44, 4ull * attributes);
    for (uint32_t a = 0; ok && a < attributes; ++a) {
      const char* name = nullptr;
      ok = ReadText(view, entry + 44 + 4 * a, name);
      shader->attributeNames.push_back(name ? name : "");
    }
    if (ok && (kind & 0x80000000u)) {
      // The blob part follows the name table directly: with 3 attributes it starts at entry + 56.
      // The top bit of kind tells that it is present and is masked off before kind is stored.
      const uint64_t at = uint64_t(entry) + 44 + 4ull * attributes;
      uint32_t version = 0;
      ok = view.ReadU32(at, version);
      if (ok && version >= 1) {
        for (uint32_t b = 0; ok && b < 4; ++b) {
          uint32_t blob = 0, blobSize = 0;
          ok = view.ReadU32(at + 4 + 8 * b, blob) && view.ReadU32(at + 8 + 8 * b, blobSize) &&
               (blob == 0 || view.Contains(blob, blobSize));
          // Blobs point into the file's memory and are not copied, so that memory must outlive the
          // record.
          shader->blobs[b] = blob ? view.base + blob : nullptr;
          shader->blobSizes[b] = int32_t(blobSize);
        }
      }
      if (ok && version >= 2) {
        uint32_t fifth = 0, sixth = 0;
        ok = view.ReadU32(at + 36, fifth) && view.ReadU32(at + 44, sixth) && view.Contains(fifth, 0) &&
             view.Contains(sixth, 0);
        shader->blobs[4] = fifth ? view.base + fifth : nullptr;
        shader->blobs[5] = sixth ? view.base + sixth : nullptr;
      }
    }
    if (!ok) {
      GameFile_Damaged("Shader %u lies outside the file", i);
      return 1;
    }
    if (!shader->name) shader->name = "";
    shader->kind = int32_t(kind & 0x7FFFFFFFu);
    shader->index = int32_t(Shaders.size());
    // Stored before it is compiled, so a shader that fails still holds its index and can report
    // its errorText.
    Shaders.push_back(std::move(shader));
    LoadRecord(*Shaders.back());
  }
  return 1;
}

// The record keeps the pointers it is given, so the name, source and attribute texts must live as
// long as it does.
SShader* Shader_Add(const char* name, const char* vertex, const char* fragment,
                    const std::vector<const char*>& attributes) {
  auto shader = std::make_unique<SShader>();
  shader->name = name;
  shader->sources[0] = vertex;
  shader->sources[1] = fragment;
  shader->attributeNames = attributes;
  shader->index = int32_t(Shaders.size());
  Shaders.push_back(std::move(shader));
  LoadRecord(*Shaders.back());
  return Shaders.back().get();
}

void Shader_FreeAll() {
  Shaders.clear();
  PendingShader = CurrentShader = nullptr;
  PendingChanged = false;
  BaseTextureStage = 0;
  ShaderProgram_SetCurrent(-1);
}

SShader* Shader_Get(int32_t index) {
  return index >= 0 && index < int32_t(Shaders.size()) ? Shaders[size_t(index)].get() : nullptr;
}
bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }
int32_t Shader_Count() { return int32_t(Shaders.size()); }

int32_t Shader_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < Shaders.size(); ++i) {
    if (Shaders[i] && std::strcmp(Shaders[i]->name, name) == 0) return int32_t(i);
  }
  return -1;
}

const char* Shader_GetName(int32_t index) {
  const SShader* shader = Shader_Get(index);
  return shader ? shader->name : nullptr;
}

// The result is a position in this shader's own list. The setters look it up in the applied
// shader's list, so it is meaningful only while this shader is the current one.
int32_t Shader_GetUniform(const SShader* shader, const char* name) {
  if (!shader || GraphicsDevice.programmable != 1) return -1;
  return UniformIndexOf(ShaderProgram_Get(shader->program), name);
}

int32_t Shader_GetSamplerIndex(const SShader* shader, const char* name) {
  if (!shader || !name || GraphicsDevice.programmable != 1) return -1;
  const SShaderProgram* program = ShaderProgram_Get(shader->program);
  if (!program) return -1;
  for (const SShaderSampler& s : program->samplers) {
    if (s.name == name) return s.stage;
  }
  return -1;
}

void Shader_Select(const SShader* shader) { ShaderProgram_SetCurrent(shader ? shader->program : -1); }

// Going back to the applied shader cancels the change: with A applied and B pending, asking for A
// clears PendingChanged.
void Shader_SetPending(SShader* shader) {
  if (shader == PendingShader) return;
  PendingChanged = shader != CurrentShader;
  PendingShader = shader;
}

SShader* Shader_Pending() { return PendingShader; }
SShader* Shader_Current() { return CurrentShader; }
bool Shader_PendingChanged() { return PendingChanged; }
int32_t Shader_BaseTextureStage() { return BaseTextureStage; }

// Queued draws are flushed before anything changes, so they go out under the old shader.
// CurrentShader must be replaced before the uploads, because the setters reach the program through
// it.
void Shader_ApplyPending() {
  Batch_Flush();
  PendingChanged = false;
  CurrentShader = PendingShader;
  Shader_Select(CurrentShader);
  ShaderProgram_UseCurrent();
  if (!CurrentShader || !ShaderProgram_Get(CurrentShader->program)) {
    BaseTextureStage = 0;
    return;
  }
  Shader_SetUniformMatrix(CurrentShader->uMatrices, MATRIX_COUNT, &GR_Matrices[0][0]);
  if (SShaderProgram* program = ShaderProgram_Get(CurrentShader->program)) {
    program->matrixGeneration = GR_MatrixGeneration;
  }
  BaseTextureStage = std::max(CurrentShader->baseTextureStage, 0);
  // The script light tables (script_lights.h).
  const SScriptLights& sl = ScriptLights;
  float colour[kLightSlots * 4];
  for (int32_t i = 0; i < kLightSlots; ++i) {
    // The factor scales all four channels, so a light whose enabled value is 0 is sent as zeros.
    for (int32_t c = 0; c < 4; ++c) colour[4 * i + c] = sl.colour[i][c] * sl.enabled[i];
  }
  // The lowest byte becomes the first component: 0xFF0080FF gives 1.0, 0.502, 0.0, 1.0.
  const float ambient[4] = {float(sl.ambient & 0xFF) / 255.0f, float((sl.ambient >> 8) & 0xFF) / 255.0f,
                            float((sl.ambient >> 16) & 0xFF) / 255.0f, float(sl.ambient >> 24) / 255.0f};
  Shader_SetUniformFArray(CurrentShader->uAmbientColour, 4, ambient);
  Shader_SetUniformFArray(CurrentShader->uLightsDirection, kLightSlots * 4, &sl.direction[0][0]);
  Shader_SetUniformFArray(CurrentShader->uLightsColour, kLightSlots * 4, colour);
  Shader_SetUniformFArray(CurrentShader->uLightsPosRange, kLightSlots * 4, &sl.positionRange[0][0]);
  const int32_t lighting = sl.lighting ? 1 : 0;
  Shader_SetUniformIArray(CurrentShader->uLightingEnabled, 1, &lighting);
}

// An index without a shader acts like -1. The first test skips a choice that is already pending
// and applied; the second skips the apply when the choice has returned to the shader in use.
void Shader_SetByIndex(int32_t index) {
  SShader* chosen = index == -1 ? nullptr : Shader_Get(index);
  if (chosen == PendingShader && !PendingChanged) return;
  Shader_SetPending(chosen);
  if (chosen == CurrentShader && !PendingChanged) return;
  Shader_ApplyPending();
}

// With a shader pending but none applied, dropping the pending one is enough. Otherwise the null
// shader is applied, which also returns the base texture to stage 0.
void Shader_Reset() {
  Batch_Flush();
  if (PendingShader) {
    PendingChanged = CurrentShader != nullptr;
    PendingShader = nullptr;
    if (!CurrentShader) return;
  } else if (!PendingChanged) {
    return;
  }
  Shader_ApplyPending();
}

int32_t Shader_SetUniformI(int32_t index, int32_t count, double a, double b, double c, double d) {
  SShaderProgram* program = nullptr;
  const SShaderUniform* u = CurrentUniform(index, &program);
  if (!u) return 0;
  // Extra values are dropped: three values for a two-component uniform send two.
  const int32_t n = std::clamp(std::min(count, u->components), 0, 4);
  const int32_t values[4] = {int32_t(a), n >= 2 ? int32_t(b) : 0, n >= 3 ? int32_t(c) : 0, n == 4 ? int32_t(d) : 0};
  ShaderProgram_UniformIv(u->location, n, 1, values);
  return 1;
}

int32_t Shader_SetUniformF(int32_t index, int32_t count, double a, double b, double c, double d) {
  const SShaderUniform* u = CurrentUniform(index);
  if (!u) return 0;
  const int32_t n = std::clamp(std::min(count, u->components), 0, 4);
  const float values[4] = {float(a), n >= 2 ? float(b) : 0.0f, n >= 3 ? float(c) : 0.0f, n == 4 ? float(d) : 0.0f};
  ShaderProgram_UniformFv(u->location, n, 1, values);
  return 1;
}

int32_t Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values) {
  const SShaderUniform* u = CurrentUniform(index);
  if (!u || count < 0) return 0;
  if (u->rows < 2) {
    // The count is in single values, not elements: 8 values on a four-component uniform upload 2
    // elements, and a remainder is dropped.
    ShaderProgram_UniformIv(u->location, u->components, count / u->components, values);
  } else {
    const int32_t m = count / u->total;
    if (m > 0) {
      std::vector<float> floats(values, values + size_t(m) * size_t(u->total));
      ShaderProgram_UniformMatrixFv(u->location, u->rows, m, floats.data());
    }
  }
  return 1;
}

int32_t Shader_SetUniformFArray(int32_t index, int32_t count, const float* values) {
  const SShaderUniform* u = CurrentUniform(index);
  if (!u || count < 0) return 0;
  if (u->rows < 2) {
    ShaderProgram_UniformFv(u->location, u->components, count / u->components, values);
  } else {
    // Whole matrices only: with a total of 16, 40 values upload 2 matrices and the last 8 values
    // are ignored.
    const int32_t m = count / u->total;
    if (m > 0) ShaderProgram_UniformMatrixFv(u->location, u->rows, m, values);
  }
  return 1;
}

int32_t Shader_SetUniformMatrix(int32_t index, int32_t matrices, const float* values) {
  const SShaderUniform* u = CurrentUniform(index);
  if (!u || u->components != 4) return 0;
  ShaderProgram_UniformMatrixFv(u->location, 4, matrices, values);
  return 1;
}
