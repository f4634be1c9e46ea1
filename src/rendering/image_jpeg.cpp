#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "foundation/memory.h"
#include "rendering/image_decode.h"

namespace {

// The library's errors jump back to the decoder instead of ending the
// process; running out of data counts as an error, so a truncated file gives
// no image rather than a grey tail.
struct SJpegErrors {
  jpeg_error_mgr manager;
  jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) { std::longjmp(reinterpret_cast<SJpegErrors*>(info->err)->back, 1); }

void OnMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpBack(info);
}

void Silent(j_common_ptr) {}

// The blocks of one decode, freed by the caller also after an error jump.
struct SJpegBlocks {
  uint8_t* volatile out = nullptr;
  uint8_t* volatile row = nullptr;
};

// Decodes with the decompressor set up; false on any failure.
bool Decode(jpeg_decompress_struct& info, const uint8_t* data, size_t size, SJpegBlocks& blocks, int32_t& width,
            int32_t& height) {
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  int header;
  do {
    header = jpeg_read_header(&info, FALSE);
  } while (header == JPEG_HEADER_TABLES_ONLY);
  if (header != JPEG_HEADER_OK) return false;
  if (info.image_width > kImageMaxSide || info.image_height > kImageMaxSide ||
      uint64_t(info.image_width) * info.image_height > kImageMaxPixels)
    return false;
  jpeg_start_decompress(&info);
  const uint32_t w = info.output_width, h = info.output_height;
  const int components = info.output_components;
  if (w == 0 || h == 0 || (components != 1 && components != 3 && components != 4)) return false;
  uint8_t* row = static_cast<uint8_t*>(MemoryManager::TryAlloc(size_t(w) * components, false));
  blocks.row = row;
  uint8_t* out = static_cast<uint8_t*>(MemoryManager::TryAlloc(size_t(w) * h * 4, true));
  blocks.out = out;
  if (!row || !out) return false;
  while (info.output_scanline < h) {
    const uint32_t y = info.output_scanline;
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&info, rows, 1) != 1) return false;
    uint8_t* pixel = out + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, pixel += 4) {
      const uint8_t* in = row + size_t(x) * components;
      if (components == 4) {
        std::memcpy(pixel, in, 4);
      } else {
        pixel[0] = in[0];
        pixel[1] = in[components == 3 ? 1 : 0];
        pixel[2] = in[components == 3 ? 2 : 0];
        pixel[3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&info);
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

}  // namespace

uint8_t* JPEG_DecodeToRGBA(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  width = height = 0;
  if (!data || size == 0) return nullptr;
  jpeg_decompress_struct info{};
  SJpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = OnMessage;
  errors.manager.output_message = Silent;
  SJpegBlocks blocks;
  volatile bool decoded = false;
  if (setjmp(errors.back) == 0) {
    jpeg_create_decompress(&info);
    decoded = Decode(info, data, size, blocks, width, height);
  }
  jpeg_destroy_decompress(&info);
  MemoryManager::Free(blocks.row);
  if (decoded) return blocks.out;
  MemoryManager::Free(blocks.out);
  width = height = 0;
  return nullptr;
}
