// The render-state cache: the request rule, the stack and its messages, the
// fog request, the cull mode's front face.
#include <gtest/gtest.h>

#include <cstring>

#include "capture_streams.h"
#include "gl_harness.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"

namespace { namespace VANTOR_UNITY_ID {

using RenderStateTest = CRenderTest;

// The state table holds int32 values, and the fog distances sit in it as the bits of a float:
// 100.0f is stored as 0x42C80000, not as 100. Copying the bytes with memcpy keeps the conversion
// free of the aliasing rules a pointer cast would break.
int32_t FloatBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

TEST_F(RenderStateTest, RequestsAreAppliedAtTheFlush) {
  // Pending means different from the applied values, so requests left over from the setup have to
  // be flushed before anything is measured.
  Batch_Flush();
  ASSERT_FALSE(CRenderStateManager::AnyDirty());
  GR_D3D_SetBlendMode(1);
  EXPECT_TRUE(CRenderStateManager::AnyDirty());
  GR_D3D_SetBlendMode(0);  // back to the applied values: nothing pending
  EXPECT_FALSE(CRenderStateManager::AnyDirty());
  // Stage 7 goes to 1 and back to 0 while stage 0 keeps its change. Cancelling one sampler request
  // must not clear the pending mark of another.
  CRenderStateManager::SetSamplerState(7, SS_ADDRESSU, 1);
  CRenderStateManager::SetSamplerState(0, SS_MAGFILTER, 0);
  CRenderStateManager::SetSamplerState(7, SS_ADDRESSU, 0);
  EXPECT_TRUE(CRenderStateManager::AnyDirty()) << "stage 0's change is still pending";
  Batch_Flush();
  EXPECT_FALSE(CRenderStateManager::AnyDirty());
  // Queries outside the tables answer 0.
  EXPECT_EQ(CRenderStateManager::GetRenderState(99), 0);
  EXPECT_EQ(CRenderStateManager::GetSamplerState(8, 0), 0);
}

TEST_F(RenderStateTest, StackHoldsThirtyTwoAndRestoresInReverse) {
  // Entry i holds i + 1, so the values are distinct and never 0; an entry that was skipped or left
  // unwritten cannot pass for a saved one.
  for (int32_t i = 0; i < kStateStackSize; ++i) {
    GR_D3D_SetAlphaTestRef(i + 1);
    CRenderStateManager::SaveState();
  }
  GR_D3D_SetAlphaTestRef(99);
  // The refused save must not overwrite the top entry: the first restore below has to give
  // kStateStackSize, not 99.
  auto [out, err] = Captured([] { CRenderStateManager::SaveState(); });
  EXPECT_EQ(out, "GPU state stack has run out of space\n");
  EXPECT_EQ(CRenderStateManager::StackDepth(), kStateStackSize);
  for (int32_t i = kStateStackSize; i >= 1; --i) {
    CRenderStateManager::RestoreState();
    EXPECT_EQ(GR_D3D_GetAlphaTestRef(), i);
  }
  EXPECT_EQ(CRenderStateManager::StackDepth(), 0);
}

TEST_F(RenderStateTest, PopBelowTheBottomRequestsTheBottomEntry) {
  // After a push and pop, an unbalanced pop brings back what was pushed.
  GR_D3D_SetAlphaTestRef(42);
  // A pop only lowers the depth, so 42 remains in the bottom entry.
  CRenderStateManager::SaveState();
  CRenderStateManager::RestoreState();
  GR_D3D_SetAlphaTestRef(7);
  auto [out, err] = Captured([] { CRenderStateManager::RestoreState(); });
  EXPECT_EQ(out, "Attempting to drop below bottom of GPU state stack\n");
  EXPECT_EQ(GR_D3D_GetAlphaTestRef(), 42);
  EXPECT_EQ(CRenderStateManager::StackDepth(), 0);
}

TEST_F(RenderStateTest, PopWithNothingEverPushedRequestsZeros) {
  // The bottom entry was never written: every state is requested as 0, among
  // them the colour write mask, so later draws leave the target untouched.
  GR_Clear(Rgba(10, 20, 30, 255));
  // Init has to follow the clear, because a clear saves the state itself and would leave the
  // bottom entry written.
  CRenderStateManager::Init();
  Captured([] { CRenderStateManager::RestoreState(); });
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 0);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_ALPHABLENDENABLE), 0);
  EXPECT_EQ(CRenderStateManager::GetSamplerState(0, SS_MAGFILTER), 0);
  // Pixel (16, 16) is well inside the triangle, whose long edge runs along x + y = 64, so a draw
  // that reached the target would turn it white.
  const float triangle[3][2] = {{4, 4}, {60, 4}, {4, 60}};
  DrawTriangle(16, triangle, Rgba(255, 255, 255, 255));
  EXPECT_EQ(Pixel(16, 16), PixelOf(Rgba(10, 20, 30, 255)));
}

