// The thresholds of the gesture recognisers: plain globals of the main
// thread, read at every gesture phase, set and read by the gesture_* built-ins.
#pragma once

#include <cstdint>

struct SGestureSettings {
  int64_t dragTime = 160000;        // microseconds
  float dragDistance = 0.1f;        // inches
  float flickSpeed = 2.0f;          // inches per second
  int64_t doubleTapTime = 100000;   // microseconds
  float doubleTapDistance = 0.1f;   // inches
  float pinchDistance = 0.1f;       // inches
  float pinchAngleTowards = 45.0f;  // degrees
  float pinchAngleAway = 45.0f;     // degrees
  int64_t rotateTime = 160000;      // microseconds
  float rotateAngle = 5.0f;         // degrees
  bool tapCount = true;             // counting mode
  float pinchOppositeAngle = 45.0f; // degrees, fixed: nearly opposite finger movements
};

extern SGestureSettings Gesture_Settings;

// Registers the eleven setters, then the eleven getters (the interaction area calls it).
void InitGestureFunctions();
