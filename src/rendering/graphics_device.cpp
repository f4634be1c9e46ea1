/*
 * Starts the GL device, keeps its size, view, colour and frame state, and releases its resources
 * at the end. GR_D3D_Init leaves the device ready, deferred or absent; GraphicsDevice holds the
 * state for all three, and Deferred holds what OpenDeferredDevice must replay if GL is opened
 * late. Setters record their values first and call GL only once glReady is set. A view change
 * passes through GR_D3D_SetView2D into the matrices and the visible rectangle, and
 * GR_UpdateViewBounds derives the culling rectangle from that on request. Queued vertices must be
 * flushed before the viewport changes or the target is cleared.
 */
#include "rendering/graphics_device.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/colour.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "host/window.h"
#include "library/ds_map.h"
#include "rendering/batch.h"
#include "rendering/debug_overlay.h"
#include "rendering/default_shaders.h"
#include "rendering/gl_texture.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"
#include "rendering/shader_program.h"
#include "rendering/shaders.h"
#include "rendering/vertex_buffers.h"
#include "rendering/surfaces.h"
#include "rendering/texture_table.h"

SGraphicsDevice GraphicsDevice;

namespace {

constexpr GLenum kMaxTextureLodBias = 0x84FD;  // GL_EXT_texture_lod_bias (a GL ES 1 extension)

// glGetString gives null when it fails, so callers must be ready for a null result.
const char* GLText(GLenum name) {
  const GLubyte* text = gl.GetString(name);
  return text ? reinterpret_cast<const char*>(text) : nullptr;
}

// Matches whole names in a space-separated list. A plain substring test would find GL_OES_depth24
// inside a longer name such as GL_OES_depth24_more, so a hit must have a space or an end of the
// list on both sides; otherwise the search resumes one character further on. A null list has no
// extensions.
bool HasExtension(const char* list, const char* name) {
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
    // The test for the start of the list comes first, so at[-1] is not read before the string.
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// The host's context at start-up: the window's, sized to the game, or an
// offscreen one when the program asked for one.
void MakeOffscreenContext(int32_t width, int32_t height) {
  std::string error;
  // A failure that leaves no error text prints nothing.
  if (!Host_GLContext_Prepare(width, height, error) && !error.empty()) {
    std::fprintf(stderr, "vantor: no offscreen GL ES context (%s); running without drawing\n", error.c_str());
  }
}

// The device opened on demand: the game's window flags, whether a frame was
// begun while it was deferred, the window's last clear, the one surface
// filled while deferred (the application surface of a room drawn without a
// device) and how often a device was opened.
struct SDeferred {
  uint32_t flags = 0;
  bool inFrame = false;
  uint32_t windowColour = 0;
  int32_t windowStencil = 0;
  float windowDepth = 1.0f;
  int32_t surface = -1;
  uint32_t surfaceColour = 0;
  int32_t opened = 0;
};
SDeferred Deferred;

// Opens the deferred device and gives GL every state kept meanwhile: the
// render states, the active texture stage, the viewport and scissor, the
// matrices, the current program, the window's clear and a filled surface.
// No surface is the target and no vertex is queued while it is deferred
// (setting a target and the first vertex open it).
bool OpenDeferredDevice() {
  // Cleared before the attempt, so a failed open is not tried again: GR_EnsureDevice and
  // GR_DeviceUsable both return false afterwards.
  GraphicsDevice.deferred = false;
  const int32_t width = GraphicsDevice.displayWidth, height = GraphicsDevice.displayHeight;
  std::string error;
  if (!Host_GLContext_Create(width, height, error)) {
    std::fprintf(stderr, "vantor: no offscreen GL ES context (%s); drawing does nothing\n", error.c_str());
    return false;
  }
  ++Deferred.opened;
  IConsole* const console = DebugConsole;
  // DebugConsole is a shared pointer, so swapping it also diverts the lines of the calls made
  // below. It must be put back before the function returns.
  if (GraphicsDevice.quiet) DebugConsole = ReleaseConsole;
  else DebugConsole->Output("OpenGL: device opened on demand\n");
  // While deferred, framebuffer 0 was bound with the game's size; the context's own framebuffer
  // and size replace it here.
  RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
  // GR_D3D_InitGL sets both options again from the start-up flags, so values changed since then
  // are carried over the call.
  const bool interpolate = GraphicsDevice.interpolateDefault, keepAspect = GraphicsDevice.keepAspect;
  GR_D3D_InitGL(nullptr, GraphicsDevice.deviceWidth, GraphicsDevice.deviceHeight, Deferred.flags);
  GraphicsDevice.interpolateDefault = interpolate;
  GraphicsDevice.keepAspect = keepAspect;
  gl.ActiveTexture(GL_TEXTURE0 + GLTexture_GetActiveStage());
  CRenderStateManager::ApplyAll();
  // The scissor box limits a clear, so it is widened to the whole window for the kept clear and
  // then put back. The four values are copied because v points into appliedViewport, which the
  // widening call overwrites.
  const int32_t* v = GraphicsDevice.appliedViewport;
  const int32_t applied[4] = {v[0], v[1], v[2], v[3]};
  GR_SetViewportAndScissor(0, 0, width, height);
  GR_D3D_Clear(Deferred.windowColour, Deferred.windowStencil, 7, Deferred.windowDepth);
  GR_SetViewportAndScissor(applied[0], applied[1], applied[2], applied[3]);
  // Copies keep the arguments apart from GR_Matrices itself while the matrices are set again.
  float matrices[3][16];
  std::memcpy(matrices, GR_Matrices, sizeof matrices);
  GR_SetMatrices(matrices[MATRIX_WORLD], matrices[MATRIX_VIEW], matrices[MATRIX_PROJECTION]);
  const int32_t program = ShaderProgram_Requested();
  // Selects program -1 before the requested one, so that the second selection is a change and not
  // a repeat, unless -1 was requested.
  ShaderProgram_SetCurrent(-1);
  ShaderProgram_UseCurrent();
  ShaderProgram_SetCurrent(program);
  ShaderProgram_UseCurrent();
  // A frame begun while deferred is begun in GL only now, because GR_BeginFrameGL returns at once
  // until glReady is set.
  if (Deferred.inFrame) GR_BeginFrameGL();
  const int32_t surface = Deferred.surface;
  // Forgotten before the surface is used, so nothing called from here still sees the fill as
  // pending. The surface may have gone since, hence the existence test.
  Deferred.surface = -1;
  if (surface >= 0 && Surface_Exists(surface) && Surface_SetTarget(0, surface)) {
    GR_D3D_Clear(Deferred.surfaceColour, 0, 7, 1.0f);
    Surface_ResetTarget();
  }
  DebugConsole = console;
  return true;
}

}  // namespace

bool GR_DeviceDeferred() { return GraphicsDevice.deferred && !GraphicsDevice.glReady; }

bool GR_EnsureDevice() {
  if (GraphicsDevice.glReady) return true;
  if (!GraphicsDevice.deferred) return false;
  return OpenDeferredDevice();
}

bool GR_DeviceUsable() { return GraphicsDevice.glReady || GraphicsDevice.deferred; }

// Keeps a clear for OpenDeferredDevice to replay. False also comes back when the device is already
// open or there is none, and the clear is then not recorded.
bool GR_DeferClear(uint32_t colour, int32_t stencil, int32_t flags, float depth) {
  if (!GR_DeviceDeferred()) return false;
  // The scissor box is the viewport: a clear of the whole window only.
  const int32_t* v = GraphicsDevice.appliedViewport;
  // With a 640 by 480 target, a box of 0, 0, 640, 480 passes, but 0, 0, 320, 480 gives 0 + 320 <
  // 640 and is refused, because the replay covers the whole window.
  if (v[0] > 0 || v[1] > 0 || v[0] + v[2] < RenderTarget_Width() || v[1] + v[3] < RenderTarget_Height()) return false;
  // A part whose bit is not set keeps its earlier value: a clear with flags 1 changes the colour
  // and leaves the kept depth and stencil alone.
  if (flags & 1) Deferred.windowColour = colour;
  if (flags & 2) Deferred.windowDepth = depth;
  if (flags & 4) Deferred.windowStencil = stencil;
  return true;
}

uint32_t GR_DeferredWindowColour() { return Deferred.windowColour; }

// Holds one surface at a time: filling another replaces the first, whose colour then reads as 0.
void GR_DeferSurfaceColour(int32_t surface, uint32_t colour) {
  Deferred.surface = surface;
  Deferred.surfaceColour = colour;
}

uint32_t GR_DeferredSurfaceColour(int32_t surface) {
  // Without the test for 0 or more, an argument of -1 would match the mark for no surface.
  return surface >= 0 && surface == Deferred.surface ? Deferred.surfaceColour : 0;
}

void GR_ForgetDeferredSurface(int32_t surface) {
  if (surface == Deferred.surface) Deferred.surface = -1;
}

int32_t GR_DeferredOpenCount() { return Deferred.opened; }

bool GR_ParseGLVersion(const char* version, int32_t* major, int32_t* minor) {
  if (!version) return false;
  bool matched = false;
  // Needs its own test, since the loop below looks for "OpenGL ES " with a space and so misses
  // "ES-CM".
  if (std::strstr(version, "OpenGL ES-CM 1.1")) {
    *major = 1;
    *minor = 1;
    matched = true;
  }
  for (const char* at = std::strstr(version, "OpenGL ES "); at; at = std::strstr(at + 1, "OpenGL ES ")) {
    const char* number = at + std::strlen("OpenGL ES ");
    if (number[0] >= '0' && number[0] <= '9') {
      // atoi stops at the first character that is not a digit, so "OpenGL ES 3.2" gives 3 and is
      // recorded as 2.0. A lower number does not end the search; a later match may still count.
      if (std::atoi(number) >= 2) {
        *major = 2;
        *minor = 0;
        return true;
      }
    }
  }
  return matched;
}

// Returns true in all three outcomes: result starts at 1, and GR_D3D_InitGL returns 1 too. Without
// a context the size, matrices and view are still set, so a run without drawing has usable values.
bool GR_D3D_Init(void* handle, int32_t width, int32_t height, uint32_t flags) {
  MakeOffscreenContext(width, height);
  GraphicsDevice.deferred = GraphicsDevice.quiet = false;
  if (!Host_GLContext_Ready() && Host_OffscreenOnDemand() && width > 0 && height > 0) {
    // The context made later is of the game's size and at least GL ES 2,
    // which is what the probe then finds.
    GraphicsDevice.deferred = true;
    GraphicsDevice.quiet = std::getenv("VANTOR_DEVICE_LOG") == nullptr;
    // Drops everything held from an earlier start-up except the count of opened devices.
    Deferred = SDeferred{.flags = flags, .opened = Deferred.opened};
    GraphicsDevice.displayWidth = width;
    GraphicsDevice.displayHeight = height;
    GraphicsDevice.glMajor = 2;
    GraphicsDevice.glMinor = 0;
    GraphicsDevice.bufferObjects = true;
    GraphicsDevice.npotTextures = true;
  }
  if (Host_GLContext_Ready()) {
    GraphicsDevice.displayWidth = Host_GLContext_Width();
    GraphicsDevice.displayHeight = Host_GLContext_Height();
  }
  // Each side is capped on its own: 800 by 900 on a 1280 by 720 display gives 800 by 720. With
  // neither a context nor a deferred device, the cap is the display size already held, 1024 by 768
  // at first.
  GraphicsDevice.deviceWidth = std::min(width, GraphicsDevice.displayWidth);
  GraphicsDevice.deviceHeight = std::min(height, GraphicsDevice.displayHeight);
  int32_t result = 1;
  if (Host_GLContext_Ready()) {
    RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), Host_GLContext_Width(), Host_GLContext_Height());
    result = GR_D3D_InitGL(handle, GraphicsDevice.deviceWidth, GraphicsDevice.deviceHeight, flags);
  } else {
    // GR_D3D_InitGL is not run on this path, so the two option bits are read here.
    GraphicsDevice.interpolateDefault = (flags & 8) != 0;
    GraphicsDevice.keepAspect = (flags & 16) != 0;
    // GR_DeferClear and the vertical flip of the viewport need a target size before there is a
    // context.
    if (GraphicsDevice.deferred) RenderTarget_BindFramebuffer(0, width, height);
  }
  float identity[16];
  Matrix_Identity(identity);
  // Set here because GR_D3D_SetView2D below passes null for the world matrix.
  GR_SetMatrix(MATRIX_WORLD, identity);
  CRenderStateManager::Init();
  GR_D3D_ResetRenderState();
  // A deferred device starts from the same clear when it opens.
  if (!GR_DeviceDeferred()) GR_D3D_Clear(0, 0, 7, 1.0f);
  if (GR_DeviceUsable()) {
    Batch_Flush();
    // The first viewport and view span the whole display, not the capped device size that
    // GR_D3D_SetSize works with.
    const int32_t viewport[4] = {0, 0, GraphicsDevice.displayWidth, GraphicsDevice.displayHeight};
    std::memcpy(GraphicsDevice.viewport, viewport, sizeof viewport);
    GR_SetViewportAndScissor(0, 0, GraphicsDevice.displayWidth, GraphicsDevice.displayHeight);
  }
  GR_D3D_SetView2D(0, 0, float(GraphicsDevice.displayWidth), float(GraphicsDevice.displayHeight), 0);
  // Made once: the id outlives a second start-up, until GR_D3D_Finish sets it back to -1.
  if (GraphicsDevice.whiteTextureId == -1 && GraphicsDevice.glReady) {
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    GraphicsDevice.whiteTextureId = Texture_CreateFromMemory(1, 1, white, 4);
  } else if (GraphicsDevice.whiteTextureId == -1 && GR_DeviceUsable()) {
    // The same texture, uploaded at its first bind (and made without the upload's console line).
    STexture* white = GLTexture_Create(1, 1, 0, 0, 6);
    std::memset(white->cpuPixels, 0xFF, 4);
    GraphicsDevice.whiteTextureId = Texture_CreateFromObject(white, 1, 1);
  }
  if (GraphicsDevice.whiteTextureId != -1) GraphicsDevice.whiteTexture = Texture_GetObject(GraphicsDevice.whiteTextureId);
  DebugOverlay_Init();
  return result != 0;
}

