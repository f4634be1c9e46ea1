// The vertex_ built-ins: vertex buffers made, built element by element,
// ended, drawn, frozen and made from binary buffers; the release-mode
// writers that skip the builder's messages (never its bounds).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "interpreter/vm_error.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "rendering/rendering_services.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"
#include "rendering/vertex_buffers.h"
#include "rendering/vertex_format.h"

namespace {

// The element writers: usage (0 any) and type, and the bytes to store.
struct SElementBytes {
  // Sixteen bytes fit the largest element, four floats. Only the first size bytes are set; the
  // rest must not be read.
  uint8_t bytes[16];
  uint32_t size = 0;
  // Converts count arguments starting at args[first] and packs them as 32-bit floats in argument
  // order.
  void Floats(SValue* args, int first, int count) {
    for (int i = 0; i < count; ++i) {
      const float f = Arg_GetFloat(args, first + i);
      std::memcpy(bytes + 4 * i, &f, 4);
    }
    size = uint32_t(4 * count);
  }
  void Word(uint32_t w) {
    std::memcpy(bytes, &w, 4);
    size = 4;
  }
};

// Packs a colour argument and an alpha of 0..1 into one word with alpha on top: colour 0xFF0000
// with alpha 0.5 gives floor(127.5) = 127, so 0x7FFF0000. The colour's own top byte is dropped.
uint32_t ColourWord(SValue* args) {
  const uint32_t colour = Arg_GetUInt32(args, 1);
  const float alpha = std::floor(Arg_GetFloat(args, 2) * 255.0f);
  // Limited before the cast, because converting a negative, too large or NaN float to unsigned is
  // undefined. Alpha 1.5 becomes 382 and then 255; -0.2 and NaN become 0.
  const uint32_t a = alpha <= 0 || std::isnan(alpha) ? 0u : alpha >= 255 ? 255u : uint32_t(alpha);
  return (a << 24) | (colour & 0xFFFFFFu);
}

// Swaps the red and blue bytes to reach the same order ColourWord makes, leaving alpha and green
// in place: 0xFF112233 becomes 0xFF332211.
uint32_t ArgbWord(SValue* args) {
  const uint32_t v = Arg_GetUInt32(args, 1);
  return (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
}

// Turns the script's arguments into the bytes of one element. args[0] is the vertex buffer, so the
// values start at args[1]. The caller must have checked the argument count for this kind, as
// nothing here does.
SElementBytes ElementBytesOf(int32_t kind, SValue* args) {
  SElementBytes e;
  switch (kind) {
    case 0: case 6: case 7: e.Floats(args, 1, 2); break;     // position, texcoord, float2
    case 1: case 5: case 8: e.Floats(args, 1, 3); break;     // position_3d, normal, float3
    case 2: e.Word(ColourWord(args)); break;
    case 3: e.Word(ArgbWord(args)); break;
    case 4: e.Floats(args, 1, 1); break;
    case 9: e.Floats(args, 1, 4); break;
    case 10:
      // Each component keeps its low eight bits and is not clamped: 256 is stored as 0 and 300 as
      // 44.
      for (int i = 0; i < 4; ++i) e.bytes[i] = uint8_t(Arg_GetUInt32(args, 1 + i));
      e.size = 4;
      break;
    // An unknown kind leaves size 0, so nothing would be copied.
    default: break;
  }
  return e;
}

// What one writer expects: its argument count with the buffer included, and the usage and type
// looked for in the vertex format. The type must be as wide as the bytes ElementBytesOf makes for
// the same kind, such as 12 bytes for VT_FLOAT3.
struct SWriter {
  int argc;
  int32_t usage, type;
};
// Indexed by the kind ElementBytesOf takes.
const SWriter kWriters[] = {
    {3, USAGE_POSITION, VT_FLOAT2}, {4, USAGE_POSITION, VT_FLOAT3}, {3, USAGE_COLOUR, VT_COLOUR},
    {2, USAGE_COLOUR, VT_COLOUR},   {2, 0, VT_FLOAT1},              {4, USAGE_NORMAL, VT_FLOAT3},
    {3, USAGE_TEXCOORD, VT_FLOAT2}, {3, 0, VT_FLOAT2},              {4, 0, VT_FLOAT3},
    {5, 0, VT_FLOAT4},              {5, 0, VT_UBYTE4},
};

// Writes one element at the place the buffer's format gives it. The tests run from the argument
// count to the buffer, its state and the format, and each failure shows its message and returns
// before any element bytes are stored.
void WriteChecked(int32_t kind, SValue& result, int argc, SValue* args) {
  SValue_SetReal(result, 0);
  const SWriter& w = kWriters[kind];
  // Comes before any argument is read, so the reads here and in ElementBytesOf stay within args.
  if (argc != w.argc) {
    Error_ShowRuntime("VERTEX BUILDER: Illegal argument count", true);
    return;
  }
  SVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->frozen) {
    Error_ShowRuntime("VERTEX BUILDER: Illegal vertex buffer specified.", true);
    return;
  }
  if (vb->buildingFormat == -1) {
    Error_ShowRuntime("VERTEX BUILDER: Must use vertex_begin() before writing to buffer", true);
    return;
  }
  uint8_t* place = nullptr;
  // On VE_OK place points to where this element's bytes belong; every other answer returns, so the
  // null pointer is never written through.
  switch (VertexBuffer_Element(vb, w.usage, w.type, place)) {
    case VE_NO_FORMAT: Error_ShowRuntime("VERTEX BUILDER: vertex format invalid\n\n", true); return;
    case VE_ALREADY_WRITTEN:
      Error_ShowRuntime("VERTEX BUILDER: element already written, must write the whole vertex first\n\n", true);
      return;
    case VE_NOT_IN_FORMAT:
      Error_ShowRuntime("VERTEX BUILDER: Vertex format does not contain selected type.\n\n", true);
      return;
    case VE_OK: break;
  }
  const SElementBytes e = ElementBytesOf(kind, args);
  std::memcpy(place, e.bytes, e.size);
}

// Release mode: no messages, but a buffer that is not there or not building
// takes nothing.
void WriteRelease(int32_t kind, SValue& result, int argc, SValue* args) {
  // Differs from WriteChecked in more than its silence: VertexBuffer_Append is given only bytes
  // and a size, not a usage or type, so the script must write the elements in the order of the
  // format.
  SValue_SetReal(result, 0);
  // Extra arguments are ignored here, while the checked writer refuses them.
  if (argc < kWriters[kind].argc) return;
  SVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->frozen || vb->buildingFormat == -1) return;
  const SElementBytes e = ElementBytesOf(kind, args);
  VertexBuffer_Append(vb, e.bytes, e.size);
}

