/*
 * Draws one PNG over the whole framebuffer with raw GL calls, and keeps the program and texture
 * between draws. A draw with a new image pointer frees the old objects, builds new ones and
 * remembers whether that worked; later draws with the same pointer go straight to the quad.
 * Freeing clears this memory, so it is also the way to have a failed image tried again.
 */
#include "platform/splash_view.h"

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/image_decode.h"

namespace {

// The image is known by its address and not by its bytes. Another image placed at the same address
// is taken for the old one unless SplashView_Free ran in between.
const uint8_t* g_image = nullptr;  // the image the texture was made of
GLuint g_texture = 0, g_program = 0;
bool g_failed = false;  // the image cannot be drawn: not tried again

// Maps clip space to texture space with v turned over: the top left corner (-1, 1) gets uv (0, 0)
// and the bottom left (-1, -1) gets (0, 1). The first uploaded pixel row therefore lands at the
// top of the screen.
const char* const kVertexShader =
    "attribute vec2 a_position;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = vec2((a_position.x + 1.0) * 0.5, (1.0 - a_position.y) * 0.5);\n"
    "  gl_Position = vec4(a_position, 0.0, 1.0);\n"
    "}\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "varying vec2 v_uv;\n"
    "uniform sampler2D u_texture;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

GLuint Compile(GLenum kind, const char* text) {
  const GLuint shader = gl.CreateShader(kind);
  gl.ShaderSource(shader, 1, &text, nullptr);
  gl.CompileShader(shader);
  GLint ok = 0;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  gl.DeleteShader(shader);
  return 0;
}

bool MakeProgram() {
  if (g_program != 0) return true;
  const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
  const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (vertex != 0 && fragment != 0) {
    g_program = gl.CreateProgram();
    gl.AttachShader(g_program, vertex);
    gl.AttachShader(g_program, fragment);
    gl.LinkProgram(g_program);
    GLint ok = 0;
    gl.GetProgramiv(g_program, GL_LINK_STATUS, &ok);
    if (!ok) {
      gl.DeleteProgram(g_program);
      g_program = 0;
    }
  }
  // The shader objects are released whether or not linking worked. A linked program keeps what it
  // needs, since GL holds an attached shader until the program goes.
  if (vertex != 0) gl.DeleteShader(vertex);
  if (fragment != 0) gl.DeleteShader(fragment);
  return g_program != 0;
}

bool MakeTexture(const uint8_t* png, int32_t size) {
  int32_t width = 0, height = 0;
  uint8_t* pixels = PNG_Decode(png, size_t(size), width, height, false);
  if (pixels == nullptr) {
    PNG_FreeDecoded();
    return false;
  }
  gl.GenTextures(1, &g_texture);
  gl.BindTexture(GL_TEXTURE_2D, g_texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // OpenGL ES 2 samples a texture whose sides are not powers of two only with edge clamping and a
  // filter without mipmaps, and a splash may have any size.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // TexImage2D has copied the pixels by the time it returns, so the decoder's buffer can go now
  // and not earlier.
  PNG_FreeDecoded();
  return true;
}

}  // namespace

void SplashView_Draw(const uint8_t* png, int32_t size) {
  if (!Host_GLContext_Ready() || png == nullptr || size <= 0) return;
  if (png != g_image) {
    // This has to come before the two assignments below, because it clears both the remembered
    // pointer and the failure flag.
    SplashView_Free();
    g_image = png;
    g_failed = !MakeProgram() || !MakeTexture(png, size);
    if (g_failed) DebugConsole->Output("The splash cannot be drawn\n");
  }
  if (g_failed) return;
  static const float kCorners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  gl.BindFramebuffer(GL_FRAMEBUFFER, Host_GLContext_Framebuffer());
  gl.Viewport(0, 0, Host_GLContext_Width(), Host_GLContext_Height());
  // Each of these states could clip, blend or discard the quad if it were left on, so they are set
  // outright and are not restored afterwards.
  gl.Disable(GL_SCISSOR_TEST);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_CULL_FACE);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.UseProgram(g_program);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, g_texture);
  gl.Uniform1i(gl.GetUniformLocation(g_program, "u_texture"), 0);
  const GLint position = gl.GetAttribLocation(g_program, "a_position");
  // With no buffer bound, the attribute pointer below is read as an address in client memory,
  // which is how kCorners is reached.
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.EnableVertexAttribArray(GLuint(position));
  gl.VertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 0, kCorners);
  gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  gl.DisableVertexAttribArray(GLuint(position));
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.UseProgram(0);
}

void SplashView_Free() {
  g_image = nullptr;
  g_failed = false;
  // Without a context no GL call can be made, so the object names are just forgotten.
  if (!Host_GLContext_Ready()) {
    g_texture = g_program = 0;
    return;
  }
  if (g_texture != 0) gl.DeleteTextures(1, &g_texture);
  if (g_program != 0) gl.DeleteProgram(g_program);
  g_texture = g_program = 0;
}