int32_t GR_D3D_InitGL(void* handle, int32_t width, int32_t height, uint32_t flags) {
  // Raised before the set-up below, so that code called from it which asks GR_EnsureDevice is told
  // the device is there.
  GraphicsDevice.glReady = true;
  gl.DepthRangef(0, 1);
  gl.Enable(GL_SCISSOR_TEST);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_STENCIL_TEST);
  gl.Disable(GL_DITHER);
  gl.DepthFunc(GL_LEQUAL);
  GR_ProbeGLCapabilities();
  GraphicsDevice.interpolateDefault = (flags & 8) != 0;
  GraphicsDevice.keepAspect = (flags & 16) != 0;
  if (GraphicsDevice.programmable == 1) {
    GLTexture_CreateDefault();
    ShaderProgram_CompileAll();
    Shader_CreateDefaultShaders();
  }
  return 1;
}

// Needs a current context. Many flags are only ever raised here, so a capability that is not found
// keeps its earlier value; framebufferBlit, windowBGRA and pvrtc are assigned either way.
void GR_ProbeGLCapabilities() {
  SGraphicsDevice& d = GraphicsDevice;
  const char* version = GLText(GL_VERSION);
  DebugConsole->Output("OpenGL: version string %s\n", version ? version : "");
  const char* vendor = GLText(GL_VENDOR);
  DebugConsole->Output("OpenGL: vendor string %s\n", vendor ? vendor : "");
  GLint maxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  d.maxTextureSize = maxSize;
  d.glslVersion.assign(1, '0');
  if (d.programmable == 1) {
    if (const char* glsl = GLText(GL_SHADING_LANGUAGE_VERSION)) {
      d.glslVersion = glsl;
      DebugConsole->Output("OpenGL GLSL: version string %s\n", glsl);
    } else {
      DebugConsole->Output("Error finding GLSL version, using 0\n");
    }
  }
  // An unmatched string leaves the level as it was; the initial 1.0 passes neither test below.
  GR_ParseGLVersion(version, &d.glMajor, &d.glMinor);
  const bool level2 = d.glMajor >= 2;
  if (level2 || (d.glMajor == 1 && d.glMinor >= 1)) {
    d.bufferObjects = true;
    DebugConsole->Output("OpenGL: VBOs supported\n");
    if (level2) {
      d.npotTextures = true;
      DebugConsole->Output("OpenGL: Non-power-of-two textures supported\n");
    }
  }
  const char* extensions = GLText(GL_EXTENSIONS);
  DebugConsole->Output("Extensions:\n%s\n", extensions ? extensions : "");
  {
    const char* es = version ? std::strstr(version, "OpenGL ES ") : nullptr;
    // Reads the number again because glMajor stops at 2 and cannot tell ES 3 from ES 2. The
    // function pointer is tested too, so the flag also promises that the call can be made.
    d.framebufferBlit = gl.BlitFramebuffer && es && std::atoi(es + std::strlen("OpenGL ES ")) >= 3;
    // Only framebuffer 0 is the window itself, so a host that draws into another framebuffer does
    // not get this.
    d.windowBGRA = d.framebufferBlit && HasExtension(extensions, "GL_EXT_texture_format_BGRA8888") &&
                   Host_GLContext_Framebuffer() == 0 && Host_Window_IsOpen() && Host_Window_BlueFirst();
  }
  if (HasExtension(extensions, "GL_OES_depth24")) {
    d.depth24 = true;
    DebugConsole->Output("OpenGL: 24bit depth supported\n");
  }
  if (HasExtension(extensions, "GL_OES_packed_depth_stencil")) {
    d.packedDepthStencil = true;
    DebugConsole->Output("OpenGL: packed 24bit depth/8bit stencil supported\n");
  }
  // ES 2 has 8-bit stencil buffers in its core, so level 2 needs no extension.
  if (HasExtension(extensions, "GL_OES_stencil8") || level2) {
    d.stencil8 = true;
    DebugConsole->Output("OpenGL: seperate 8bit stencil supported\n");
  }
  // Asked at level 1.1 only; at other levels maxMipBias is left as it was.
  if (d.glMajor == 1 && d.glMinor == 1 && HasExtension(extensions, "GL_EXT_texture_lod_bias")) {
    d.lodBias = true;
    gl.GetFloatv(kMaxTextureLodBias, &d.maxMipBias);
    DebugConsole->Output("Max mip bias = %f\n", double(d.maxMipBias));
  }
  if (HasExtension(extensions, "GL_EXT_texture_filter_anisotropic")) {
    // Empties the queue of older errors, so that the check after TexParameterf speaks for that
    // call alone. Support is claimed only if GL accepts the parameter, not on the extension name
    // alone.
    while (gl.GetError() != GL_NO_ERROR) {
    }
    gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
    if (gl.GetError() == GL_NO_ERROR) {
      d.anisotropy = true;
      GLfloat maximum = 1;
      gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
      d.maxAnisotropy = int32_t(maximum);
      DebugConsole->Output("Anisotropic filtering supported, max aniso %d\n", d.maxAnisotropy);
    }
  }
  d.pvrtc = HasExtension(extensions, "GL_IMG_texture_compression_pvrtc");
  if (HasExtension(extensions, "GL_OES_texture_npot")) {
    d.npotTextures = true;
    DebugConsole->Output("OpenGL: Non-power-of-two textures supported (through extension)\n");
  }
}

