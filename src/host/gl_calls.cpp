/*
 * Looks up the GL ES functions in the system library and publishes them in the shared table gl.
 */
#include "host/gl_calls.h"

#include <dlfcn.h>

SGLCalls gl;

bool Host_GLCalls_Load(const char** error) {
  static void* const library = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = "cannot open libGLESv2.so.2";
    return false;
  }
  // Filled apart from gl, so a load that fails leaves the table in use unchanged.
  SGLCalls calls;
  bool complete = true;
#define VANTOR_GL_BIND(name)                                                   \
  calls.name = reinterpret_cast<decltype(calls.name)>(dlsym(library, "gl" #name)); \
  complete = complete && calls.name;
  VANTOR_GL_CALLS(VANTOR_GL_BIND)
#undef VANTOR_GL_BIND
  if (!complete) {
    *error = "libGLESv2.so.2 lacks a GL ES 2 call";
    return false;
  }
  calls.BlitFramebuffer = reinterpret_cast<PFNVantorBlitFramebuffer>(dlsym(library, "glBlitFramebuffer"));
  gl = calls;
  return true;
}
