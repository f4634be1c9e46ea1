// Moving bytes into and out of buffers: block copies with their wrap and grow
// rules, fills, and raw byte reads and writes at the position.
#include <algorithm>
#include <cstring>
#include <vector>

#include "library/buffer.h"
#include "library/buffer_encoding.h"

namespace {

// Step 1 of a copy: the source range. A wrapping source starts anywhere in it
// and may run on from its start; otherwise the range is cut to the source.
void NormaliseSource(int64_t sourceLength, int64_t& sourceOffset, int64_t& count, bool sourceWraps) {
  // A negative count asks for the whole source; without wrapping it is still cut below to what
  // follows the offset.
  if (count < 0) count = sourceLength;
  if (sourceWraps) {
    // A wrapping source keeps its count even when that exceeds the source, so the bytes repeat: 3
    // source bytes and a count of 7 are read two and a third times.
    sourceOffset = Buffer_Modulo(sourceOffset, sourceLength);
  } else {
    // Both callers refuse a sourceLength below 1 first, as clamp needs an upper bound not under
    // the lower one. With 10 source bytes, offset 7 and count 5 give 3 bytes, and offset 50
    // becomes 9 and gives 1.
    sourceOffset = std::clamp<int64_t>(sourceOffset, 0, sourceLength - 1);
    count = std::min(count, sourceLength - sourceOffset);
  }
}

// Steps 2 and 3 without growing: answers the end offset, or -1. Each piece
// is reported to covered (its end offset in the destination).
template <typename Covered>
int32_t CopyPieces(uint8_t* destination, int64_t destinationLength, const uint8_t* source, int64_t sourceLength,
                   int64_t sourceOffset, int64_t count, int64_t destinationOffset, bool destinationWraps,
                   bool sourceWraps, Covered covered) {
  if (destinationWraps) {
    destinationOffset = Buffer_Modulo(destinationOffset, destinationLength);
    // Of a copy longer than the destination only the last bytes stay.
    if (count > destinationLength) {
      // Both offsets move on by the bytes left out, so the end lands where the full copy would
      // have ended. For 20 bytes to offset 6 of 8, skip is 12, the destination offset becomes 18
      // modulo 8 = 2, and 8 bytes are written, ending at 2 again.
      int64_t skip = count - destinationLength;
      sourceOffset = sourceWraps ? Buffer_Modulo(sourceOffset + skip, sourceLength) : sourceOffset + skip;
      destinationOffset = Buffer_Modulo(destinationOffset + skip, destinationLength);
      count = destinationLength;
    }
  } else {
    destinationOffset = std::max<int64_t>(destinationOffset, 0);
    if (destinationOffset >= destinationLength) return -1;
    count = std::min(count, destinationLength - destinationOffset);
  }
  int64_t d = destinationOffset, s = sourceOffset;
  // Each piece stops at the nearer end of a wrapping side. Five bytes to offset 8 of a wrapping
  // 10-byte destination go as 2 bytes at 8 and 3 at 0, and the answer is 3.
  while (count > 0) {
    int64_t piece = std::min(count, destinationLength - d);
    if (sourceWraps) piece = std::min(piece, sourceLength - s);
    std::memmove(destination + d, source + s, size_t(piece));
    // Reported before d goes back to 0, so a piece that reaches the end counts as the full length
    // and not as 0.
    covered(d + piece);
    count -= piece;
    d += piece;
    s += piece;
    if (d >= destinationLength && destinationWraps) d = 0;
    if (s >= sourceLength) s = 0;
  }
  // After filling exactly to the end, a wrapping destination answers 0 and any other answers its
  // length.
  return static_cast<int32_t>(d);
}

// For values from 0 up and an alignment of at least 1: with alignment 4, 9 becomes 12 and 8 stays
// 8.
int64_t RoundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

// Answers the offset after the last byte written, or -1 when nothing could be copied. With grow
// set, the source must not be this buffer's own memory, since Resize can free it; CopyTo takes a
// snapshot for that case.
int32_t IBuffer::CopyFromMemory(const void* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                                int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps) {
  if (source == nullptr || sourceLength < 1) return -1;
  if (!grow && m_Size < 1) return -1;
  int64_t from = sourceOffset, length = count;
  NormaliseSource(sourceLength, from, length, sourceWraps);
  int64_t to = destinationOffset;
  if (grow) {
    to = std::max<int64_t>(to, 0);
    if (to + length > INT32_MAX) return -1;
    // The range was normalised first, so the buffer grows only by bytes that exist: size 10,
    // offset 8 and 6 source bytes give size 14, even if the caller asked for 100.
    if (to + length > m_Size) Resize(static_cast<int32_t>(to + length));
    // The grown buffer holds the whole range, so there is nothing left to wrap.
    destinationWraps = false;
    if (m_Size < 1) return static_cast<int32_t>(to);
  }
  return CopyPieces(m_pData, m_Size, static_cast<const uint8_t*>(source), sourceLength, from, length, to,
                    destinationWraps, sourceWraps, [this](int64_t end) { RaiseUsedSize(end); });
}

int32_t Buffer_CopyRawMemory(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                             int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                             bool sourceWraps) {
  if (destination == nullptr || source == nullptr || destinationLength < 1 || sourceLength < 1) return -1;
  int64_t from = sourceOffset, length = count;
  NormaliseSource(sourceLength, from, length, sourceWraps);
  return CopyPieces(static_cast<uint8_t*>(destination), destinationLength, static_cast<const uint8_t*>(source),
                    sourceLength, from, length, destinationOffset, destinationWraps, sourceWraps, [](int64_t) {});
}

void IBuffer::CopyTo(int32_t offset, int32_t size, IBuffer* destination, int32_t destinationOffset) {
  if (destination == nullptr) return;
  // An empty buffer of another type may grow too, as it would otherwise have no room to take
  // anything.
  const bool grow = destination->m_Type == BUFFER_GROW || destination->m_Size == 0;
  const bool destinationWraps = destination->m_Type == BUFFER_WRAP;
  const bool sourceWraps = m_Type == BUFFER_WRAP;
  if (destination == this) {
    // Growing would free the bytes being copied: copy from a snapshot.
    std::vector<uint8_t> snapshot(m_pData, m_pData + m_Size);
    CopyFromMemory(snapshot.data(), m_Size, offset, size, destinationOffset, grow, destinationWraps, sourceWraps);
    return;
  }
  destination->CopyFromMemory(m_pData, m_Size, offset, size, destinationOffset, grow, destinationWraps, sourceWraps);
}

// Walks from the offset, writing the encoded value at each step. A stride of 1 or more sets the
// step; a smaller one steps to the next multiple of m_Alignment. zeroGaps clears the bytes between
// elements and any tail too short for a whole one.
void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, const SValue& value, int32_t stride, bool zeroGaps) {
  if (m_Size < 1) return;
  SBufferBytes item;
  if (!Buffer_EncodeValue(type, value, true, item)) return;
  const bool wraps = Wraps();
  int64_t length = size < 0 ? m_Size : size;
  // Positions of the walk; a wrap buffer keeps them unreduced (alignment counts
  // from the offset as given) and writes each at its place modulo the size.
  int64_t start = offset;
  if (wraps) {
    if (start < 0) start = Buffer_Modulo(start, m_Size);
  } else {
    if (start < 0 || start >= m_Size) return;
    length = std::min<int64_t>(length, m_Size - start);
  }
  int64_t element = item.count;
  // A stride shorter than the value writes only its first stride bytes, so neighbours do not
  // overlap.
  if (stride >= 1 && stride < element) element = stride;
  std::vector<uint8_t> bytes(item.bytes, item.bytes + element);
  std::vector<uint8_t> zeros;

  auto place = [&](int64_t at, const uint8_t* data, int64_t count) {
    if (count <= 0) return;
    if (!wraps) {
      std::memmove(m_pData + at, data, size_t(count));
      return;
    }
    // A run longer than the buffer leaves only its last size bytes.
    int64_t skip = std::max<int64_t>(0, count - m_Size);
    CopyInWrapped(at + skip, data + skip, int32_t(count - skip));
  };
  auto gap = [&](int64_t from, int64_t to) {
    if (!zeroGaps || to <= from) return;
    // In a wrap buffer, clearing the last m_Size bytes of a longer gap already covers every byte.
    int64_t count = std::min<int64_t>(to - from, wraps ? m_Size : to - from);
    if (!wraps) {
      std::memset(m_pData + from, 0, size_t(count));
      return;
    }
    if (int64_t(zeros.size()) < count) zeros.assign(size_t(count), 0);
    CopyInWrapped(to - count, zeros.data(), int32_t(count));
  };

  const int64_t end = start + length;
  bool first = true;
  for (int64_t at = start; at < end;) {
    // A value without bytes, such as an empty text, ends the walk here too; without this test, at
    // might never advance.
    if (element < 1 || at + element > end) {
      gap(at, end);  // the last gap: no whole element fits
      break;
    }
    int64_t written = at;
    // In an alignment walk only the first position can be unaligned, and nothing is written there.
    // With alignment 4, offset 6 and a one-byte value, 6 and 7 are a gap, the value goes to 8, 9
    // to 11 are a gap, and the next value goes to 12.
    if (stride >= 1 || !first || at % m_Alignment == 0) {
      place(at, bytes.data(), element);
      written = at + element;
    }
    int64_t next = std::min(end, stride >= 1 ? at + stride : RoundUp(written, m_Alignment));
    gap(written, next);
    at = next;
    first = false;
  }
  RaiseUsedSize((wraps ? Buffer_Modulo(start, m_Size) : start) + length);
}

