/*
 * Keeps track of which GL framebuffer is being drawn into, as a stack of levels whose top entry is
 * mirrored in CurrentFramebuffer, CurrentWidth and CurrentHeight. The usual order is push, set,
 * draw, pop: push copies the top level, set overwrites that copy with a texture's framebuffer, and
 * pop binds the level below again. Code that needs another framebuffer for a moment binds it
 * without touching this state, then binds CurrentFramebuffer again. An owed window clear is only a
 * flag and a stencil value until it is paid with the window as the target.
 */
#include "rendering/render_target.h"

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"

int32_t RenderTarget_VerticalSign = 1;

namespace {

// WindowFramebuffer is written only by RenderTarget_BindFramebuffer, so comparing the two tells
// whether the window is the target.
uint32_t CurrentFramebuffer = 0, WindowFramebuffer = 0;
int32_t CurrentWidth = 1024, CurrentHeight = 768;
int32_t ColourSlots = 1;
// False until InitStack has filled level 0; bind, push, set and pop check it before they touch
// Levels.
bool StackReady = false;
int32_t Top = 0;
SRenderTargetLevel Levels[kRenderTargetLevels];
// With BindLine, the position of the last recorded bind, printed only when the name 0xFFFFFFFF is
// bound.
const char* BindFile = "";
bool OwedClear = false;
int32_t OwedStencil = 0;
int32_t BindLine = 0;

// Each dimension falls back on its own when the device has no positive value: a device of 800 by 0
// gives 800 by 768.
void InitStack() {
  Top = 0;
  Levels[0] = SRenderTargetLevel{};
  const int32_t width = GraphicsDevice.deviceWidth > 0 ? GraphicsDevice.deviceWidth : 1024;
  const int32_t height = GraphicsDevice.deviceHeight > 0 ? GraphicsDevice.deviceHeight : 768;
  Levels[0].width = CurrentWidth = width;
  Levels[0].height = CurrentHeight = height;
  ColourSlots = 1;
  StackReady = true;
}

void DetachExtraTextures(SRenderTargetLevel& level) {
  if (ColourSlots <= 1) return;
  for (int32_t slot = 0; slot < 3; ++slot) {
    if (level.colourTextures[slot] == 0) continue;
    if (GraphicsDevice.glReady) {
      gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1 + slot, GL_TEXTURE_2D, 0, 0);
    }
    level.colourTextures[slot] = 0;
  }
}

// Binds a framebuffer as the current target at the top of the stack.
void BindTop(uint32_t framebuffer, int32_t width, int32_t height) {
  if (!StackReady) InitStack();
  // Has to come before the bind, because detaching acts on whichever framebuffer GL has bound, and
  // here that is still the old one.
  DetachExtraTextures(Levels[Top]);
  BindFile = __FILE__;
  BindLine = __LINE__;
  GR_BindFramebuffer(framebuffer);
  // The level and the current values are written together, since a later pop restores the current
  // values from the level alone.
  Levels[Top].framebuffer = CurrentFramebuffer = framebuffer;
  Levels[Top].width = CurrentWidth = width;
  Levels[Top].height = CurrentHeight = height;
}

// The cull mode's front face depends on the sign: apply it again.
void SetSign(int32_t sign) {
  // Going from one texture target to another keeps the sign at -1, so the cull state is not
  // applied again.
  if (RenderTarget_VerticalSign == sign) return;
  RenderTarget_VerticalSign = sign;
  if (GraphicsDevice.glReady) RenderState_ApplyGL(RS_CULLMODE, CRenderStateManager::GetRenderState(RS_CULLMODE));
}

}  // namespace