// The strings exist only with a context, so this opens a deferred device. When that fails the map
// is left untouched.
void GR_GetGLInfo(CDsMap* map) {
  if (!map || !GR_EnsureDevice()) return;
  auto text = [](GLenum name) {
    const char* value = GLText(name);
    return value ? value : "";
  };
  map->AddStringKey("GL_VERSION", text(GL_VERSION), 0);
  map->AddStringKey("GL_VENDOR", text(GL_VENDOR), 0);
  map->AddStringKey("GL_RENDERER", text(GL_RENDERER), 0);
  map->AddStringKey("GL_EXTENSIONS", text(GL_EXTENSIONS), 0);
  map->AddStringKey("GL_SHADING_LANGUAGE_VERSION",
                    GraphicsDevice.programmable == 1 ? text(GL_SHADING_LANGUAGE_VERSION) : "0", 0);
  GLint maxSize = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Stored as a number with no text; 1024 is used when the query leaves maxSize at 0.
  map->AddStringKey("GL_MAX_TEXTURE_SIZE", nullptr, maxSize > 0 ? maxSize : 1024);
}

void GR_D3D_PostInit() {}

// Returns 1 only when GL is ready. For a deferred device it notes the frame, so that
// OpenDeferredDevice can begin it if the device is opened midway, and still returns 0.
int32_t GR_D3D_StartFrame() {
  if (!GraphicsDevice.glReady) {
    if (GR_DeviceDeferred()) {
      Deferred.inFrame = true;
      GraphicsDevice.framePresented = false;
    }
    return 0;
  }
  if (Profiler_On) Profiler_Push(6, 25);
  GR_BeginFrameGL();
  if (Profiler_On) Profiler_Pop();
  return 1;
}