TEST_F(RenderStateTest, PopAfterAClearRequestsTheStateOfThatClear) {
  // A clear saves and restores the state at depth 0, so it is what an
  // unbalanced pop brings back once anything was cleared.
  GR_D3D_SetAlphaTestRef(33);
  GR_Clear(Rgba(0, 0, 0, 255));
  // 44 is current when the pop comes, so reading 33 shows that the value came from the clear's
  // entry.
  GR_D3D_SetAlphaTestRef(44);
  Captured([] { CRenderStateManager::RestoreState(); });
  EXPECT_EQ(GR_D3D_GetAlphaTestRef(), 33);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE), 15);
}

TEST_F(RenderStateTest, FogRequest) {
  GR_D3D_SetFog(true, 0x0000FF, 100, 300);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGENABLE), 1);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGTABLEMODE), 3);
  // The colour is passed without alpha and stored as opaque: 0x0000FF becomes 0xFF0000FF. That is
  // negative as an int32, hence the cast.
  EXPECT_EQ(uint32_t(CRenderStateManager::GetRenderState(RS_FOGCOLOR)), 0xFF0000FFu);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGSTART), FloatBits(100.0f));
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGEND), FloatBits(300.0f));
  // Switching fog off writes the enable state alone; the zeros given for colour and distances are
  // ignored.
  GR_D3D_SetFog(false, 0, 0, 0);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGENABLE), 0);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_FOGEND), FloatBits(300.0f)) << "the other fog states stay";
}

TEST_F(RenderStateTest, RepeatAndInterpolationSetEveryStage) {
  GR_D3D_SetTexRepeat(true);
  EXPECT_TRUE(GR_D3D_GetTexRepeat());
  GR_D3D_SetTexInterpolation(false);
  // A setter that reached stage 0 alone would fail here at stage 1.
  for (int32_t stage = 0; stage < kTextureStages; ++stage) {
    EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, SS_ADDRESSU), 0);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, SS_ADDRESSV), 0);
    EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, SS_MINFILTER), 0);
  }
}

TEST_F(RenderStateTest, CullFrontFaceFollowsTheTarget) {
  GLint frontFace = 0;
  CRenderStateManager::SetRenderState(RS_CULLMODE, 2);
  Batch_Flush();
  gl.GetIntegerv(GL_FRONT_FACE, &frontFace);
  EXPECT_EQ(frontFace, GL_CW);
  RenderTarget_VerticalSign = -1;  // drawing into a texture
  // Applied directly, since a request for 2 equals the applied value and the flush would have
  // nothing to send. The negative sign mirrors the picture vertically, which reverses the winding
  // of each triangle, so the front face must swap too.
  RenderState_ApplyGL(RS_CULLMODE, 2);
  gl.GetIntegerv(GL_FRONT_FACE, &frontFace);
  // The sign is a global that later tests draw with, so it is put back as soon as GL has answered.
  RenderTarget_VerticalSign = 1;
  EXPECT_EQ(frontFace, GL_CCW);
}

}  }  // namespace
