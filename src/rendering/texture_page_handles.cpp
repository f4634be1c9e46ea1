/*
 * Gives page entries integer handles through three maps kept in step: handle to entry, entry to
 * handle, and owner to its handles. Registering fills all three, and releasing an owner takes its
 * handles out of all of them. A value from a script is only ever a key into the handle map, so a
 * stale or made-up number finds nothing.
 */
#include "rendering/texture_page_handles.h"

#include <unordered_map>
#include <vector>

namespace {

struct SHandleEntry {
  uint8_t* entry;
  const void* owner;
};

struct SRegistry {
  std::unordered_map<int64_t, SHandleEntry> byHandle;
  std::unordered_map<const uint8_t*, int64_t> byEntry;
  std::unordered_map<const void*, std::vector<int64_t>> byOwner;
  int64_t next = kTexturePageHandleBase;
};

SRegistry& Registry() {
  static SRegistry registry;
  return registry;
}

const char kFileOwnerTag = 0;

}  // namespace

const void* const kTexturePageFileOwner = &kFileOwnerTag;

int64_t TexturePageHandle_Register(uint8_t* entry, const void* owner) {
  if (!entry) return -1;
  SRegistry& r = Registry();
  auto found = r.byEntry.find(entry);
  // A second registration changes nothing, the owner included: the entry still goes when its first
  // owner is released.
  if (found != r.byEntry.end()) return found->second;
  const int64_t handle = r.next++;
  r.byHandle.emplace(handle, SHandleEntry{entry, owner});
  r.byEntry.emplace(entry, handle);
  r.byOwner[owner].push_back(handle);
  return handle;
}

void TexturePageHandle_ReleaseOwner(const void* owner) {
  SRegistry& r = Registry();
  auto owned = r.byOwner.find(owner);
  if (owned == r.byOwner.end()) return;
  for (int64_t handle : owned->second) {
    // The entry pointer is read from byHandle, so this must come before that row is erased.
    r.byEntry.erase(r.byHandle[handle].entry);
    r.byHandle.erase(handle);
  }
  r.byOwner.erase(owned);
}

// The counter next is left alone, so handles given out before the clear stay refused.
void TexturePageHandle_Clear() {
  SRegistry& r = Registry();
  r.byHandle.clear();
  r.byEntry.clear();
  r.byOwner.clear();
}

uint8_t* TexturePageHandle_Entry(int64_t value) {
  if (!TexturePageHandle_InRange(value)) return nullptr;
  const SRegistry& r = Registry();
  auto found = r.byHandle.find(value);
  return found == r.byHandle.end() ? nullptr : found->second.entry;
}

int64_t TexturePageHandle_Find(const uint8_t* entry) {
  const SRegistry& r = Registry();
  auto found = r.byEntry.find(entry);
  return found == r.byEntry.end() ? -1 : found->second;
}

int32_t TexturePageHandle_Count() { return int32_t(Registry().byHandle.size()); }
