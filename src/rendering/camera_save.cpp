/*
 * Writes an empty camera table into a saved game and, on reading, accepts a block only when no
 * slot is marked present, so a save holding a camera yields 0.
 */
#include "rendering/camera_save.h"

#include "library/saved_records.h"
#include "rendering/rendering_services.h"

CCameraManager* CCameraManager::Get() {
  static CCameraManager manager;
  return &manager;
}

void CCameraManager::Clear() { CameraManager_Clear(); }

void CCameraManager::Serialise(IBuffer* buffer) { Saved_WriteS32(buffer, 0); }

int32_t CCameraManager::Deserialise(IBuffer* buffer) {
  SSavedReader r{buffer};
  const int32_t slots = r.Count(4);
  for (int32_t i = 0; i < slots && r.ok; ++i)
    if (r.Flag()) r.Fail();
  return r.ok ? 1 : 0;
}

void CCameraManager::ApplyLoaded() { Clear(); }
