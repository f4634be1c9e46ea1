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

const uint8_t* g_ResourceTable = nullptr;

uint32_t U32At(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

}  // namespace

const uint8_t* BuiltinResource_Table() { return kTable; }

void BuiltinResource_SetTable(const uint8_t* table) {
  g_ResourceTable = table;
  BuiltinResource_TotalSize = 0;
  if (!table) return;
  uint32_t count = U32At(table);
  for (uint32_t i = 0; i < count; ++i) BuiltinResource_TotalSize += U32At(table + 4 + 8 * i);
}

const uint8_t* BuiltinResource_Data(int32_t index, uint32_t& size) {
  size = 0;
  if (!g_ResourceTable || index < 0 || uint32_t(index) >= U32At(g_ResourceTable)) return nullptr;
  size = U32At(g_ResourceTable + 4 + 8 * index);
  return g_ResourceTable + U32At(g_ResourceTable + 8 + 8 * index);
}

int32_t BuiltinResource_CreateTexture(int32_t index) {
  uint32_t size;
  const uint8_t* data = BuiltinResource_Data(index, size);
  return data ? Texture_CreateFromFileData(data, size, false) : -1;
}
