/*
 * Decodes in-memory PNG data through libpng and keeps a single result in g_Decoded. PNG_Decode
 * opens an SPngReader, lets ReadPng fill the image and may then halve it in place; the pixels stay
 * valid until PNG_FreeDecoded. PNG_GetSize uses the same reader but stops after the header. Errors
 * inside libpng come back as a long jump, so a setjmp must be active before any reading call is
 * made.
 */
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "rendering/image_decode.h"

int32_t Texture_GlobalScale = 1;

namespace {

// The position never passes size, so size - position cannot wrap below zero.
struct SMemoryReader {
  const uint8_t* data;
  size_t size;
  size_t position;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<SMemoryReader*>(png_get_io_ptr(png));
  // Comparing with what remains avoids an overflow in position + length. png_error does not
  // return, so the copy runs only when the request fits.
  if (length > reader->size - reader->position) png_error(png, "read past the end of the data");
  std::memcpy(out, reader->data + reader->position, length);
  reader->position += length;
}

[[noreturn]] void StopOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// One libpng reader over data in memory, positioned after the signature.
struct SPngReader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  SMemoryReader source{};

  bool Open(const uint8_t* data, size_t size) {
    // Reading starts at byte 8, so callers must have checked the signature, and with it the
    // minimum size, through PNG_IsPng.
    source = {data, size, 8};
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, StopOnError, IgnoreWarning);
    if (!png) return false;
    info = png_create_info_struct(png);
    if (!info) return false;
    png_set_user_limits(png, kImageMaxSide, kImageMaxSide);
    // libpng keeps the address of source, so the reader must stay where it is while it is open.
    png_set_read_fn(png, &source, ReadPngBytes);
    png_set_sig_bytes(png, 8);
    return true;
  }
  ~SPngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

// The one decoded image.
struct SDecodedPng {
  // The row pointers point into pixels and serve only while reading; after a reduction they no
  // longer match the image's rows.
  int32_t width = -1, height = -1;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
};
SDecodedPng* g_Decoded = nullptr;

void FreeDecoded(SDecodedPng* image) {
  if (!image) return;
  MemoryManager::Free(image->pixels);
  MemoryManager::Free(image->rows);
  delete image;
}

// Decodes into image; every form becomes 8-bit RGBA. The locals that the
// error jump crosses are plain values set before the jump point.
bool ReadPng(SPngReader& reader, SDecodedPng& image) {
  png_structp png = reader.png;
  png_infop info = reader.info;
  // An error in any libpng call below lands here. Blocks already allocated hang on image, so the
  // caller's FreeDecoded releases them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
  // The side limits alone would still allow 16384 x 16384, four times the accepted pixel count.
  if (width == 0 || height == 0 || uint64_t(width) * height > kImageMaxPixels) return false;
  const bool hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // These steps bring each form to four bytes a pixel. A 4-bit grey image without transparency,
  // for example, is widened to 8 bits, then spread to red, green and blue, then given alpha 255.
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTransparency) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  // The filler is added only where neither an alpha channel nor a tRNS chunk supplies alpha.
  if (!(colourType & PNG_COLOR_MASK_ALPHA) && !hasTransparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // The reduction and the callers count on four bytes a pixel, so any other row size is refused
  // before memory is taken.
  if (rowBytes != size_t(width) * 4) return false;
  image.pixels = static_cast<uint8_t*>(MemoryManager::TryAlloc(rowBytes * height, false));
  image.rows = static_cast<png_bytep*>(MemoryManager::TryAlloc(sizeof(png_bytep) * height, false));
  if (!image.pixels || !image.rows) return false;
  for (png_uint_32 y = 0; y < height; ++y) image.rows[y] = image.pixels + size_t(y) * rowBytes;
  png_read_image(png, image.rows);
  png_read_end(png, nullptr);
  image.width = int32_t(width);
  image.height = int32_t(height);
  return true;
}

}  // namespace

bool PNG_IsPng(const uint8_t* data, size_t size) { return data && size >= 8 && png_sig_cmp(data, 0, 8) == 0; }

