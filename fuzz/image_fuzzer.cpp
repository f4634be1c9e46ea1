// libFuzzer target over the image decoders, as sprite_add, background_add,
// downloads and the game file's pages reach them. The first byte picks the
// decoder (by its value modulo 3: PNG, JPEG, GIF); for PNG, bit 2 also asks
// for a page halved by a global scale of 2, and the size is read first. The
// rest is the file. A decoded image must lie within the decoders' limits.
#include <cstdint>
#include <cstdlib>

#include "foundation/memory.h"
#include "fuzz_support.h"
#include "rendering/image_decode.h"

namespace {

// Stops on an image past the limits; reads its first and last pixel.
void Check(const uint8_t* pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || uint32_t(width) > kImageMaxSide || uint32_t(height) > kImageMaxSide ||
      uint64_t(width) * uint64_t(height) > kImageMaxPixels)
    std::abort();
  volatile uint8_t sink = pixels[0] ^ pixels[(size_t(width) * size_t(height) - 1) * 4 + 3];
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  int32_t width = 0, height = 0;
  switch (mode % 3) {
    case 0: {
      int32_t w = 0, h = 0;
      PNG_GetSize(data, size, w, h);
      const bool reduce = (mode & 4) != 0;
      Texture_GlobalScale = reduce ? 2 : 1;
      PNG_FreeDecoded();
      if (const uint8_t* pixels = PNG_Decode(data, size, width, height, reduce)) Check(pixels, width, height);
      PNG_FreeDecoded();
      Texture_GlobalScale = 1;
      break;
    }
    case 1:
      if (uint8_t* pixels = JPEG_DecodeToRGBA(data, size, width, height)) {
        Check(pixels, width, height);
        MemoryManager::Free(pixels);
      }
      break;
    default:
      if (uint8_t* pixels = GIF_DecodeToRGBA(data, size, width, height)) {
        Check(pixels, width, height);
        MemoryManager::Free(pixels);
      }
      break;
  }
  return 0;
}
