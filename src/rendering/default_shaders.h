// The engine's own programs, used whenever no script shader is set: 28
// programs in four groups (textured, unlit 3D, untextured, lit 3D), each in
// variants for fog (bit 0) and alpha test (bit 1), the lit group also for 1,
// 2, 4 or 8 lights (bits 2 and 3). They compute vertex colour x texture, the
// alpha test (a fragment whose alpha is at most the reference is dropped),
// linear fog by view depth, and per-vertex directional and point lights.
#pragma once

#include <cstdint>
#include <string>

struct SShaderProgram;

enum EDefaultGroup : int32_t { SHADERGROUP_TEXTURED, SHADERGROUP_UNLIT3D, SHADERGROUP_UNTEXTURED, SHADERGROUP_LIT3D };

// header, then the variant's defines, then common and body.
std::string Shader_BuildDefaultSource(int32_t variant, const char* header, const char* common, const char* body,
                                      bool lit);
// Compiles every group whose first program is missing.
void Shader_CreateDefaultShaders();
void Shader_ResetDefaultShaders();
// The program id of a group's variant, -1 when it did not compile.
int32_t Shader_DefaultProgram(int32_t group, int32_t variant);
// Uniform uploads to the program current in GL. The fog ones say whether the
// last flush turned fog on, and with it on give its colour and range.
void Shader_SetFogUniforms(const SShaderProgram* program);
void Shader_SetLightUniforms(const SShaderProgram* program, int32_t lightCount);
// Lights uploaded and light class for n enabled lights of the longer kind.
int32_t Shader_LightUploadCount(int32_t n);
int32_t Shader_LightClass(int32_t n);
