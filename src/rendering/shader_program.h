// GL programs: compiled and linked program objects with their attribute
// locations, samplers and uniform lists, and the current-program bookkeeping
// the batcher reads (a requested program, the bound one, a changed flag).
// A program's id is its index in the list. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SShaderSampler {
  std::string name;
  int32_t location = -1;
  int32_t stage = 0;
};

struct SShaderUniform {
  std::string name;
  int32_t location = -1;
  uint32_t type = 0;
  int32_t components = 1, rows = 1, total = 1, arraySize = 1;
};

enum EProgramUniform : int32_t {
  U_MATRICES, U_BASETEXTURE, U_LIGHTINGENABLED, U_VS_FOGENABLED, U_FOGSTART, U_RCPFOGRANGE, U_PS_FOGENABLED,
  U_FOGCOLOUR, U_ALPHATESTENABLED, U_ALPHAREFVALUE, U_LIGHT_AMBIENT, U_LIGHT_DIRS, U_LIGHT_DIRCOLOURS,
  U_LIGHT_POINTS, U_LIGHT_POINTCOLOURS, U_BUILTIN_COUNT
};

struct SShaderProgram {
  uint32_t vertexShader = 0xFFFFFFFFu, fragmentShader = 0xFFFFFFFFu, glProgram = 0xFFFFFFFFu;
  std::string vertexSource, fragmentSource;
  std::vector<SShaderSampler> samplers;
  int32_t aPosition = -1, aNormal = -1, aTextureCoord = -1, aColour = -1;
  // Per named attribute of the shader's list: location, usage (1 position,
  // 2 colour, 3 normal, 4 anything else) and usage index.
  std::vector<int32_t> attribLocations, attribUsages, attribUsageIndices;
  int32_t builtin[U_BUILTIN_COUNT];
  std::vector<SShaderUniform> uniforms;
  int64_t matrixGeneration = -1;  // the device matrices last uploaded to "vn_Matrices"
};

// Compiles and links a program and appends it: its id, or -1 (the log, when
// error is given, is stored there).
int32_t ShaderProgram_Add(const char* vertexSource, const char* fragmentSource, std::string* error = nullptr,
                          int32_t* failedStage = nullptr, int32_t attributeCount = 0,
                          const char* const* attributeNames = nullptr);
SShaderProgram* ShaderProgram_Get(int32_t id);
int32_t ShaderProgram_Count();
// Links again every program whose GL objects were deleted.
void ShaderProgram_CompileAll();
void ShaderProgram_SetCurrent(int32_t id);
void ShaderProgram_UseCurrent();
int32_t ShaderProgram_Requested();
int32_t ShaderProgram_Bound();
bool ShaderProgram_Changed();
void ShaderProgram_UniformFv(int32_t location, int32_t components, int32_t count, const float* data);
void ShaderProgram_UniformIv(int32_t location, int32_t components, int32_t count, const int32_t* data);
void ShaderProgram_UniformMatrixFv(int32_t location, int32_t size, int32_t count, const float* data);
// Uploads the five device matrices to the bound program's "vn_Matrices".
void ShaderProgram_UploadMatrices();
// Makes the program current in GL without the script-program bookkeeping
// (the default programs at each draw); nothing when it already is.
void ShaderProgram_MakeCurrentGL(const SShaderProgram* program);
// After GL state was changed outside the renderer: the next draw makes its
// program current and uploads the matrices again.
void ShaderProgram_ForgetGLState();
void ShaderProgram_DeleteAllGL();
void ShaderProgram_FreeAll();
