/*
 * Gives the renderer one current GL ES 2 context, either offscreen through EGL with a framebuffer
 * object of its own or taken from the host window. Create and UseWindow each tear down the
 * previous context first, bind the gl table once a context is current, and set Ready only when
 * everything worked. Prepare keeps a ready context, fits a window to the requested size, or
 * creates an offscreen context if that is allowed. The state is held in file-level variables, and
 * Kind tells Destroy which of its two teardown paths applies.
 */
#include "host/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>

#include "host/gl_calls.h"
#include "host/window.h"

namespace {

struct SEGLCalls {
  decltype(&eglGetProcAddress) GetProcAddress;
  decltype(&eglInitialize) Initialize;
  decltype(&eglTerminate) Terminate;
  decltype(&eglBindAPI) BindAPI;
  decltype(&eglChooseConfig) ChooseConfig;
  decltype(&eglCreateContext) CreateContext;
  decltype(&eglDestroyContext) DestroyContext;
  decltype(&eglCreatePbufferSurface) CreatePbufferSurface;
  decltype(&eglDestroySurface) DestroySurface;
  decltype(&eglMakeCurrent) MakeCurrent;
  decltype(&eglGetError) GetError;
  decltype(&eglReleaseThread) ReleaseThread;
};

SEGLCalls egl;
EGLDisplay Display = EGL_NO_DISPLAY;
EGLContext Context = EGL_NO_CONTEXT;
EGLSurface Surface = EGL_NO_SURFACE;
EGLContextKind Kind = EGLContextKind::kSurfaceless;
// Framebuffer is 0 for a window, which in GL means the context's default framebuffer; the two
// renderbuffers are used offscreen only.
GLuint Framebuffer = 0, ColourBuffer = 0, DepthStencilBuffer = 0;
int32_t BufferWidth = 0, BufferHeight = 0;
bool Ready = false;
// Permission for Prepare to create an offscreen context; setting it does not create one.
bool Offscreen = false;
bool OnDemand = false;

bool LoadEGL(std::string& error) {
  static void* const library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    error = "cannot open libEGL.so.1";
    return false;
  }
  bool complete = true;
  auto bind = [&](auto& call, const char* name) {
    call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
    complete = complete && call;
  };
  bind(egl.GetProcAddress, "eglGetProcAddress");
  bind(egl.Initialize, "eglInitialize");
  bind(egl.Terminate, "eglTerminate");
  bind(egl.BindAPI, "eglBindAPI");
  bind(egl.ChooseConfig, "eglChooseConfig");
  bind(egl.CreateContext, "eglCreateContext");
  bind(egl.DestroyContext, "eglDestroyContext");
  bind(egl.CreatePbufferSurface, "eglCreatePbufferSurface");
  bind(egl.DestroySurface, "eglDestroySurface");
  bind(egl.MakeCurrent, "eglMakeCurrent");
  bind(egl.GetError, "eglGetError");
  bind(egl.ReleaseThread, "eglReleaseThread");
  if (!complete) error = "libEGL.so.1 lacks an EGL 1.4 call";
  return complete;
}

// Always returns false, so callers can report and fail in one statement. EGL's error is read here,
// so no other EGL call should come between the failure and this one.
bool EglFailure(std::string& error, const char* what) {
  char line[256];
  std::snprintf(line, sizeof line, "%s failed (EGL error 0x%04x; EGL_LOG_LEVEL=debug tells more)", what,
                unsigned(egl.GetError ? egl.GetError() : 0));
  error = line;
  return false;
}

