// The primitive batch. A caller asks for room for n vertices of a primitive
// type, a texture and a vertex layout, writes them, and goes on; requests
// with the same type, texture and layout share one draw. The batch is drawn
// when a key changes, a render state or the program is pending, the next
// request would not fit (in vertices or in bytes), or someone flushes. A
// request larger than the whole buffer is taken into a side buffer and sent
// on in pieces cut where its primitive type allows. Main thread only.
#pragma once

#include <cstdint>

struct STexture;
struct SShaderProgram;

enum EPrimitive : int32_t {
  PR_POINTLIST = 1, PR_LINELIST = 2, PR_LINESTRIP = 3, PR_TRIANGLELIST = 4, PR_TRIANGLESTRIP = 5, PR_TRIANGLEFAN = 6
};

// The fixed layouts; colours hold red in the low byte, alpha in the top one.
struct SVertex16 {
  float x, y, z;
  uint32_t colour;
};
struct SVertex24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};
struct SVertex36 {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

constexpr int32_t kBatchMaxVertices = 16384;
constexpr int32_t kBatchBufferBytes = 589824;

// Room for n vertices (kind: 16, 24, 36 or a vertex-format id).
void* Batch_AllocVertices(int32_t type, STexture* texture, int32_t kind, int32_t n);
// Copies n vertices in, cutting a long run into pieces where the type allows.
void Batch_AddVertices(int32_t type, STexture* texture, int32_t kind, const void* vertices, int32_t n);
// Gives back the last n vertices reserved.
void Batch_ReleaseVertices(int32_t n);
void Batch_Flush();
// Empties the batch without drawing.
void Batch_Reset();
int32_t Batch_GetMaxVertices();
int32_t Batch_GetBufferBytes();
bool Batch_SupportsVertexBuffers();
// Bytes per vertex of a kind (1 for a format id nobody registered).
int32_t Batch_Stride(int32_t kind);
// Vertices waiting to be drawn, and their layout.
int32_t Batch_PendingVertices();
const uint8_t* Batch_PendingData();
// Batches drawn since the counter was last cleared.
extern int32_t Batch_DrawCount;
// The batch stops pointing at a texture being freed.
void Batch_ForgetTexture(STexture* texture);

void Batch_DrawArrays(int32_t type, int32_t count, const void* data, int32_t kind);
void Batch_DisableAttribArrays();
// The program for a layout (a script program when one is bound, else a
// default one), made current with its uniforms; null when none fits.
SShaderProgram* Shader_BindForVertexFormat(int32_t kind);

// The GL side of a frozen vertex buffer.
struct SVertexBufferGL {
  int32_t kind = 0, stride = 0, vertexCount = 0, counter = 0;
  uint32_t flags = 0;         // bit 1: dynamic
  uint32_t* buffer = nullptr; // holder of the GL buffer name
};
int32_t VertexBuffer_InitGL(SVertexBufferGL* record, int32_t kind, int32_t count, uint32_t flags);
void VertexBuffer_UploadGL(SVertexBufferGL* record, const void* data, int32_t bytes);
bool VertexBuffer_HasGLBuffer(const SVertexBufferGL* record);
void VertexBuffer_DeleteGLBuffer(SVertexBufferGL* record);
void VertexBuffer_SubmitGL(int32_t type, int32_t count, int32_t kind, STexture* texture, SVertexBufferGL* record);
