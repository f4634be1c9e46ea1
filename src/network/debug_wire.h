// The debugger's wire encoding: little-endian fields one after another, no
// padding. The writer grows a reply; the reader walks a request and never
// reads past its end (a read that would fails the reader and yields zeros).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct SValue;

class CDebugWriter {
 public:
  void Clear() { m_Bytes.clear(); }
  size_t Size() const { return m_Bytes.size(); }
  const uint8_t* Data() const { return m_Bytes.data(); }
  std::vector<uint8_t>& Bytes() { return m_Bytes; }

  void U8(uint8_t v) { m_Bytes.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void S32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void U64(uint64_t v) { Raw(&v, 8); }
  // Grown and copied into rather than inserted at the end: GCC 12 reports an
  // insert into the vector just cleared as an overflow, a false alarm.
  void Raw(const void* bytes, size_t n) {
    if (n == 0) return;
    const size_t at = m_Bytes.size();
    m_Bytes.resize(at + n);
    std::memcpy(m_Bytes.data() + at, bytes, n);
  }
  // u32 length + 1, the text and its NUL; a missing text is "<null>".
  void String(const char* text) {
    if (!text) text = "<null>";
    const size_t n = std::strlen(text);
    U32(uint32_t(n + 1));
    Raw(text, n + 1);
  }
  // A u32 to be filled in later: its position.
  size_t Placeholder() {
    const size_t at = m_Bytes.size();
    U32(0);
    return at;
  }
  void Patch(size_t at, uint32_t v) { std::memcpy(m_Bytes.data() + at, &v, 4); }

 private:
  std::vector<uint8_t> m_Bytes;
};

class CDebugReader {
 public:
  CDebugReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
  bool Ok() const { return m_Ok; }
  size_t Position() const { return m_Position; }
  size_t Remaining() const { return m_Ok ? m_Size - m_Position : 0; }
  void Fail() { m_Ok = false; }

  uint32_t U32() { uint32_t v = 0; Read(&v, 4); return v; }
  int32_t S32() { int32_t v = 0; Read(&v, 4); return v; }
  uint64_t U64() { uint64_t v = 0; Read(&v, 8); return v; }
  double F64() { double v = 0; Read(&v, 8); return v; }
  // A counted run of bytes; fails when the count passes the end.
  const uint8_t* Bytes(uint32_t n) {
    if (!m_Ok || n > m_Size - m_Position) {
      m_Ok = false;
      return nullptr;
    }
    const uint8_t* at = m_Bytes + m_Position;
    m_Position += n;
    return at;
  }
  // u32 length and that many bytes (the sender counts the NUL); the text up
  // to its first NUL. Empty and failed when the length passes the end.
  std::string String() {
    const uint32_t n = U32();
    const uint8_t* at = Bytes(n);
    if (!at) return std::string();
    size_t length = 0;
    while (length < n && at[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(at), length);
  }
  // Whether count entries of at least each bytes could still follow.
  bool Fits(uint64_t count, uint64_t each) const { return m_Ok && count * each <= m_Size - m_Position; }

 private:
  void Read(void* out, size_t n) {
    if (!m_Ok || n > m_Size - m_Position) {
      m_Ok = false;
      return;
    }
    std::memcpy(out, m_Bytes + m_Position, n);
    m_Position += n;
  }
  const uint8_t* m_Bytes;
  size_t m_Size;
  size_t m_Position = 0;
  bool m_Ok = true;
};
