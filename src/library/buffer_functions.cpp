// The buffer_* built-ins over the buffer table, and the area's registration.
#include "library/buffer_functions.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "library/buffer.h"
#include "library/buffer_async.h"
#include "library/buffer_files.h"
#include "library/buffer_table.h"
#include "library/library_services.h"
#include "library/vertex_buffer_view.h"

namespace {

// The buffer of the index argument; "Illegal Buffer Index" when it names none.
IBuffer* CheckedBuffer(const SValue* args, int index, const char* message = "Illegal Buffer Index") {
  // The message does not end the calling built-in, so each caller must still test for null.
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, index));
  if (buffer == nullptr) Error_ShowRuntime(message, false);
  return buffer;
}

// The buffer of an index argument of a kind that can name one, without a message.
IBuffer* QuietBuffer(const SValue* args) {
  // The kind is tested before the conversion, so other kinds answer null without reaching
  // Arg_GetInt32.
  switch (SValue_Kind(args[0])) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return Buffer_Get(Arg_GetInt32(args, 0));
    default: return nullptr;
  }
}

// A buffer of the file's or text's bytes in the lowest free slot; -1 after
// "Cannot load buffer file" when there are none.
template <typename Fill>
void NewGrowBuffer(SValue& result, Fill fill) {
  // Set first, so it stands as the answer if the fill fails or is cut short.
  SValue_SetReal(result, -1);
  // Held until its slot owns it: memory refused while it fills leaves none behind.
  auto buffer = std::make_unique<CBuffer>();
  // The fill works on a buffer that has no index yet; on failure the unique_ptr deletes it and no
  // slot is taken.
  if (!fill(buffer.get())) {
    Error_ShowRuntime("Cannot load buffer file", false);
    return;
  }
  SValue_SetReal(result, Buffer_Insert(buffer.release()));
}

}  // namespace

// Answers the new index, or -1 with a message when the size is outside 1 to BUFFER_MAX_SIZE or the
// alignment outside 1 to 1024. The type is passed on without a check here.
VANTOR_BUILTIN_ARGS(F_BUFFER_Create, 3) {
  SValue_SetReal(result, -1);
  const int32_t size = Arg_GetInt32(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  const int32_t alignment = Arg_GetInt32(args, 2);
  if (size < 1 || size > BUFFER_MAX_SIZE) return Error_ShowRuntime("buffer_create: Illegal size", false);
  if (alignment < 1 || alignment > 1024) return Error_ShowRuntime("buffer_create: Illegal alignment size", false);
  SValue_SetReal(result, Buffer_Create(size, type, alignment));
}

// An index that names no buffer is ignored without a message. While m_InUse is above 0 the buffer
// stays in the table, so whoever holds it does not lose its memory.
VANTOR_BUILTIN_ARGS(F_BUFFER_Delete, 1) {
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return;
  if (buffer->m_InUse > 0) return Error_ShowRuntime("Cannot delete buffer, it's in use", false);
  Buffer_Delete(index);
}

// The -1 set first is the answer for a bad index; otherwise the result is what the buffer's Write
// returns.
VANTOR_BUILTIN_ARGS(F_BUFFER_Write, 3) {
  SValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t type = Arg_GetInt32(args, 1);
  SValue_SetReal(result, buffer->Write(type, args[2]));
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Read, 2) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t type = Arg_GetInt32(args, 1);
  // On 0 the result already holds the value read. Otherwise it holds an error code, which is
  // looked at and then replaced by 0 so that scripts do not take it for data.
  if (buffer->Read(type, result) == 0) return;
  // The kind is tested first because val is only meaningful for a real; -3 is the code that gets
  // the message, and other failures give 0 silently.
  if (SValue_Kind(result) == VALUE_REAL && result.val == -3.0)
    Error_ShowRuntime("Attempting to read from outside the buffer, returning 0", false);
  SValue_SetReal(result, 0);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Poke, 4) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  buffer->Poke(offset, type, args[3]);
  SValue_SetReal(result, 0);
}

// The buffer's Peek fills the result itself; nothing is set here beforehand.
VANTOR_BUILTIN_ARGS(F_BUFFER_Peek, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  buffer->Peek(offset, type, result);
}

// Answers what the buffer's Seek returns, or -1 for a bad index.
VANTOR_BUILTIN_ARGS(F_BUFFER_Seek, 3) {
  SValue_SetReal(result, -1);
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t base = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  SValue_SetReal(result, buffer->Seek(base, offset));
}

