// Vertex formats: a vertex layout built element by element, known by an id
// with bit 24 set (the fixed layouts are known by their sizes 16, 24, 36).
// The batcher takes a format id wherever it takes a fixed layout. Main
// thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t kVertexFormatIdBit = 0x1000000;

enum EVertexUsage : int32_t { USAGE_POSITION = 1, USAGE_COLOUR = 2, USAGE_NORMAL = 3, USAGE_TEXCOORD = 4 };
enum EVertexType : int32_t { VT_FLOAT1 = 1, VT_FLOAT2, VT_FLOAT3, VT_FLOAT4, VT_COLOUR, VT_UBYTE4 };

struct SVertexElement {
  int32_t offset = 0, type = 0, usage = 0;
  uint32_t bit = 0;
};

struct SVertexGLAttrib {
  uint32_t glType = 0;
  int32_t components = 0;
  bool normalised = false;
  int32_t usageIndex = 0;  // earlier elements of the same usage
};

struct SVertexFormat {
  int32_t id = 0;
  std::vector<SVertexElement> elements;
  std::vector<SVertexGLAttrib> glAttribs;
  uint32_t elementBits = 0;
  int32_t byteSize = 0;
  uint32_t usageMask = 0;
};

int32_t VertexFormat_TypeSize(int32_t type);
void VertexFormat_AddElement(SVertexFormat* format, int32_t type, int32_t usage, uint32_t bit);
void VertexFormat_BuildGLAttribs(SVertexFormat* format);
// Takes a finished format into the table: its attribute table is built and
// it gets the next id.
int32_t VertexFormat_Register(SVertexFormat* format);
SVertexFormat* VertexFormat_Find(int32_t id);
void VertexFormat_Free(SVertexFormat* format);
void VertexFormat_FreeAll();
// Drops a format a script began and never ended (tests, shutdown).
void VertexFormat_AbandonBuilding();
