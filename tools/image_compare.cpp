/*
 * Reads and writes RGBA pictures through libpng's simplified API and judges how far two of them
 * differ. Image_CompareFiles ties the rest together: it loads both files, counts the differing
 * pixels, and only when too many differ paints and saves a diff picture. Two pixels are as far
 * apart as their worst channel, alpha included, and the count and the picture use that same
 * measure. Sizes must be found equal before a diff picture is made, because its loop indexes both
 * images with the first one's coordinates.
 */
#include "image_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

bool Image_ReadPng(const std::string& path, SImage& image, std::string& error) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  // Set between the two read calls: libpng converts to this format when it finishes, and
  // PNG_IMAGE_SIZE below depends on it, giving 4 bytes a pixel.
  png.format = PNG_FORMAT_RGBA;
  image.width = int32_t(png.width);
  image.height = int32_t(png.height);
  image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool Image_WritePng(const std::string& path, const SImage& image, std::string& error) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  return true;
}

SImageDifference Image_Compare(const SImage& a, const SImage& b, int32_t tolerance) {
  SImageDifference result;
  result.sameSize = a.width == b.width && a.height == b.height;
  // The counters keep their defaults here, so a caller must look at sameSize before reading 0
  // differing pixels as a match.
  if (!result.sameSize) return result;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      int32_t worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int32_t(a.At(x, y)[c]) - int32_t(b.At(x, y)[c])));
      // Differences within the tolerance count here too, so largest can be above 0 while differing
      // is 0.
      result.largest = std::max(result.largest, worst);
      if (worst > tolerance) {
        // The scan runs row by row, so the first position is the leftmost one in the topmost
        // differing row.
        if (result.differing++ == 0) result.firstX = x, result.firstY = y;
      }
    }
  }
  return result;
}

SImage Image_DiffPicture(const SImage& a, const SImage& b, int32_t tolerance) {
  SImage diff = a;
  for (int32_t y = 0; y < a.height; ++y) {
    for (int32_t x = 0; x < a.width; ++x) {
      uint8_t* p = diff.pixels.data() + (size_t(y) * size_t(a.width) + size_t(x)) * 4;
      int32_t worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int32_t(a.At(x, y)[c]) - int32_t(b.At(x, y)[c])));
      if (worst > tolerance) {
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
      } else {
        // Dividing the sum by 12 takes a quarter of the average, so the grey lies between 64 and
        // 127: channels 200, 100 and 60 give 360 / 12 + 64 = 94. It is worked out before p is
        // overwritten, as p still holds the first image's pixel.
        const uint8_t grey = uint8_t((p[0] + p[1] + p[2]) / 12 + 64);
        p[0] = p[1] = p[2] = grey, p[3] = 255;
      }
    }
  }
  return diff;
}

bool Image_CompareFiles(const std::string& a, const std::string& b, int32_t tolerance, int32_t allowed,
                        std::string& message) {
  SImage first, second;
  if (!Image_ReadPng(a, first, message) || !Image_ReadPng(b, second, message)) return false;
  const SImageDifference difference = Image_Compare(first, second, tolerance);
  char line[256];
  if (!difference.sameSize) {
    std::snprintf(line, sizeof line, "sizes differ: %dx%d against %dx%d", first.width, first.height, second.width,
                  second.height);
    message = line;
    return false;
  }
  // A match leaves message as it was and writes no picture.
  if (difference.differing <= allowed) return true;
  std::string diffPath = a;
  // "out/a.png" becomes "out/a.diff.png"; a name without that ending keeps all of its text.
  if (diffPath.size() > 4 && diffPath.compare(diffPath.size() - 4, 4, ".png") == 0) diffPath.resize(diffPath.size() - 4);
  diffPath += ".diff.png";
  std::string ignored;
  Image_WritePng(diffPath, Image_DiffPicture(first, second, tolerance), ignored);
  std::snprintf(line, sizeof line, "%d pixels differ by more than %d (largest %d, first at %d,%d; %d allowed); diff in ",
                difference.differing, tolerance, difference.largest, difference.firstX, difference.firstY, allowed);
  // The path is joined on as a string, so its length is not bound by the line buffer.
  message = line + diffPath;
  return false;
}
