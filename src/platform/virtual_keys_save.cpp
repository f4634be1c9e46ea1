/*
 * Writes a virtual-key block with a count of zero, and on loading steps over a block's records
 * without keeping them, leaving the buffer just past the block.
 */
#include "platform/virtual_keys_save.h"

#include "foundation/args.h"
#include "library/buffer.h"
#include "library/saved_records.h"

namespace {

// Per key: s16 flags, s16 id, ten s32.
constexpr int32_t kKeyBytes = 2 + 2 + 10 * 4;

bool ReadS16(IBuffer* buffer) {
  SValue v{};
  const bool good = buffer->Read(BUFFER_S16, v) == 0 && buffer->m_Position <= buffer->m_UsedSize;
  SValue_Clear(v);
  return good;
}

}  // namespace

void IO_SaveVirtualKeys(IBuffer* buffer) {
  Saved_WriteS32(buffer, VIRTUAL_KEYS_SAVE_VERSION);
  Saved_WriteS32(buffer, 0);
}

bool IO_LoadVirtualKeys(IBuffer* buffer) {
  SSavedReader r{buffer};
  if (r.S32() != VIRTUAL_KEYS_SAVE_VERSION || !r.ok) return false;
  const int32_t keys = r.Count(kKeyBytes);
  for (int32_t k = 0; k < keys && r.ok; ++k) {
    // Flags and id are read only to advance the position; a short read ends the loop.
    if (!ReadS16(buffer) || !ReadS16(buffer)) r.Fail();
    for (int32_t i = 0; i < 10; ++i) r.S32();
  }
  return r.ok;
}
