#include "drawing/texture_handles.h"

#include <unordered_map>

#include "rendering/rendering_services.h"

namespace {
std::unordered_map<uintptr_t, int32_t>& Entries() {
  static std::unordered_map<uintptr_t, int32_t> entries;
  return entries;
}
}  // namespace

void TexturePage_RegisterEntry(const void* entry, int32_t textureId) {
  Entries()[reinterpret_cast<uintptr_t>(entry)] = textureId;
}

void TexturePage_UnregisterEntry(const void* entry) { Entries().erase(reinterpret_cast<uintptr_t>(entry)); }

void TexturePage_ClearEntries() { Entries().clear(); }

int32_t Texture_ResolveSlot(int64_t value) {
  if (value == -1) return -1;
  int64_t id = value;
  if (value < 0 || value > Texture_Count()) {
    auto found = Entries().find(uintptr_t(value));
    if (found == Entries().end()) return -1;
    id = found->second;
  }
  if (id < 0 || id >= Texture_Count() || !Texture_SlotUsed(int32_t(id))) return -1;
  return int32_t(id);
}
