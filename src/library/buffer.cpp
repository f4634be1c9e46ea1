/*
 * Keeps a block of bytes and moves typed values between it and SValue. Buffer_EncodeValue and
 * Buffer_DecodeValue know the byte layout of a value, while IBuffer decides where those bytes lie.
 * Write and Read first call AlignPosition and then advance the shared m_Position; Peek and Poke
 * take an offset and leave the position alone. When the position of a wrap buffer passes the end,
 * m_WrapOffset has to change with it, or later alignment drifts. A resize moves the data to a new
 * block, so pointers into m_pData do not survive it.
 */
#include "library/buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "foundation/value_helpers.h"
#include "library/buffer_encoding.h"

namespace {

void SetInt32(SValue& value, int32_t number) {
  SValue_Clear(value);
  value.kind = VALUE_INT32;
  value.v32 = number;
}

void SetInt64(SValue& value, int64_t number) {
  SValue_Clear(value);
  value.kind = VALUE_INT64;
  value.v64 = number;
}

// (a mod m) in 0..m-1 for any sign of a; m > 0.

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
  // Indexed by type - 1, so the entries have to follow the numbering of the BUFFER_ types, and the
  // upper bound 12 has to match their count.
  static constexpr int32_t kSizes[] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
  return (type >= 1 && type <= 12) ? kSizes[type - 1] : 0;
}

// Doubles from 1 until the request is reached or 512 stops it: 3 gives 4, 0 or a negative gives 1,
// 1000 gives 512. PlaceBlock builds a mask from the result, so it must stay a power of two.
int32_t Buffer_RoundAlignment(int32_t alignment) {
  int32_t rounded = 1;
  while (rounded < alignment && rounded < 512) rounded <<= 1;
  return rounded;
}

// Numbers go into out.scratch, but a text is not copied: out.bytes then points into the string of
// value, so value has to outlive out. A number keeps only its low bytes, with no range check: 300
// as BUFFER_U8 stores 0x2C, which is 44.
bool Buffer_EncodeValue(int32_t type, const SValue& value, bool allSigned, SBufferBytes& out) {
  uint8_t* b = out.scratch;
  out.bytes = b;
  auto put = [&](uint64_t v, int32_t count) {
    for (int32_t i = 0; i < count; ++i) b[i] = uint8_t(v >> (8 * i));
    out.count = count;
  };
  switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: put(uint32_t(Arg_GetInt32(&value, 0)), 1); return true;
    case BUFFER_U16: put(allSigned ? uint32_t(Arg_GetInt32(&value, 0)) : Arg_GetUInt32(&value, 0), 2); return true;
    case BUFFER_S16: put(uint32_t(Arg_GetInt32(&value, 0)), 2); return true;
    case BUFFER_U32: put(allSigned ? uint32_t(Arg_GetInt32(&value, 0)) : Arg_GetUInt32(&value, 0), 4); return true;
    case BUFFER_S32: put(uint32_t(Arg_GetInt32(&value, 0)), 4); return true;
    case BUFFER_F32: {
      float f = Arg_GetFloat(&value, 0);
      uint32_t v;
      // Takes over the bit pattern; a cast to an integer would convert the number and drop its
      // fraction.
      std::memcpy(&v, &f, 4);
      put(v, 4);
      return true;
    }
    case BUFFER_F64: {
      double d = Arg_GetReal(&value, 0);
      uint64_t v;
      std::memcpy(&v, &d, 8);
      put(v, 8);
      return true;
    }
    case BUFFER_BOOL: put(Arg_GetBool(&value, 0) ? 1 : 0, 1); return true;
    case BUFFER_U64: put(uint64_t(Arg_GetInt64(&value, 0)), 8); return true;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = Arg_GetString(&value, 0);
      if (text == nullptr) return false;
      out.bytes = reinterpret_cast<const uint8_t*>(text);
      // BUFFER_STRING counts the terminating zero and BUFFER_TEXT does not, so "ab" takes 3 bytes
      // or 2. An empty BUFFER_TEXT succeeds with a count of 0, which callers have to cope with.
      out.count = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
      return true;
    }
    default: return false;
  }
}