// Defines the checked and the release handler of one writer. The kind picks both the row of
// kWriters and the case in ElementBytesOf, so the three lists must be changed together.
#define VERTEX_WRITER(Name, kind)                                                             \
  VANTOR_BUILTIN(F_VERTEX_##Name) { WriteChecked(kind, result, argc, args); }                 \
  VANTOR_BUILTIN(F_VERTEX_##Name##_Release) { WriteRelease(kind, result, argc, args); }

VERTEX_WRITER(Position, 0)
VERTEX_WRITER(Position_3d, 1)
VERTEX_WRITER(Colour, 2)
VERTEX_WRITER(Argb, 3)
VERTEX_WRITER(Float1, 4)
VERTEX_WRITER(Normal, 5)
VERTEX_WRITER(Texcoord, 6)
VERTEX_WRITER(Float2, 7)
VERTEX_WRITER(Float3, 8)
VERTEX_WRITER(Float4, 9)
VERTEX_WRITER(Ubyte4, 10)

// A texture value, a number or a pointer: a texture id, -1 for none, or a
// texture-page entry's handle; any other value draws untextured.
STexture* TextureArgAt(SValue* args, int index) {
  // The value is only compared as a number and never followed as an address, even when it comes as
  // a pointer.
  const int64_t value = SValue_Kind(args[index]) == VALUE_PTR ? int64_t(Arg_GetNumberOrPtr(args, index))
                                                              : Arg_GetInt64(args, index);
  // The range is tested in 64 bits before the value is narrowed; otherwise 0x100000003 would pass
  // for texture 3.
  if (value >= 0 && value < Texture_Count() && Texture_Exists(int32_t(value))) return Texture_GetObject(int32_t(value));
  if (TexturePageHandle_InRange(value)) {
    // A live handle answers the texture of the whole page. The entry's rectangle is not applied,
    // so texture coordinates in the buffer refer to the page and not to the image.
    if (const uint8_t* entry = TexturePageHandle_Entry(value)) {
      const int32_t id = TexturePageEntry_Read(entry).texture;
      // The entry's field may be -1 or name a texture freed since, so the id is checked again.
      if (Texture_Exists(id)) return Texture_GetObject(id);
    }
  }
  return nullptr;
}

// Shared by both modes; checked only decides whether the argument count must be exact and whether
// a failure shows a message. The result is -1 even when the buffer was drawn.
void Submit(SValue& result, int argc, SValue* args, bool checked) {
  SValue_SetReal(result, -1);
  if (checked && argc != 3) {
    Error_ShowRuntime("vertex_submit: Illegal argument count", true);
    return;
  }
  // Release mode skips the test above, so this one keeps the reads of args[0] to args[2] in
  // bounds.
  if (argc < 3) return;
  SVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  const int32_t type = Arg_GetInt32(args, 1);
  // contentsFormat is set by vertex_end, so a buffer that was never ended is refused. Primitive
  // types run from 1 to 6, but a frozen buffer takes only 1 to 5: type 6 draws from an unfrozen
  // buffer and fails on a frozen one.
  const bool valid = vb && vb->contentsFormat != -1 && type >= 1 && type <= (vb->frozen ? 5 : 6);
  if (checked && !valid) {
    // The first cause that applies is named: a missing buffer, then a missing vertex_end, then the
    // primitive type.
    const char* what = !vb ? "vertex_submit: Illegal vertex buffer specified."
                       : vb->contentsFormat == -1 ? "vertex_submit: Must finish with vertex_end() before submitting."
                                                  : "vertex_submit: Primitive type error.";
    Error_ShowRuntime(what, true);
    return;
  }
  if (!valid) return;
  // The submit call stands first in the condition so that it runs in both modes; checked only
  // holds back the message.
  if (!VertexBuffer_Submit(vb, type, TextureArgAt(args, 2)) && checked)
    Error_ShowRuntime("vertex_submit: vertex format invalid", true);
}

VANTOR_BUILTIN(F_VERTEX_Submit) { Submit(result, argc, args, true); }
VANTOR_BUILTIN(F_VERTEX_Submit_Release) { Submit(result, argc, args, false); }

// The result stays -1 on success as well, so a script cannot tell from it whether the buffer was
// frozen.
VANTOR_BUILTIN(F_VERTEX_Freeze) {
  SValue_SetReal(result, -1);
  if (argc != 1) {
    Error_ShowRuntime("vertex_freeze: Illegal argument count", true);
    return;
  }
  SVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb || vb->frozen) {
    Error_ShowRuntime("vertex_freeze: Illegal vertex buffer specified.", true);
    return;
  }
  // buildingFormat is other than -1 while a vertex_begin is still open; freezing then would fix a
  // buffer that is half built.
  if (vb->buildingFormat != -1) {
    Error_ShowRuntime("vertex_freeze: must end the vertex builder first", true);
    return;
  }
  VertexBuffer_Freeze(vb);
}

VANTOR_BUILTIN(F_VERTEX_Freeze_Release) {
  SValue_SetReal(result, -1);
  SVertexBuffer* vb = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  // The same conditions as the checked handler, but a buffer that fails them is silently left as
  // it was.
  if (vb && !vb->frozen && vb->buildingFormat == -1) VertexBuffer_Freeze(vb);
}

VANTOR_BUILTIN(F_VERTEX_Create_Buffer) {
  SValue_SetReal(result, -1);
  if (argc != 0) {
    Error_ShowRuntime("vertex_create_buffer: Illegal argument count", true);
    return;
  }
  SValue_SetReal(result, VertexBuffer_Create(32768));
}

VANTOR_BUILTIN(F_VERTEX_Create_Buffer_Ext) {
  // With no argument the size is 0 and rises to the least size: 0 and 100 both ask for 256, while
  // 4096 is kept.
  const uint32_t size = argc >= 1 ? Arg_GetUInt32(args, 0) : 0;
  // A size past 2^31 is a negative number read unsigned: the least buffer.
  SValue_SetReal(result, VertexBuffer_Create(size > 0x7FFFFFFFu ? 256u : std::max(size, 256u)));
}

VANTOR_BUILTIN(F_VERTEX_Delete_Buffer) {
  SValue_SetReal(result, -1);
  if (argc != 1) {
    Error_ShowRuntime("vertex_delete_buffer: Illegal argument count", true);
    return;
  }
  // As with freezing, success leaves the result at -1; only a failed delete shows a message.
  if (!VertexBuffer_Delete(Arg_GetInt32(args, 0)))
    Error_ShowRuntime("vertex_delete_buffer: Invalid vertex buffer specified", true);
}

// Both the buffer and the format are looked up before anything changes, so a bad format leaves the
// buffer as it was. A missing argument is treated like an id that does not exist.
VANTOR_BUILTIN(F_VERTEX_Begin) {
  SVertexBuffer* vb = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  if (!vb || vb->frozen) {
    VM_Error("Illegal vertex buffer specified");
    return;
  }
  const SVertexFormat* format = argc >= 2 ? VertexFormat_Find(Arg_GetInt32(args, 1)) : nullptr;
  if (!format) {
    VM_Error("Illegal vertex format specified");
    return;
  }
  VertexBuffer_Begin(vb, format);
}

VANTOR_BUILTIN(F_VERTEX_End) {
  SVertexBuffer* vb = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  if (!vb || vb->frozen) {
    VM_Error("Illegal vertex buffer specified.");
    return;
  }
  // A non-zero mask means some elements of the current vertex are written and others are not;
  // ending now would leave a partial vertex at the end.
  if (vb->writtenMask != 0) {
    VM_Error("Must finish writing vertex before end.");
    return;
  }
  // Hands the format from building to contents. From here Submit finds a contents format, while
  // the writers find buildingFormat at -1 and take nothing more until the next vertex_begin.
  vb->contentsFormat = vb->buildingFormat;
  vb->buildingFormat = -1;
  vb->writtenMask = 0;
}

VANTOR_BUILTIN(F_VERTEX_Get_Number) {
  SValue_SetReal(result, 0);
  if (argc != 1) {
    Error_ShowRuntime("vertex_get_number: Illegal argument count", true);
    return;
  }
  const SVertexBuffer* vb = VertexBuffer_Get(Arg_GetInt32(args, 0));
  if (!vb) {
    Error_ShowRuntime("vertex_get_number: specified vertex buffer doesn't exists", true);
    return;
  }
  SValue_SetReal(result, vb->vertexCount);
}

VANTOR_BUILTIN(F_VERTEX_Get_Buffer_Size) {
  SValue_SetReal(result, -1);
  const SVertexBuffer* vb = argc >= 1 ? VertexBuffer_Get(Arg_GetInt32(args, 0)) : nullptr;
  if (!vb) {
    VM_Error("Vertex Buffer index is out of range");
    return;
  }
  // This is the room the buffer has, not the amount written; vertex_get_number gives the vertices.
  SValue_SetReal(result, vb->Capacity());
}

// Makes a vertex buffer from a binary buffer. The plain form takes the used bytes from the start;
// the ext form takes a byte offset and a vertex count. In both, the buffer gets its contents
// format at creation, with no vertex_begin or vertex_end.
void FromBuffer(SValue& result, int argc, SValue* args, bool ext) {
  SValue_SetReal(result, -1);
  const char* name = ext ? "vertex_create_buffer_from_buffer_ext" : "vertex_create_buffer_from_buffer";
  char message[160];
  // Puts the name of the built-in that was called before the message; snprintf cuts it off at the
  // size of the array.
  auto fail = [&](const char* what) {
    std::snprintf(message, sizeof message, "%s: %s", name, what);
    Error_ShowRuntime(message, true);
  };
  if (argc != (ext ? 4 : 2)) {
    fail("Illegal argument count");
    return;
  }
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (!buffer) {
    fail("specified buffer doesn't exists");
    return;
  }
  const SVertexFormat* format = VertexFormat_Find(Arg_GetInt32(args, 1));
  if (!format) {
    fail("specified vertex format doesn't exist");
    return;
  }
  // A format without a size gives stride 0, which the divisions below test for and answer with no
  // vertices.
  const uint32_t stride = uint32_t(std::max(format->byteSize, 0));
  if (!ext) {
    // The used size is kept within 0 and the real size, so no byte past the data is passed on.
    // With 100 used bytes and a stride of 24 the count is 4, and the last 4 bytes belong to no
    // vertex.
    const uint32_t used = uint32_t(std::clamp(buffer->UsedSize(), 0, std::max(buffer->m_Size, 0)));
    SValue_SetReal(result, VertexBuffer_CreateFromBytes(buffer->m_pData, used, 256, format->id,
                                                 stride ? int32_t(used / stride) : 0));
    return;
  }
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t count = Arg_GetInt32(args, 3);
  // The vertices asked for, but never more bytes than the buffer holds.
  const uint64_t wanted = count > 0 ? uint64_t(count) * stride : 0;
  const uint64_t bytes = std::min<uint64_t>(wanted, uint64_t(std::max(buffer->m_Size, 0)));
  // Only whole vertices count: 10 vertices of 24 bytes ask for 240 bytes, a buffer of 100 cuts
  // that to 100, and 4 vertices or 96 bytes remain.
  const int32_t vertices = stride ? int32_t(bytes / stride) : 0;
  // Created at its final size but without data, because the bytes have to come through
  // Buffer_CopyRawMemory, which handles the offset.
  const int32_t index = VertexBuffer_CreateFromBytes(nullptr, 0, uint32_t(vertices) * stride, format->id, vertices);
  SVertexBuffer* vb = VertexBuffer_Get(index);
  // Set by hand, since the creation above was told of 0 source bytes.
  vb->length = uint32_t(vertices) * stride;
  if (vb->length) {
    // The last argument is true only for a BUFFER_WRAP buffer that holds bytes.
    Buffer_CopyRawMemory(vb->data.data(), int32_t(vb->length), buffer->m_pData, buffer->m_Size, offset,
                         int32_t(vb->length), 0, false, buffer->m_Type == BUFFER_WRAP && buffer->m_Size > 0);
  }
  SValue_SetReal(result, index);
}

VANTOR_BUILTIN(F_VERTEX_Create_Buffer_From_Buffer) { FromBuffer(result, argc, args, false); }
VANTOR_BUILTIN(F_VERTEX_Create_Buffer_From_Buffer_Ext) { FromBuffer(result, argc, args, true); }

// One built-in with the two handlers Vertex_SetReleaseMode chooses between.
struct SReplaced {
  const char* name;
  TBuiltinHandler checked, release;
};
// Handlers are replaced by name, so each name must match its row in InitVertexFunctions and both
// spellings of colour need a row. Built-ins not listed here keep the same handler in both modes.
const SReplaced kReplaced[] = {
    {"vertex_position", F_VERTEX_Position, F_VERTEX_Position_Release},
    {"vertex_position_3d", F_VERTEX_Position_3d, F_VERTEX_Position_3d_Release},
    {"vertex_colour", F_VERTEX_Colour, F_VERTEX_Colour_Release},
    {"vertex_color", F_VERTEX_Colour, F_VERTEX_Colour_Release},
    {"vertex_argb", F_VERTEX_Argb, F_VERTEX_Argb_Release},
    {"vertex_texcoord", F_VERTEX_Texcoord, F_VERTEX_Texcoord_Release},
    {"vertex_normal", F_VERTEX_Normal, F_VERTEX_Normal_Release},
    {"vertex_float1", F_VERTEX_Float1, F_VERTEX_Float1_Release},
    {"vertex_float2", F_VERTEX_Float2, F_VERTEX_Float2_Release},
    {"vertex_float3", F_VERTEX_Float3, F_VERTEX_Float3_Release},
    {"vertex_float4", F_VERTEX_Float4, F_VERTEX_Float4_Release},
    {"vertex_ubyte4", F_VERTEX_Ubyte4, F_VERTEX_Ubyte4_Release},
    {"vertex_submit", F_VERTEX_Submit, F_VERTEX_Submit_Release},
    {"vertex_freeze", F_VERTEX_Freeze, F_VERTEX_Freeze_Release},
};

}  // namespace