void GR_BindFramebuffer(uint32_t framebuffer) {
  if (framebuffer == 0xFFFFFFFFu) DebugConsole->Output("File: %s\n, Line: %d\n\n", BindFile, BindLine);
  if (GraphicsDevice.glReady) gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void RenderTarget_BindFramebuffer(uint32_t framebuffer, int32_t width, int32_t height) {
  // Replaces the top level and pushes nothing, so levels pushed before stay pushed, and the sign
  // is not changed.
  WindowFramebuffer = framebuffer;
  BindTop(framebuffer, width, height);
}

void RenderTarget_OweWindowDepthClear(int32_t stencil) {
  // Owing twice still costs one clear, done with the stencil value of the later call.
  OwedClear = true;
  OwedStencil = stencil;
}

void RenderTarget_PayOwedClear() {
  // While a texture is the target the debt stays, and is paid by the first call made once the
  // window is back.
  if (!OwedClear || CurrentFramebuffer != WindowFramebuffer) return;
  OwedClear = false;
  if (!GraphicsDevice.glReady) return;
  GLint depthMask = 0, stencilMask = 0, stencilClear = 0;
  GLfloat depthClear = 1.0f;
  gl.GetIntegerv(GL_DEPTH_WRITEMASK, &depthMask);
  gl.GetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
  gl.GetIntegerv(GL_STENCIL_CLEAR_VALUE, &stencilClear);
  gl.GetFloatv(GL_DEPTH_CLEAR_VALUE, &depthClear);
  const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST);
  // glClear obeys the write masks and the scissor box, so a closed mask or a small box left by
  // earlier drawing would keep old depth or stencil values. Both are opened here and put back
  // after the clear.
  gl.DepthMask(GL_TRUE);
  gl.StencilMask(0xFFFFFFFFu);
  gl.Disable(GL_SCISSOR_TEST);
  gl.ClearDepthf(1.0f);
  gl.ClearStencil(OwedStencil);
  gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.DepthMask(GLboolean(depthMask != 0));
  gl.StencilMask(GLuint(stencilMask));
  gl.ClearStencil(stencilClear);
  gl.ClearDepthf(depthClear);
  if (scissor) gl.Enable(GL_SCISSOR_TEST);
}

uint32_t RenderTarget_CurrentFramebuffer() { return CurrentFramebuffer; }
uint32_t RenderTarget_WindowFramebuffer() { return WindowFramebuffer; }
int32_t RenderTarget_Width() { return CurrentWidth; }
int32_t RenderTarget_Height() { return CurrentHeight; }

void RenderTarget_ClearTexture(STexture* texture) {
  if (!texture || !GraphicsDevice.glReady || texture->glTexture == kGLNone || texture->glTexture == 0) return;
  GLuint framebuffer = 0;
  gl.GenFramebuffers(1, &framebuffer);
  BindFile = __FILE__;
  BindLine = __LINE__;
  GR_BindFramebuffer(framebuffer);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glTexture, 0);
  gl.ClearColor(0, 0, 0, 0);
  gl.Disable(GL_SCISSOR_TEST);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  gl.Enable(GL_SCISSOR_TEST);
  // CurrentFramebuffer still names the real target, as the temporary bind was not recorded.
  // Binding it before the delete matters: deleting the bound framebuffer makes GL fall back to
  // framebuffer 0.
  GR_BindFramebuffer(CurrentFramebuffer);
  gl.DeleteFramebuffers(1, &framebuffer);
}

void CreateTexture(STexture* texture, int32_t width, int32_t height) {
  if (!texture || !GraphicsDevice.glReady || texture->glTexture == kGLNone || texture->glTexture == 0) return;
  gl.BindTexture(GL_TEXTURE_2D, texture->glTexture);
  // A filter without mipmaps and clamping to the edge keep the texture complete with a single
  // level and, under OpenGL ES 2, at sizes that are not powers of two.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.GenFramebuffers(1, &texture->framebuffer);
  BindFile = __FILE__;
  BindLine = __LINE__;
  GR_BindFramebuffer(texture->framebuffer);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->glTexture, 0);
  // Flags of 12 ask for both, 4 for depth alone. Stencil alone (8) still gets a depth buffer,
  // because either flag enters the block below.
  const bool depth = (texture->targetFlags & 4) != 0, stencil = (texture->targetFlags & 8) != 0;
  if (depth || stencil) {
    gl.GenRenderbuffers(1, &texture->depthBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, texture->depthBuffer);
    // A packed renderbuffer serves both attachments, so stencilBuffer is not created on this path.
    if (GraphicsDevice.packedDepthStencil) {
      gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, texture->depthBuffer);
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, texture->depthBuffer);
    } else {
      gl.RenderbufferStorage(GL_RENDERBUFFER, GraphicsDevice.depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16,
                             width, height);
      gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, texture->depthBuffer);
      if (stencil && GraphicsDevice.stencil8) {
        gl.GenRenderbuffers(1, &texture->stencilBuffer);
        DebugConsole->Output("StencilID: %d\n", int32_t(texture->stencilBuffer));
        gl.BindRenderbuffer(GL_RENDERBUFFER, texture->stencilBuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, texture->stencilBuffer);
      }
    }
  }
  gl.Viewport(0, 0, width, height);
  gl.Scissor(0, 0, width, height);
  gl.ClearColor(0, 0, 0, 0);
  gl.ClearDepthf(1.0f);
  gl.Disable(GL_SCISSOR_TEST);
  // Fresh renderbuffer storage has undefined contents, so it is cleared before the first draw.
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Enable(GL_SCISSOR_TEST);
  // The viewport and scissor were set to the texture's size by direct GL calls; this puts back the
  // values recorded in appliedViewport.
  GR_SetViewportAndScissor(GraphicsDevice.appliedViewport[0], GraphicsDevice.appliedViewport[1],
                           GraphicsDevice.appliedViewport[2], GraphicsDevice.appliedViewport[3]);
  const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    for (int i = 0; i < 2; ++i) {
      DebugConsole->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    }
  }
  GR_BindFramebuffer(CurrentFramebuffer);
}

