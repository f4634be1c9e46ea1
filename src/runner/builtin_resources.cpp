#include "runner/builtin_resources.h"

#include <cstring>

#include "rendering/rendering_services.h"

uint64_t BuiltinResource_TotalSize = 0;

namespace {

// Drawn at build time (tools/builtin_images_main.cpp): the table lies in the
// program's read-only data, and only the pages of what is read are ever loaded.
alignas(8) constexpr uint8_t kTable[] = {
#include "builtin_resource_table.inc"
};

const uint8_t* g_Table = nullptr;

uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

const uint8_t* BuiltinResource_Table() { return kTable; }

void BuiltinResource_SetTable(const uint8_t* table) {
  g_Table = table;
  BuiltinResource_TotalSize = 0;
  if (!table) return;
  uint32_t count = ReadU32(table);
  for (uint32_t i = 0; i < count; ++i) BuiltinResource_TotalSize += ReadU32(table + 4 + 8 * i);
}

const uint8_t* BuiltinResource_Data(int32_t index, uint32_t& size) {
  size = 0;
  if (!g_Table || index < 0 || uint32_t(index) >= ReadU32(g_Table)) return nullptr;
  size = ReadU32(g_Table + 4 + 8 * index);
  return g_Table + ReadU32(g_Table + 8 + 8 * index);
}

int32_t BuiltinResource_CreateTexture(int32_t index) {
  uint32_t size;
  const uint8_t* data = BuiltinResource_Data(index, size);
  return data ? Texture_CreateFromFileData(data, size, false) : -1;
}
