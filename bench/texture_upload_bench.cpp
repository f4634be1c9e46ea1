// Texture page upload: 16 pages of 2048 x 2048 written as PNG files by the
// engine's PNG writer from generated pixels, each made a page texture from
// its file data and bound once (the engine decodes and uploads at the first
// bind), against the same files decoded with libpng and uploaded with
// glTexImage2D by hand on the same context in the same run. glFinish ends
// every page on both sides. Prints milliseconds per page of each side and the
// ratio (target: at most 1.1).
//   texture_upload_bench [PAGES [SIDE]]
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file_layer.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/png_writer.h"
#include "rendering/texture_table.h"

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::time_point start) {
  return std::chrono::duration<double, std::milli>(TClock::now() - start).count();
}

// Smooth gradients with a little noise and opaque-to-clear alpha ramps, as
// packed sprite pages look to the compressor.
std::vector<uint8_t> Pixels(int32_t side, uint32_t seed) {
  std::vector<uint8_t> pixels(size_t(side) * size_t(side) * 4);
  uint8_t* p = pixels.data();
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t noise = (seed >> 24) & 7;
      *p++ = uint8_t((x + noise) & 0xFF);
      *p++ = uint8_t((y * 3 + noise) & 0xFF);
      *p++ = uint8_t(((x ^ y) >> 2) & 0xFF);
      *p++ = ((x >> 6) + (y >> 6)) % 3 == 0 ? 0 : uint8_t(255 - (x & 0x3F));
    }
  }
  return pixels;
}

struct SMemoryReader {
  const uint8_t* data;
  size_t size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<SMemoryReader*>(png_get_io_ptr(png));
  if (n > r->size - r->at) png_error(png, "end of data");
  std::memcpy(out, r->data + r->at, n);
  r->at += n;
}

// libpng by hand into RGBA rows, then one glTexImage2D.
GLuint HandUpload(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  SMemoryReader reader{file.data(), file.size(), 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  pixels.resize(size_t(width) * height * 4);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + size_t(y) * width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  GLuint name = 0;
  gl.GenTextures(1, &name);
  gl.BindTexture(GL_TEXTURE_2D, name);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(width), GLsizei(height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                pixels.data());
  return name;
}

double RunEngine(const std::vector<std::vector<uint8_t>>& files) {
  double total = 0;
  for (const auto& file : files) {
    const int32_t id = Texture_CreateFromFileData(file.data(), uint32_t(file.size()), false);
    const auto start = TClock::now();
    GLTexture_SetStage(0, Texture_GetObject(id));
    gl.Finish();
    total += Ms(start);
    if (!GLTexture_Uploaded(Texture_GetObject(id))) {
      std::fprintf(stderr, "texture_upload_bench: a page did not upload\n");
      std::exit(1);
    }
    GLTexture_SetStage(0, nullptr);
    Texture_Free(id);
  }
  return total / double(files.size());
}

double RunHand(const std::vector<std::vector<uint8_t>>& files) {
  double total = 0;
  std::vector<uint8_t> pixels;
  for (const auto& file : files) {
    const auto start = TClock::now();
    GLuint name = HandUpload(file, pixels);
    gl.Finish();
    total += Ms(start);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &name);
    std::vector<uint8_t>().swap(pixels);  // each page decodes into a new block, as the engine's does
  }
  GLTexture_ResetStages();  // GL's binding changed behind the stages' back
  return total / double(files.size());
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t pageCount = argc > 1 ? std::atoi(argv[1]) : 16;
  const int32_t side = argc > 2 ? std::atoi(argv[2]) : 2048;
  std::string error;
  if (!Host_GLContext_Create(64, 64, error)) {
    std::fprintf(stderr, "texture_upload_bench: %s\n", error.c_str());
    return 1;
  }
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);  // the device's start-up lines and each upload's line would bury the figures
  GR_D3D_Init(nullptr, 64, 64, 0);

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("texture_upload_bench." + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Platform_SetSaveDirectory(folder.string());
  std::vector<std::vector<uint8_t>> files;
  for (int32_t i = 0; i < pageCount; ++i) {
    const std::string name = "page" + std::to_string(i) + ".png";
    const std::vector<uint8_t> pixels = Pixels(side, uint32_t(i) * 7919u + 1u);
    if (!write_png_file(name.c_str(), pixels.data(), side, side)) {
      std::fprintf(stderr, "texture_upload_bench: cannot write %s\n", name.c_str());
      return 1;
    }
    std::ifstream in(LoadSave_GetSavePath(name.c_str()), std::ios::binary);
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove_all(folder);

  RunEngine({files[0]});  // warm-up: first use of the driver's upload paths
  RunHand({files[0]});
  double engine = 0, hand = 0;
  for (int round = 0; round < 2; ++round) {  // alternate the sides, keep the better of two
    const double e = RunEngine(files), h = RunHand(files);
    engine = round == 0 ? e : std::min(engine, e);
    hand = round == 0 ? h : std::min(hand, h);
  }
  std::fflush(stdout);
  dup2(saved, 1);
  close(null);
  size_t bytes = 0;
  for (const auto& file : files) bytes += file.size();
  std::printf("%d pages of %d x %d, PNG %.1f MB in all\n", pageCount, side, side, double(bytes) / 1e6);
  std::printf("engine (decode at first bind): %.1f ms/page\nlibpng + glTexImage2D:         %.1f ms/page\n"
              "ratio: %.2f (target at most 1.1)\n", engine, hand, engine / hand);
  return 0;
}