int32_t GR_D3D_EndFrame(bool present) {
  if (!GraphicsDevice.glReady) {
    // A deferred frame counts as presented only if it was begun; the mark is dropped in either
    // case.
    if (GR_DeviceDeferred() && Deferred.inFrame && present) GR_MarkFramePresented();
    Deferred.inFrame = false;
    return 0;
  }
  if (Profiler_On) Profiler_Push(6, 26);
  // Read before GR_EndFrameGL clears it. An end without a begin then neither marks a frame as
  // presented nor changes presentMicros.
  const bool wasInFrame = GraphicsDevice.inFrame;
  GR_EndFrameGL();
  if (wasInFrame) {
    const int64_t start = Timing_Time();
    if (present) GR_MarkFramePresented();
    GraphicsDevice.presentMicros = int32_t(Timing_Time() - start);
  }
  if (Profiler_On) Profiler_Pop();
  return 1;
}

void GR_BeginFrameGL() {
  // A second begin within a frame is ignored, so framePresented and the frame timing are not reset
  // halfway.
  if (GraphicsDevice.inFrame || !GraphicsDevice.glReady) return;
  GraphicsDevice.inFrame = true;
  DebugOverlay_BeginFrameTiming();
  // The pop depends on the push having returned true, which keeps the two in balance.
  if (DebugOverlay_PushMarker(0xFF4040FFu, "glFlush")) DebugOverlay_PopMarker();
  GraphicsDevice.framePresented = false;
  GLTexture_BindDefault();
}

