/*
 * Keeps two copies of the render and sampler states, the requested and the applied, and sends GL
 * the difference. The GR_D3D setters turn drawing options into state numbers and pass them to
 * CRenderStateManager, which marks an entry dirty while its two copies differ. Flush walks the
 * dirty entries and hands them to RenderState_ApplyGL and SamplerState_ApplyGL, which fill
 * RenderShadow and the texture layer's table and make the GL calls. SaveState and RestoreState
 * copy requested values to and from a fixed stack, so a restore also waits for the next Flush.
 * Everything shares the one Tracked object, which is set up during static initialisation.
 */
#include "rendering/render_state.h"

#include <bit>
#include <cstring>
#include <new>

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"

SRenderShadow RenderShadow;

namespace {

constexpr int32_t kSamplerCount = kTextureStages * SS_COUNT;

// Indexed by ERenderState, so the order must follow the enum, with a filler for numbers it does
// not name (0, 2, 14, 19, 22). Entries 6 and 7 hold 5 and 6, source alpha over one minus source
// alpha; entry 24 holds 15, all four colour channels writable.
const int32_t kRenderDefaults[RS_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, std::bit_cast<int32_t>(0.0f), std::bit_cast<int32_t>(1.0f), 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1, 0, 5, 6};
// Indexed by ESamplerState and copied once per stage. The float states are stored as their bit
// patterns, since the cache holds plain integers.
const int32_t kSamplerDefaults[SS_COUNT] = {1, 1, 0, 0, 1, std::bit_cast<int32_t>(0.0f), std::bit_cast<int32_t>(16.0f),
                                            std::bit_cast<int32_t>(0.0f), 16, 2};

// One saved copy of the requested values. The setters' own flags in SState are not part of it, so
// a restore leaves them as they are.
struct SStackEntry {
  int32_t render[RS_COUNT];
  int32_t sampler[kSamplerCount];
};

struct SState {
  // One bit per render state, bit id for state id. RS_COUNT is 36, so a 32-bit mask would be too
  // small.
  uint64_t dirtyRender = 0;
  bool dirtySampler[kSamplerCount] = {};
  // The values last handed to the apply functions. They count as applied even when GL was not
  // ready and no GL call was made.
  int32_t appliedRender[RS_COUNT] = {}, appliedSampler[kSamplerCount] = {};
  int32_t requestedRender[RS_COUNT] = {}, requestedSampler[kSamplerCount] = {};
  // True while a render bit or a sampler flag is set, kept up to date so that AnyDirty need not
  // scan.
  bool anyDirty = false;
  // Entries past the bottom one are written by a save before a restore reads
  // them; left unset, a new run does not write the stack's pages.
  SStackEntry stack[kStateStackSize];
  // The number of saved entries, which is also the index the next save writes.
  int32_t depth = 0;
  // The setters' own flags.
  bool hidden = true, perspective = true;
  uint8_t interpolate[kTextureStages] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint8_t repeat[kTextureStages] = {};
  // The last fog request as given, kept even when fog ends up disabled, so that
  // GR_D3D_ResetRenderState can make it again.
  bool fogOn = false;
  uint32_t fogColour = 0;
  float fogStart = 0, fogEnd = 1;
};

SState Tracked;

// A full recheck is needed because a request can also clean an entry: going back to the applied
// value may remove the last dirty one. The sampler scan stops at the first hit.
void UpdateAnyDirty() {
  bool any = Tracked.dirtyRender != 0;
  for (int32_t i = 0; i < kSamplerCount && !any; ++i) any = Tracked.dirtySampler[i];
  Tracked.anyDirty = any;
}

// Maps the engine's factors 1..11; slot 0 only pads the table. For example 5 gives GL_SRC_ALPHA
// and 2 gives GL_ONE, while 0 or 12 falls back to GL_ZERO.
GLenum BlendFactor(int32_t v) {
  static const GLenum map[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  return v >= 1 && v <= 11 ? map[v] : GL_ZERO;
}

// Maps 1..7 and treats anything else as GL_ALWAYS. The default stencil function, 8, gets its
// meaning through that fallback.
GLenum CompareFunction(int32_t v) {
  static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
  return v >= 1 && v <= 7 ? map[v] : GL_ALWAYS;
}

GLenum StencilOperation(int32_t v) {
  static const GLenum map[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR, GL_DECR};
  return v >= 1 && v <= 8 ? map[v] : GL_KEEP;
}

void EnableGL(GLenum cap, bool on) {
  if (on) {
    gl.Enable(cap);
  } else {
    gl.Disable(cap);
  }
}

}  // namespace

// Runs during static initialisation from the end of this file, so it may touch only objects
// already constructed by then, such as Tracked and RenderShadow above.
void CRenderStateManager::Init() {
  // Made again in place: a temporary of its size would touch as many pages of the stack.
  new (&Tracked) SState;
  // A restore below the bottom reads the bottom entry: a new run's is clear.
  Tracked.stack[0] = SStackEntry{};
  std::memcpy(Tracked.appliedRender, kRenderDefaults, sizeof kRenderDefaults);
  std::memcpy(Tracked.requestedRender, kRenderDefaults, sizeof kRenderDefaults);
  for (int32_t stage = 0; stage < kTextureStages; ++stage) {
    std::memcpy(Tracked.appliedSampler + stage * SS_COUNT, kSamplerDefaults, sizeof kSamplerDefaults);
    std::memcpy(Tracked.requestedSampler + stage * SS_COUNT, kSamplerDefaults, sizeof kSamplerDefaults);
  }
  // Sets bits 0..35. Both copies agree here, yet all is marked dirty so that a flush sends the
  // defaults without relying on GL's own starting values. The shift must be done in 64 bits, as 36
  // exceeds the width of an int.
  Tracked.dirtyRender = (uint64_t(1) << RS_COUNT) - 1;
  for (bool& dirty : Tracked.dirtySampler) dirty = true;
  Tracked.anyDirty = true;
  RenderShadow = SRenderShadow();
}

// Ids out of range are ignored. With 0 applied, a request for 1 sets the dirty bit, and a request
// for 0 before the flush clears it again, so GL sees neither.
void CRenderStateManager::SetRenderState(int32_t id, int32_t value) {
  // Compares with the requested value, not the applied one; a repeated request therefore leaves
  // the dirty bit as it stands, including one forced by Init.
  if (id < 0 || id >= RS_COUNT || Tracked.requestedRender[id] == value) return;
  const uint64_t bit = uint64_t(1) << id;
  if (Tracked.appliedRender[id] == value) {
    Tracked.dirtyRender &= ~bit;
  } else {
    Tracked.dirtyRender |= bit;
  }
  Tracked.requestedRender[id] = value;
  UpdateAnyDirty();
}

void CRenderStateManager::SetSamplerState(int32_t stage, int32_t id, int32_t value) {
  if (stage < 0 || stage >= kTextureStages || id < 0 || id >= SS_COUNT) return;
  // Stages lie one after another in the flat arrays: stage 2 with SS_ADDRESSV (3) is index 23.
  // Flush and RestoreState undo this with a division and a remainder.
  const int32_t index = stage * SS_COUNT + id;
  if (Tracked.requestedSampler[index] == value) return;
  Tracked.dirtySampler[index] = Tracked.appliedSampler[index] != value;
  Tracked.requestedSampler[index] = value;
  UpdateAnyDirty();
}

// Answers with the requested value, which may not have reached GL yet; an id out of range gives 0.
int32_t CRenderStateManager::GetRenderState(int32_t id) {
  return id >= 0 && id < RS_COUNT ? Tracked.requestedRender[id] : 0;
}

int32_t CRenderStateManager::GetSamplerState(int32_t stage, int32_t id) {
  if (stage < 0 || stage >= kTextureStages || id < 0 || id >= SS_COUNT) return 0;
  return Tracked.requestedSampler[stage * SS_COUNT + id];
}

// Stores the bits unchanged, so equality is decided on bit patterns: 0.0f and -0.0f count as
// different values.
void CRenderStateManager::SetRenderStateFloat(int32_t id, float value) { SetRenderState(id, std::bit_cast<int32_t>(value)); }
float CRenderStateManager::GetRenderStateFloat(int32_t id) { return std::bit_cast<float>(GetRenderState(id)); }

// Saves what was requested, pending changes included. With 32 entries held, a further save stores
// nothing, so the next restore brings back the 32nd saved state.
void CRenderStateManager::SaveState() {
  if (Tracked.depth >= kStateStackSize) {
    DebugConsole->Output("GPU state stack has run out of space\n");
    return;
  }
  SStackEntry& entry = Tracked.stack[Tracked.depth++];
  std::memcpy(entry.render, Tracked.requestedRender, sizeof entry.render);
  std::memcpy(entry.sampler, Tracked.requestedSampler, sizeof entry.sampler);
}

void CRenderStateManager::RestoreState() {
  if (Tracked.depth >= 1) {
    --Tracked.depth;
  } else {
    DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
  }
  const SStackEntry& entry = Tracked.stack[Tracked.depth];
  // Going through the setters marks dirty just what differs from the applied values; a state that
  // was not changed since the save costs no GL call.
  for (int32_t id = 0; id < RS_COUNT; ++id) SetRenderState(id, entry.render[id]);
  for (int32_t index = 0; index < kSamplerCount; ++index) {
    SetSamplerState(index / SS_COUNT, index % SS_COUNT, entry.sampler[index]);
  }
}

int32_t CRenderStateManager::StackDepth() { return Tracked.depth; }

void CRenderStateManager::Flush() {
  for (int32_t id = 0; id < RS_COUNT && Tracked.dirtyRender; ++id) {
    if (!(Tracked.dirtyRender & (uint64_t(1) << id))) continue;
    // Recorded before the apply call because blend and stencil calls read their partner values
    // from appliedRender. Going from factors (5, 6) to (1, 4), id 6 first sends (1, 6), then id 7
    // sends (1, 4), so the last call carries both new values.
    Tracked.appliedRender[id] = Tracked.requestedRender[id];
    RenderState_ApplyGL(id, Tracked.requestedRender[id]);
  }
  Tracked.dirtyRender = 0;
  for (int32_t index = 0; index < kSamplerCount; ++index) {
    if (!Tracked.dirtySampler[index]) continue;
    Tracked.appliedSampler[index] = Tracked.requestedSampler[index];
    SamplerState_ApplyGL(index / SS_COUNT, index % SS_COUNT, Tracked.requestedSampler[index]);
    Tracked.dirtySampler[index] = false;
  }
  Tracked.anyDirty = false;
}

// Resends render states even when the cache believes GL has them, which brings GL back in step
// after it was changed elsewhere or was not ready at an earlier flush. Samplers of stages 1..7 go
// out only if already dirty.
void CRenderStateManager::ApplyAll() {
  Tracked.dirtyRender = (uint64_t(1) << RS_COUNT) - 1;
  for (int32_t id = 0; id < SS_COUNT; ++id) Tracked.dirtySampler[id] = true;
  Tracked.anyDirty = true;
  Flush();
}

bool CRenderStateManager::AnyDirty() { return Tracked.anyDirty; }
bool CRenderStateManager::HiddenFlag() { return Tracked.hidden; }

int32_t RenderState_PlainQuadMode() {
  // Reads the requested values, since those are what a quad queued now will be drawn with.
  const int32_t* r = Tracked.requestedRender;
  if (r[RS_COLORWRITEENABLE] != 15 || r[RS_ZENABLE] != 0 || r[RS_ALPHATESTENABLE] != 0 || r[RS_FOGENABLE] != 0 ||
      r[RS_LIGHTING] != 0 || r[RS_STENCILENABLE] != 0 || r[RS_CULLMODE] != 0) {
    return 0;
  }
  if (r[RS_ALPHABLENDENABLE] == 0) return 1;
  constexpr int32_t kSourceAlpha = 5, kInverseSourceAlpha = 6;
  const bool colour = r[RS_SRCBLEND] == kSourceAlpha && r[RS_DESTBLEND] == kInverseSourceAlpha;
  // Without separate alpha blending the colour factors also serve alpha, so the alpha pair matters
  // only when it is enabled. The defaults give 2.
  const bool alpha = r[RS_SEPARATEALPHABLENDENABLE] == 0 ||
                     (r[RS_SRCBLENDALPHA] == kSourceAlpha && r[RS_DESTBLENDALPHA] == kInverseSourceAlpha);
  return colour && alpha ? 2 : 0;
}

// Works in two passes: the shadow values are updated whether or not GL is ready, then the GL call
// follows if it is. States without a case in either switch stay in the cache alone.
void RenderState_ApplyGL(int32_t id, int32_t value) {
  switch (id) {
    case RS_ZENABLE: RenderShadow.depthTest = value != 0; break;
    case RS_ALPHATESTENABLE: RenderShadow.alphaTest = value != 0; break;
    case RS_ALPHAREF: RenderShadow.alphaRef = value; break;
    case RS_FOGENABLE: RenderShadow.fog = value != 0; break;
    case RS_FOGCOLOR:
      // Red is in the low byte: 0xFF8000 gives red 0, green 128/255 and blue 1. The top byte is
      // masked away, so a negative value does no harm.
      RenderShadow.fogColour[0] = float(value & 0xFF) / 255;
      RenderShadow.fogColour[1] = float((value >> 8) & 0xFF) / 255;
      RenderShadow.fogColour[2] = float((value >> 16) & 0xFF) / 255;
      RenderShadow.fogColour[3] = 1.0f;
      break;
    case RS_FOGSTART: RenderShadow.fogStart = std::bit_cast<float>(value); break;
    case RS_FOGEND: RenderShadow.fogEnd = std::bit_cast<float>(value); break;
    case RS_LIGHTING: RenderShadow.lighting = value != 0; break;
    default: break;
  }
  if (!GraphicsDevice.glReady) return;
  const int32_t* applied = Tracked.appliedRender;
  switch (id) {
    case RS_ZENABLE: EnableGL(GL_DEPTH_TEST, value != 0); break;
    case RS_ZWRITEENABLE: gl.DepthMask(value != 0); break;
    // BlendFunc takes both factors at once, so the one not being changed comes from the applied
    // values.
    case RS_SRCBLEND: gl.BlendFunc(BlendFactor(value), BlendFactor(applied[RS_DESTBLEND])); break;
    case RS_DESTBLEND: gl.BlendFunc(BlendFactor(applied[RS_SRCBLEND]), BlendFactor(value)); break;
    case RS_CULLMODE: {
      // The front-face winding flips with the target's vertical sign, and the sign is read at the
      // moment of applying. When it changes, this case has to run again even though the requested
      // value is the same.
      const bool window = RenderTarget_VerticalSign == 1;
      if (value == 2) {
        gl.Enable(GL_CULL_FACE);
        gl.FrontFace(window ? GL_CW : GL_CCW);
      } else if (value == 1) {
        gl.Enable(GL_CULL_FACE);
        gl.FrontFace(window ? GL_CCW : GL_CW);
      } else {
        gl.Disable(GL_CULL_FACE);
      }
      break;
    }
    case RS_ZFUNC: gl.DepthFunc(CompareFunction(value)); break;
    case RS_ALPHABLENDENABLE: EnableGL(GL_BLEND, value != 0); break;
    case RS_COLORWRITEENABLE: gl.ColorMask(value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1); break;
    case RS_STENCILENABLE: EnableGL(GL_STENCIL_TEST, value != 0); break;
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS: {
      // The ids 26..28 must stay consecutive and in StencilOp's argument order, because the id's
      // offset picks the slot to replace. The stencil function, reference and mask below (29..31)
      // rely on the same rule.
      int32_t ops[3] = {applied[RS_STENCILFAIL], applied[RS_STENCILZFAIL], applied[RS_STENCILPASS]};
      ops[id - RS_STENCILFAIL] = value;
      gl.StencilOp(StencilOperation(ops[0]), StencilOperation(ops[1]), StencilOperation(ops[2]));
      break;
    }
    case RS_STENCILFUNC:
    case RS_STENCILREF:
    case RS_STENCILMASK: {
      int32_t f[3] = {applied[RS_STENCILFUNC], applied[RS_STENCILREF], applied[RS_STENCILMASK]};
      f[id - RS_STENCILFUNC] = value;
      gl.StencilFunc(CompareFunction(f[0]), f[1], GLuint(f[2]));
      break;
    }
    case RS_STENCILWRITEMASK: gl.StencilMask(GLuint(value)); break;
    default: break;
  }
}

// Does no range check of its own, so stage and id must be valid. SS_MIPENABLE is not written to
// the stage table.
void SamplerState_ApplyGL(int32_t stage, int32_t id, int32_t value) {
  if (id < SS_MIPENABLE) GLTexture_StageSamplers[stage][id] = value;
  if (GraphicsDevice.glReady) GLTexture_SetActiveStage(stage);
}

void GR_D3D_SetPerspective(bool on) { Tracked.perspective = on; }
bool GR_D3D_GetPerspective() { return Tracked.perspective; }

// Gives alpha the same factors as colour, so the result does not depend on whether separate alpha
// blending is enabled. It does not switch blending itself on.
void GR_D3D_SetBlendModeExt(int32_t src, int32_t dst) {
  CRenderStateManager::SetRenderState(RS_SRCBLEND, src);
  CRenderStateManager::SetRenderState(RS_SRCBLENDALPHA, src);
  CRenderStateManager::SetRenderState(RS_DESTBLEND, dst);
  CRenderStateManager::SetRenderState(RS_DESTBLENDALPHA, dst);
}

// In GL terms 1 is source alpha with one, 2 source alpha with one minus source colour, and 3 zero
// with one minus source colour. Any other mode gives normal blending.
void GR_D3D_SetBlendMode(int32_t mode) {
  switch (mode) {
    case 1: GR_D3D_SetBlendModeExt(5, 2); break;
    case 2: GR_D3D_SetBlendModeExt(5, 4); break;
    case 3: GR_D3D_SetBlendModeExt(1, 4); break;
    default: GR_D3D_SetBlendModeExt(5, 6); break;
  }
}

void GR_D3D_SetColourWriteEnable(bool red, bool green, bool blue, bool alpha) {
  CRenderStateManager::SetRenderState(RS_COLORWRITEENABLE,
                                      (red ? 1 : 0) | (green ? 2 : 0) | (blue ? 4 : 0) | (alpha ? 8 : 0));
}

void GR_D3D_SetCulling(bool on) { CRenderStateManager::SetRenderState(RS_CULLMODE, on ? 2 : 0); }

// Remembers the wish even outside 3D mode, where the depth test stays off; GR_D3D_ResetRenderState
// combines the flag with GR_3DMode again.
void GR_D3D_SetHidden(bool on) {
  Tracked.hidden = on;
  CRenderStateManager::SetRenderState(RS_ZENABLE, on && GR_3DMode ? 1 : 0);
}

void GR_D3D_SetLighting(bool on) { CRenderStateManager::SetRenderState(RS_LIGHTING, on ? 1 : 0); }
void GR_D3D_SetShading(bool smooth) { CRenderStateManager::SetRenderState(RS_SHADEMODE, smooth ? 2 : 1); }

void GR_D3D_SetFog(bool on, uint32_t colour, int32_t start, int32_t end) {
  Tracked.fogOn = on;
  // Drops the caller's top byte and sets it to 0xFF, so passing the stored colour back in yields
  // the same value.
  Tracked.fogColour = (colour & 0xFFFFFF) | 0xFF000000u;
  Tracked.fogStart = float(start);
  Tracked.fogEnd = float(end);
  const int32_t kind = GR_D3D_GetFogMode();
  // Fog needs both the switch and a fog mode of 1 or 2. Otherwise it is disabled, and the cached
  // colour and range keep their earlier values.
  if (!on || (kind != 1 && kind != 2)) {
    CRenderStateManager::SetRenderState(RS_FOGENABLE, 0);
    return;
  }
  CRenderStateManager::SetRenderState(RS_FOGENABLE, 1);
  if (kind == 2) {
    CRenderStateManager::SetRenderState(RS_FOGVERTEXMODE, 3);
    CRenderStateManager::SetRenderState(RS_RANGEFOGENABLE, 1);
  } else {
    CRenderStateManager::SetRenderState(RS_FOGTABLEMODE, 3);
  }
  CRenderStateManager::SetRenderState(RS_FOGCOLOR, int32_t(Tracked.fogColour));
  CRenderStateManager::SetRenderStateFloat(RS_FOGSTART, Tracked.fogStart);
  CRenderStateManager::SetRenderStateFloat(RS_FOGEND, Tracked.fogEnd);
}

void GR_D3D_SetZWriteEnable(bool on) { CRenderStateManager::SetRenderState(RS_ZWRITEENABLE, on ? 1 : 0); }

void GR_D3D_SetAlphaTestEnable(bool on) {
  // Before GL is ready the request is dropped, not queued, unlike the reference value set below.
  if (GraphicsDevice.glReady) CRenderStateManager::SetRenderState(RS_ALPHATESTENABLE, on ? 1 : 0);
}

bool GR_D3D_GetAlphaTestEnable() { return CRenderStateManager::GetRenderState(RS_ALPHATESTENABLE) != 0; }
void GR_D3D_SetAlphaTestRef(int32_t value) { CRenderStateManager::SetRenderState(RS_ALPHAREF, value); }
int32_t GR_D3D_GetAlphaTestRef() { return CRenderStateManager::GetRenderState(RS_ALPHAREF); }

// Keeps the flag and sets both filters together. Stages outside 0..7 are ignored.
void GR_D3D_SetTexInterpolationExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  Tracked.interpolate[stage] = on;
  CRenderStateManager::SetSamplerState(stage, SS_MAGFILTER, on ? 1 : 0);
  CRenderStateManager::SetSamplerState(stage, SS_MINFILTER, on ? 1 : 0);
}

