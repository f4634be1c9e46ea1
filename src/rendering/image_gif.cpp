/*
 * Decodes the first image of an in-memory GIF through giflib into an RGBA canvas. GIF_DecodeToRGBA
 * opens the data with ReadFromMemory as the reader, ReadFirstImage collects colour indexes and the
 * transparent index, and Compose turns them into pixels. The raster belongs to GIF_DecodeToRGBA,
 * and the GIF must stay open until Compose ends, since the colour maps and image rectangle are
 * read from it.
 */
#include <gif_lib.h>

#include <cstring>

#include "foundation/memory.h"
#include "rendering/image_decode.h"

namespace {

// The pointer advances by as much as the remaining count shrinks, so the two together always mark
// the end of the input.
struct SGifSource {
  const uint8_t* data;
  size_t left;
};

// Copies what is left up to the request; a short read is giflib's read error.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* source = static_cast<SGifSource*>(gif->UserData);
  if (length <= 0) return 0;
  const size_t count = size_t(length) < source->left ? size_t(length) : source->left;
  std::memcpy(out, source->data, count);
  source->data += count;
  source->left -= count;
  return int(count);
}

// Whether an image or canvas of that size may be decoded.
bool SizeAccepted(int width, int height) {
  // The sign tests come first so that the unsigned casts keep the value. 8192 x 8192 is exactly
  // the pixel limit and passes; 16384 x 16384 passes the side tests but not the product.
  return width > 0 && height > 0 && uint32_t(width) <= kImageMaxSide && uint32_t(height) <= kImageMaxSide &&
         uint64_t(width) * uint64_t(height) <= kImageMaxPixels;
}

// The first image's raster, read line by line (de-interlaced) after a check
// of its size, and the transparent index of the graphics-control blocks before
// it (the last one wins; -1 for none). False when the file ends first.
bool ReadFirstImage(GifFileType* gif, GifByteType*& raster, int& transparent) {
  transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
    if (type == TERMINATE_RECORD_TYPE) return false;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
      // block[0] is the block's length, bit 0 of block[1] says that a transparent index is
      // present, and block[4] holds it.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4 && (block[1] & 1)) transparent = block[4];
      // The remaining sub-blocks must be read through to the null block before the next record can
      // be read.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) != GIF_OK) return false;
    const GifImageDesc& desc = gif->Image;
    if (!SizeAccepted(desc.Width, desc.Height)) return false;
    const size_t width = size_t(desc.Width);
    // Assigned to the caller's pointer before any line is read, so a failure further down still
    // leaves the block for the caller to free.
    raster = static_cast<GifByteType*>(MemoryManager::TryAlloc(width * size_t(desc.Height), true));
    if (!raster) return false;
    if (desc.Interlace) {
      // Interlaced lines arrive in four passes. For a height of 10 they are rows 0 and 8, then 4,
      // then 2 and 6, then 1, 3, 5, 7 and 9.
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kStart[pass]; y < desc.Height; y += kStep[pass]) {
          if (DGifGetLine(gif, raster + size_t(y) * width, desc.Width) != GIF_OK) return false;
        }
      }
    } else {
      for (int y = 0; y < desc.Height; ++y) {
        if (DGifGetLine(gif, raster + size_t(y) * width, desc.Width) != GIF_OK) return false;
      }
    }
    return true;
  }
}

uint8_t* Compose(const GifFileType& gif, const GifByteType* raster, int transparent, int32_t& width,
                 int32_t& height) {
  const GifImageDesc& desc = gif.Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif.SColorMap;
  if (!map || !map->Colors) return nullptr;
  const int32_t w = gif.SWidth, h = gif.SHeight;
  if (!SizeAccepted(w, h)) return nullptr;
  auto* out = static_cast<uint8_t*>(MemoryManager::TryAlloc(size_t(w) * h * 4, true));
  if (!out) return nullptr;
  for (int32_t y = 0; y < desc.Height; ++y) {
    // Parts of the image outside the canvas are clipped: with Left 5, width 10 and a canvas 8
    // wide, only columns 0 to 2 are drawn.
    const int64_t cy = int64_t(desc.Top) + y;
    if (cy < 0 || cy >= h) continue;
    const GifByteType* line = raster + size_t(y) * size_t(desc.Width);
    for (int32_t x = 0; x < desc.Width; ++x) {
      const int64_t cx = int64_t(desc.Left) + x;
      if (cx < 0 || cx >= w) continue;
      const int index = line[x];
      // Indexes run from 0 to 255, so a transparent value of -1 matches none of them.
      if (index == transparent || index >= map->ColorCount) continue;  // stays transparent black
      const GifColorType& colour = map->Colors[index];
      uint8_t* pixel = out + (size_t(cy) * size_t(w) + size_t(cx)) * 4;
      pixel[0] = colour.Red;
      pixel[1] = colour.Green;
      pixel[2] = colour.Blue;
      pixel[3] = 255;
    }
  }
  width = w;
  height = h;
  return out;
}

}  // namespace

uint8_t* GIF_DecodeToRGBA(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  width = height = 0;
  if (!data || size == 0) return nullptr;
  SGifSource source{data, size};
  int error = 0;
  GifFileType* gif = DGifOpen(&source, ReadFromMemory, &error);
  if (!gif) return nullptr;
  GifByteType* raster = nullptr;
  int transparent = -1;
  uint8_t* out = nullptr;
  if (ReadFirstImage(gif, raster, transparent)) out = Compose(*gif, raster, transparent, width, height);
  MemoryManager::Free(raster);
  DGifCloseFile(gif, &error);
  return out;
}