void GR_EndFrameGL() {
  if (!GraphicsDevice.inFrame) return;
  // Drawn before the flush, so that whatever the overlay queues goes out with this frame.
  DebugOverlay_Draw();
  if (GraphicsDevice.glReady) {
    Batch_Flush();
    Batch_Reset();
    if (GraphicsDevice.programmable == 1) {
      // The tracked stage and GL's active unit both return to 0, so they agree when the next frame
      // starts.
      GLTexture_SetActiveStage(0);
      gl.ActiveTexture(GL_TEXTURE0);
    }
  }
  GraphicsDevice.inFrame = false;
}

void GR_MarkFramePresented() { GraphicsDevice.framePresented = true; }

void GR_D3D_SetSize(int32_t width, int32_t height) {
  width = std::min(width, GraphicsDevice.displayWidth);
  height = std::min(height, GraphicsDevice.displayHeight);
  // Compared after capping: on a 1280 by 720 display, asking for 1920 by 1080 twice changes
  // nothing the second time.
  if (width == GraphicsDevice.deviceWidth && height == GraphicsDevice.deviceHeight) return;
  GraphicsDevice.deviceWidth = width;
  GraphicsDevice.deviceHeight = height;
  if (GR_DeviceUsable()) {
    Batch_Flush();
    const int32_t viewport[4] = {0, 0, width, height};
    std::memcpy(GraphicsDevice.viewport, viewport, sizeof viewport);
    GR_SetViewportAndScissor(0, 0, width, height);
  }
  GR_D3D_SetView2D(0, 0, float(width), float(height), 0);
}

