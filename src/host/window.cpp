#include "host/window.h"

#include <EGL/egl.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "host/system_libraries.h"

namespace {

SDL_Window* Window = nullptr;
SDL_GLContext GLContext = nullptr;
bool VideoUp = false;
std::string Title;
bool VideoThroughEgl = false;
int32_t SwapInterval = 1;
EWindowGL Interface = EWindowGL::kNone;

bool IsEnvSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool EglForced() {
  const char* value = std::getenv("VANTOR_WINDOW_EGL");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

// Whether the context current on this thread is an EGL one. EGL is looked at
// only when something has loaded it already: SDL does for an EGL window.
bool EglContextCurrent() {
  void* library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (library == nullptr) return false;
  auto current = reinterpret_cast<decltype(&eglGetCurrentContext)>(dlsym(library, "eglGetCurrentContext"));
  const bool egl = current != nullptr && current() != EGL_NO_CONTEXT;
  dlclose(library);
  return egl;
}

std::string SdlError(const SSdlCalls* sdl) {
  const char* text = sdl->get_error();
  return text != nullptr && *text != '\0' ? text : "no reason given";
}

constexpr uint32_t kWindowFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;

// SDL's X11 driver chooses between GLX and EGL when its video starts, from
// the hint; GLX with a GL ES profile it leaves for EGL itself where the X
// server offers no such profile.
bool StartVideo(bool egl) {
  const SSdlCalls* sdl = Host_Sdl();
  const bool x11 = IsEnvSet("DISPLAY"), wayland = IsEnvSet("WAYLAND_DISPLAY");
  // Only the drivers of a real display: without one SDL would pick its
  // offscreen or dummy driver, which has no GL ES window.
  sdl->set_hint(SDL_HINT_VIDEODRIVER, wayland && x11 ? "wayland,x11" : wayland ? "wayland" : "x11");
  sdl->set_hint(SDL_HINT_VIDEO_X11_FORCE_EGL, egl ? "1" : "0");
  sdl->set_hint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  sdl->set_hint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  VideoUp = sdl->init_subsystem(SDL_INIT_VIDEO) == 0;
  VideoThroughEgl = egl;
  return VideoUp;
}

// A connection to the X server of its own, held while SDL's video closes and
// starts again. An X server that resets when its last client leaves (a
// virtual display's default, a bare X session) turns away a client that
// connects while it resets; with this connection open it never sees its last
// client go. Nothing is held when SDL's video is not on X11 or Xlib cannot be
// loaded.
class CHeldXDisplay {
 public:
  CHeldXDisplay() {
    const char* driver = Host_Sdl()->get_current_video_driver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    m_Xlib = Host_Xlib();
    if (m_Xlib != nullptr) m_Display = m_Xlib->open_display(nullptr);
  }
  ~CHeldXDisplay() {
    if (m_Display != nullptr) m_Xlib->close_display(m_Display);
  }
  CHeldXDisplay(const CHeldXDisplay&) = delete;
  CHeldXDisplay& operator=(const CHeldXDisplay&) = delete;

 private:
  const SXlibCalls* m_Xlib = nullptr;
  _XDisplay* m_Display = nullptr;
};

// One attempt at the window and its context.
bool OpenWindow(int32_t width, int32_t height, std::string& error) {
  const SSdlCalls* sdl = Host_Sdl();
  sdl->gl_reset_attributes();
  sdl->gl_set_attribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  sdl->gl_set_attribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  sdl->gl_set_attribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  sdl->gl_set_attribute(SDL_GL_RED_SIZE, 8);
  sdl->gl_set_attribute(SDL_GL_GREEN_SIZE, 8);
  sdl->gl_set_attribute(SDL_GL_BLUE_SIZE, 8);
  sdl->gl_set_attribute(SDL_GL_DOUBLEBUFFER, 1);
  sdl->gl_set_attribute(SDL_GL_DEPTH_SIZE, 24);
  sdl->gl_set_attribute(SDL_GL_STENCIL_SIZE, 8);
  Window = sdl->create_window(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              kWindowFlags);
  if (Window == nullptr) {
    error = "the window cannot be made (" + SdlError(sdl) + ")";
    return false;
  }
  GLContext = sdl->gl_create_context(Window);
  if (GLContext == nullptr || sdl->gl_make_current(Window, GLContext) != 0) {
    error = "no GL ES 2 context for the window (" + SdlError(sdl) + ")";
    Host_Window_Close();
    return false;
  }
  Interface = EglContextCurrent() ? EWindowGL::kEgl : EWindowGL::kGlx;
  return true;
}

}  // namespace

bool Host_Window_DisplayNamed() { return IsEnvSet("DISPLAY") || IsEnvSet("WAYLAND_DISPLAY"); }

std::string Host_Window_Unavailable() {
  if (VideoUp) return {};
  if (!Host_Window_DisplayNamed()) return "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  const SSdlCalls* sdl = Host_Sdl();
  if (sdl == nullptr) return "SDL2 cannot be loaded";
  if (!StartVideo(EglForced())) {
    const char* which = IsEnvSet("DISPLAY") ? "DISPLAY" : "WAYLAND_DISPLAY";
    return std::string("the display of ") + which + "=" + std::getenv(which) + " cannot be used (" + SdlError(sdl) + ")";
  }
  return {};
}

bool Host_Window_Open(int32_t width, int32_t height, const char* title, std::string& error) {
  Host_Window_Close();
  const SSdlCalls* sdl = Host_Sdl();
  if (!VideoUp || sdl == nullptr) {
    error = "the display is not open";
    return false;
  }
  Title = title != nullptr ? title : "";
  // As for the offscreen context (gl_context.cpp): Mesa's software driver
  // allocates and frees blocks of a few hundred kilobytes at every draw, and
  // with glibc's default trim threshold every frame paid their page faults
  // again; in a window that was half the CPU time of a frame of text.
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  // GLX first: on an X server without DRI3 (a virtual display, a remote
  // desktop) EGL sends every frame through the X connection, several times
  // the cost of the frame, where GLX puts it through shared memory. Where
  // GLX cannot make the window (an X server without GLX) the video starts
  // again through EGL, and stays there for the rest of the process; the X
  // server is held meanwhile (CHeldXDisplay).
  if (!OpenWindow(width, height, error)) {
    if (VideoThroughEgl) return false;
    {
      const CHeldXDisplay held;
      sdl->quit_subsystem(SDL_INIT_VIDEO);
      if (!StartVideo(true)) {
        error += "; through EGL the display cannot be used (" + SdlError(sdl) + ")";
        return false;
      }
    }
    std::string egl;
    if (!OpenWindow(width, height, egl)) {
      error += "; through EGL " + egl;
      return false;
    }
  }
  // The display paces the swaps where it can, unless told otherwise; the frame driver does elsewhere.
  sdl->gl_set_swap_interval(SwapInterval);
  return true;
}

void Host_Window_Close() {
  const SSdlCalls* sdl = Host_Sdl();
  if (sdl == nullptr) return;
  if (GLContext != nullptr) {
    sdl->gl_make_current(Window, nullptr);
    sdl->gl_delete_context(GLContext);
    GLContext = nullptr;
  }
  if (Window != nullptr) {
    sdl->destroy_window(Window);
    Window = nullptr;
  }
  Interface = EWindowGL::kNone;
}

bool Host_Window_IsOpen() { return Window != nullptr && GLContext != nullptr; }

void Host_Window_SetSize(int32_t width, int32_t height) {
  if (Window == nullptr) return;
  const SSdlCalls* sdl = Host_Sdl();
  // A resized window's GL surface keeps its old size until the display has
  // seen the change; a new window of the new size, with the same context
  // made current on it, has the size at once.
  SDL_Window* resized =
      sdl->create_window(Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, kWindowFlags);
  if (resized == nullptr || (GLContext != nullptr && sdl->gl_make_current(resized, GLContext) != 0)) {
    if (resized != nullptr) sdl->destroy_window(resized);
    sdl->set_window_size(Window, width, height);
    return;
  }
  sdl->destroy_window(Window);
  Window = resized;
  sdl->gl_set_swap_interval(SwapInterval);
}

void Host_Window_GetSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (Window != nullptr) Host_Sdl()->get_window_size(Window, width, height);
}

