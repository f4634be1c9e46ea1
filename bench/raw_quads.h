// The raw GL ES 2 peer of the drawing benchmarks: textured, coloured quads
// written by the benchmark into a client-side array and drawn in batches
// of whole quads with one program, blending on, on the current context.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/shader_program.h"

inline double BenchSeconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline GLuint RawQuadProgram() {
  static const char* const kVertexSource = R"(
attribute vec3 in_Position;
attribute vec2 in_TextureCoord;
attribute lowp vec4 in_Colour;
uniform mat4 u_Matrix;
varying lowp vec4 v_Colour;
varying vec2 v_Texcoord;
void main() {
  gl_Position = u_Matrix * vec4(in_Position, 1.0);
  v_Colour = in_Colour;
  v_Texcoord = in_TextureCoord;
}
)";
  static const char* const kFragmentSource = R"(
precision mediump float;
uniform sampler2D u_Texture;
varying lowp vec4 v_Colour;
varying vec2 v_Texcoord;
void main() { gl_FragColor = v_Colour * texture2D(u_Texture, v_Texcoord); }
)";
  auto compile = [](GLenum type, const char* source) {
    GLuint shader = gl.CreateShader(type);
    gl.ShaderSource(shader, 1, &source, nullptr);
    gl.CompileShader(shader);
    return shader;
  };
  GLuint program = gl.CreateProgram();
  gl.AttachShader(program, compile(GL_VERTEX_SHADER, kVertexSource));
  gl.AttachShader(program, compile(GL_FRAGMENT_SHADER, kFragmentSource));
  gl.LinkProgram(program);
  return program;
}

// The state a raw renderer draws its quads in: the program current with
// view x projection as its matrix, blending on, and its three attributes
// reading the vertices.
struct SRawQuadAttributes {
  GLint position, colour, texcoord;
};

inline SRawQuadAttributes RawQuads_Attributes(GLuint program) {
  return {gl.GetAttribLocation(program, "in_Position"), gl.GetAttribLocation(program, "in_Colour"),
          gl.GetAttribLocation(program, "in_TextureCoord")};
}

inline void RawQuads_Bind(GLuint program, const SRawQuadAttributes& a, const SVertex24* vertices) {
  float matrix[16];
  Matrix_Multiply(matrix, GR_Matrices[MATRIX_VIEW], GR_Matrices[MATRIX_PROJECTION]);
  gl.UseProgram(program);
  gl.UniformMatrix4fv(gl.GetUniformLocation(program, "u_Matrix"), 1, GL_FALSE, matrix);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl.EnableVertexAttribArray(GLuint(a.position));
  gl.EnableVertexAttribArray(GLuint(a.colour));
  gl.EnableVertexAttribArray(GLuint(a.texcoord));
  gl.VertexAttribPointer(GLuint(a.position), 3, GL_FLOAT, GL_FALSE, 24, &vertices[0].x);
  gl.VertexAttribPointer(GLuint(a.colour), 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, &vertices[0].colour);
  gl.VertexAttribPointer(GLuint(a.texcoord), 2, GL_FLOAT, GL_FALSE, 24, &vertices[0].u);
}

inline void RawQuads_Unbind(const SRawQuadAttributes& a) {
  gl.DisableVertexAttribArray(GLuint(a.position));
  gl.DisableVertexAttribArray(GLuint(a.colour));
  gl.DisableVertexAttribArray(GLuint(a.texcoord));
  gl.UseProgram(0);
}

// Milliseconds a frame of count quads, each written by put(vertices, index,
// frame) as six vertices, with glFinish after every frame.
template <typename Put>
double RunRawQuads(size_t count, GLuint textureName, int32_t frames, Put put) {
  const GLuint program = RawQuadProgram();
  const SRawQuadAttributes attributes = RawQuads_Attributes(program);
  constexpr int32_t kChunk = 16384 / 6 * 6;
  std::vector<SVertex24> buffer(16384);
  const auto start = std::chrono::steady_clock::now();
  for (int32_t frame = 0; frame < frames; ++frame) {
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, textureName);
    RawQuads_Bind(program, attributes, buffer.data());
    int32_t used = 0;
    for (size_t i = 0; i < count; ++i) {
      if (used + 6 > kChunk) {
        gl.DrawArrays(GL_TRIANGLES, 0, used);
        used = 0;
      }
      put(&buffer[size_t(used)], i, frame);
      used += 6;
    }
    if (used > 0) gl.DrawArrays(GL_TRIANGLES, 0, used);
    gl.Finish();
  }
  const double ms = BenchSeconds(start) * 1000 / frames;
  RawQuads_Unbind(attributes);
  gl.DeleteProgram(program);
  ShaderProgram_ForgetGLState();  // the engine's side makes its program current again
  return ms;
}