void GR_D3D_GetSize(int32_t* width, int32_t* height) {
  *width = GraphicsDevice.deviceWidth;
  *height = GraphicsDevice.deviceHeight;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!GR_DeviceUsable()) return;
  // Vertices queued under the old viewport must be drawn before it changes.
  Batch_Flush();
  // viewport keeps what was asked for here, while appliedViewport follows each
  // GR_SetViewportAndScissor call, including the temporary ones in OpenDeferredDevice.
  const int32_t viewport[4] = {x, y, w, h};
  std::memcpy(GraphicsDevice.viewport, viewport, sizeof viewport);
  GR_SetViewportAndScissor(x, y, w, h);
}

void GR_SetViewportAndScissor(int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t applied[4] = {x, y, w, h};
  // Stored before the flip and before the glReady test, so a deferred device remembers the box,
  // and applying the stored values again does not flip them twice.
  std::memcpy(GraphicsDevice.appliedViewport, applied, sizeof applied);
  // GL counts y from the bottom: on a target 480 high, a box at y 10 and 100 high moves to 480 -
  // 10 - 100 = 370.
  if (RenderTarget_VerticalSign == 1) y = RenderTarget_Height() - y - h;
  if (!GraphicsDevice.glReady) return;
  gl.Enable(GL_SCISSOR_TEST);
  gl.Viewport(x, y, w, h);
  gl.Scissor(x, y, w, h);
}