bool Buffer_DecodeValue(int32_t type, const uint8_t* bytes, SValue& value) {
  SValue_SetReal(value, 0.0);
  // BUFFER_F16 and BUFFER_STRING have no decoder here; a count of 0 makes them fail before bytes
  // is touched, with the value left at real 0.
  const int32_t count = (type == BUFFER_F16 || type == BUFFER_STRING) ? 0 : Buffer_TypeSize(type);
  if (count == 0) return false;
  uint64_t raw = 0;
  // Starts at the highest byte because the lowest is stored first: 0x34 0x12 becomes 0x12 and then
  // 0x1234.
  for (int32_t i = count - 1; i >= 0; --i) raw = (raw << 8) | bytes[i];
  switch (type) {
    case BUFFER_U8: SetInt32(value, int32_t(uint8_t(raw))); break;
    // The narrow signed cast extends the sign: 0xFF becomes -1, where BUFFER_U8 gives 255.
    case BUFFER_S8: SetInt32(value, int32_t(int8_t(uint8_t(raw)))); break;
    case BUFFER_U16: SetInt32(value, int32_t(uint16_t(raw))); break;
    case BUFFER_S16: SetInt32(value, int32_t(int16_t(uint16_t(raw)))); break;
    // Values above 2147483647 do not fit a VALUE_INT32, so this type is widened to 64 bits.
    case BUFFER_U32: SetInt64(value, int64_t(uint32_t(raw))); break;
    case BUFFER_S32: SetInt32(value, int32_t(uint32_t(raw))); break;
    case BUFFER_F32: {
      float f;
      auto v = uint32_t(raw);
      std::memcpy(&f, &v, 4);
      SValue_SetReal(value, f);
      break;
    }
    case BUFFER_F64: {
      double d;
      std::memcpy(&d, &raw, 8);
      SValue_SetReal(value, d);
      break;
    }
    case BUFFER_BOOL: SetInt32(value, int32_t(uint8_t(raw))); break;
    case BUFFER_U64: SetInt64(value, int64_t(raw)); break;
    default: return false;
  }
  return true;
}

IBuffer::IBuffer() { m_Scratch.v64 = 0, m_Scratch.flags = 0, m_Scratch.kind = VALUE_REAL; }

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment) : IBuffer() {
  m_Type = type;
  m_Alignment = Buffer_RoundAlignment(alignment);
  // TakeBlock reads m_Alignment, so the alignment has to be set first.
  TakeBlock(std::max(size, 0));
  m_UsedSize = m_Size;
}

IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool ownsBlock) : IBuffer() {
  m_Type = type;
  m_Alignment = Buffer_RoundAlignment(alignment);
  m_pBlock = m_pData = static_cast<uint8_t*>(memory);
  m_Size = memory != nullptr ? std::max(size, 0) : 0;
  m_AllocatedBytes = static_cast<uint32_t>(m_Size);
  m_UsedSize = m_Size;
  m_OwnsBlock = ownsBlock;
}

IBuffer::~IBuffer() {
  SValue_Clear(m_Scratch);
  // The start of the block goes back to the manager, not m_pData, which may lie up to m_Alignment
  // - 1 bytes further on.
  if (m_OwnsBlock) MemoryManager::Free(m_pBlock);
}

void IBuffer::TakeBlock(int32_t size) {
  // The extra m_Alignment bytes leave room to move the data start up to a boundary and still have
  // size usable bytes behind it.
  const uint64_t bytes = uint64_t(size) + uint64_t(m_Alignment);
  PlaceBlock(static_cast<uint8_t*>(MemoryManager::Alloc(bytes, kBufferTag, __LINE__, true)), bytes, size);
}

void IBuffer::PlaceBlock(uint8_t* block, uint64_t bytes, int32_t size) {
  m_pBlock = block;
  m_AllocatedBytes = static_cast<uint32_t>(bytes);
  auto address = reinterpret_cast<uintptr_t>(m_pBlock);
  // Rounds up with a mask: address 0x1005 at alignment 16 becomes 0x1014 and is masked to 0x1010.
  m_pData = reinterpret_cast<uint8_t*>((address + uintptr_t(m_Alignment) - 1) & ~(uintptr_t(m_Alignment) - 1));
  m_Size = size;
  m_OwnsBlock = true;
}

