// Images that are part of the runner itself: the particle shapes and the
// debug overlay's font, kept in one table in the program's read-only data
// (drawn at build time by tools/builtin_images_main.cpp).
#pragma once

#include <cstdint>

// The table: u32 entry count; count pairs {u32 size; u32 offset from the start
// of the table}; the entries' data from byte 256.
const uint8_t* BuiltinResource_Table();
constexpr uint32_t BUILTIN_RESOURCE_COUNT = 18;

// Keeps the table and sums the sizes of its entries.
void BuiltinResource_SetTable(const uint8_t* table);
// Data and size of entry index; null and 0 at or above the count.
const uint8_t* BuiltinResource_Data(int32_t index, uint32_t& size);
// A texture from entry index.
int32_t BuiltinResource_CreateTexture(int32_t index);
extern uint64_t BuiltinResource_TotalSize;
