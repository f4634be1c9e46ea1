// Room for images made at run time (from files: sprite_add, background_add
// and the like; from sizes a script gives: colours, gradients, captures of
// the screen or a surface; and copies of images): their frames and textures
// are the largest blocks a game asks for, sized by files it did not make or
// by numbers it computed. Every owner gives back what it took when it lets
// its image go (replaced, deleted, or freed with the game). Each is taken only while a
// reserve stays for what must never fail for want of memory: opening the
// graphics device, compiling its shaders and drawing the frame. The room is
// what the process's address-space limit (ulimit -v) leaves, asked of the
// system at the moment, less the textures GL may yet make of the images
// held; with the setting VANTOR_IMAGE_MEMORY_MB (for runs where no such
// limit can be set, as under the address sanitizer) it is that many
// megabytes less the image bytes held, with no reserve. Main thread only.
#pragma once

#include <cstdint>

// Kept free of images under an address-space limit.
constexpr uint64_t kImageRoomReserve = uint64_t(1) << 30;

// The room an image of width x height takes as frames and textures: its
// bitmap, the texture's copy of it and the texture GL makes of that.
// More than any address space holds: never taken. The room of an image too
// large to count is this.
constexpr uint64_t kImageRoomNever = uint64_t(1) << 62;
constexpr uint64_t ImageRoom_ForImage(int32_t width, int32_t height) {
  const uint64_t pixels = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0);
  return pixels >= kImageRoomNever / 12 ? kImageRoomNever : pixels * 4 * 3;
}

// True, the bytes counted as held, when they fit; false, nothing held, else.
bool ImageRoom_Take(uint64_t bytes);
// Whether the bytes would be taken now (nothing is taken).
bool ImageRoom_Fits(uint64_t bytes);
// Gives back bytes taken (0 is nothing).
void ImageRoom_Give(uint64_t bytes);
// The image bytes held.
uint64_t ImageRoom_Held();