int32_t RenderTarget_Push() {
  if (!StackReady) InitStack();
  // Top runs from 0 to 99: at 98 a push still fits, at 99 it is refused.
  if (Top >= kRenderTargetLevels - 1) return 0;
  // The copy describes the framebuffer already bound, so a push needs no GL call and may be popped
  // without a set in between.
  Levels[Top + 1] = Levels[Top];
  ++Top;
  return 1;
}

int32_t RenderTarget_Set(int32_t slot, STexture* texture) {
  // Geometry still in the batch belongs to the old target and has to be drawn before the bind
  // changes.
  Batch_Flush();
  if (slot < 0 || slot >= ColourSlots || !texture) return 0;
  if (!StackReady) InitStack();
  // The framebuffer is read just below and may not exist before the first upload, so the upload
  // comes first.
  if (GraphicsDevice.glReady && (texture->glTexture == kGLNone || texture->glTexture == 0)) {
    GLTexture_Prepare(texture);
  }
  if (slot == 0) {
    if (texture->framebuffer != kGLNone && texture->framebuffer != 0) {
      // This overwrites the top level, so a caller that wants the earlier target back has to push
      // before setting.
      BindTop(texture->framebuffer, texture->width, texture->height);
      SetSign(-1);
    }
  } else if (CurrentFramebuffer != 0 && CurrentFramebuffer != WindowFramebuffer) {
    if (GraphicsDevice.glReady) {
      gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + slot, GL_TEXTURE_2D, texture->glTexture, 0);
    }
    Levels[Top].colourTextures[slot - 1] = texture->glTexture;
  }
  return 1;
}

int32_t RenderTarget_Pop() {
  Batch_Flush();
  if (!StackReady) {
    InitStack();
    return 0;
  }
  if (Top == 0) return 0;
  DetachExtraTextures(Levels[Top]);
  const SRenderTargetLevel below = Levels[Top - 1];
  --Top;
  BindFile = __FILE__;
  BindLine = __LINE__;
  GR_BindFramebuffer(below.framebuffer);
  CurrentFramebuffer = below.framebuffer;
  CurrentWidth = below.width;
  CurrentHeight = below.height;
  // A pop from level 2 to level 1 leaves the sign as it is; only arriving at level 0 sets it to 1.
  if (Top == 0) SetSign(1);
  return 1;
}

void RenderTarget_Reset() {
  for (SRenderTargetLevel& level : Levels) level = SRenderTargetLevel{};
  Top = 0;
  // The next use runs InitStack again and takes the size from the device as it is then.
  StackReady = false;
  BindFile = "";
  BindLine = 0;
}

int32_t RenderTarget_Depth() { return Top; }
const SRenderTargetLevel& RenderTarget_Level(int32_t index) {
  // Out-of-range indices are clamped: -5 gives level 0 and 250 gives level 99. The reference is to
  // the live slot, which later calls overwrite.
  return Levels[index < 0 ? 0 : index >= kRenderTargetLevels ? kRenderTargetLevels - 1 : index];
}
