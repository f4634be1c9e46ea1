// The OpenGL ES 2 calls the renderer makes, bound from the system's GL ES
// library when a context is made (src/host/gl_context.h), so a run that never
// draws never loads it. Every call goes through the table `gl`; a test may
// wrap an entry (for example DrawArrays, to count draws) and put it back.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#define VANTOR_GL_CALLS(X)                                                                                          \
  X(ActiveTexture) X(AttachShader) X(BindBuffer) X(BindFramebuffer) X(BindRenderbuffer) X(BindTexture)            \
  X(BlendFunc) X(BufferData) X(BufferSubData) X(CheckFramebufferStatus) X(Clear) X(ClearColor) X(ClearDepthf)     \
  X(ClearStencil) X(ColorMask) X(CompileShader) X(CompressedTexImage2D) X(CreateProgram) X(CreateShader)          \
  X(DeleteBuffers) X(DeleteFramebuffers) X(DeleteProgram) X(DeleteRenderbuffers) X(DeleteShader)                   \
  X(DeleteTextures) X(DepthFunc) X(DepthMask) X(DepthRangef) X(Disable) X(DisableVertexAttribArray) X(DrawArrays)  \
  X(Enable) X(EnableVertexAttribArray) X(Finish) X(Flush) X(FramebufferRenderbuffer) X(FramebufferTexture2D)       \
  X(FrontFace) X(GenBuffers) X(GenFramebuffers) X(GenRenderbuffers) X(GenTextures) X(GetActiveUniform)             \
  X(GetAttribLocation) X(GetError) X(GetFloatv) X(GetIntegerv) X(GetProgramInfoLog) X(GetProgramiv)                \
  X(GetShaderInfoLog) X(GetShaderiv) X(GetString) X(GetUniformLocation) X(GetUniformfv) X(IsEnabled)            \
  X(LinkProgram) X(PixelStorei)                                                                                   \
  X(ReadPixels) X(RenderbufferStorage) X(Scissor) X(ShaderSource) X(StencilFunc) X(StencilMask) X(StencilOp)       \
  X(TexImage2D) X(TexParameterf) X(TexParameteri) X(TexSubImage2D) X(Uniform1f) X(Uniform1i) X(Uniform1fv)         \
  X(Uniform2fv) X(Uniform3fv) X(Uniform4fv) X(Uniform1iv) X(Uniform2iv) X(Uniform3iv) X(Uniform4iv)               \
  X(UniformMatrix2fv) X(UniformMatrix3fv) X(UniformMatrix4fv) X(UseProgram) X(VertexAttribPointer) X(Viewport)

// GL ES 3's framebuffer blit, the one call the renderer uses beyond GL ES 2:
// bound when the library has it, null otherwise (the renderer then draws).
using PFNVantorBlitFramebuffer = void(GL_APIENTRYP)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                                                    GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask,
                                                    GLenum filter);
constexpr GLenum kGLReadFramebuffer = 0x8CA8, kGLDrawFramebuffer = 0x8CA9;

struct SGLCalls {
#define VANTOR_GL_FIELD(name) decltype(&gl##name) name = nullptr;
  VANTOR_GL_CALLS(VANTOR_GL_FIELD)
#undef VANTOR_GL_FIELD
  PFNVantorBlitFramebuffer BlitFramebuffer = nullptr;
};

// The calls of the current context; all null until Host_GLCalls_Load succeeded.
extern SGLCalls gl;

// Binds every call from the GL ES 2 library (opened once); false, with the
// reason in error, when the library or a call is missing.
bool Host_GLCalls_Load(const char** error);
