// The shader built-ins: selecting a game shader, its uniforms and samplers,
// texture stages and texel sizes.
#include <cmath>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/rendering_services.h"
#include "rendering/shaders.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// The shader an argument names; null with "Illegal shader handle" when none.
SShader* ShaderArg(SValue* args, int index) {
  SShader* shader = Shader_Get(Arg_GetInt32(args, index));
  if (!shader) Error_ShowRuntime("Illegal shader handle", false);
  return shader;
}

// Uniforms go to the program in use, so a shader that was selected but is still pending has to be
// applied before a value is set. The flush comes first because batched geometry was queued under
// the old shader and the old uniform values.
void ApplyPendingFirst() {
  Batch_Flush();
  if (Shader_PendingChanged()) Shader_ApplyPending();
}

// The first row of an array argument; null after the error texts.
const SRefArrayRow* ArrayRow(SValue* args, int index) {
  const SValue& v = args[index];
  if (SValue_Kind(v) != VALUE_ARRAY || !v.pRefArray) {
    Error_ShowRuntime("Illegal argument type", false);
    return nullptr;
  }
  // Callers rely on this check: a row they receive has at least one item.
  if (v.pRefArray->rowCount < 1 || v.pRefArray->rows[0].length <= 0) {
    Error_ShowRuntime("Illegal array count", false);
    return nullptr;
  }
  return &v.pRefArray->rows[0];
}

// Strings and other kinds are refused rather than converted.
bool IsNumberValue(const SValue& v) {
  const uint32_t kind = SValue_Kind(v);
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A texture value, a number or a pointer (as sprite_get_texture and
// surface_get_texture give them): a texture id or the handle of a
// texture-page entry; -1 none. found is false for any other value (a handle
// of no entry).
STexture* TextureArg(SValue* args, int index, bool& found) {
  found = false;
  const int64_t value = SValue_Kind(args[index]) == VALUE_PTR ? int64_t(Arg_GetNumberOrPtr(args, index))
                                                              : Arg_GetInt64(args, index);
  // -1 is a valid way to say no texture: found is true with a null result, which is how callers
  // tell it from a value that names nothing.
  if (value == -1) {
    found = true;
    return nullptr;
  }
  int32_t id = -1;
  // Ids and handles can both arrive as plain numbers, so the table is tried first. With 10
  // textures, 3 is an id if texture 3 exists, while 10 goes on to the handle test.
  if (value >= 0 && value < Texture_Count() && Texture_Exists(int32_t(value))) {
    id = int32_t(value);
  } else if (TexturePageHandle_InRange(value)) {
    if (const uint8_t* entry = TexturePageHandle_Entry(value)) id = TexturePageEntry_Read(entry).texture;
  }
  // Checked again because the id may now come from a page entry, which can name a texture that
  // does not exist.
  STexture* texture = Texture_Exists(id) ? Texture_GetObject(id) : nullptr;
  found = texture != nullptr;
  return texture;
}

VANTOR_BUILTIN(F_SHADER_Set) {
  const int32_t index = Arg_GetInt32(args, 0);
  // -1 passes because shader_current returns it when no shader is pending, so a saved value can be
  // set again.
  if (index != -1 && !Shader_Exists(index)) {
    Error_ShowRuntime("Illegal shader handle", false);
    return;
  }
  Shader_SetByIndex(index);
}

VANTOR_BUILTIN(F_SHADER_Reset) {
  if (argc != 0) {
    Error_ShowRuntime("shader_set: Illegal argument count", false);
    return;
  }
  Shader_Reset();
}

VANTOR_BUILTIN(F_SHADER_Current) {
  // Reads the pending shader, so a selection shows here even before a draw or a uniform call has
  // applied it.
  const SShader* pending = Shader_Pending();
  SValue_SetReal(result, pending ? pending->index : -1);
}

VANTOR_BUILTIN(F_SHADER_Get_Uniform) {
  // Written before the lookup so that an illegal handle still leaves -1 as the result.
  SValue_SetReal(result, -1);
  if (const SShader* shader = ShaderArg(args, 0)) SValue_SetReal(result, Shader_GetUniform(shader, Arg_GetString(args, 1)));
}

VANTOR_BUILTIN(F_SHADER_Get_Sampler_Index) {
  SValue_SetReal(result, -1);
  if (const SShader* shader = ShaderArg(args, 0)) {
    SValue_SetReal(result, Shader_GetSamplerIndex(shader, Arg_GetString(args, 1)));
  }
}

// The first argument is the uniform and the rest are its values, so the count passed on is argc -
// 1. A call with a uniform, 0.5 and 1 has argc 3: the count is 2 and v is 0.5, 1, 0, 0. At most
// four values are read, and those not given stay 0.
void SetUniformValues(int argc, SValue* args, bool integers) {
  if (argc < 1) return;
  ApplyPendingFirst();
  double v[4] = {};
  for (int i = 1; i < argc && i <= 4; ++i) v[i - 1] = Arg_GetReal(args, i);
  const int32_t uniform = Arg_GetInt32(args, 0);
  if (integers) {
    Shader_SetUniformI(uniform, argc - 1, v[0], v[1], v[2], v[3]);
  } else {
    Shader_SetUniformF(uniform, argc - 1, v[0], v[1], v[2], v[3]);
  }
}

VANTOR_BUILTIN(F_SHADER_Set_Uniform_I) { SetUniformValues(argc, args, true); }
VANTOR_BUILTIN(F_SHADER_Set_Uniform_F) { SetUniformValues(argc, args, false); }

VANTOR_BUILTIN(F_SHADER_Set_Uniform_I_Array) {
  const SRefArrayRow* row = ArrayRow(args, 1);
  // A bad array returns here, before the batch is flushed or the pending shader applied.
  if (!row) return;
  ApplyPendingFirst();
  std::vector<int32_t> values(size_t(row->length));
  for (int32_t i = 0; i < row->length; ++i) values[size_t(i)] = SValue_ToInt32(row->items[i]);
  Shader_SetUniformIArray(Arg_GetInt32(args, 0), row->length, values.data());
}

VANTOR_BUILTIN(F_SHADER_Set_Uniform_F_Array) {
  const SRefArrayRow* row = ArrayRow(args, 1);
  if (!row) return;
  ApplyPendingFirst();
  // Values are gathered in a temporary first, so a wrong item in the middle of the row ends the
  // call with no uniform changed, although the pending shader has been applied by then.
  std::vector<float> values(size_t(row->length));
  for (int32_t i = 0; i < row->length; ++i) {
    if (!IsNumberValue(row->items[i])) {
      Error_ShowRuntime("Illegal argument type", false);
      return;
    }
    values[size_t(i)] = float(SValue_ToReal(row->items[i]));
  }
  Shader_SetUniformFArray(Arg_GetInt32(args, 0), row->length, values.data());
}

VANTOR_BUILTIN(F_SHADER_Set_Uniform_Matrix) {
  ApplyPendingFirst();
  // The script names only the uniform; the value is the world matrix as it stands at this call.
  float world[16];
  GR_GetMatrix(MATRIX_WORLD, world);
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), 1, world);
}

