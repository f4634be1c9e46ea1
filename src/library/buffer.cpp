#include "library/buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "interpreter/value_helpers.h"

namespace {

constexpr const char* kTag = "Files/Buffer/Buffer";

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

}  // namespace

int32_t Buffer_TypeSize(int32_t type) {
  static constexpr int32_t kSizes[] = {1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
  return (type >= 1 && type <= 12) ? kSizes[type - 1] : 0;
}

int32_t Buffer_RoundAlignment(int32_t alignment) {
  int32_t rounded = 1;
  while (rounded < alignment && rounded < 512) rounded <<= 1;
  return rounded;
}

IBuffer::IBuffer() { m_Scratch.v64 = 0, m_Scratch.flags = 0, m_Scratch.kind = VALUE_REAL; }

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment) : IBuffer() {
  m_Type = type;
  m_Alignment = Buffer_RoundAlignment(alignment);
  TakeBlock(std::max(size, 0));
  m_UsedSize = m_Size;
}

IBuffer::IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool ownsBlock) : IBuffer() {
  m_Type = type;
  m_Alignment = Buffer_RoundAlignment(alignment);
  m_pBlock = m_pData = static_cast<uint8_t*>(memory);
  m_AllocatedBytes = static_cast<uint32_t>(std::max(size, 0));
  m_Size = std::max(size, 0);
  m_UsedSize = m_Size;
  m_OwnsBlock = ownsBlock;
}

IBuffer::~IBuffer() {
  SValue_Clear(m_Scratch);
  if (m_OwnsBlock) MemoryManager::Free(m_pBlock);
}

void IBuffer::TakeBlock(int32_t size) {
  uint64_t bytes = uint64_t(size) + uint64_t(m_Alignment);
  m_pBlock = static_cast<uint8_t*>(MemoryManager::Alloc(bytes, kTag, __LINE__, true));
  m_AllocatedBytes = static_cast<uint32_t>(bytes);
  auto address = reinterpret_cast<uintptr_t>(m_pBlock);
  m_pData = reinterpret_cast<uint8_t*>((address + uintptr_t(m_Alignment) - 1) & ~(uintptr_t(m_Alignment) - 1));
  m_Size = size;
  m_OwnsBlock = true;
}

void IBuffer::WrapStep() {
  m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
  m_Position -= m_Size;
}

void IBuffer::AlignPosition() {
  int64_t aligned = (int64_t(m_Position) + m_WrapOffset + m_Alignment - 1) / m_Alignment * m_Alignment;
  m_Position = static_cast<int32_t>(aligned - m_WrapOffset);
  if (m_Type == BUFFER_WRAP && m_Size > 0)
    while (m_Position >= m_Size) WrapStep();
}

void IBuffer::Resize(int32_t newSize) {
  newSize = std::max(newSize, 0);
  uint8_t* oldBlock = m_pBlock;
  uint8_t* oldData = m_pData;
  int32_t oldSize = m_Size;
  bool ownedOld = m_OwnsBlock;
  TakeBlock(newSize);
  if (oldData) std::memcpy(m_pData, oldData, size_t(std::min(oldSize, newSize)));
  if (ownedOld) MemoryManager::Free(oldBlock);
  if (m_Position >= newSize) m_Position = 0, m_WrapOffset = 0;
  m_UsedSize = std::min(std::max(m_UsedSize, m_Position), newSize);
}

