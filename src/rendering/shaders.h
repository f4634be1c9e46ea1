// The game's shaders: records read from the game file's shader chunk (their
// sources, attribute names and blobs), each compiled into a program of the
// program list, the pending and current script shader, the engine's built-in
// uniforms uploaded when one becomes current, and the uniform setters.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SShader {
  int32_t index = -1;
  const char* name = "";
  int32_t kind = 0;
  const char* sources[8] = {};  // four pairs, vertex first; pair 0 is compiled
  const uint8_t* blobs[6] = {};
  int32_t blobSizes[4] = {};
  bool failed = false;          // errorText is the compile or link log (or another reason)
  std::string errorText;
  std::vector<const char*> attributeNames;
  int32_t program = -1;
  int32_t baseTextureStage = -1;
  int32_t uMatrices = -1, uLightsDirection = -1, uLightsPosRange = -1, uLightsColour = -1, uAmbientColour = -1,
          uLightingEnabled = -1;
};

// Reads the shader chunk: every earlier record is released; a 0 offset makes
// no record, so later shaders take the next index. Every text and blob must
// lie inside the file, else the file is damaged. Returns 1.
int32_t SHDR_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
// Compiles and links source pair 0: true when the shader has a program.
bool Shader_Load(SShader& shader);
// Appends a record made from texts (tests and run-time shaders) and loads it.
SShader* Shader_Add(const char* name, const char* vertex, const char* fragment,
                    const std::vector<const char*>& attributes = {});
void Shader_FreeAll();

SShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_Find(const char* name);
const char* Shader_GetName(int32_t index);

// Index in the shader's uniform list, or -1.
int32_t Shader_GetUniform(const SShader* shader, const char* name);
// The stage of a sampler, or -1.
int32_t Shader_GetSamplerIndex(const SShader* shader, const char* name);

void Shader_Select(const SShader* shader);
// Makes shader the pending one; true when it must still be applied.
void Shader_SetPending(SShader* shader);
SShader* Shader_Pending();
SShader* Shader_Current();
bool Shader_PendingChanged();
// Makes the pending shader current and uploads the built-in uniforms.
void Shader_ApplyPending();
// shader_set and shader_reset of scripts and layers: index -1 for none.
void Shader_SetByIndex(int32_t index);
void Shader_Reset();
// The stage the bound texture of plain draws uses.
int32_t Shader_BaseTextureStage();

// Setters on the current shader's uniform list; 1 when set, else 0.
int32_t Shader_SetUniformI(int32_t index, int32_t count, double a, double b, double c, double d);
int32_t Shader_SetUniformF(int32_t index, int32_t count, double a, double b, double c, double d);
int32_t Shader_SetUniformIArray(int32_t index, int32_t count, const int32_t* values);
int32_t Shader_SetUniformFArray(int32_t index, int32_t count, const float* values);
int32_t Shader_SetUniformMatrix(int32_t index, int32_t matrices, const float* values);