void Host_Window_GetDrawableSize(int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (Window != nullptr) Host_Sdl()->gl_get_drawable_size(Window, width, height);
}

bool Host_Window_BlueFirst() {
  if (Window == nullptr) return false;
  const uint32_t format = Host_Sdl()->get_window_pixel_format(Window);
  // SDL names packed formats from the top bit down: on a little-endian
  // machine ARGB8888 and RGB888 (XRGB) are stored B, G, R, A/X.
  return SDL_BYTEORDER == SDL_LIL_ENDIAN && (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888);
}

void Host_Window_SetTitle(const char* title) {
  Title = title != nullptr ? title : "";
  if (Window != nullptr) Host_Sdl()->set_window_title(Window, Title.c_str());
}

std::string Host_Window_Title() { return Title; }

bool Host_Window_MakeCurrent() { return Host_Window_IsOpen() && Host_Sdl()->gl_make_current(Window, GLContext) == 0; }

void Host_Window_Present() {
  if (Host_Window_IsOpen()) Host_Sdl()->gl_swap_window(Window);
}

bool Host_Window_SetSwapInterval(int32_t interval) {
  SwapInterval = interval;
  return Host_Window_IsOpen() && Host_Sdl()->gl_set_swap_interval(interval) == 0;
}

int32_t Host_Window_SwapInterval() { return Host_Window_IsOpen() ? Host_Sdl()->gl_get_swap_interval() : 0; }

EWindowGL Host_Window_GLInterface() { return Interface; }

bool Host_Window_PollEvent(SDL_Event* event) { return VideoUp && Host_Sdl()->poll_event(event) == 1; }

bool Host_Window_WaitEvent(SDL_Event* event, int32_t milliseconds) {
  return VideoUp && Host_Sdl()->wait_event_timeout(event, milliseconds) == 1;
}

bool Host_Window_ShowMessage(const char* title, const char* text) {
  if (Window == nullptr) return false;
  return Host_Sdl()->show_simple_message_box(SDL_MESSAGEBOX_ERROR, title != nullptr ? title : Title.c_str(),
                                             text != nullptr ? text : "", Window) == 0;
}

int32_t Host_Window_AskButtons(const char* title, const char* text, const char* const* buttons, int32_t count) {
  if (Window == nullptr || count <= 0 || count > 8) return -1;
  SDL_MessageBoxButtonData data[8] = {};
  for (int32_t i = 0; i < count; ++i) {
    data[i].buttonid = i;
    data[i].text = buttons[i];
    if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (i == count - 1) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
  }
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.window = Window;
  box.title = title != nullptr ? title : Title.c_str();
  box.message = text != nullptr ? text : "";
  box.numbuttons = count;
  box.buttons = data;
  int pressed = -1;
  if (Host_Sdl()->show_message_box(&box, &pressed) != 0) return -1;
  return pressed < 0 ? count - 1 : pressed;
}

void Host_Window_TextInput(bool on) {
  if (Window == nullptr) return;
  if (on) {
    Host_Sdl()->start_text_input();
  } else {
    Host_Sdl()->stop_text_input();
  }
}
