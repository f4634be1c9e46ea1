// The GL view's touches: 64 touch slots, the ten pointing devices (device 0
// is also the mouse), their words and raw positions, and the per-frame
// pointer records that the input update reads. Touches arrive from SDL's
// finger and mouse events in window points and become pixels through the
// content scale (drawable size / window size). Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

constexpr int32_t kTouchSlotCount = 64;
constexpr int32_t kTouchDeviceCount = 10;
constexpr int32_t kPointerRecordCount = 128;

// Slot flag bits.
constexpr uint32_t kTouchNew = 1u << 0;
constexpr uint32_t kTouchHeld = 1u << 1;
constexpr uint32_t kTouchTap = 1u << 2;
constexpr uint32_t kTouchValid = 1u << 31;

// One touch as the system tracks it until the scan that sees its end.
struct STouch {
  int64_t source = 0;  // SDL touch device, or kMouseTouchSource
  int64_t finger = 0;
  bool ended = false;  // ended or cancelled
};
constexpr int64_t kMouseTouchSource = -1;
constexpr int64_t kFileTouchSource = -2;  // the fingers of an input file, by device

struct STouchSlot {
  uint32_t flags = 0;
  double x = 0, y = 0;      // view points
  STouch* touch = nullptr;  // the held touch, or null
};

struct SPointerRecord {
  int32_t flags;
  int32_t x, y;  // pixels
  int32_t unused;
  int32_t device;  // 0..9, or -1
};
static_assert(sizeof(SPointerRecord) == 20);

extern STouchSlot GLView_TouchSlots[kTouchSlotCount];
extern STouchSlot* GLView_Devices[kTouchDeviceCount];
extern int32_t GLView_DeviceWords[kTouchDeviceCount];  // bit 0 left button, bit 1 right button
extern int32_t GLView_RawX[kTouchDeviceCount];
extern int32_t GLView_RawY[kTouchDeviceCount];
extern int32_t GLView_MouseX, GLView_MouseY;  // mirror device 0
extern SPointerRecord GLView_PointerRecords[kPointerRecordCount];
extern float GLView_ContentScale;

// Frees every slot and device and clears the words, positions and records.
void GLView_ResetTouches();
// The window's size in points and its drawable's in pixels: the content scale.
void GLView_SetWindowSize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight);

// A touch begins at (x, y) points: a free slot (none: skipped), then the
// lowest free device (none: the slot has no device). A mouse touch takes
// device 0 only.
void GLView_TouchBegan(int64_t source, int64_t finger, double x, double y);
// A held touch moved: its devices follow it.
void GLView_TouchMoved(int64_t source, int64_t finger, double x, double y);
// A touch ended or was cancelled; the next scan releases it.
void GLView_TouchEnded(int64_t source, int64_t finger);
// The fingers of an input file (vantor --input), named by device: a touch
// at (x, y) pixels takes that device (skipped while it is held), a move
// moves the device and its touch, a lift ends the touch as the system's end
// does. They become device words, records and double taps like any touch.
void GLView_FileTouch(int32_t device, int32_t x, int32_t y);
void GLView_FileMove(int32_t device, int32_t x, int32_t y);
void GLView_FileLift(int32_t device);
// A one-tap gesture at (x, y) points; ignored while any slot is in use.
void GLView_RecordTap(double x, double y);
// The device's raw position := (x, y) pixels; device 0 also the mouse position.
void GLView_UpdateMousePos(int32_t device, int32_t x, int32_t y);

// Once at the start of every frame: releases ended touches and taps seen
// before, writes a record for every held touch from the first record on.
void IOS_ScanTouches();
// A scan again within the frame (after an input file's touches): the
// records of the first scan, not read yet, are dropped and written anew.
void GLView_RescanTouches();

// SDL finger and mouse events (SDL's own touch-made mouse events and
// mouse-made touches are skipped): true when the event was one of them.
bool GLView_HandleSdlEvent(const SDL_Event& event);
