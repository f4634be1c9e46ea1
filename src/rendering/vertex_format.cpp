/*
 * Lays out vertex formats and keeps them in a table that turns ids into pointers. Elements are
 * added first, then Register builds the GL attributes, assigns the id and takes ownership. Freed
 * entries stay as null slots, so an old id finds nothing rather than a newer format.
 */
#include "rendering/vertex_format.h"

#include "host/gl_calls.h"
#include "rendering/batch.h"

namespace {

std::vector<SVertexFormat*> Formats;  // by serial; null once freed

}  // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
  static const int32_t sizes[7] = {0, 4, 8, 12, 16, 4, 4};
  return type >= 1 && type <= 6 ? sizes[type] : 0;
}

void VertexFormat_AddElement(SVertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
  int32_t offset = 0;
  // Elements are packed without gaps: a FLOAT3 then a colour sit at 0 and 12, giving a byteSize of
  // 16.
  for (const SVertexElement& element : format->elements) offset += VertexFormat_TypeSize(element.type);
  format->elements.push_back({offset, type, usage, bit});
  format->elementBits |= bit;
  format->byteSize = offset + VertexFormat_TypeSize(type);
  format->usageMask |= 1u << usage;
}

void VertexFormat_BuildGLAttribs(SVertexFormat* format) {
  format->glAttribs.clear();
  int32_t perUsage[16] = {};
  for (const SVertexElement& element : format->elements) {
    SVertexGLAttrib attrib;
    switch (element.type) {
      case VT_FLOAT1: case VT_FLOAT2: case VT_FLOAT3: case VT_FLOAT4:
        // The float types are numbered 1 to 4, so the type doubles as the component count.
        attrib = {GL_FLOAT, element.type, false, 0};
        break;
      // Normalised, so the shader reads bytes 0 to 255 as 0.0 to 1.0.
      case VT_COLOUR: attrib = {GL_UNSIGNED_BYTE, 4, true, 0}; break;
      case VT_UBYTE4: attrib = {GL_UNSIGNED_BYTE, 4, false, 0}; break;
      default: break;
    }
    attrib.usageIndex = element.usage >= 0 && element.usage < 16 ? perUsage[element.usage]++ : 0;
    format->glAttribs.push_back(attrib);
  }
}

int32_t VertexFormat_Register(SVertexFormat* format) {
  format->id = kVertexFormatIdBit | int32_t(Formats.size());
  VertexFormat_BuildGLAttribs(format);
  Formats.push_back(format);
  return format->id;
}

SVertexFormat* VertexFormat_Find(int32_t id) {
  if (!(id & kVertexFormatIdBit)) return nullptr;
  const uint32_t serial = uint32_t(id) & 0xFFFFFFu;
  // The top byte must be exactly 1, which rejects -1 even though it has bit 24 set.
  if (uint32_t(id) >> 24 != 1 || serial >= Formats.size()) return nullptr;
  return Formats[serial];
}

void VertexFormat_Free(SVertexFormat* format) {
  if (!format) return;
  // Vertices already queued may still name this format, so they are drawn before it goes.
  Batch_Flush();
  SVertexFormat* found = VertexFormat_Find(format->id);
  if (found == format) Formats[uint32_t(format->id) & 0xFFFFFFu] = nullptr;
  delete format;
}

void VertexFormat_FreeAll() {
  Batch_Flush();
  for (SVertexFormat*& format : Formats) {
    delete format;
    format = nullptr;
  }
}