// 0 when the file was written, -1 when it was not (a name the save area
// refuses, a target that cannot be replaced, a full disk).
VANTOR_BUILTIN_ARGS(F_BUFFER_Save, 2) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  // Offset 0 and size -1 save the whole buffer. Save answers 1 or 0, which becomes 0 or -1 here.
  SValue_SetReal(result, buffer->Save(Arg_GetString(args, 1), 0, -1) != 0 ? 0 : -1);
}

// The range is clamped by Save and not refused: for a 100-byte buffer, offset 500 becomes 99 and
// one byte is saved.
VANTOR_BUILTIN_ARGS(F_BUFFER_Save_Ext, 4) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  SValue_SetReal(result, buffer->Save(name, offset, size) != 0 ? 0 : -1);
}

// Makes a new buffer, unlike the two loads below, which fill an existing one. A null name, a web
// address or a file that cannot be read gives the message and -1.
VANTOR_BUILTIN_ARGS(F_BUFFER_Load, 1) {
  const char* name = Arg_GetString(args, 0);
  NewGrowBuffer(result, [&](IBuffer* buffer) { return buffer->Load(name, 0, -1, 0) != 0; });
}

// The offset is the place in the buffer; the file is taken from its start to its end. If it cannot
// be read, the buffer keeps its content.
VANTOR_BUILTIN_ARGS(F_BUFFER_Load_Ext, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  buffer->Load(name, 0, -1, offset);
  SValue_SetReal(result, 0);
}

// Picks size bytes from sourceOffset in the file, a negative size meaning the rest of it. Both are
// cut to the file's length, and a grow or empty buffer is enlarged to take the part.
VANTOR_BUILTIN_ARGS(F_BUFFER_Load_Partial, 5) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const char* name = Arg_GetString(args, 1);
  const int32_t sourceOffset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  const int32_t destinationOffset = Arg_GetInt32(args, 4);
  buffer->Load(name, sourceOffset, size, destinationOffset);
  SValue_SetReal(result, 0);
}

// The arguments are source, source offset, size, destination and destination offset. One message
// serves a bad index on either side.
VANTOR_BUILTIN_ARGS(F_BUFFER_Copy, 5) {
  const int32_t sourceIndex = Arg_GetInt32(args, 0);
  const int32_t destinationIndex = Arg_GetInt32(args, 3);
  IBuffer* source = Buffer_Get(sourceIndex);
  IBuffer* destination = Buffer_Get(destinationIndex);
  if (source == nullptr || destination == nullptr) return Error_ShowRuntime("Illegal Source Buffer Index", false);
  // Refused here although CopyTo itself can copy within one buffer through a snapshot.
  if (source == destination)
    return Error_ShowRuntime("Source and Destination buffers can't be the same", false);
  const int32_t sourceOffset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  const int32_t destinationOffset = Arg_GetInt32(args, 4);
  source->CopyTo(sourceOffset, size, destination, destinationOffset);
  SValue_SetReal(result, 0);
}

// Goes through QuietBuffer, so testing a bad index or a value of another kind shows no message.
VANTOR_BUILTIN_ARGS(F_BUFFER_Exists, 1) {
  SValue_Clear(result);
  // A bool keeps its state in val as 1.0 or 0.0, so the kind is set by hand after the number.
  result.val = QuietBuffer(args) != nullptr ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_BOOL;
}

// Answers -1 without a message when there is no such buffer; size and position below do show one.
VANTOR_BUILTIN_ARGS(F_BUFFER_Get_Type, 1) {
  IBuffer* buffer = QuietBuffer(args);
  SValue_SetReal(result, buffer != nullptr ? buffer->m_Type : -1);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Get_Alignment, 1) {
  IBuffer* buffer = QuietBuffer(args);
  SValue_SetReal(result, buffer != nullptr ? buffer->m_Alignment : -1);
}

// The value comes before the size in the arguments.
VANTOR_BUILTIN_ARGS(F_BUFFER_Fill, 5) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t type = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 4);
  // Stride -1 makes Fill step by the buffer's alignment, and true clears the padding between
  // values.
  buffer->Fill(offset, size, type, args[3], -1, true);
  SValue_SetReal(result, 0);
}

// A bad index gives the message and still sets -1.
VANTOR_BUILTIN_ARGS(F_BUFFER_Get_Size, 1) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  SValue_SetReal(result, buffer != nullptr ? buffer->m_Size : -1);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Tell, 1) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  SValue_SetReal(result, buffer != nullptr ? buffer->m_Position : -1);
}

