// Comparing pictures: RGBA images read from and written to PNG files (8 bits
// a channel, rows top first), compared channel by channel with a tolerance
// and a number of pixels allowed to differ; a failed comparison of two files
// writes a diff picture beside the first one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, R G B A, top row first

  const uint8_t* At(int32_t x, int32_t y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
  // Red, green and blue of a pixel as 0xRRGGBB; 0xDEADBEEF outside the image.
  uint32_t Rgb(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
    const uint8_t* p = At(x, y);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

// False (error set) when the file is missing or not a PNG.
bool Image_ReadPng(const std::string& path, SImage& image, std::string& error);
bool Image_WritePng(const std::string& path, const SImage& image, std::string& error);

struct SImageDifference {
  bool sameSize = false;
  int32_t differing = 0;  // pixels with a channel further apart than the tolerance
  int32_t largest = 0;    // largest channel difference seen
  int32_t firstX = -1, firstY = -1;
};

SImageDifference Image_Compare(const SImage& a, const SImage& b, int32_t tolerance);
// The diff picture: differing pixels red on a dimmed grey copy of a.
SImage Image_DiffPicture(const SImage& a, const SImage& b, int32_t tolerance);

// Compares two PNG files; on a mismatch writes "<a without .png>.diff.png"
// and puts a one-line reason in message. True when they match.
bool Image_CompareFiles(const std::string& a, const std::string& b, int32_t tolerance, int32_t allowed,
                        std::string& message);