// Mesa unloads its driver when the display is terminated or the process
// ends; what it leaves allocated is then reported by the leak checker
// without a module name that a suppression could match. Holding every
// loaded driver module open for the rest of the process keeps the names.
void KeepDriverLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libEGL_mesa") ||
                     std::strstr(name, "libgallium") || std::strstr(name, "libglapi"))) {
          // RTLD_NOLOAD only reopens a module that is already loaded, and RTLD_NODELETE keeps it
          // mapped even after its handles are closed.
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

// Needs the gl table bound and the context current. Leaves the new framebuffer bound, so drawing
// goes there and not to a pbuffer. On failure the objects are left for the context's destruction
// to release.
bool MakeFramebuffer(std::string& error) {
  gl.GenFramebuffers(1, &Framebuffer);
  gl.BindFramebuffer(GL_FRAMEBUFFER, Framebuffer);
  gl.GenRenderbuffers(1, &ColourBuffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, ColourBuffer);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, BufferWidth, BufferHeight);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, ColourBuffer);
  gl.GenRenderbuffers(1, &DepthStencilBuffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, DepthStencilBuffer);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, BufferWidth, BufferHeight);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, DepthStencilBuffer);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, DepthStencilBuffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    char line[128];
    std::snprintf(line, sizeof line, "the window framebuffer is incomplete (status 0x%04x)", unsigned(status));
    error = line;
    return false;
  }
  // A context first made current without a surface starts with an empty viewport, so it has to be
  // set.
  gl.Viewport(0, 0, BufferWidth, BufferHeight);
  return true;
}

}  // namespace

bool Host_GLContext_Create(int32_t width, int32_t height, std::string& error, bool preferPbuffer) {
  Host_GLContext_Destroy();
  error.clear();
  if (width < 1 || height < 1) {
    error = "the display size is empty";
    return false;
  }
  BufferWidth = width;
  BufferHeight = height;
  if (!LoadEGL(error)) return false;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.GetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return EglFailure(error, "eglGetProcAddress(eglGetPlatformDisplayEXT)");
  Display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (Display == EGL_NO_DISPLAY) return EglFailure(error, "opening the surfaceless EGL display");
  EGLint major = 0, minor = 0;
  if (!egl.Initialize(Display, &major, &minor)) {
    // Reset so that a later Destroy does not try to terminate a display that never initialised.
    Display = EGL_NO_DISPLAY;
    return EglFailure(error, "eglInitialize");
  }
  KeepDriverLoaded();
  // Mesa's software driver allocates and frees vertex blocks of a few hundred
  // kilobytes at every draw; with glibc's default trim threshold the freed top
  // of the heap goes back to the system each time and every draw pays the
  // page faults again (several times the cost of the draws themselves).
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  bool ok = [&] {
    if (!egl.BindAPI(EGL_OPENGL_ES_API)) return EglFailure(error, "eglBindAPI(EGL_OPENGL_ES_API)");
    // No depth or stencil is asked for because MakeFramebuffer supplies them. The pbuffer bit
    // keeps the config usable for the fallback below.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,        8,               EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,       8,               EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!egl.ChooseConfig(Display, configAttributes, &config, 1, &count) || count < 1) {
      return EglFailure(error, "eglChooseConfig (RGBA 8, GL ES 2)");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    Context = egl.CreateContext(Display, config, EGL_NO_CONTEXT, contextAttributes);
    if (Context == EGL_NO_CONTEXT) return EglFailure(error, "eglCreateContext (GL ES 2)");
    Kind = EGLContextKind::kSurfaceless;
    // Making the context current without any surface is tried first, unless the caller prefers a
    // pbuffer; where that is refused, a pbuffer of the requested size takes over.
    if (preferPbuffer || !egl.MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, Context)) {
      const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
      Surface = egl.CreatePbufferSurface(Display, config, surfaceAttributes);
      if (Surface == EGL_NO_SURFACE)
        return EglFailure(error, "making the context current without a surface or a pbuffer");
      if (!egl.MakeCurrent(Display, Surface, Surface, Context))
        return EglFailure(error, "eglMakeCurrent with a pbuffer");
      Kind = EGLContextKind::kPbuffer;
    }
    const char* why = nullptr;
    if (!Host_GLCalls_Load(&why)) {
      error = why;
      return false;
    }
    return MakeFramebuffer(error);
  }();
  // Ready is still false here, so Destroy skips the GL deletes, which would need a bound gl table,
  // and undoes only the EGL steps that were reached.
  if (!ok) {
    Host_GLContext_Destroy();
    return false;
  }
  Ready = true;
  return true;
}