int32_t IBuffer::Write(int32_t type, const SValue& value) {
  AlignPosition();
  if (m_Position >= m_Size && m_Type != BUFFER_GROW && m_Type != BUFFER_WRAP) return -2;
  uint8_t bytes[8];
  const uint8_t* source = bytes;
  int64_t count = Buffer_TypeSize(type);
  switch (type) {
    case BUFFER_U8:
    case BUFFER_S8: bytes[0] = static_cast<uint8_t>(Arg_GetInt32(&value, 0)); break;
    case BUFFER_U16: {
      auto v = static_cast<uint16_t>(Arg_GetUInt32(&value, 0));
      bytes[0] = uint8_t(v), bytes[1] = uint8_t(v >> 8);
      break;
    }
    case BUFFER_S16: {
      auto v = static_cast<uint16_t>(Arg_GetInt32(&value, 0));
      bytes[0] = uint8_t(v), bytes[1] = uint8_t(v >> 8);
      break;
    }
    case BUFFER_U32:
    case BUFFER_S32: {
      uint32_t v = type == BUFFER_U32 ? Arg_GetUInt32(&value, 0) : static_cast<uint32_t>(Arg_GetInt32(&value, 0));
      for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
      break;
    }
    case BUFFER_F32: {
      float f = Arg_GetFloat(&value, 0);
      uint32_t v;
      std::memcpy(&v, &f, 4);
      for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(v >> (8 * i));
      break;
    }
    case BUFFER_F64:
    case BUFFER_U64: {
      uint64_t v;
      if (type == BUFFER_F64) {
        double d = Arg_GetReal(&value, 0);
        std::memcpy(&v, &d, 8);
      } else {
        v = static_cast<uint64_t>(Arg_GetInt64(&value, 0));
      }
      for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (8 * i));
      break;
    }
    case BUFFER_BOOL: bytes[0] = Arg_GetBool(&value, 0) ? 1 : 0; break;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
      const char* text = Arg_GetString(&value, 0);
      if (!text) return -1;
      source = reinterpret_cast<const uint8_t*>(text);
      count = int64_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
      break;
    }
    default: return -1;
  }
  if (int64_t(m_Position) + count > m_Size) {
    if (m_Type == BUFFER_GROW) {
      int64_t working = std::max(m_Size, 1);
      while (working < int64_t(m_Position) + count) working *= 2;
      if (working > INT32_MAX) return -2;
      Resize(static_cast<int32_t>(working));
    } else if (m_Type != BUFFER_WRAP || m_Size < 1) {
      return -2;
    }
  }
  if (m_Type == BUFFER_WRAP) {
    for (int64_t i = 0; i < count; ++i) {
      m_pData[m_Position++] = source[i];
      if (m_Position >= m_Size) {
        m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
        m_Position = 0;
      }
    }
  } else {
    std::memcpy(m_pData + m_Position, source, size_t(count));
    m_Position += static_cast<int32_t>(count);
  }
  m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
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
    int32_t length = m_Position >= m_UsedSize
                         ? 0
                         : VM_StrNLen(reinterpret_cast<const char*>(m_pData + m_Position), m_UsedSize - m_Position);
    std::string text(reinterpret_cast<const char*>(m_pData + m_Position), size_t(length));
    SValue_SetString(value, text.c_str());
    m_Position += length + 1;
    return 0;
  }
  const int32_t count = Buffer_TypeSize(type);
  uint8_t bytes[8] = {};
  if (int64_t(m_Position) + count > m_Size) {
    if (m_Type != BUFFER_WRAP) {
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
    std::memcpy(bytes, m_pData + m_Position, size_t(count));
    m_Position += count;
  }
  uint64_t raw = 0;
  for (int32_t i = count - 1; i >= 0; --i) raw = (raw << 8) | bytes[i];
  switch (type) {
    case BUFFER_U8: SetInt32(value, int32_t(uint8_t(raw))); break;
    case BUFFER_S8: SetInt32(value, int32_t(int8_t(uint8_t(raw)))); break;
    case BUFFER_U16: SetInt32(value, int32_t(uint16_t(raw))); break;
    case BUFFER_S16: SetInt32(value, int32_t(int16_t(uint16_t(raw)))); break;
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
    default: return -1;
  }
  return 0;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset) {
  switch (base) {
    case BUFFER_SEEK_START:
      m_Position = std::max(offset, 0);
      m_WrapOffset = 0;
      break;
    case BUFFER_SEEK_RELATIVE: {
      int64_t p = int64_t(m_Position) + offset;
      if (m_Type == BUFFER_WRAP && m_Size > 0) {
        while (p < 0) {
          m_WrapOffset = (m_WrapOffset + m_Alignment - (m_Size % m_Alignment)) % m_Alignment;
          p += m_Size;
        }
        while (p >= m_Size) {
          m_WrapOffset = (m_WrapOffset + m_Size) % m_Alignment;
          p -= m_Size;
        }
      } else {
        p = std::clamp<int64_t>(p, 0, INT32_MAX);
      }
      m_Position = static_cast<int32_t>(p);
      break;
    }
    case BUFFER_SEEK_END:
      m_Position = m_Size - std::min(std::max(offset, 0), m_Size);
      m_WrapOffset = 0;
      break;
    default:
      break;
  }
  return m_Position;
}