VANTOR_BUILTIN(F_SHADER_Set_Uniform_Matrix_Array) {
  const SValue& v = args[1];
  if (SValue_Kind(v) != VALUE_ARRAY || !v.pRefArray) {
    Error_ShowRuntime("Illegal argument type", false);
    return;
  }
  ApplyPendingFirst();
  const int32_t length = v.pRefArray->rowCount > 0 ? v.pRefArray->rows[0].length : 0;
  if (length < 16) {
    Error_ShowRuntime("Illegal array count", false);
    return;
  }
  // Whole matrices only: 40 items give 2 matrices and the last 8 are ignored. The check above
  // guarantees at least one.
  const int32_t matrices = length / 16;
  std::vector<float> values(size_t(matrices) * 16);
  for (size_t i = 0; i < values.size(); ++i) values[i] = float(SValue_ToReal(v.pRefArray->rows[0].items[i]));
  Shader_SetUniformMatrix(Arg_GetInt32(args, 0), matrices, values.data());
}

VANTOR_BUILTIN(F_SHADER_Is_Compiled) {
  const SShader* shader = ShaderArg(args, 0);
  // An illegal handle reports its error and then gives 0, the same result as a shader that failed.
  SValue_SetReal(result, shader && !shader->failed ? 1 : 0);
}

VANTOR_BUILTIN(F_SHADERS_Are_Supported) { SValue_SetReal(result, GraphicsDevice.programmable == 1 ? 1 : 0); }

VANTOR_BUILTIN(F_TEXTURE_Set_Stage) {
  bool found = false;
  STexture* texture = TextureArg(args, 1, found);
  if (!found) return;  // a value that names no texture changes nothing
  // Batched geometry was queued with the stage's earlier texture, so it is drawn before the stage
  // changes.
  Batch_Flush();
  GLTexture_SetStage(Arg_GetInt32(args, 0), texture);
}

// A texture 256 wide gives 1 / 256 = 0.00390625. With no texture, or a size of 0, the result is 1,
// which also avoids dividing by zero.
void TexelSize(SValue& result, SValue* args, bool width) {
  bool found = false;
  const STexture* texture = TextureArg(args, 0, found);
  const int32_t size = texture ? (width ? texture->width : texture->height) : 0;
  SValue_SetReal(result, size > 0 ? 1.0 / size : 1.0);
}

VANTOR_BUILTIN(F_TEXTURE_Get_Texel_Width) { TexelSize(result, args, true); }
VANTOR_BUILTIN(F_TEXTURE_Get_Texel_Height) { TexelSize(result, args, false); }

}  // namespace

void InitShaderFunctions() {
  // The rows are static, so they outlive this call. The two rows with -1 belong to the functions
  // that take a varying number of values and read argc themselves.
  static const SBuiltinRow kRows[] = {
      {"shader_set", F_SHADER_Set, 1},
      {"shader_reset", F_SHADER_Reset, 1},
      {"shader_current", F_SHADER_Current, 0},
      {"shader_get_uniform", F_SHADER_Get_Uniform, 2},
      {"shader_get_sampler_index", F_SHADER_Get_Sampler_Index, 2},
      {"shader_set_uniform_i", F_SHADER_Set_Uniform_I, -1},
      {"shader_set_uniform_i_array", F_SHADER_Set_Uniform_I_Array, 2},
      {"shader_set_uniform_f", F_SHADER_Set_Uniform_F, -1},
      {"shader_set_uniform_f_array", F_SHADER_Set_Uniform_F_Array, 2},
      {"shader_set_uniform_matrix", F_SHADER_Set_Uniform_Matrix, 1},
      {"shader_set_uniform_matrix_array", F_SHADER_Set_Uniform_Matrix_Array, 2},
      {"shader_is_compiled", F_SHADER_Is_Compiled, 1},
      {"shaders_are_supported", F_SHADERS_Are_Supported, 0},
      {"texture_set_stage", F_TEXTURE_Set_Stage, 2},
      {"texture_get_texel_width", F_TEXTURE_Get_Texel_Width, 1},
      {"texture_get_texel_height", F_TEXTURE_Get_Texel_Height, 1},
  };
  Code_Function_RegisterRows(kRows);
}