void GR_D3D_SetView2D(float x, float y, float w, float h, float angle) {
  const float area[5] = {x, y, w, h, angle};
  std::memcpy(GraphicsDevice.viewArea, area, sizeof area);
  GR_SetVisibleRect(x, y, w, h, angle);
  const float cx = x + w / 2, cy = y + h / 2;
  // The up vector turns against the angle: 0 degrees gives (0, 1, 0) and 90 degrees gives about
  // (-1, 0, 0).
  const float up[3] = {std::sin(-angle * kDegToRad), std::cos(-angle * kDegToRad), 0};
  const float sign = float(RenderTarget_VerticalSign);
  float view[16], projection[16];
  GraphicsDevice.viewNear = 1.0f;
  GraphicsDevice.viewFar = 32000.0f;
  if (GR_3DMode && GR_D3D_GetPerspective()) {
    // The eye stands w away from the plane z = 0. A near plane of 1 by h / w at distance 1 then
    // grows to w by h at that plane, so 640 by 480 still fills the view.
    const float eye[3] = {cx, cy, -w}, target[3] = {cx, cy, 0};
    Matrix_BuildLookAt(view, eye, target, up);
    GraphicsDevice.viewIsOrtho = false;
    Matrix_BuildPerspective(projection, 1.0f, sign * (h / w), 1.0f, 32000.0f);
  } else {
    // From -16000, with near 1 and far 32000, depths from -15999 to 16000 are in view, which puts
    // z = 0 near the middle.
    const float eye[3] = {cx, cy, -16000.0f}, target[3] = {cx, cy, 0};
    Matrix_BuildLookAt(view, eye, target, up);
    GraphicsDevice.viewIsOrtho = true;
    // The sign of the height decides which way up the picture is: 2D uses the opposite sign to 3D
    // mode, and RenderTarget_VerticalSign turns either one over.
    Matrix_BuildOrtho(projection, w, GR_3DMode ? sign * h : -(sign * h), 1.0f, 32000.0f);
  }
  GR_SetMatrices(nullptr, view, projection);
}

// Stores left, top, right and bottom as whole numbers. A turned view gets the upright box around
// it, which is larger than the view itself at most angles.
void GR_SetVisibleRect(float x, float y, float w, float h, float angle) {
  int32_t* r = GraphicsDevice.visibleRect;
  GraphicsDevice.cullRectDirty = true;  // the culling rectangle follows the visible one
  if (std::fabs(angle) < 0.001f) {
    // The margins push the edges outwards before the fraction is cut off: x 10.5 and w 100 give
    // int(9.501) = 9 and int(111.499) = 111.
    r[0] = int32_t(x - 0.999f);
    r[1] = int32_t(y - 0.999f);
    r[2] = int32_t(x + 0.999f + w);
    r[3] = int32_t(y + 0.999f + h);
    return;
  }
  const float a = angle * kDegToRad;
  // The box keeps the view's centre: 640 by 480 at 0, 0 turned by 90 degrees is about 480 wide and
  // 640 high, so it runs from about 80 to 560 across.
  const float rw = std::fabs(std::cos(a)) * w + std::fabs(std::sin(a)) * h;
  const float rh = std::fabs(std::cos(a)) * h + std::fabs(std::sin(a)) * w;
  r[0] = int32_t(x + (w - rw) / 2);
  r[2] = int32_t(x + (w + rw) / 2);
  r[1] = int32_t(y + (h - rh) / 2);
  r[3] = int32_t(y + (h + rh) / 2);
}

// The culling rectangle depends on the world matrix as well, so a change of that matrix needs this
// mark.
void GR_MarkViewBoundsDirty() { GraphicsDevice.cullRectDirty = true; }

