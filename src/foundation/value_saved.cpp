/*
 * Reads a saved value in two passes over the same bytes. The scan first walks the whole record,
 * checking sizes, counts and depth without building anything; only then is the stream wound back
 * for the real reader, whose result is cleared of kinds that cannot be rebuilt. The move helper
 * hands a finished value to its final slot.
 */
#include "foundation/value_saved.h"

#include "foundation/args.h"
#include "foundation/value_stream.h"

namespace {

struct SScan {
  IValueStream* b;
  bool ok = true;

  int64_t Left() const { return b->Left(); }
  void Read(int32_t type) {
    SValue v{};
    // A read can report success and still leave the position past the written bytes, so the bytes
    // left are tested too.
    if (b->Read(type, v) != 0 || Left() < 0) ok = false;
    SValue_Clear(v);
  }
  int32_t S32() {
    SValue v{};
    if (b->Read(BUFFER_S32, v) != 0 || Left() < 0) ok = false;
    int32_t n = ok ? Arg_GetInt32(&v, 0) : 0;
    SValue_Clear(v);
    return n;
  }
  // A count of items of at least four bytes that the bytes left can hold.
  int32_t Count() {
    int32_t n = S32();
    // With 10 bytes left a count of 3 fails, as it needs at least 12. The product is taken in 64
    // bits so a huge count cannot overflow.
    if (!ok || n < 0 || int64_t(n) * 4 > Left()) ok = false;
    return ok ? n : 0;
  }
  void Value(int depth) {
    // The outermost value has depth 0, so values at depth 1000 still pass and one at 1001 fails.
    if (depth > VALUE_MAX_NESTING) {
      ok = false;
      return;
    }
    const uint32_t kind = static_cast<uint32_t>(S32());
    if (!ok) return;
    switch (kind) {
      case VALUE_REAL:
      case VALUE_BOOL: Read(BUFFER_F64); break;
      case VALUE_STRING: Read(BUFFER_STRING); break;
      case VALUE_PTR:
      case VALUE_INT64: Read(BUFFER_U64); break;
      case VALUE_INT32: Read(BUFFER_S32); break;
      case VALUE_ARRAY: {
        const int32_t rows = Count();
        for (int32_t r = 0; r < rows && ok; ++r) {
          const int32_t length = Count();
          for (int32_t c = 0; c < length && ok; ++c) Value(depth + 1);
        }
        break;
      }
      // The remaining kinds are taken to have no payload: only the kind word is consumed.
      default: break;
    }
  }
};

bool Rebuildable(uint32_t kind) {
  switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_UNSET: return true;
    default: return false;
  }
}

// Values of kinds the saved form cannot rebuild become undefined.
void Sanitise(SValue& value) {
  if (!Rebuildable(value.kind)) {
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    return;
  }
  if (value.kind != VALUE_ARRAY || !value.pRefArray) return;
  SRefArray* record = value.pRefArray;
  for (int32_t r = 0; r < record->rowCount; ++r)
    for (int32_t c = 0; c < record->rows[r].length; ++c) Sanitise(record->rows[r].items[c]);
}

}  // namespace

bool SValue_DeserialiseChecked(SValue& value, IValueStream* buffer) {
  SValue_Clear(value);
  value = SValue_MakeUndefined();
  if (!buffer) return false;
  const int32_t start = buffer->Tell();
  SScan scan{buffer};
  scan.Value(0);
  if (!scan.ok) return false;
  const int32_t end = buffer->Tell();
  buffer->Seek(BUFFER_SEEK_START, start);
  value.flags = 0;
  SValue_Deserialise(value, buffer);
  Sanitise(value);
  // The scan and the reader walk the same bytes.
  if (buffer->Tell() == end) return true;
  SValue_Clear(value);
  value = SValue_MakeUndefined();
  return false;
}

void SValue_MoveInto(SValue& destination, SValue& source) {
  if (&destination == &source) return;
  SValue_Clear(destination);
  destination = source;
  // The owner is known by address, so it must follow the value; otherwise the array would no
  // longer count as owned by the slot that holds it.
  if (SValue_Kind(destination) == VALUE_ARRAY && destination.pRefArray && destination.pRefArray->owner == &source)
    destination.pRefArray->owner = &destination;
  // Overwritten without a release, because the payload now belongs to the destination.
  source = SValue_MakeUndefined();
}
