/*
 * Writes RGBA pixels through libpng into a file stream. write_png_file checks its arguments, opens
 * the stream, creates the libpng structures and hands them to WriteImage, whose output returns
 * through PNG_WriteCallback. A failure inside libpng jumps back to WriteImage, and write_png_file
 * then reports the stage reached, frees what it holds and closes the stream.
 */
#include "rendering/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <string>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "library/file_stream.h"

namespace {

// A short write becomes a libpng error, which ends in the jump back to WriteImage.
void PNG_WriteCallback(png_structp png, png_bytep bytes, png_size_t length) {
  auto* file = static_cast<SFOpenFile*>(png_get_io_ptr(png));
  if (FOpen_WriteBytes(bytes, 1, int32_t(length), file) != int32_t(length)) png_error(png, "write failed");
}
// An empty function is needed because libpng replaces a null flush function by its own, which
// would treat the stream as a C FILE.
void FlushNothing(png_structp) {}
// libpng requires that an error handler does not return, so it jumps to the setjmp in WriteImage.
[[noreturn]] void JumpOnWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWriteWarning(png_structp, png_const_charp) {}

// The writing steps, each with the message of its stage on failure; the
// stage lives outside so that it survives the error jump.
bool WriteImage(png_structp png, png_infop info, SFOpenFile* file, const uint8_t* pixels, int32_t width,
                int32_t height, png_bytep* rows, volatile int& stage) {
  // Must come before the libpng calls below, as an error jumps here and returns false. The rows
  // array belongs to the caller, so the jump leaks nothing.
  if (setjmp(png_jmpbuf(png))) return false;
  stage = 0;
  png_set_write_fn(png, file, PNG_WriteCallback, FlushNothing);
  stage = 1;
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  stage = 2;
  for (int32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
  png_write_image(png, rows);
  stage = 3;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
  if (LoadSave_GetSavePath(name).empty() || !pixels || width <= 0 || height <= 0) return false;
  // The stream maps the name into the save area when it is closed (and makes its folders).
  SFOpenFile* file = FOpen_Open(name, "wb");
  if (!file) return false;
  bool written = false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnWriteError, IgnoreWriteWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png) {
    DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
  } else if (!info) {
    DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
  } else {
    auto* rows = static_cast<png_bytep*>(
        MemoryManager::Alloc(sizeof(png_bytep) * size_t(height), __FILE__, __LINE__, false));
    volatile int stage = 0;
    written = WriteImage(png, info, file, pixels, width, height, rows, stage);
    if (!written) {
      static const char* const kMessages[] = {
          "[write_png_file] Error during init_io\n", "[write_png_file] Error during writing header\n",
          "[write_png_file] Error during writing bytes", "[write_png_file] Error during end of write"};
      // The stage left by WriteImage, 0 to 3, picks the message of the step that failed.
      DebugConsole->Output("%s", kMessages[stage]);
    }
    MemoryManager::Free(rows);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  // The file is written at the close, which answers for it.
  return FOpen_Close(file) && written;
}
