#include "library/buffer_table.h"

#include <cstddef>
#include <vector>

#include "library/buffer.h"

namespace {
std::vector<IBuffer*>& Table() {
  static std::vector<IBuffer*> table;
  return table;
}
}  // namespace

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  std::vector<IBuffer*>& table = Table();
  size_t slot = 0;
  while (slot < table.size() && table[slot] != nullptr) ++slot;
  if (slot == table.size()) table.push_back(nullptr);
  table[slot] = new CBuffer(size, type, alignment);
  return int32_t(slot);
}

IBuffer* Buffer_Get(int32_t index) {
  std::vector<IBuffer*>& table = Table();
  return index >= 0 && size_t(index) < table.size() ? table[size_t(index)] : nullptr;
}

void Buffer_Delete(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return;
  delete buffer;
  Table()[size_t(index)] = nullptr;
}
