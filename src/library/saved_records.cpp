#include "library/saved_records.h"

#include <bit>
#include <cstring>

#include "foundation/args.h"
#include "foundation/value_saved.h"
#include "library/buffer.h"

namespace {

void WriteTypedNumber(IBuffer* buffer, int32_t type, double number) {
  SValue v{};
  SValue_SetReal(v, number);
  buffer->Write(type, v);
}

}  // namespace

void Saved_WriteS32(IBuffer* buffer, int32_t value) { WriteTypedNumber(buffer, BUFFER_S32, value); }
void Saved_WriteU32(IBuffer* buffer, uint32_t value) { WriteTypedNumber(buffer, BUFFER_U32, value); }
void Saved_WriteF32(IBuffer* buffer, float value) { WriteTypedNumber(buffer, BUFFER_F32, value); }
void Saved_WriteF64(IBuffer* buffer, double value) { WriteTypedNumber(buffer, BUFFER_F64, value); }
void Saved_WriteFlag(IBuffer* buffer, bool value) { Saved_WriteS32(buffer, value ? 1 : 0); }
void Saved_WriteText(IBuffer* buffer, const char* text) { buffer->WriteCString(text); }

int64_t SSavedReader::Left() const { return int64_t(buffer->m_UsedSize) - int64_t(buffer->m_Position); }

namespace {

// One typed item as a real; false outside the written bytes.
bool ReadTypedReal(IBuffer* buffer, int32_t type, double& out) {
  SValue v{};
  bool good = buffer->Read(type, v) == 0 && buffer->m_Position <= buffer->m_UsedSize;
  out = good ? Arg_GetReal(&v, 0) : 0.0;
  SValue_Clear(v);
  return good;
}

}  // namespace

int32_t SSavedReader::S32() {
  double d = 0;
  if (ok && !ReadTypedReal(buffer, BUFFER_S32, d)) ok = false;
  return ok ? static_cast<int32_t>(d) : 0;
}

uint32_t SSavedReader::U32() {
  double d = 0;
  if (ok && !ReadTypedReal(buffer, BUFFER_U32, d)) ok = false;
  return ok ? static_cast<uint32_t>(d) : 0;
}

float SSavedReader::F32() {
  double d = 0;
  if (ok && !ReadTypedReal(buffer, BUFFER_F32, d)) ok = false;
  return ok ? static_cast<float>(d) : 0.0f;
}

double SSavedReader::F64() {
  double d = 0;
  if (ok && !ReadTypedReal(buffer, BUFFER_F64, d)) ok = false;
  return ok ? d : 0.0;
}

bool SSavedReader::Flag() { return S32() > 0; }

static_assert(std::endian::native == std::endian::little, "saved words are read in place as little-endian");

void SSavedReader::Flags(int32_t count, std::vector<uint8_t>& out) {
  if (!ok || count <= 0) return;
  IBuffer* b = buffer;
  // Words lying in one run inside the written bytes (no wrap, the position
  // aligned, an alignment that divides 4) are taken straight from the block:
  // the same bytes the word-by-word reads would take, without their cost.
  const bool oneRun = b->m_Type != BUFFER_WRAP && b->m_WrapOffset == 0 && b->m_Alignment > 0 &&
                      4 % b->m_Alignment == 0 && b->m_Position >= 0 && b->m_Position % b->m_Alignment == 0 &&
                      int64_t(count) * 4 <= Left();
  if (!oneRun) {
    for (int32_t i = 0; i < count && ok; ++i) out.push_back(Flag() ? 1 : 0);
    return;
  }
  const uint8_t* at = b->m_pData + b->m_Position;
  const size_t first = out.size();
  out.resize(first + size_t(count));
  uint8_t* flag = out.data() + first;
  for (int32_t i = 0; i < count; ++i, at += 4) {
    uint32_t word;  // little-endian, as the buffer's own reads decode it
    std::memcpy(&word, at, 4);
    // Above 0 as a signed word: its negation has the sign bit and it has not.
    flag[i] = uint8_t(((0u - word) & ~word) >> 31);
  }
  b->m_Position += count * 4;
}

bool SSavedReader::Text(std::string& out) {
  out.clear();
  if (!ok) return false;
  SValue v{};
  // A text must end with its terminator inside the written bytes.
  if (buffer->Read(BUFFER_STRING, v) != 0 || buffer->m_Position > buffer->m_UsedSize ||
      SValue_Kind(v) != VALUE_STRING) {
    ok = false;
  } else if (v.pRefString && v.pRefString->m_pString) {
    out = v.pRefString->m_pString;
  }
  SValue_Clear(v);
  return ok;
}

int32_t SSavedReader::Count(int32_t minBytes) {
  const int32_t n = S32();
  if (!ok || n < 0 || int64_t(n) * minBytes > Left()) ok = false;
  return ok ? n : 0;
}

bool SSavedReader::Value(SValue& value) {
  if (!ok) {
    SValue_Clear(value);
    value = SValue_MakeUndefined();
    return false;
  }
  if (!SValue_DeserialiseChecked(value, buffer)) ok = false;
  return ok;
}