void IBuffer::RaiseUsedSize(int64_t end) {
  m_UsedSize = static_cast<int32_t>(std::clamp<int64_t>(std::max<int64_t>(m_UsedSize, end), 0, m_Size));
}

// The alignment is kept on the stream's absolute byte count: the offset a
// wrap buffer has built up over its wraps counts in.
void IBuffer::AlignPosition() {
  // With alignment 4 and no wrap offset, position 5 moves to 8.
  int64_t aligned =
      (int64_t(m_Position) + m_WrapOffset + m_Alignment - 1) / m_Alignment * m_Alignment - m_WrapOffset;
  // Folds a position at or past the end back into the buffer. With size 10 and alignment 4,
  // position 9 aligns to 12, which is one wrap: the position becomes 2 and the wrap offset 10 mod
  // 4 = 2. Their sum 4 is still a multiple of the alignment.
  if (Wraps() && aligned >= m_Size) {
    int64_t wraps = aligned / m_Size;
    m_WrapOffset = int32_t(Buffer_Modulo(m_WrapOffset + Buffer_Modulo(wraps * m_Size, m_Alignment), m_Alignment));
    aligned -= wraps * m_Size;
  }
  m_Position = static_cast<int32_t>(std::clamp<int64_t>(aligned, 0, INT32_MAX));
}

// Copies in pieces that each stop at the end: size 10, offset 8 and count 4 take bytes 8 and 9,
// then 0 and 1. m_Size must be above 0, which Peek ensures by asking Wraps first.
void IBuffer::CopyOutWrapped(int64_t offset, uint8_t* out, int32_t count) const {
  int64_t at = Buffer_Modulo(offset, m_Size);
  while (count > 0) {
    int32_t piece = int32_t(std::min<int64_t>(count, m_Size - at));
    std::memcpy(out, m_pData + at, size_t(piece));
    out += piece;
    count -= piece;
    at = 0;
  }
}

void IBuffer::CopyInWrapped(int64_t offset, const uint8_t* bytes, int32_t count) {
  int64_t at = Buffer_Modulo(offset, m_Size);
  while (count > 0) {
    int32_t piece = int32_t(std::min<int64_t>(count, m_Size - at));
    std::memmove(m_pData + at, bytes, size_t(piece));
    bytes += piece;
    count -= piece;
    at = 0;
  }
}

bool IBuffer::TryResize(int32_t newSize) {
  newSize = std::max(newSize, 0);
  const uint64_t bytes = uint64_t(newSize) + uint64_t(m_Alignment);
  // The new block is obtained before any member changes, so a failure leaves the buffer untouched.
  auto* block = static_cast<uint8_t*>(MemoryManager::TryAlloc(bytes, true));
  if (block == nullptr) return false;
  ResizeInto(block, bytes, newSize);
  return true;
}

void IBuffer::Resize(int32_t newSize) {
  newSize = std::max(newSize, 0);
  const uint64_t bytes = uint64_t(newSize) + uint64_t(m_Alignment);
  ResizeInto(static_cast<uint8_t*>(MemoryManager::Alloc(bytes, kBufferTag, __LINE__, true)), bytes, newSize);
}

void IBuffer::ResizeInto(uint8_t* block, uint64_t bytes, int32_t newSize) {
  // PlaceBlock overwrites these members, so they are kept for the copy and the free below.
  uint8_t* oldBlock = m_pBlock;
  uint8_t* oldData = m_pData;
  int32_t oldSize = m_Size;
  bool ownedOld = m_OwnsBlock;
  PlaceBlock(block, bytes, newSize);
  if (oldData != nullptr && std::min(oldSize, newSize) > 0)
    std::memcpy(m_pData, oldData, size_t(std::min(oldSize, newSize)));
  // The old block is freed only after its bytes are copied, and only if it was owned; the new one
  // is owned in either case.
  if (ownedOld) MemoryManager::Free(oldBlock);
  // A position cut off by shrinking restarts at 0 instead of stopping at the new end.
  if (m_Position >= newSize) m_Position = 0, m_WrapOffset = 0;
  m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
}

