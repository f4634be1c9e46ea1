/*
 * Copies the context's framebuffer into memory and later encodes it as a PNG. Capture sets the
 * shared pixel buffer together with its two dimensions, and Write hands all three to libpng, so a
 * frame must be captured before it can be written.
 */
#include "host/screenshot.h"

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/gl_calls.h"
#include "host/gl_context.h"

namespace {

std::vector<uint8_t> Pixels;
int32_t CapturedWidth = 0, CapturedHeight = 0;

}  // namespace

void Host_Screenshot_Capture() {
  // Returning here leaves an earlier frame kept.
  if (!Host_GLContext_Ready()) return;
  CapturedWidth = Host_GLContext_Width();
  CapturedHeight = Host_GLContext_Height();
  // Four bytes a pixel without padding: 640x480 gives rows of 2560 bytes.
  const size_t row = size_t(CapturedWidth) * 4;
  Pixels.assign(row * size_t(CapturedHeight), 0);
  gl.BindFramebuffer(GL_FRAMEBUFFER, Host_GLContext_Framebuffer());
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, CapturedWidth, CapturedHeight, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  // What the screen shows has no transparency, whatever the framebuffer keeps.
  for (size_t i = 3; i < Pixels.size(); i += 4) Pixels[i] = 0xFF;
  // GL's rows run bottom first.
  std::vector<uint8_t> swap(row);
  // With an odd height the middle row stays: of 5 rows, 0 swaps with 4 and 1 with 3.
  for (int32_t y = 0; y < CapturedHeight / 2; ++y) {
    uint8_t* top = Pixels.data() + size_t(y) * row;
    uint8_t* bottom = Pixels.data() + size_t(CapturedHeight - 1 - y) * row;
    std::memcpy(swap.data(), top, row);
    std::memcpy(top, bottom, row);
    std::memcpy(bottom, swap.data(), row);
  }
}

bool Host_Screenshot_Captured() { return !Pixels.empty(); }

bool Host_Screenshot_Write(const std::string& path, std::string& error) {
  if (Pixels.empty()) {
    error = "no frame was drawn";
    return false;
  }
  png_image image;
  // libpng requires the structure zeroed and its version set before use.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(CapturedWidth);
  image.height = png_uint_32(CapturedHeight);
  image.format = PNG_FORMAT_RGBA;
  // The stride of 0 tells libpng that the rows are tightly packed.
  if (!png_image_write_to_file(&image, path.c_str(), 0, Pixels.data(), 0, nullptr)) {
    error = image.message[0] != '\0' ? image.message : "the file cannot be written";
    return false;
  }
  return true;
}
