// The graphics device over OpenGL ES 2: start-up and the capability probe,
// the frame, the device size, viewport and scissor, the 2D view and the
// visible and culling rectangles, the draw colour and alpha, clears, the
// display reset hooks and the release at shutdown. Every entry that touches
// GL does nothing (or returns 0) until GL is ready: a run without a GL
// context goes on without drawing. Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct STexture;
class CDsMap;

struct SGraphicsDevice {
  bool glReady = false;
  bool deferred = false;  // a device to open on demand, not open yet
  bool quiet = false;     // a device opened on demand keeps its own console lines
  int32_t programmable = 1;
  int32_t glMajor = 1, glMinor = 0;
  bool bufferObjects = true;
  bool npotTextures = false;
  bool pvrtc = false;  // PVRTC compressed pages can be uploaded
  bool depth24 = false, packedDepthStencil = false, stencil8 = false;
  bool lodBias = false;
  bool anisotropy = false;
  int32_t maxAnisotropy = 1;
  float maxMipBias = 4.0f;
  int32_t maxTextureSize = 0;
  // GL ES 3's framebuffer blit is there (the application surface is copied
  // onto the window with it when the copy is plain).
  bool framebufferBlit = false;
  // The window stores its pixels blue first and textures may be made so: an
  // application surface of the same order is copied onto it as it is,
  // without converting each pixel.
  bool windowBGRA = false;
  std::string glslVersion = "0";
  int32_t deviceWidth = 0, deviceHeight = 0;
  int32_t displayWidth = 1024, displayHeight = 768;
  int32_t viewport[4] = {};
  int32_t appliedViewport[4] = {};
  uint32_t drawColour = 0xFF000000u;
  uint32_t drawAlpha = 255;
  int32_t whiteTextureId = -1;
  STexture* whiteTexture = nullptr;
  bool inFrame = false;
  bool framePresented = false;
  int32_t presentMicros = 0;
  bool interpolateDefault = false;
  bool keepAspect = false;
  bool vsync = false;
  float viewArea[5] = {-1, -1, -1, -1, -1};
  bool viewIsOrtho = true;
  float viewNear = 1.0f, viewFar = 32000.0f;
  int32_t visibleRect[4] = {};
  bool cullRectDirty = false;
  int32_t cullRect[4] = {};
};
extern SGraphicsDevice GraphicsDevice;

// The GL level a version string gives: "OpenGL ES-CM 1.1" is 1.1, any
// "OpenGL ES N.M" with N of 2 or more counts as 2.0 (the ES 2 renderer);
// anything else leaves major and minor alone. True when it matched.
bool GR_ParseGLVersion(const char* version, int32_t* major, int32_t* minor);

// The device opened on demand. GR_DeviceDeferred: there is one and it is not
// open yet. GR_EnsureDevice: whether GL is ready, opening the deferred device
// first; when it cannot be opened it says so in one line on standard error
// and the run goes on without drawing. Nobody asked for this device, so its
// own console lines (the capability probe, the texture uploads) are kept back
// unless VANTOR_DEVICE_LOG is set, which also has it say when it opens.
bool GR_DeviceDeferred();
bool GR_EnsureDevice();
// Entries that keep their state while the device is deferred: ready or deferred.
bool GR_DeviceUsable();
// A clear (flags: 1 colour, 2 depth, 4 stencil) kept while the device is
// deferred; false when it cannot be kept (it does not cover the whole window).
bool GR_DeferClear(uint32_t colour, int32_t stencil, int32_t flags, float depth);
uint32_t GR_DeferredWindowColour();
// What a surface holds while the device is deferred: the colour it was filled
// with, else its first contents (0, transparent black).
void GR_DeferSurfaceColour(int32_t surface, uint32_t colour);
uint32_t GR_DeferredSurfaceColour(int32_t surface);
void GR_ForgetDeferredSurface(int32_t surface);
// How many times a device was opened on demand.
int32_t GR_DeferredOpenCount();

// Start-up with the general header's window size and flags (bit 3 linear
// filtering by default, bit 4 keep the aspect ratio). Makes the host's
// offscreen context first when one was asked for and none is current; when
// it cannot be made, says so in one line and goes on without drawing.
bool GR_D3D_Init(void* handle, int32_t width, int32_t height, uint32_t flags);
int32_t GR_D3D_InitGL(void* handle, int32_t width, int32_t height, uint32_t flags);
void GR_ProbeGLCapabilities();
void GR_GetGLInfo(CDsMap* map);
void GR_D3D_PostInit();
int32_t GR_D3D_StartFrame();
int32_t GR_D3D_EndFrame(bool present);
void GR_BeginFrameGL();
void GR_EndFrameGL();
void GR_MarkFramePresented();
void GR_D3D_SetSize(int32_t width, int32_t height);
void GR_D3D_GetSize(int32_t* width, int32_t* height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_SetViewportAndScissor(int32_t x, int32_t y, int32_t w, int32_t h);
void GR_D3D_SetView2D(float x, float y, float w, float h, float angle);
void GR_SetVisibleRect(float x, float y, float w, float h, float angle);
void GR_MarkViewBoundsDirty();
void GR_UpdateViewBounds();
void GR_D3D_PollDevice();
int32_t GR_D3D_ResetDisplay();
int32_t GR_D3D_ResetDevice();
void GR_D3D_ReleaseGL();
void GR_D3D_Finish();
bool GR_ShadersSupported();

uint32_t GR_MakeColour(int32_t r, int32_t g, int32_t b);
void GR_SetColour(uint32_t colour);
void GR_SetAlpha(float alpha);
uint32_t GR_GetColour();
float GR_GetAlpha();
// Clears colour, depth and stencil of the current target (alpha in the top byte).
void GR_Clear(uint32_t colour);
void GR_ClearAlpha(uint32_t colour, float alpha);

// Back ends of the display_* built-ins.
void GR_Display_SetVsync(bool on);
void GR_Display_SetAntialias(int32_t level);
int32_t GR_Display_GetWidth();
int32_t GR_Display_GetHeight();
int32_t GR_Display_GetFrequency();
int32_t GR_Display_GetColourDepth();
