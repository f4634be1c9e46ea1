// The virtual-key block of a saved game. No virtual keys are made on this
// host yet, so the table is empty: a save carries no keys, and the keys of a
// saved game are checked and passed over.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int32_t VIRTUAL_KEYS_SAVE_VERSION = 851;

void IO_SaveVirtualKeys(IBuffer* buffer);
// True when the block is whole (its version word first).
bool IO_LoadVirtualKeys(IBuffer* buffer);