// Answers 0 once the buffer has its new size; a bad index or size leaves the result unset here.
VANTOR_BUILTIN_ARGS(F_BUFFER_Resize, 2) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t size = Arg_GetInt32(args, 1);
  // A size its creation would refuse is refused.
  if (size < 1 || size > BUFFER_MAX_SIZE) return Error_ShowRuntime("buffer_create: Illegal size", false);
  buffer->Resize(size);
  SValue_SetReal(result, 0);
}

// A negative size takes the whole length. For an empty buffer MD5 sets nothing, so the result
// stays as it came in.
VANTOR_BUILTIN_ARGS(F_BUFFER_Md5, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  buffer->MD5(&result, offset, size);
}

// Unlike the MD5 above, an empty buffer gives a digest too, that of no bytes.
VANTOR_BUILTIN_ARGS(F_BUFFER_Sha1, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  buffer->SHA1(&result, offset, size);
}

// The range is clamped to the buffer, and an empty one gives an empty text.
VANTOR_BUILTIN_ARGS(F_BUFFER_Base64_Encode, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const int32_t offset = Arg_GetInt32(args, 1);
  const int32_t size = Arg_GetInt32(args, 2);
  buffer->Base64Encode(&result, offset, size);
}

// The new buffer holds the whole decode block, zeros included, so its size is the text length x 3
// / 4 + 4 and not the exact decoded length: 4 characters give 7 bytes.
VANTOR_BUILTIN_ARGS(F_BUFFER_Base64_Decode, 1) {
  const char* text = Arg_GetString(args, 0);
  NewGrowBuffer(result, [&](IBuffer* buffer) { return buffer->Base64Decode(text, 0, -1); });
}

