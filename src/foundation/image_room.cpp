#include "foundation/image_room.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdlib>

namespace {

uint64_t g_Held = 0;

// The setting's bytes; 0 when it is not set (or not a count).
uint64_t SettingBytes() {
  static const uint64_t bytes = [] {
    const char* text = std::getenv("VANTOR_IMAGE_MEMORY_MB");
    if (!text || !*text) return uint64_t(0);
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(text, &end, 10);
    if (*end != 0 || megabytes == 0 || megabytes > (uint64_t(1) << 40)) return uint64_t(0);
    return uint64_t(megabytes) << 20;
  }();
  return bytes;
}

// Whether the address space has bytes more to give: a mapping of that size
// that holds no memory (no access, nothing reserved) is asked for and given
// back. Without a limit the system always gives it.
bool AddressSpaceHas(uint64_t bytes) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  if (bytes >= uint64_t(limit.rlim_cur)) return false;
  void* probe = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) return false;
  munmap(probe, bytes);
  return true;
}

}  // namespace

bool ImageRoom_Take(uint64_t bytes) {
  if (bytes >= kImageRoomNever) return false;
  if (const uint64_t setting = SettingBytes()) {
    if (bytes > setting || g_Held > setting - bytes) return false;
  } else if (bytes > 0 && !AddressSpaceHas(bytes + kImageRoomReserve + g_Held / 3)) {
    // A third of what images hold is the share of their GL textures, which
    // may not be made yet (the device makes them at their first draw).
    return false;
  }
  g_Held += bytes;
  return true;
}

bool ImageRoom_Fits(uint64_t bytes) {
  if (!ImageRoom_Take(bytes)) return false;
  ImageRoom_Give(bytes);
  return true;
}

void ImageRoom_Give(uint64_t bytes) { g_Held -= bytes < g_Held ? bytes : g_Held; }

uint64_t ImageRoom_Held() { return g_Held; }
