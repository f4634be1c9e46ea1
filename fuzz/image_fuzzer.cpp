// libFuzzer target over image files as they reach the decoders from outside:
// pictures added from files and downloads, and the game service's player
// photo. The PNG header read, the PNG decode (kept image released after),
// and the JPEG and GIF decodes each get the whole data.
#include <cstdint>

#include "foundation/memory.h"
#include "fuzz_support.h"
#include "rendering/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (fuzz::QuietRunner(), true);
  (void)ready;
  int32_t width = 0, height = 0;
  PNG_GetSize(data, size, width, height);
  PNG_Decode(data, size, width, height, false);
  PNG_FreeDecoded();
  if (uint8_t* pixels = JPEG_DecodeToRGBA(data, size, width, height)) MemoryManager::Free(pixels);
  if (uint8_t* pixels = GIF_DecodeToRGBA(data, size, width, height)) MemoryManager::Free(pixels);
  return 0;
}