int32_t IBuffer::WriteCString(const char* text) {
  SValue_SetString(m_Scratch, text ? text : "\x04");
  int32_t result = Write(BUFFER_STRING, m_Scratch);
  SValue_Clear(m_Scratch);
  return result;
}

char* IBuffer::ReadCString() {
  Read(BUFFER_STRING, m_Scratch);
  char* text = nullptr;
  if (SValue_Kind(m_Scratch) == VALUE_STRING && m_Scratch.pRefString)
    text = VM_StrDup(m_Scratch.pRefString->m_pString);
  SValue_Clear(m_Scratch);
  return text;
}

int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
  int64_t total = int64_t(elementSize) * count;
  if (!source || total < 1 || total > INT32_MAX) return 0;
  if (m_Type != BUFFER_GROW && m_Size < 1) return 0;
  const auto* bytes = static_cast<const uint8_t*>(source);
  if (m_Type == BUFFER_GROW) {
    if (int64_t(m_Position) + total > INT32_MAX) return 0;
    if (m_Position + total > m_Size) Resize(static_cast<int32_t>(m_Position + total));
  } else if (m_Type == BUFFER_WRAP) {
    m_Position = static_cast<int32_t>(((int64_t(m_Position) % m_Size) + m_Size) % m_Size);
    int64_t left = total;
    while (left > 0) {
      int64_t piece = std::min<int64_t>(left, m_Size - m_Position);
      std::memcpy(m_pData + m_Position, bytes, size_t(piece));
      bytes += piece;
      left -= piece;
      m_Position += static_cast<int32_t>(piece);
      m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
      if (m_Position >= m_Size) m_Position = 0;
    }
    return static_cast<int32_t>(total);
  } else {
    if (m_Position >= m_Size) return 0;
    total = std::min<int64_t>(total, m_Size - m_Position);
  }
  std::memcpy(m_pData + m_Position, bytes, size_t(total));
  m_Position += static_cast<int32_t>(total);
  m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
  return static_cast<int32_t>(total);
}

int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
  int64_t total = int64_t(elementSize) * count;
  if (!destination || total < 1 || m_Size < 1) return 0;
  auto* bytes = static_cast<uint8_t*>(destination);
  if (m_Type == BUFFER_WRAP) {
    m_Position = static_cast<int32_t>(((int64_t(m_Position) % m_Size) + m_Size) % m_Size);
    int64_t left = total;
    while (left > 0) {
      int64_t piece = std::min<int64_t>(left, m_Size - m_Position);
      std::memcpy(bytes, m_pData + m_Position, size_t(piece));
      bytes += piece;
      left -= piece;
      m_Position += static_cast<int32_t>(piece);
      if (m_Position >= m_Size) m_Position = 0;
    }
    return static_cast<int32_t>(total);
  }
  if (m_Position >= m_Size) return 0;
  total = std::min<int64_t>(total, m_Size - m_Position);
  std::memcpy(bytes, m_pData + m_Position, size_t(total));
  m_Position += static_cast<int32_t>(total);
  return static_cast<int32_t>(total);
}
