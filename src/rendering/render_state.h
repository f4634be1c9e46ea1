// The render-state cache. Every GL fixed-function state the engine uses and
// every per-stage sampler state is requested here in the engine's own
// numbering; a request only records the value, and the values reach GL at
// the next batch flush, so queued vertices keep the state they were queued
// with. States without a GL counterpart (alpha test, fog, lighting) live in
// shadow values that the default programs read as uniforms. Main thread only.
#pragma once

#include <cstdint>

enum ERenderState : int32_t {
  RS_ZENABLE = 1, RS_SHADEMODE = 3, RS_ZWRITEENABLE = 4, RS_ALPHATESTENABLE = 5, RS_SRCBLEND = 6, RS_DESTBLEND = 7,
  RS_CULLMODE = 8, RS_ZFUNC = 9, RS_ALPHAREF = 10, RS_ALPHAFUNC = 11, RS_ALPHABLENDENABLE = 12, RS_FOGENABLE = 13,
  RS_FOGCOLOR = 15, RS_FOGTABLEMODE = 16, RS_FOGSTART = 17, RS_FOGEND = 18, RS_RANGEFOGENABLE = 20,
  RS_LIGHTING = 21, RS_FOGVERTEXMODE = 23, RS_COLORWRITEENABLE = 24, RS_STENCILENABLE = 25, RS_STENCILFAIL = 26,
  RS_STENCILZFAIL = 27, RS_STENCILPASS = 28, RS_STENCILFUNC = 29, RS_STENCILREF = 30, RS_STENCILMASK = 31,
  RS_STENCILWRITEMASK = 32, RS_SEPARATEALPHABLENDENABLE = 33, RS_SRCBLENDALPHA = 34, RS_DESTBLENDALPHA = 35,
  RS_COUNT = 36
};

enum ESamplerState : int32_t {
  SS_MAGFILTER = 0, SS_MINFILTER = 1, SS_ADDRESSU = 2, SS_ADDRESSV = 3, SS_MIPFILTER = 4, SS_MINMIP = 5,
  SS_MAXMIP = 6, SS_MIPBIAS = 7, SS_MAXANISOTROPY = 8, SS_MIPENABLE = 9, SS_COUNT = 10
};
constexpr int32_t kTextureStages = 8;
constexpr int32_t kStateStackSize = 32;

// What the flush leaves for the shaders.
struct SRenderShadow {
  bool depthTest = false, alphaTest = false, fog = false, lighting = false;
  int32_t alphaRef = 0;
  float fogColour[4] = {0, 0, 0, 1};
  float fogStart = 0, fogEnd = 1;
};
extern SRenderShadow RenderShadow;

class CRenderStateManager {
 public:
  // Every value to its default, everything dirty, the stack empty, the
  // setters' own flags to their start values.
  static void Init();
  static void SetRenderState(int32_t id, int32_t value);
  static void SetSamplerState(int32_t stage, int32_t id, int32_t value);
  static int32_t GetRenderState(int32_t id);
  static int32_t GetSamplerState(int32_t stage, int32_t id);
  static void SetRenderStateFloat(int32_t id, float value);
  static float GetRenderStateFloat(int32_t id);
  static void SaveState();
  static void RestoreState();
  static int32_t StackDepth();
  // Applies what is dirty (the batch flush calls it).
  static void Flush();
  // Marks every render state and stage 0's samplers dirty and applies them.
  static void ApplyAll();
  static bool AnyDirty();
  static bool HiddenFlag();
};

// How a quad of one colour, drawn now through the default program, leaves
// what it covers: 1 replaced by its colour (no blending), 2 its colour blended
// over (source alpha, one minus source alpha, for colour and alpha), 0 any
// other way (depth, alpha test, fog, lighting, stencil, culling or a write
// mask in play).
int32_t RenderState_PlainQuadMode();

// The GL side of one render state, and the texture-layer side of one sampler state.
void RenderState_ApplyGL(int32_t id, int32_t value);
void SamplerState_ApplyGL(int32_t stage, int32_t id, int32_t value);

// Setters of the drawing built-ins.
void GR_D3D_SetPerspective(bool on);
bool GR_D3D_GetPerspective();
void GR_D3D_SetBlendModeExt(int32_t src, int32_t dst);
// 0 normal, 1 add, 2 max, 3 subtract.
void GR_D3D_SetBlendMode(int32_t mode);
void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha);
void GR_D3D_SetCulling(bool on);
void GR_D3D_SetHidden(bool on);
void GR_D3D_SetLighting(bool on);
void GR_D3D_SetShading(bool smooth);
void GR_D3D_SetFog(bool on, uint32_t colour, int32_t start, int32_t end);
void GR_D3D_SetZWriteEnable(bool on);
void GR_D3D_SetAlphaTestEnable(bool on);
bool GR_D3D_GetAlphaTestEnable();
void GR_D3D_SetAlphaTestRef(int32_t value);
int32_t GR_D3D_GetAlphaTestRef();
void GR_D3D_SetTexInterpolation(bool on);
void GR_D3D_SetTexInterpolationExt(int32_t stage, bool on);
bool GR_D3D_GetTexInterpolation();
void GR_D3D_SetTexRepeat(bool on);
void GR_D3D_SetTexRepeatExt(int32_t stage, bool on);
bool GR_D3D_GetTexRepeat();
void GR_D3D_SetTextureBlending(int32_t value);
// The default 2D state.
void GR_D3D_ResetRenderState();