void GR_UpdateViewBounds() {
  if (!GraphicsDevice.cullRectDirty) return;
  float m[16];
  GR_GetMatrix(MATRIX_WORLD, m);
  // The inverse takes the visible rectangle back to coordinates from before the world matrix. With
  // a world scale of 2, a visible 0 to 640 becomes 0 to 320.
  Matrix_Invert(m);
  const int32_t* r = GraphicsDevice.visibleRect;
  const float corners[4][2] = {{float(r[0]), float(r[1])}, {float(r[2]), float(r[1])},
                               {float(r[0]), float(r[3])}, {float(r[2]), float(r[3])}};
  int32_t* c = GraphicsDevice.cullRect;
  // A turned world can make any corner the outermost one, so all four are tried; the first sets
  // the starting bounds in place of the old ones.
  for (int i = 0; i < 4; ++i) {
    const int32_t x = int32_t(m[0] * corners[i][0] + m[4] * corners[i][1] + m[12]);
    const int32_t y = int32_t(m[1] * corners[i][0] + m[5] * corners[i][1] + m[13]);
    if (i == 0 || x < c[0]) c[0] = x;
    if (i == 0 || y < c[1]) c[1] = y;
    if (i == 0 || x > c[2]) c[2] = x;
    if (i == 0 || y > c[3]) c[3] = y;
  }
  GraphicsDevice.cullRectDirty = false;
}

void GR_D3D_PollDevice() {}

int32_t GR_D3D_ResetDisplay() {
  Surface_FreeAll();
  const int32_t reset = GR_D3D_ResetDevice();
  if (reset != 1) return reset;
  GR_D3D_Clear(0, 0, 7, 1.0f);
  // With Run_Version2 set, the render states held now are applied again; otherwise they are reset.
  if (Run_Version2) {
    CRenderStateManager::ApplyAll();
  } else {
    GR_D3D_ResetRenderState();
  }
  return 1;
}

int32_t GR_D3D_ResetDevice() { return 1; }

void GR_D3D_ReleaseGL() {
  // A deferred device that was never opened has no GL objects to release. Surfaces and the white
  // texture are left to GR_D3D_Finish.
  if (!GraphicsDevice.glReady) return;
  VertexBuffer_ReleaseDeviceObjects();
  ShaderProgram_DeleteAllGL();
  GLTexture_FreeDefault();
  Shader_ResetDefaultShaders();
  Shader_FreeAll();
  ShaderProgram_FreeAll();
}

void GR_D3D_Finish() {
  Surface_FreeAll();
  if (GraphicsDevice.whiteTextureId != -1) {
    Texture_Free(GraphicsDevice.whiteTextureId);
    GraphicsDevice.whiteTexture = nullptr;
    // Back to -1, so that a repeated call skips the texture and a new GR_D3D_Init makes another.
    GraphicsDevice.whiteTextureId = -1;
  }
}

bool GR_ShadersSupported() { return GraphicsDevice.programmable == 1; }

// Red goes in the lowest byte: 255, 128, 0 gives 0x0080FF. Each part is cut to 8 bits, so 256
// becomes 0, and the top byte stays 0.
uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b) {
  return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16;
}

// The top byte of the argument is ignored: with drawAlpha 128, 0xFF0000FF is stored as 0x800000FF.
void GR_SetColour(uint32_t colour) { GraphicsDevice.drawColour = GraphicsDevice.drawAlpha << 24 | (colour & 0xFFFFFF); }

void GR_SetAlpha(float alpha) {
  GraphicsDevice.drawAlpha = Colour_FromFloat(alpha);  // a NaN counts as 1
  GraphicsDevice.drawColour = GraphicsDevice.drawAlpha << 24 | (GraphicsDevice.drawColour & 0xFFFFFF);
}

uint32_t GR_GetColour() { return GraphicsDevice.drawColour; }
// The factor is 1 / 255. Alpha is held in 8 bits, so 0.5 does not read back exactly.
float GR_GetAlpha() { return float(GraphicsDevice.drawAlpha) * 0.003921569f; }

void GR_Clear(uint32_t colour) {
  // Without the flush, vertices queued before the clear would be drawn on top of it.
  Batch_Flush();
  GR_D3D_Clear(colour, 0, 7, 1.0f);
}

void GR_ClearAlpha(uint32_t colour, float alpha) {
  // The alpha argument replaces whatever the colour had in its top byte.
  GR_Clear((colour & 0xFFFFFF) | uint32_t(Colour_FromFloat(alpha)) << 24);
}

void GR_Display_SetVsync(bool on) { GraphicsDevice.vsync = on; }
void GR_Display_SetAntialias(int32_t level) {}
int32_t GR_Display_GetWidth() { return GraphicsDevice.displayWidth; }
int32_t GR_Display_GetHeight() { return GraphicsDevice.displayHeight; }
// Fixed answers; neither the frequency nor the colour depth is asked of the host.
int32_t GR_Display_GetFrequency() { return 60; }
int32_t GR_Display_GetColourDepth() { return 32; }