// Registers the checked handlers, so messages are on until Vertex_SetReleaseMode is called with 0.
// The number in each row is the argument count its handler expects, without result.
void InitVertexFunctions() {
  static const SBuiltinRow kRows[] = {
      {"vertex_create_buffer", F_VERTEX_Create_Buffer, 0},
      {"vertex_create_buffer_ext", F_VERTEX_Create_Buffer_Ext, 1},
      {"vertex_delete_buffer", F_VERTEX_Delete_Buffer, 1},
      {"vertex_begin", F_VERTEX_Begin, 2},
      {"vertex_end", F_VERTEX_End, 1},
      {"vertex_position", F_VERTEX_Position, 3},
      {"vertex_position_3d", F_VERTEX_Position_3d, 4},
      {"vertex_colour", F_VERTEX_Colour, 3},
      {"vertex_color", F_VERTEX_Colour, 3},
      {"vertex_argb", F_VERTEX_Argb, 2},
      {"vertex_texcoord", F_VERTEX_Texcoord, 3},
      {"vertex_normal", F_VERTEX_Normal, 4},
      {"vertex_float1", F_VERTEX_Float1, 2},
      {"vertex_float2", F_VERTEX_Float2, 3},
      {"vertex_float3", F_VERTEX_Float3, 4},
      {"vertex_float4", F_VERTEX_Float4, 5},
      {"vertex_ubyte4", F_VERTEX_Ubyte4, 5},
      {"vertex_submit", F_VERTEX_Submit, 3},
      {"vertex_freeze", F_VERTEX_Freeze, 1},
      {"vertex_get_number", F_VERTEX_Get_Number, 1},
      {"vertex_get_buffer_size", F_VERTEX_Get_Buffer_Size, 1},
      {"vertex_create_buffer_from_buffer", F_VERTEX_Create_Buffer_From_Buffer, 2},
      {"vertex_create_buffer_from_buffer_ext", F_VERTEX_Create_Buffer_From_Buffer_Ext, 4},
  };
  Code_Function_RegisterRows(kRows);
}

// A non-zero value selects the checked handlers and 0 the release ones, the reverse of what the
// function's name suggests. It may be called again to switch back, as each call sets every listed
// handler.
void Vertex_SetReleaseMode(int32_t checks) {
  for (const SReplaced& r : kReplaced) Code_Function_ReplaceHandler(r.name, checks ? r.checked : r.release);
}

#undef VERTEX_WRITER