void GR_D3D_SetTexInterpolation(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTexInterpolationExt(stage, on);
}

bool GR_D3D_GetTexInterpolation() { return Tracked.interpolate[0] != 0; }

void GR_D3D_SetTexRepeatExt(int32_t stage, bool on) {
  if (stage < 0 || stage >= kTextureStages) return;
  Tracked.repeat[stage] = on;
  // The sense is inverted here: repeat on is stored as 0, off as 1.
  CRenderStateManager::SetSamplerState(stage, SS_ADDRESSU, on ? 0 : 1);
  CRenderStateManager::SetSamplerState(stage, SS_ADDRESSV, on ? 0 : 1);
}

void GR_D3D_SetTexRepeat(bool on) {
  for (int32_t stage = 0; stage < kTextureStages; ++stage) GR_D3D_SetTexRepeatExt(stage, on);
}

bool GR_D3D_GetTexRepeat() { return Tracked.repeat[0] != 0; }

void GR_D3D_SetTextureBlending(int32_t value) {
  // Queued vertices go out first, so that they are drawn before the blending setup changes.
  Batch_Flush();
  GLTexture_SetBlending();
}

// Does nothing without a usable device. Blend factors, culling, the write mask and other states
// not named here keep their requested values and are merely sent again.
void GR_D3D_ResetRenderState() {
  if (!GR_DeviceUsable()) return;
  GLTexture_BaseStage = 0;
  CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  CRenderStateManager::SetRenderState(RS_ZENABLE, Tracked.hidden && GR_3DMode ? 1 : 0);
  GR_D3D_SetFog(Tracked.fogOn, Tracked.fogColour, int32_t(Tracked.fogStart), int32_t(Tracked.fogEnd));
  GLTexture_SetStage(GLTexture_BaseStage, nullptr);
  // Filtering returns to the device default, whereas repeat below keeps stage 0's flag and spreads
  // it to all eight stages.
  GR_D3D_SetTexInterpolation(GraphicsDevice.interpolateDefault);
  Batch_Flush();
  GLTexture_SetBlending();
  GR_D3D_SetTexRepeat(Tracked.repeat[0] != 0);
  // Comes last so that the requests made above reach GL in this same call.
  CRenderStateManager::ApplyAll();
}

namespace {
// The cache holds its defaults from the start of the process.
const bool kInitialised = (CRenderStateManager::Init(), true);
}  // namespace
