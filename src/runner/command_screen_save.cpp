/*
 * Reads the window's frame buffer into a memory block, passes it to the PNG writer with the size
 * the read-back reported, and frees the block.
 */
#include "runner/command_screen_save.h"

#include "foundation/console.h"
#include "foundation/memory.h"
#include "rendering/screen_capture.h"

void Command_ScreenSave(const char* fileName) {
  if (!fileName || !*fileName) {
    Error_ShowRuntime("Trying to save screen to empty image file name.", false);
    return;
  }
  const int32_t width = Window_GetFramebufferWidth(), height = Window_GetFramebufferHeight();
  // Passed by address, so the read-back can report a size other than the one asked for.
  int32_t readWidth = width, readHeight = height;
  uint8_t* pixels = GR_ReadScreenPixels(width, height, 0, 0, &readWidth, &readHeight);
  if (!pixels) return;
  // The block holds what the read-back gives, which is the size written.
  write_png_file(fileName, pixels, readWidth, readHeight);
  MemoryManager::Free(pixels);
}