bool Host_GLContext_UseWindow(std::string& error) {
  Host_GLContext_Destroy();
  error.clear();
  if (!Host_Window_MakeCurrent()) {
    error = "the window has no current GL ES context";
    return false;
  }
  KeepDriverLoaded();
  const char* why = nullptr;
  if (!Host_GLCalls_Load(&why)) {
    error = why;
    return false;
  }
  Host_Window_GetDrawableSize(&BufferWidth, &BufferHeight);
  Framebuffer = 0;
  Kind = EGLContextKind::kWindow;
  Ready = true;
  return true;
}

bool Host_GLContext_Prepare(int32_t width, int32_t height, std::string& error) {
  error.clear();
  if (Ready && Kind == EGLContextKind::kWindow) {
    if (width < 1 || height < 1) return true;
    // Window size is in points and buffer size in pixels, which can differ on a dense display: 800
    // by 600 points may be 1600 by 1200 pixels. The request is compared in points, and the pixel
    // size is read after any resize.
    int32_t pointsWidth = 0, pointsHeight = 0;
    Host_Window_GetSize(&pointsWidth, &pointsHeight);
    if (pointsWidth != width || pointsHeight != height) Host_Window_SetSize(width, height);
    Host_Window_GetDrawableSize(&BufferWidth, &BufferHeight);
    return true;
  }
  // An offscreen context keeps the size it was created with; width and height are ignored here.
  if (Ready) return true;
  // False with an empty error means that offscreen drawing is off, as opposed to a failed
  // creation, which gives a reason.
  if (!Offscreen) return false;
  return Host_GLContext_Create(width, height, error);
}

// Does nothing when no context exists. In window mode it closes the window itself and skips the
// EGL steps, since that context was not made through the egl table.
void Host_GLContext_Destroy() {
  if (Kind == EGLContextKind::kWindow) {
    if (Ready) Host_Window_Close();
    Ready = false;
    Framebuffer = 0;
    Kind = EGLContextKind::kSurfaceless;
    return;
  }
  if (Display == EGL_NO_DISPLAY) return;
  if (Ready) {
    // GL objects can be deleted only while their context is current, so this comes before it is
    // released.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &Framebuffer);
    gl.DeleteRenderbuffers(1, &ColourBuffer);
    gl.DeleteRenderbuffers(1, &DepthStencilBuffer);
  }
  Framebuffer = ColourBuffer = DepthStencilBuffer = 0;
  // EGL postpones destroying a surface or context that is still current, so both are released
  // first.
  egl.MakeCurrent(Display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (Surface != EGL_NO_SURFACE) egl.DestroySurface(Display, Surface);
  if (Context != EGL_NO_CONTEXT) egl.DestroyContext(Display, Context);
  egl.Terminate(Display);
  egl.ReleaseThread();
  Surface = EGL_NO_SURFACE;
  Context = EGL_NO_CONTEXT;
  Display = EGL_NO_DISPLAY;
  Ready = false;
}

// Picks up a drawable size the window changed on its own; false for an offscreen context, whose
// size is fixed.
bool Host_GLContext_FollowWindow() {
  if (!Ready || Kind != EGLContextKind::kWindow) return false;
  Host_Window_GetDrawableSize(&BufferWidth, &BufferHeight);
  return true;
}

bool Host_GLContext_Ready() { return Ready; }
EGLContextKind Host_GLContext_Kind() { return Kind; }
uint32_t Host_GLContext_Framebuffer() { return Framebuffer; }
int32_t Host_GLContext_Width() { return BufferWidth; }
int32_t Host_GLContext_Height() { return BufferHeight; }

void Host_SetOffscreenDrawing(bool on) { Offscreen = on; }
bool Host_OffscreenDrawing() { return Offscreen; }
// Only stored and reported here; Prepare looks at Offscreen alone.
void Host_SetOffscreenOnDemand(bool on) { OnDemand = on; }
bool Host_OffscreenOnDemand() { return OnDemand; }