int32_t IBuffer::Write(int32_t type, const SValue& value) {
  AlignPosition();
  // A full fixed buffer answers -2 before the type is looked at. The aligned position stays even
  // when the write fails.
  if (m_Position >= m_Size && m_Type != BUFFER_GROW && m_Type != BUFFER_WRAP) return -2;
  SBufferBytes item;
  if (!Buffer_EncodeValue(type, value, false, item)) return -1;
  const int64_t needed = int64_t(m_Position) + item.count;
  if (needed > m_Size) {
    if (m_Type == BUFFER_GROW) {
      if (needed > INT32_MAX) return -2;
      // Doubling keeps repeated small writes from resizing each time. Size 10 with 16 bytes needed
      // becomes 20; an empty buffer starts from 1, since doubling 0 would never end.
      int64_t working = std::max(m_Size, 1);
      while (working < needed) working *= 2;
      Resize(static_cast<int32_t>(std::min<int64_t>(working, INT32_MAX)));
    } else if (!Wraps()) {
      return -2;
    }
  }
  if (Wraps()) {
    // Goes byte by byte, so an item may cross the end, and one longer than the buffer overwrites
    // its own first bytes.
    for (int64_t i = 0; i < item.count; ++i) {
      m_pData[m_Position++] = item.bytes[i];
      if (m_Position >= m_Size) {
        m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
        m_Position = 0;
      }
    }
  } else if (item.count > 0) {
    std::memcpy(m_pData + m_Position, item.bytes, size_t(item.count));
    m_Position += static_cast<int32_t>(item.count);
  }
  RaiseUsedSize(m_Position);
  return 0;
}

int32_t IBuffer::Read(int32_t type, SValue& value) {
  SValue_SetReal(value, 0.0);
  AlignPosition();
  if (m_Position >= m_Size) {
    SValue_SetReal(value, -3.0);
    return -1;
  }
  if (type == BUFFER_STRING || type == BUFFER_TEXT) {
    // The search for the terminating zero stops at the used size, so a text neither runs into
    // unused bytes nor wraps.
    int32_t length = m_Position >= m_UsedSize
                         ? 0
                         : VM_StrNLen(reinterpret_cast<const char*>(m_pData + m_Position), m_UsedSize - m_Position);
    std::string text(reinterpret_cast<const char*>(m_pData + m_Position), size_t(length));
    SValue_SetString(value, text.c_str());
    // Steps over the terminator as well: a text of length 2 at position 4 leaves the position at
    // 7.
    m_Position = static_cast<int32_t>(std::min<int64_t>(int64_t(m_Position) + length + 1, INT32_MAX));
    return 0;
  }
  const int32_t count = Buffer_TypeSize(type);
  uint8_t bytes[8] = {};
  if (int64_t(m_Position) + count > m_Size) {
    if (!Wraps()) {
      SValue_SetReal(value, -3.0);
      return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
      bytes[i] = m_pData[m_Position++];
      if (m_Position >= m_Size) {
        m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
        m_Position = 0;
      }
    }
  } else {
    if (count > 0) std::memcpy(bytes, m_pData + m_Position, size_t(count));
    // In a wrap buffer this may leave the position exactly at m_Size; the next AlignPosition folds
    // it to 0 and counts that wrap.
    m_Position += count;
  }
  return Buffer_DecodeValue(type, bytes, value) ? 0 : -1;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case BUFFER_SEEK_START:
      // There is no upper limit here: Write and Read deal with a position beyond the end when they
      // next align.
      m_Position = std::max(offset, 0);
      m_WrapOffset = 0;
      break;
    case BUFFER_SEEK_RELATIVE: {
      int64_t p = int64_t(m_Position) + offset;
      if (Wraps()) {
        if (p < 0) {
          // Rounds up to the number of whole sizes that lifts p to 0 or above: at size 10, -3
          // needs one wrap and lands on 7, and -10 needs one and lands on 0.
          int64_t wraps = (-p + m_Size - 1) / m_Size;
          m_WrapOffset = int32_t(Buffer_Modulo(m_WrapOffset - Buffer_Modulo(wraps * m_Size, m_Alignment), m_Alignment));
          p += wraps * m_Size;
        }
        if (p >= m_Size) {
          int64_t wraps = p / m_Size;
          m_WrapOffset = int32_t(Buffer_Modulo(m_WrapOffset + Buffer_Modulo(wraps * m_Size, m_Alignment), m_Alignment));
          p -= wraps * m_Size;
        }
      } else {
        p = std::clamp<int64_t>(p, 0, INT32_MAX);
      }
      m_Position = static_cast<int32_t>(p);
      break;
    }
    case BUFFER_SEEK_END:
      // At size 10 an offset of 3 gives position 7; an offset above the size gives 0.
      m_Position = m_Size - std::min(std::max(offset, 0), m_Size);
      m_WrapOffset = 0;
      break;
    default:
      break;
  }
  return m_Position;
}