// Writes at m_Position and moves it on, answering the bytes taken. A grow buffer is enlarged to
// fit, a wrap buffer runs on from its start, and other types cut the write at their end.
int32_t IBuffer::WriteBytes(const void* source, int32_t elementSize, int32_t count) {
  int64_t total = int64_t(elementSize) * count;
  if (source == nullptr || total < 1 || total > INT32_MAX) return 0;
  if (m_Type != BUFFER_GROW && m_Size < 1) return 0;
  const auto* bytes = static_cast<const uint8_t*>(source);
  if (m_Type == BUFFER_GROW) {
    if (int64_t(m_Position) + total > INT32_MAX) return 0;
    if (m_Position + total > m_Size) Resize(static_cast<int32_t>(m_Position + total));
  } else if (m_Type == BUFFER_WRAP) {
    m_Position = static_cast<int32_t>(Buffer_Modulo(m_Position, m_Size));
    int64_t left = total;
    while (left > 0) {
      int64_t piece = std::min<int64_t>(left, m_Size - m_Position);
      std::memcpy(m_pData + m_Position, bytes, size_t(piece));
      bytes += piece;
      left -= piece;
      m_Position += static_cast<int32_t>(piece);
      // Must come before the reset below, or a write that reaches the end would report a used size
      // of 0.
      RaiseUsedSize(m_Position);
      if (m_Position >= m_Size) m_Position = 0;
    }
    return static_cast<int32_t>(total);
  } else {
    if (m_Position >= m_Size) return 0;
    total = std::min<int64_t>(total, m_Size - m_Position);
  }
  std::memcpy(m_pData + m_Position, bytes, size_t(total));
  m_Position += static_cast<int32_t>(total);
  RaiseUsedSize(m_Position);
  return static_cast<int32_t>(total);
}

// The counterpart of WriteBytes, except that a grow buffer is not enlarged: it reads what is left
// up to m_Size, so the answer can be less than asked for. A wrap buffer repeats its bytes until
// the full total is delivered.
int32_t IBuffer::ReadBytes(void* destination, int32_t elementSize, int32_t count) {
  int64_t total = int64_t(elementSize) * count;
  if (destination == nullptr || total < 1 || total > INT32_MAX || m_Size < 1) return 0;
  auto* bytes = static_cast<uint8_t*>(destination);
  if (m_Type == BUFFER_WRAP) {
    m_Position = static_cast<int32_t>(Buffer_Modulo(m_Position, m_Size));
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
