/*
 * Works on files as in-memory buffers: opening loads the bytes, then reads, writes and seeks share
 * the buffer's single position, and nothing reaches the save area until FOpen_Close writes the
 * used bytes back under the stored name. Apart from FOpen_Close, the stream functions use the
 * stream without a null check, so callers must test what opening returned. A stream owns its
 * buffer, and both end at FOpen_Close.
 */
#include "library/file_stream.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/buffer.h"

namespace {
bool HasLetter(const char* mode, char letter) { return mode != nullptr && std::strchr(mode, letter) != nullptr; }

int32_t End(const SFOpenFile* stream) { return stream->m_pBuffer->m_UsedSize; }
}  // namespace

SFOpenFile* FOpen_Open(const char* name, const char* mode) {
  // With "r+", a file that cannot be read still opens, on an empty buffer, because the mode can
  // write; plain "r" gives null.
  bool reads = HasLetter(mode, 'r') || HasLetter(mode, 'a');
  bool writes = HasLetter(mode, 'a') || HasLetter(mode, 'w') || HasLetter(mode, '+');
  bool text = HasLetter(mode, 't');

  IBuffer* buffer = nullptr;
  if (reads) {
    int64_t length = 0;
    uint8_t* data = LoadSave_ReadBundleFile(name, &length);
    if (data == nullptr) data = LoadSave_ReadSaveFile(name, &length);
    // Positions and sizes are 32-bit, so a longer file counts as unread; its bytes are still freed
    // below.
    if (data != nullptr && length <= INT32_MAX) {
      buffer = new CBuffer(int32_t(length), BUFFER_GROW, 1);
      if (length > 0) std::memcpy(buffer->m_pData, data, size_t(length));
      // The UTF-8 byte order mark is stepped over, not removed: reading starts at position 3,
      // while the mark stays in the buffer and in its size.
      if (text && length > 2 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) buffer->m_Position = 3;
    }
    MemoryManager::Free(data);
  }
  if (buffer == nullptr && !writes) return nullptr;

  auto* stream = static_cast<SFOpenFile*>(MemoryManager::Alloc(sizeof(SFOpenFile), "Files/IO/FOpen", __LINE__, true));
  // Alloc returns raw memory, so the optional name must be constructed in place; FOpen_Close pairs
  // this with an explicit destructor call before Free.
  new (stream) SFOpenFile();
  if (writes) {
    if (buffer == nullptr) buffer = new CBuffer();
    else if (HasLetter(mode, 'a')) buffer->m_Position = buffer->m_UsedSize;
    if (name != nullptr) stream->m_Name = name;
    stream->m_WriteBack = 1;
  }
  stream->m_pBuffer = buffer;
  stream->m_TextMode = text ? 1 : 0;
  return stream;
}

bool FOpen_Close(SFOpenFile* stream) {
  if (stream == nullptr) return true;
  bool written = true;
  // Clearing m_WriteBack before the close discards the content, as FileSlots_CloseAll does, and
  // the answer is then true.
  if (stream->m_WriteBack != 0 && stream->m_Name)
    written = LoadSave_WriteFile(stream->m_Name->c_str(), stream->m_pBuffer->m_pData, stream->m_pBuffer->m_UsedSize);
  delete stream->m_pBuffer;
  stream->~SFOpenFile();
  MemoryManager::Free(stream);
  return written;
}

int32_t FOpen_Tell(SFOpenFile* stream) { return stream->m_pBuffer->m_Position; }

int32_t FOpen_Seek(SFOpenFile* stream, int32_t offset, int32_t origin) {
  IBuffer* buffer = stream->m_pBuffer;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = buffer->m_Position; break;
    case 2: base = End(stream); break;
    default: return buffer->m_Position;
  }
  // The 64-bit sum cannot overflow: from position 10, offset -20 gives -10, clamped to 0. A
  // position past the end is allowed and reads as end of file.
  buffer->m_Position = int32_t(std::clamp<int64_t>(base + offset, 0, INT32_MAX));
  return buffer->m_Position;
}

bool FOpen_Eof(SFOpenFile* stream) { return stream->m_pBuffer->m_Position >= End(stream); }

bool FOpen_Eoln(SFOpenFile* stream) {
  if (FOpen_Eof(stream)) return true;
  uint8_t c = stream->m_pBuffer->m_pData[stream->m_pBuffer->m_Position];
  return c == '\r' || c == '\n';
}

int32_t FOpen_ReadChar(SFOpenFile* stream) {
  IBuffer* buffer = stream->m_pBuffer;
  // Byte 0xFF also gives -1, so only FOpen_Eof tells it from the end.
  int32_t result = FOpen_Eof(stream) ? -1 : int32_t(int8_t(buffer->m_pData[buffer->m_Position]));
  if (buffer->m_Position < INT32_MAX) ++buffer->m_Position;
  return result;
}

int32_t FOpen_ReadReal(SFOpenFile* stream, double* value) {
  IBuffer* buffer = stream->m_pBuffer;
  if (value != nullptr) *value = 0;
  while (!FOpen_Eof(stream) && std::isspace(buffer->m_pData[buffer->m_Position])) ++buffer->m_Position;
  if (FOpen_Eof(stream)) return 0;
  // The number's text ends at the buffer's end, not at the next zero byte beyond it.
  std::string rest(reinterpret_cast<const char*>(buffer->m_pData + buffer->m_Position),
                   size_t(End(stream) - buffer->m_Position));
  char* end = nullptr;
  double parsed = std::strtod(rest.c_str(), &end);
  // For "12abc" this is 2, leaving the position at 'a'; skipped white space isn't counted.
  int32_t taken = int32_t(end - rest.c_str());
  if (taken <= 0) return 0;
  if (value != nullptr) *value = parsed;
  buffer->m_Position += taken;
  return taken;
}

int32_t FOpen_Read(void* destination, int32_t elementSize, int32_t count, SFOpenFile* stream) {
  return stream->m_pBuffer->ReadBytes(destination, elementSize, count);
}

int32_t FOpen_WriteString(SFOpenFile* stream, const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  std::string out;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  // Checked after the expansion, since added CRs can double the length.
  if (out.size() > INT32_MAX) return 0;
  return stream->m_pBuffer->WriteBytes(out.data(), 1, int32_t(out.size()));
}

int32_t FOpen_WriteBytes(const void* data, int32_t elementSize, int32_t count, SFOpenFile* stream) {
  return stream->m_pBuffer->WriteBytes(data, elementSize, count);
}