// Writes the same block, zeros included, into an existing buffer, so bytes just after the decoded
// data are overwritten with 0. A buffer that neither grows nor wraps cuts it at its end.
VANTOR_BUILTIN_ARGS(F_BUFFER_Base64_Decode_Ext, 3) {
  IBuffer* buffer = CheckedBuffer(args, 0);
  if (buffer == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  buffer->Base64Decode(text, offset, -1);
  SValue_SetReal(result, 0);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Sizeof, 1) { SValue_SetReal(result, Buffer_TypeSize(Arg_GetInt32(args, 0))); }

// Hands out m_pData itself, not a copy. The pointer lasts only as long as that block: growing or
// deleting the buffer can free it. A bad index gives a null pointer after the message.
VANTOR_BUILTIN_ARGS(F_BUFFER_Get_Address, 1) {
  IBuffer* buffer = CheckedBuffer(args, 0, "buffer_get_address: Illegal Buffer Index");
  SValue_Clear(result);
  result.ptr = buffer != nullptr ? buffer->m_pData : nullptr;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

// The buffer is checked before the surface, so with both wrong only the buffer's message appears.
VANTOR_BUILTIN_ARGS(F_BUFFER_Get_Surface, 5) {
  IBuffer* buffer = CheckedBuffer(args, 0, "Error in buffer_get_surface(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  const int32_t surface = Arg_GetInt32(args, 1);
  if (!Buffer_SurfaceExists(surface))
    return Error_ShowRuntime("Error in buffer_get_surface(): surface does not exist", false);
  // Passed on, but GetSurface does not use it; the pixels come as four bytes each whatever the
  // mode.
  const int32_t mode = Arg_GetInt32(args, 2);
  const int32_t offset = Arg_GetInt32(args, 3);
  const int32_t rowGap = Arg_GetInt32(args, 4);
  buffer->GetSurface(surface, mode, offset, rowGap);
  SValue_SetReal(result, 0);
}

// Argument 2 is not read, and argument 4 is converted but its value dropped: SetSurface takes the
// rows packed from the offset.
VANTOR_BUILTIN_ARGS(F_BUFFER_Set_Surface, 5) {
  IBuffer* buffer = CheckedBuffer(args, 0, "Error in buffer_set_surface(): Illegal Buffer Index");
  if (buffer == nullptr) return;
  const int32_t surface = Arg_GetInt32(args, 1);
  if (!Buffer_SurfaceExists(surface))
    return Error_ShowRuntime("Error in buffer_set_surface(): surface does not exist", false);
  const int32_t offset = Arg_GetInt32(args, 3);
  Arg_GetInt32(args, 4);
  buffer->SetSurface(surface, offset);
  SValue_SetReal(result, 0);
}

// The checks the three copies from vertex buffers share, in their order:
// the view of a vertex buffer with vertices and a format, else null after the message.
static bool ViewForCopy(const char* name, int32_t index, SVertexBufferView& view, bool copy) {
  char message[200];
  auto fail = [&](const char* what) {
    std::snprintf(message, sizeof message, "%s: %s", name, what);
    Error_ShowRuntime(message, false);
    return false;
  };
  // Must come first, as it fills the view that the checks below read.
  if (!Buffer_ViewVertexBuffer(index, view)) {
    return fail(copy ? "Illegal Vertex Buffer Index" : "Specified vertex buffer doesn't exist.");
  }
  if (view.frozen) {
    return fail(copy ? "Can't copy from frozen vertex buffer." : "Can't create buffer from frozen vertex buffer.");
  }
  if (view.vertexCount == 0 || view.contentsFormat == -1) {
    return fail(copy ? "Can't copy from empty vertex buffer." : "Can't create buffer from empty vertex buffer.");
  }
  return true;
}

// The vertices [first, first + count) cut to those the data holds: false
// after the message when the range or the format is refused.
static bool VertexRange(const char* name, const SVertexBufferView& view, int32_t first, int32_t& count) {
  char message[200];
  auto fail = [&](const char* what) {
    std::snprintf(message, sizeof message, "%s: %s", name, what);
    Error_ShowRuntime(message, false);
    return false;
  };
  if (count < 1) return fail("Specified number of verts invalid.");
  if (first < 0 || first >= view.vertexCount) return fail("Specified start vertex out of range.");
  if (view.stride <= 0) return fail("vertex format is invalid.");
  // The data may hold fewer vertices than the view claims: 960 bytes at stride 12 hold 80 of a
  // claimed 100.
  const int64_t held = std::min<int64_t>(view.vertexCount, view.length / uint32_t(view.stride));
  // With 80 held, first 70 and count 50 leave 10. A first vertex below vertexCount but past the
  // held ones leaves 0, not a negative count.
  count = int32_t(std::max<int64_t>(0, std::min<int64_t>(count, held - first)));
  return true;
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Create_From_Vertex_Buffer, 3) {
  SValue_SetReal(result, -1);
  const char* name = "buffer_create_from_vertex_buffer";
  SVertexBufferView view;
  if (!ViewForCopy(name, Arg_GetInt32(args, 0), view, false)) return;
  const int32_t type = Arg_GetInt32(args, 1), alignment = Arg_GetInt32(args, 2);
  if (alignment < 1 || alignment > 1024) {
    Error_ShowRuntime("buffer_create_from_vertex_buffer: Illegal alignment size", false);
    return;
  }
  // Multiplied in 64 bits, then limited to the data there is. Without a usable stride the whole
  // data is taken.
  const int64_t bytes = view.stride > 0 ? std::min<int64_t>(int64_t(view.vertexCount) * view.stride, view.length)
                                        : int64_t(view.length);
  const int32_t index = Buffer_Create(int32_t(bytes), type, alignment);
  IBuffer* buffer = Buffer_Get(index);
  // A failed creation shows up as an index that names no buffer; the result is still the -1 set at
  // the start.
  if (!buffer) {
    Error_ShowRuntime("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return;
  }
  // The buffer was created with exactly this many bytes, so neither growing nor wrapping is
  // needed, whatever its type.
  buffer->CopyFromMemory(view.data, int32_t(view.length), 0, int32_t(bytes), 0, false, false, false);
  SValue_SetReal(result, index);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Create_From_Vertex_Buffer_Ext, 5) {
  SValue_SetReal(result, -1);
  const char* name = "buffer_create_from_vertex_buffer_ext";
  SVertexBufferView view;
  if (!ViewForCopy(name, Arg_GetInt32(args, 0), view, false)) return;
  const int32_t type = Arg_GetInt32(args, 1), alignment = Arg_GetInt32(args, 2);
  const int32_t first = Arg_GetInt32(args, 3);
  int32_t count = Arg_GetInt32(args, 4);
  if (alignment < 1 || alignment > 1024) {
    Error_ShowRuntime("buffer_create_from_vertex_buffer_ext: Illegal alignment size", false);
    return;
  }
  if (!VertexRange(name, view, first, count)) return;
  // VertexRange has cut the count and refused a stride below 1, so this is never more than
  // view.length.
  const int32_t bytes = count * view.stride;
  const int32_t index = Buffer_Create(bytes, type, alignment);
  IBuffer* buffer = Buffer_Get(index);
  if (!buffer) {
    Error_ShowRuntime("buffer_create_from_vertex_buffer: Error occurred created buffer", false);
    return;
  }
  // The start vertex becomes a byte offset: vertex 5 at stride 12 starts at byte 60.
  buffer->CopyFromMemory(view.data, int32_t(view.length), first * view.stride, bytes, 0, false, false, false);
  SValue_SetReal(result, index);
}

VANTOR_BUILTIN_ARGS(F_BUFFER_Copy_From_Vertex_Buffer, 5) {
  const char* name = "buffer_copy_from_vertex_buffer";
  const int32_t source = Arg_GetInt32(args, 0), first = Arg_GetInt32(args, 1);
  int32_t count = Arg_GetInt32(args, 2);
  const int32_t destination = Arg_GetInt32(args, 3), offset = Arg_GetInt32(args, 4);
  SVertexBufferView view;
  // The source is checked in full before the destination, so its message comes first. VertexRange
  // must follow ViewForCopy, which fills the view, and may lower count.
  if (!ViewForCopy(name, source, view, true) || !VertexRange(name, view, first, count)) return;
  IBuffer* buffer = Buffer_Get(destination);
  if (!buffer) {
    Error_ShowRuntime("buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index", false);
    return;
  }
  // The same rule as in CopyTo: a grow buffer or an empty one is enlarged, a wrap buffer runs over
  // its end, and others cut the copy.
  const bool grow = buffer->m_Type == BUFFER_GROW || buffer->m_Size == 0;
  buffer->CopyFromMemory(view.data, int32_t(view.length), first * view.stride, count * view.stride, offset, grow,
                         buffer->m_Type == BUFFER_WRAP, false);
  SValue_SetReal(result, 0);
}

namespace {

// clang-format off
const SBuiltinRow kBufferBuiltins[] = {
    {"buffer_create", F_BUFFER_Create, 3},
    {"buffer_delete", F_BUFFER_Delete, 1},
    {"buffer_write", F_BUFFER_Write, 3},
    {"buffer_read", F_BUFFER_Read, 2},
    {"buffer_poke", F_BUFFER_Poke, 4},
    {"buffer_peek", F_BUFFER_Peek, 3},
    {"buffer_seek", F_BUFFER_Seek, 3},
    {"buffer_save", F_BUFFER_Save, 2},
    {"buffer_save_ext", F_BUFFER_Save_Ext, 4},
    {"buffer_load", F_BUFFER_Load, 1},
    {"buffer_load_ext", F_BUFFER_Load_Ext, 3},
    {"buffer_load_partial", F_BUFFER_Load_Partial, 5},
    {"buffer_save_async", F_BUFFER_Save_Async, 4},
    {"buffer_load_async", F_BUFFER_Load_Async, 4},
    {"buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1},
    {"buffer_async_group_end", F_BUFFER_Async_Group_End, 0},
    {"buffer_async_group_option", F_BUFFER_Async_Group_Option, 2},
    {"buffer_copy", F_BUFFER_Copy, 5},
    {"buffer_exists", F_BUFFER_Exists, 1},
    {"buffer_get_type", F_BUFFER_Get_Type, 1},
    {"buffer_get_alignment", F_BUFFER_Get_Alignment, 1},
    {"buffer_fill", F_BUFFER_Fill, 5},
    {"buffer_get_size", F_BUFFER_Get_Size, 1},
    {"buffer_tell", F_BUFFER_Tell, 1},
    {"buffer_resize", F_BUFFER_Resize, 2},
    {"buffer_md5", F_BUFFER_Md5, 3},
    {"buffer_sha1", F_BUFFER_Sha1, 3},
    {"buffer_base64_encode", F_BUFFER_Base64_Encode, 3},
    {"buffer_base64_decode", F_BUFFER_Base64_Decode, 1},
    {"buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3},
    {"buffer_sizeof", F_BUFFER_Sizeof, 1},
    {"buffer_get_address", F_BUFFER_Get_Address, 1},
    {"buffer_get_surface", F_BUFFER_Get_Surface, 5},
    {"buffer_set_surface", F_BUFFER_Set_Surface, 5},
    {"buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5},
    {"buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5},
};
// clang-format on

}  // namespace

void InitBufferFunctions() {
  // Makes the table's functions known under their script names. For the functions defined above,
  // the count in a row repeats the one in its VANTOR_BUILTIN_ARGS line, so the two must change
  // together.
  Code_Function_RegisterRows(kBufferBuiltins);
}
