// The camera block of a saved game. No cameras are made yet, so the manager
// holds none: a save carries an empty camera table, and a camera in a saved
// game is one this runner cannot rebuild.
#pragma once

#include <cstdint>

class IBuffer;

class CCameraManager {
 public:
  static CCameraManager* Get();
  // Frees every camera.
  void Clear();
  // The camera slot count, then per slot a presence flag and the camera.
  void Serialise(IBuffer* buffer);
  // Reads the block without changing anything: 1 when it is whole and holds
  // no camera, 0 otherwise. Apply with ApplyLoaded.
  int32_t Deserialise(IBuffer* buffer);
  // Destroys every camera and takes the ones the last Deserialise read.
  void ApplyLoaded();
};