bool PNG_GetSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  width = height = 0;
  if (!PNG_IsPng(data, size)) {
    DebugConsole->Output("Not a PNG\n");
    DebugConsole->Output("getTextureInfo :: a PNG error occured\n");
    return false;
  }
  SPngReader reader;
  volatile bool read = false;
  // Locals changed between setjmp and a long jump have a defined value afterwards only when they
  // are volatile.
  volatile png_uint_32 w = 0, h = 0;
  if (reader.Open(data, size)) {
    if (setjmp(png_jmpbuf(reader.png)) == 0) {
      png_read_info(reader.png, reader.info);
      w = png_get_image_width(reader.png, reader.info);
      h = png_get_image_height(reader.png, reader.info);
      read = true;
    }
  }
  if (!read) {
    DebugConsole->Output("getTextureInfo :: a PNG error occured\n");
    return false;
  }
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

uint8_t* PNG_Decode(const uint8_t* data, size_t size, int32_t& width, int32_t& height, bool reduce) {
  if (!g_Decoded) {
    auto* image = new SDecodedPng;
    bool decoded = false;
    if (!PNG_IsPng(data, size)) {
      DebugConsole->Output("Not a PNG\n");
    } else {
      SPngReader reader;
      decoded = reader.Open(data, size) && ReadPng(reader, *image);
    }
    if (!decoded) {
      DebugConsole->Output("ReadPNG :: a PNG error occured\n");
      FreeDecoded(image);
      width = height = -1;
      return nullptr;
    }
    g_Decoded = image;
    // Each halving uses up one factor of 2, so scale 4 halves twice and 1 not at all. A side below
    // 2 ends it early: 5 x 3 at scale 4 becomes 2 x 1 and stops.
    for (int32_t scale = reduce ? Texture_GlobalScale : 1; scale >= 2; scale /= 2) {
      if (image->width < 2 || image->height < 2) break;
      PNG_Downsample2x2(image->width / 2, image->height / 2, image->pixels, image->width, image->height, image->pixels);
      image->width /= 2;
      image->height /= 2;
    }
  }
  width = g_Decoded->width;
  height = g_Decoded->height;
  return g_Decoded->pixels;
}

// Pointers handed out by PNG_Decode dangle after this; clearing g_Decoded makes the next call
// decode again.
void PNG_FreeDecoded() {
  FreeDecoded(g_Decoded);
  g_Decoded = nullptr;
}

void PNG_Downsample2x2(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t sourceWidth,
                       int32_t sourceHeight, const uint8_t* source) {
  if (newWidth <= 0 || newHeight <= 0) return;
  // Going from 5 to 2 columns gives a step of 163840, which is 2.5, so the blocks start at columns
  // 0 and 2.
  const uint32_t stepX = uint32_t((int64_t(sourceWidth) << 16) / newWidth);
  const uint32_t stepY = uint32_t((int64_t(sourceHeight) << 16) / newHeight);
  const size_t stride = size_t(sourceWidth) * 4;
  uint8_t* out = destination;
  // Reducing in place works because output is written in reading order and never gets ahead of the
  // source pixels still to be read.
  for (int32_t y = 0; y < newHeight; ++y) {
    const size_t sy = size_t((uint64_t(y) * stepY) >> 16);
    const uint8_t* row = source + sy * stride;
    // At the last row or column the edge pixel stands in for its missing neighbour, so nothing
    // past the source is read.
    const uint8_t* next = sy + 1 < size_t(sourceHeight) ? row + stride : row;
    for (int32_t x = 0; x < newWidth; ++x) {
      const size_t sx = size_t((uint64_t(x) * stepX) >> 16);
      const size_t right = sx + 1 < size_t(sourceWidth) ? 4 : 0;
      const uint8_t* a = row + sx * 4;
      const uint8_t* b = next + sx * 4;
      for (int c = 0; c < 4; ++c) *out++ = uint8_t((a[c] + a[c + right] + b[c] + b[c + right]) / 4);
    }
  }
}
