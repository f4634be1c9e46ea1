/*
 * Reports a zero-sized capture and returns null without reading any pixels.
 */
#include "rendering/screen_capture.h"

uint8_t* GR_ReadScreenPixels(int32_t, int32_t, int32_t, int32_t, int32_t* outWidth, int32_t* outHeight) {
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  return nullptr;
}
