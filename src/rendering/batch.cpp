/*
 * Gathers the vertices of many draw requests in one memory buffer and sends them to GL together.
 * Batch_AllocVertices returns room that the caller fills afterwards; the batch is drawn by
 * Batch_Flush, which also runs when a request cannot join the open batch or when render state or
 * shader has changed. Batch_DrawArrays binds a program, points its attributes at the data and
 * draws, for batches and vertex buffers alike. The state is shared and unlocked, so calls must
 * come from one thread.
 */
#include "rendering/batch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/console.h"
#include "host/gl_calls.h"
#include "rendering/default_shaders.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/lights.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"
#include "rendering/shader_program.h"
#include "rendering/vertex_format.h"

// Counts the batches closed by Batch_Flush, even those dropped because the device was not ready; a
// vertex buffer's own draw is not counted.
int32_t Batch_DrawCount = 0;

namespace {

// One request past the whole buffer, kept aside until the next batch call.
struct SStaged {
  // A count of 0 means nothing is staged. The caller fills the bytes after the request returns, so
  // they can be split into batches only at a later call.
  int32_t type = 0, kind = 0, count = 0;
  STexture* texture = nullptr;
  std::vector<uint8_t> bytes;
};

struct SBatch {
  // -1 while no batch is open.
  int32_t primType = -1;
  STexture* texture = nullptr;
  int32_t vertexKind = 0;
  int32_t stride = 0;
  int32_t vertexCount = 0;
  // Index of a reserved but unfilled gap between two strips; 0 when there is none.
  int32_t lastStripStart = 0;
  // Makes a nested Batch_Flush return at once.
  bool flushing = false;
  SStaged staged;
  // Made at the first vertex written: a run that never draws never touches
  // its pages.
  uint8_t* buffer = nullptr;
};

SBatch B;
// The attribute arrays switched on for the current draw, so that exactly these are switched off
// after it.
GLuint EnabledArrays[16];
int32_t EnabledCount = 0;

constexpr int32_t kStripJoin = 3;  // the most vertices joining two strips takes

// A kind is either a format id, marked by this bit, or the byte size of a fixed vertex layout.
bool IsFormat(int32_t kind) { return (kind & kVertexFormatIdBit) != 0; }

void CopyVertex(int32_t to, int32_t from) {
  std::memcpy(B.buffer + size_t(to) * size_t(B.stride), B.buffer + size_t(from) * size_t(B.stride), size_t(B.stride));
}

// Repeats the last vertex of the previous strip and the first of the new one
// so the degenerate triangles between them draw nothing.
void FillStripGap() {
  // Runs only once the caller has written the new strip, whose first vertex it copies. After 4
  // vertices the gap is 4 and 5 and the strip starts at 6; after 5 it is 5, 6 and 7 and the strip
  // starts at 8. The even start keeps the winding of the triangles.
  const int32_t g = B.lastStripStart;
  CopyVertex(g, g - 1);
  if (g % 2 == 0) {
    CopyVertex(g + 1, g + 2);
  } else {
    CopyVertex(g + 1, g + 3);
    CopyVertex(g + 2, g + 3);
  }
  B.lastStripStart = 0;
}

// Bounded by both the vertex limit and the buffer's bytes; the lower bound of 1 avoids a division
// by zero.
int32_t Capacity(int32_t stride) { return std::min(kBatchMaxVertices, kBatchBufferBytes / std::max(stride, 1)); }

void SubmitStaged() {
  if (B.staged.count <= 0) return;
  // Moved out and cleared first, because Batch_AddVertices comes back here through
  // Batch_AllocVertices and would otherwise submit it again without end.
  SStaged staged = std::move(B.staged);
  B.staged = SStaged();
  Batch_AddVertices(staged.type, staged.texture, staged.kind, staged.bytes.data(), staged.count);
}

GLenum Mode(int32_t type) {
  switch (type) {
    case PR_POINTLIST: return GL_POINTS;
    case PR_LINELIST: return GL_LINES;
    case PR_LINESTRIP: return GL_LINE_STRIP;
    case PR_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PR_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

void Enable(GLint location) {
  if (location < 0 || EnabledCount >= 16) return;
  gl.EnableVertexAttribArray(GLuint(location));
  EnabledArrays[EnabledCount++] = GLuint(location);
}

void Pointer(GLint location, GLint size, GLenum type, bool normalised, int32_t stride, const uint8_t* base,
             int32_t offset) {
  // With a buffer object bound, base is null and the sum is an offset into that buffer.
  if (location < 0) return;
  gl.VertexAttribPointer(GLuint(location), size, type, normalised ? GL_TRUE : GL_FALSE, stride, base + offset);
}

// Bits: 1 position, 2 colour, 4 texture coordinate, 8 normal. Of the fixed layouts, 16 bytes gives
// 3, 24 gives 7 and any other size 15.
uint32_t UsageSet(int32_t kind, const SVertexFormat* format) {
  if (format) {
    uint32_t set = 0;
    for (const SVertexElement& e : format->elements) {
      if (e.usage == USAGE_POSITION) set |= 1;
      if (e.usage == USAGE_COLOUR) set |= 2;
      if (e.usage == USAGE_TEXCOORD) set |= 4;
      if (e.usage == USAGE_NORMAL) set |= 8;
    }
    return set;
  }
  return kind == 16 ? 3 : kind == 24 ? 7 : 15;
}

GLint BuiltinAttribute(const SShaderProgram* program, int32_t usage) {
  switch (usage) {
    case USAGE_POSITION: return program->aPosition;
    case USAGE_COLOUR: return program->aColour;
    case USAGE_NORMAL: return program->aNormal;
    case USAGE_TEXCOORD: return program->aTextureCoord;
    default: return -1;
  }
}

// The element of the format that feeds a named attribute, or -1.
int32_t ElementFor(const SVertexFormat* format, int32_t usage, int32_t usageIndex) {
  // Relies on glAttribs running parallel to elements.
  for (size_t i = 0; i < format->elements.size(); ++i) {
    if (format->elements[i].usage == usage && format->glAttribs[i].usageIndex == usageIndex) return int32_t(i);
  }
  return -1;
}

}  // namespace

int32_t Batch_Stride(int32_t kind) {
  if (!IsFormat(kind)) return kind;
  const SVertexFormat* format = VertexFormat_Find(kind);
  // An unknown format counts as 1 byte a vertex, so sizes stay above zero.
  return format ? format->byteSize : 1;
}

void* Batch_AllocVertices(int32_t type, STexture* texture, int32_t kind, int32_t n) {
  // A deferred device opens before the first vertex is queued.
  if (!GraphicsDevice.glReady && GraphicsDevice.deferred) GR_EnsureDevice();
  // An earlier oversized request has to go first to keep the drawing order.
  SubmitStaged();
  if (n < 0) n = 0;
  const int32_t stride = Batch_Stride(kind);
  // Too large even for an empty buffer: what is queued is drawn, and the caller gets zeroed memory
  // aside.
  if (n > Capacity(stride)) {
    Batch_Flush();
    B.staged.type = type;
    B.staged.texture = texture;
    B.staged.kind = kind;
    B.staged.count = n;
    B.staged.bytes.assign(size_t(n) * size_t(stride), 0);
    return B.staged.bytes.data();
  }
  // Line strips and fans cannot be joined, so each starts its own batch. A pending state or shader
  // change also ends the batch, since the queued vertices belong to the old state. Room for a
  // strip join is held back in both size tests.
  if (type != B.primType || texture != B.texture || kind != B.vertexKind || type == PR_LINESTRIP ||
      type == PR_TRIANGLEFAN || B.vertexCount + n > kBatchMaxVertices - kStripJoin ||
      int64_t(B.vertexCount + n + kStripJoin) * stride > kBatchBufferBytes || CRenderStateManager::AnyDirty() ||
      ShaderProgram_Changed()) {
    Batch_Flush();
    B.primType = type;
    B.texture = texture;
    B.vertexKind = kind;
    B.stride = stride;
    if (IsFormat(kind) && !VertexFormat_Find(kind)) DebugConsole->Output("Invalid vertex format: 0x%x\n", kind);
  }
  if (!B.buffer) B.buffer = new (std::align_val_t(16)) uint8_t[kBatchBufferBytes];
  // The previous gap must be filled before its index is overwritten below.
  if (type == PR_TRIANGLESTRIP && B.lastStripStart > 0) FillStripGap();
  if (type == PR_TRIANGLESTRIP && B.vertexCount > 0) {
    B.lastStripStart = B.vertexCount;
    // Only reserves the join, 2 or 3 vertices, whichever makes the new strip start at an even
    // index.
    B.vertexCount += (B.vertexCount % 2 == 0) ? 2 : 3;
  }
  uint8_t* room = B.buffer + size_t(B.vertexCount) * size_t(B.stride);
  B.vertexCount += n;
  return room;
}

// Copies the vertices in, cutting a request that is over capacity into pieces that each draw
// correctly alone. No piece exceeds the capacity, so none is staged again.
void Batch_AddVertices(int32_t type, STexture* texture, int32_t kind, const void* vertices, int32_t n) {
  if (n <= 0) return;
  const int32_t stride = Batch_Stride(kind);
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  auto emit = [&](const uint8_t* from, int32_t count) {
    void* room = Batch_AllocVertices(type, texture, kind, count);
    std::memcpy(room, from, size_t(count) * size_t(stride));
  };
  const int32_t capacity = Capacity(stride);
  if (n <= capacity) {
    emit(bytes, n);
    return;
  }
  const int32_t primitive = type == PR_POINTLIST ? 1 : type == PR_LINELIST || type == PR_LINESTRIP ? 2 : 3;
  // A piece needs more than one primitive's vertices, or the overlapping pieces below could fail
  // to advance.
  if (capacity < primitive + 1) {
    DebugConsole->Output("%d vertices of %d bytes do not fit the vertex batch\n", n, stride);
    return;
  }
  auto at = [&](int32_t index) { return bytes + size_t(index) * size_t(stride); };
  switch (type) {
    case PR_LINESTRIP:
    case PR_TRIANGLESTRIP: {
      // Pieces overlap by one vertex (lines) or two (strips); a strip piece
      // starts at an even vertex so its triangles keep their winding.
      const int32_t overlap = type == PR_LINESTRIP ? 1 : 2;
      for (int32_t start = 0; start + overlap < n;) {
        int32_t count = std::min(capacity, n - start);
        // With a capacity of 7, a first piece of 7 would make the next start at 5; taking 6 makes
        // it start at 4.
        if (type == PR_TRIANGLESTRIP && start + count < n && (count - overlap) % 2 != 0) --count;
        emit(at(start), count);
        start += count - overlap;
      }
      break;
    }
    case PR_TRIANGLEFAN: {
      std::vector<uint8_t> piece(size_t(capacity) * size_t(stride));
      // Every piece repeats the hub, vertex 0, and starts at the last rim vertex of the piece
      // before. With 6 vertices and a capacity of 4 the pieces are 0 1 2 3 and 0 3 4 5.
      for (int32_t first = 1; first < n - 1;) {
        const int32_t last = std::min(first + capacity - 2, n - 1);
        std::memcpy(piece.data(), at(0), size_t(stride));
        std::memcpy(piece.data() + stride, at(first), size_t(last - first + 1) * size_t(stride));
        emit(piece.data(), last - first + 2);
        first = last;
      }
      break;
    }
    default: {
      // Rounded down to whole primitives: a capacity of 10 gives 9 for triangles.
      const int32_t step = capacity - capacity % primitive;
      for (int32_t start = 0; start < n; start += step) emit(at(start), std::min(step, n - start));
      break;
    }
  }
}

// Gives back the tail of the latest request, so it has to be called before the next one.
void Batch_ReleaseVertices(int32_t n) {
  if (B.staged.count > 0) {
    B.staged.count = std::max(0, B.staged.count - n);
    return;
  }
  B.vertexCount = std::max(0, B.vertexCount - n);
}

void Batch_Flush() {
  if (B.flushing) return;
  // Must come before the flag is set: submitting may itself need nested flushes, which the flag
  // would turn away.
  SubmitStaged();
  B.flushing = true;
  if (B.primType >= 0) {
    // The last strip is complete by now, and no later request will fill its gap.
    if (B.primType == PR_TRIANGLESTRIP && B.lastStripStart > 0) FillStripGap();
    if (GraphicsDevice.glReady) {
      if (GLTexture_BaseStage >= 0) GLTexture_SetStage(GLTexture_BaseStage, B.texture);
      if (B.vertexCount > 0) Batch_DrawArrays(B.primType, B.vertexCount, B.buffer, B.vertexKind);
    }
    // The batch is closed even when the device was not ready; its vertices are then dropped.
    B.primType = -1;
    B.vertexCount = 0;
    B.lastStripStart = 0;
    ++Batch_DrawCount;
  }
  // New states are applied after the draw, so the queued vertices still get the old ones. This
  // happens with no batch open too.
  CRenderStateManager::Flush();
  if (GraphicsDevice.programmable == 1) ShaderProgram_UseCurrent();
  B.flushing = false;
}

// Drops everything queued without drawing it; the buffer is kept for reuse.
void Batch_Reset() {
  B.primType = -1;
  B.vertexCount = 0;
  B.lastStripStart = 0;
  B.staged = SStaged();
}

int32_t Batch_GetMaxVertices() { return kBatchMaxVertices; }
int32_t Batch_GetBufferBytes() { return kBatchBufferBytes; }
bool Batch_SupportsVertexBuffers() { return true; }
int32_t Batch_PendingVertices() { return B.primType >= 0 ? B.vertexCount : 0; }
const uint8_t* Batch_PendingData() { return B.buffer; }

// Queued vertices stay, but a later flush no longer passes this texture on.
void Batch_ForgetTexture(STexture* texture) {
  if (B.texture == texture) B.texture = nullptr;
  if (B.staged.texture == texture) B.staged.texture = nullptr;
}

// Uses the bound program if there is one, otherwise picks a default by the vertex contents and the
// fog, alpha-test and lighting states. Returns null for an unknown format or when no program fits.
// The arrays it enables stay on until Batch_DisableAttribArrays.
SShaderProgram* Shader_BindForVertexFormat(int32_t kind) {
  EnabledCount = 0;
  const SVertexFormat* format = IsFormat(kind) ? VertexFormat_Find(kind) : nullptr;
  if (IsFormat(kind) && !format) return nullptr;
  const uint32_t usage = UsageSet(kind, format);
  // The states the last flush applied: those the queued vertices were queued
  // with (a request made since waits for the flush after this draw).
  const bool fog = RenderShadow.fog, alphaTest = RenderShadow.alphaTest;
  SShaderProgram* program = ShaderProgram_Get(ShaderProgram_Bound());
  bool lit = false;
  int32_t lightCount = 0;
  if (!program) {
    // Fog and alpha test together give variant 3; for lit vertices of light class 1 that becomes 3
    // + 4 = 7.
    const int32_t variant = (fog ? 1 : 0) + (alphaTest ? 2 : 0);
    int32_t id = -1;
    if (usage == 15) {
      if (RenderShadow.lighting) {
        lit = true;
        lightCount = Shader_LightUploadCount(Lights.count);
        id = Shader_DefaultProgram(SHADERGROUP_LIT3D, variant + 4 * Shader_LightClass(Lights.count));
      } else {
        id = Shader_DefaultProgram(SHADERGROUP_UNLIT3D, variant);
      }
    } else if (usage == 7) {
      id = Shader_DefaultProgram(SHADERGROUP_TEXTURED, variant);
    } else if (usage == 3) {
      id = Shader_DefaultProgram(SHADERGROUP_UNTEXTURED, variant);
    }
    program = ShaderProgram_Get(id);
    if (!program) return nullptr;
  }
  {
    ShaderProgram_MakeCurrentGL(program);
    // Matrices are uploaded only if they changed since this program last received them.
    if (program->builtin[U_MATRICES] != -1 && program->matrixGeneration != GR_MatrixGeneration) {
      gl.UniformMatrix4fv(program->builtin[U_MATRICES], MATRIX_COUNT, GL_FALSE, &GR_Matrices[0][0]);
      program->matrixGeneration = GR_MatrixGeneration;
    }
  }
  // A program keeps its uniforms: a script shader drawn with fog or the
  // alpha test once is told when they are off again.
  Shader_SetFogUniforms(program);
  if (program->builtin[U_ALPHATESTENABLED] != -1) gl.Uniform1i(program->builtin[U_ALPHATESTENABLED], alphaTest ? 1 : 0);
  if (alphaTest && program->builtin[U_ALPHAREFVALUE] != -1) {
    // The reference is scaled from 0..255 to 0..1, so 51 becomes 0.2.
    gl.Uniform1f(program->builtin[U_ALPHAREFVALUE], float(RenderShadow.alphaRef) / 255);
  }
  if (lit) Shader_SetLightUniforms(program, lightCount);
  // This choice has to match the one in Batch_DrawArrays, so that each enabled array also gets a
  // pointer. An attribute the format does not feed stays disabled.
  if (format && !program->attribLocations.empty()) {
    for (size_t i = 0; i < program->attribLocations.size(); ++i) {
      if (program->attribLocations[i] >= 0 &&
          ElementFor(format, program->attribUsages[i], program->attribUsageIndices[i]) >= 0) {
        Enable(program->attribLocations[i]);
      }
    }
  } else {
    if (usage & 1) Enable(program->aPosition);
    if (usage & 8) Enable(program->aNormal);
    if (usage & 2) Enable(program->aColour);
    if (usage & 4) Enable(program->aTextureCoord);
  }
  return program;
}

void Batch_DrawArrays(int32_t type, int32_t count, const void* data, int32_t kind) {
  const GLenum mode = Mode(type);
  if (GraphicsDevice.programmable != 1 || !GraphicsDevice.glReady) return;
  const SShaderProgram* program = Shader_BindForVertexFormat(kind);
  if (!program) return;
  const auto* base = static_cast<const uint8_t*>(data);
  if (!IsFormat(kind)) {
    Pointer(program->aPosition, 3, GL_FLOAT, false, kind, base, 0);
    // Position fills bytes 0 to 11 in each fixed layout. Colour follows at 12, with texture
    // coordinates at 16 in the 24-byte one; the largest puts a normal at 12, which moves colour to
    // 24 and texture coordinates to 28.
    if (kind == 16) {
      Pointer(program->aColour, 4, GL_UNSIGNED_BYTE, true, 16, base, 12);
    } else if (kind == 24) {
      Pointer(program->aColour, 4, GL_UNSIGNED_BYTE, true, 24, base, 12);
      Pointer(program->aTextureCoord, 2, GL_FLOAT, false, 24, base, 16);
    } else {
      Pointer(program->aNormal, 3, GL_FLOAT, false, kind, base, 12);
      Pointer(program->aColour, 4, GL_UNSIGNED_BYTE, true, kind, base, 24);
      Pointer(program->aTextureCoord, 2, GL_FLOAT, false, kind, base, 28);
    }
  } else {
    // Not null here: an unknown format already gave no program above.
    const SVertexFormat* format = VertexFormat_Find(kind);
    if (program->attribLocations.empty()) {
      for (size_t i = 0; i < format->elements.size(); ++i) {
        const SVertexElement& e = format->elements[i];
        const SVertexGLAttrib& a = format->glAttribs[i];
        Pointer(BuiltinAttribute(program, e.usage), a.components, a.glType, a.normalised, format->byteSize, base,
                e.offset);
      }
    } else {
      for (size_t i = 0; i < program->attribLocations.size(); ++i) {
        const int32_t element = ElementFor(format, program->attribUsages[i], program->attribUsageIndices[i]);
        if (element < 0) continue;
        const SVertexGLAttrib& a = format->glAttribs[size_t(element)];
        Pointer(program->attribLocations[i], a.components, a.glType, a.normalised, format->byteSize, base,
                format->elements[size_t(element)].offset);
      }
    }
  }
  // A clear that is still owed must come before the draw, or it would wipe it out.
  RenderTarget_PayOwedClear();
  gl.DrawArrays(mode, 0, count);
  Batch_DisableAttribArrays();
}

// Arrays left on would make the next draw read through old pointers.
void Batch_DisableAttribArrays() {
  for (int32_t i = 0; i < EnabledCount; ++i) gl.DisableVertexAttribArray(EnabledArrays[i]);
  EnabledCount = 0;
}

// Returns 1 when a GL buffer was made, else 0; the description is filled in either way. An earlier
// buffer is deleted first, so record->buffer must be null or valid on entry.
int32_t VertexBuffer_InitGL(SVertexBufferGL* record, int32_t kind, int32_t count, uint32_t flags) {
  record->kind = kind;
  record->stride = Batch_Stride(kind);
  if (IsFormat(kind) && !VertexFormat_Find(kind)) DebugConsole->Output("Invalid vertex format: 0x%x\n", kind);
  record->vertexCount = count;
  record->counter = 0;
  record->flags = flags;
  if (!GraphicsDevice.bufferObjects || !GR_EnsureDevice()) return 0;
  VertexBuffer_DeleteGLBuffer(record);
  record->buffer = new uint32_t(0);
  gl.GenBuffers(1, record->buffer);
  return 1;
}

void VertexBuffer_UploadGL(SVertexBufferGL* record, const void* data, int32_t bytes) {
  if (!VertexBuffer_HasGLBuffer(record)) return;
  gl.BindBuffer(GL_ARRAY_BUFFER, *record->buffer);
  // Replaces the buffer's whole contents; flag bit 2 marks data that is expected to change often.
  gl.BufferData(GL_ARRAY_BUFFER, bytes, data, (record->flags & 2) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  // Batches draw from client memory, which works only with no array buffer bound.
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool VertexBuffer_HasGLBuffer(const SVertexBufferGL* record) {
  return GraphicsDevice.bufferObjects && GraphicsDevice.glReady && record->buffer;
}

void VertexBuffer_DeleteGLBuffer(SVertexBufferGL* record) {
  if (!record->buffer) return;
  // The GL name is deleted only while the device is ready; the heap cell holding it is freed
  // regardless.
  if (GraphicsDevice.glReady) gl.DeleteBuffers(1, record->buffer);
  delete record->buffer;
  record->buffer = nullptr;
}

void VertexBuffer_SubmitGL(int32_t type, int32_t count, int32_t kind, STexture* texture, SVertexBufferGL* record) {
  if (count < 1 || !VertexBuffer_HasGLBuffer(record)) return;
  // Draws what was queued earlier and applies pending states before this buffer is drawn.
  Batch_Flush();
  if (GLTexture_BaseStage >= 0) GLTexture_SetStage(GLTexture_BaseStage, texture);
  gl.BindBuffer(GL_ARRAY_BUFFER, *record->buffer);
  // Null data turns the attribute pointers into offsets within the bound buffer.
  Batch_DrawArrays(type, count, nullptr, kind);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}