void IBuffer::Peek(int32_t offset, int32_t type, SValue& value) {
  SValue_SetReal(value, 0.0);
  const int32_t count = type == BUFFER_F16 ? 0 : Buffer_TypeSize(type);
  if (offset < 0 || count == 0) return;
  uint8_t bytes[8] = {};
  if (Wraps()) {
    CopyOutWrapped(offset, bytes, count);
  } else {
    // An item that does not fit whole is not read in part; the value stays real 0.
    if (int64_t(offset) + count > m_Size) return;
    std::memcpy(bytes, m_pData + offset, size_t(count));
  }
  Buffer_DecodeValue(type, bytes, value);
}

void IBuffer::Poke(int32_t offset, int32_t type, const SValue& value) {
  if (offset < 0) return;
  SBufferBytes item;
  if (!Buffer_EncodeValue(type, value, false, item) || item.count < 1) return;
  if (Wraps()) {
    const int64_t at = offset % m_Size;
    // A value longer than the buffer leaves only its last size bytes.
    int64_t skip = std::max<int64_t>(0, item.count - m_Size);
    // At size 4 and offset 1, the six bytes of "abcde" with its zero skip 2, so "c" lands at 3 and
    // the rest at 0 to 2, as if all six had been written in turn.
    CopyInWrapped(at + skip, item.bytes + skip, int32_t(item.count - skip));
    RaiseUsedSize(at + item.count);
    return;
  }
  // Unlike Write, a poke does not enlarge a grow buffer.
  if (int64_t(offset) + item.count > m_Size) return;
  std::memcpy(m_pData + offset, item.bytes, size_t(item.count));
  RaiseUsedSize(int64_t(offset) + item.count);
}

int32_t IBuffer::WriteCString(const char* text) {
  SValue_SetString(m_Scratch, text ? text : "\x04");
  // Write is virtual, so on a CBufferFast this answers -4.
  int32_t result = Write(BUFFER_STRING, m_Scratch);
  SValue_Clear(m_Scratch);
  return result;
}

char* IBuffer::ReadCString() {
  Read(BUFFER_STRING, m_Scratch);
  char* text = nullptr;
  // A failed read leaves a real in the scratch value, and the answer is then null. The text is
  // duplicated before the scratch value is cleared.
  if (SValue_Kind(m_Scratch) == VALUE_STRING && m_Scratch.pRefString)
    text = VM_StrDup(m_Scratch.pRefString->m_pString);
  SValue_Clear(m_Scratch);
  return text;
}

int32_t CBufferFast::Write(int32_t type, const SValue& value) {
  if (type != BUFFER_U8) return -4;
  if (m_Position >= m_Size) return -2;
  // Keeps the low eight bits, so 256 is stored as 0.
  m_pData[m_Position++] = static_cast<uint8_t>(Arg_GetInt32(&value, 0));
  return 0;
}

// Failure leaves real 0 in the value, not the -3 that IBuffer::Read gives at the end.
int32_t CBufferFast::Read(int32_t type, SValue& value) {
  SValue_SetReal(value, 0.0);
  if (type != BUFFER_U8) return -4;
  if (m_Position >= m_Size) return -2;
  SValue_SetReal(value, m_pData[m_Position++]);
  return 0;
}

void CBufferFast::Peek(int32_t offset, int32_t type, SValue& value) {
  SValue_SetReal(value, 0.0);
  if (type == BUFFER_U8 && offset >= 0 && offset < m_Size) SValue_SetReal(value, m_pData[offset]);
}

void CBufferFast::Poke(int32_t offset, int32_t type, const SValue& value) {
  if (type == BUFFER_U8 && offset >= 0 && offset < m_Size)
    m_pData[offset] = static_cast<uint8_t>(Arg_GetInt32(&value, 0));
}
