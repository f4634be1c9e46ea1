// Image files held in memory decoded into 32-bit pixels: rows top to bottom,
// no padding, bytes red, green, blue, alpha. PNG pages and images go through
// libpng, JPEG through libjpeg, GIF through giflib. Every decoder stops at
// the end of the data it is given and answers no image for a damaged,
// truncated or oversized file (images downloaded by scripts reach them too).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Pages whose texture record allows it are decoded at 1 / scale of their
// size (a power of two; 1 by default).
extern int32_t Texture_GlobalScale;

// The largest image side and pixel count any decoder accepts.
constexpr uint32_t kImageMaxSide = 16384;
constexpr uint64_t kImageMaxPixels = uint64_t(1) << 26;

// True when the data starts with the PNG signature.
bool PNG_IsPng(const uint8_t* data, size_t size);
// The size of a PNG from its header, nothing decoded. False (with a message
// on the debug console) when the data is not a readable PNG.
bool PNG_GetSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height);

// Decodes a PNG into the one decoded image kept at a time and answers its
// pixels (owned by the cache) and size; with reduce set the image is halved
// log2(Texture_GlobalScale) times. When an image is already kept it is
// answered as it is, whatever the arguments: callers release it with
// PNG_FreeDecoded before the next decode. Null, width and height -1 on failure.
uint8_t* PNG_Decode(const uint8_t* data, size_t size, int32_t& width, int32_t& height, bool reduce);
// Drops the kept image; nothing when there is none.
void PNG_FreeDecoded();

// 2 x 2 box reduction: destination pixel (x, y) is, per channel, the floor of
// the mean of the source block at (x * step, y * step), steps source / new
// size in 16.16 fixed point. The destination may be the source.
void PNG_Downsample2x2(int32_t newWidth, int32_t newHeight, uint8_t* destination, int32_t sourceWidth,
                       int32_t sourceHeight, const uint8_t* source);

// New pixel blocks of the memory manager that the caller frees
// (MemoryManager::Free); null when the data is not a usable image.
uint8_t* JPEG_DecodeToRGBA(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
// The first image drawn at its own rectangle on a transparent canvas of the
// logical screen size, through its local colour map or else the global one;
// the graphics-control transparent index and indexes outside the map give alpha 0.
uint8_t* GIF_DecodeToRGBA(const uint8_t* data, size_t size, int32_t& width, int32_t& height);
