/*
 * Turns SDL events, input file fingers and recorded taps into touch slots, pointing devices and
 * pointer records. A beginning touch takes a slot and, if one is free, a device that points back
 * at that slot; moves update both. An end only marks the touch, and IOS_ScanTouches later frees
 * the slot and its device together. The same scan writes the records, so it must run once a frame
 * for slots to become free again. Slots hold view points, while devices and records hold pixels.
 */
#include "platform/gl_view_touches.h"

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_touch.h>

#include <cstring>

STouchSlot GLView_TouchSlots[kTouchSlotCount];
STouchSlot* GLView_Devices[kTouchDeviceCount];
int32_t GLView_DeviceWords[kTouchDeviceCount];
int32_t GLView_RawX[kTouchDeviceCount];
int32_t GLView_RawY[kTouchDeviceCount];
int32_t GLView_MouseX = 0, GLView_MouseY = 0;
SPointerRecord GLView_PointerRecords[kPointerRecordCount];
float GLView_ContentScale = 1.0f;

namespace {

// The touches the slots hold: slot i's touch lives in g_touches[i].
STouch g_touches[kTouchSlotCount];
// Zero until GLView_SetWindowSize is called; finger events are scaled by these, so before that
// they all land at (0, 0).
int32_t g_windowWidth = 0, g_windowHeight = 0;

// A tap holds no touch, so its flag has to be tested as well. The other flag bits prove nothing: a
// released touch leaves its held and valid bits behind.
bool SlotFree(const STouchSlot& slot) { return (slot.flags & kTouchTap) == 0 && slot.touch == nullptr; }

int32_t FirstFreeSlot() {
  for (int32_t i = 0; i < kTouchSlotCount; ++i)
    if (SlotFree(GLView_TouchSlots[i])) return i;
  return -1;
}

// Searches backwards from slot to device; -1 means the touch began when no device could be given
// to it.
int32_t DeviceOf(const STouchSlot* slot) {
  for (int32_t d = 0; d < kTouchDeviceCount; ++d)
    if (GLView_Devices[d] == slot) return d;
  return -1;
}

// The held touch of that source and finger that has not ended.
STouchSlot* SlotOfTouch(int64_t source, int64_t finger) {
  // Ended touches are passed over, so a finger that lifts and lands again before the next scan is
  // matched to its new slot and not to the old one.
  for (STouchSlot& slot : GLView_TouchSlots)
    if (slot.touch != nullptr && !slot.touch->ended && slot.touch->source == source && slot.touch->finger == finger)
      return &slot;
  return nullptr;
}

void GiveDevice(STouchSlot& slot, int32_t device) {
  GLView_Devices[device] = &slot;
  GLView_DeviceWords[device] = 1;
  GLView_UpdateMousePos(device, int32_t(GLView_ContentScale * slot.x), int32_t(GLView_ContentScale * slot.y));
}

int32_t LowestFreeDevice() {
  for (int32_t d = 0; d < kTouchDeviceCount; ++d)
    if (GLView_Devices[d] == nullptr) return d;
  return -1;
}

}  // namespace

// Slots, touches and devices point at one another, so they are cleared together. The window size
// and content scale are kept.
void GLView_ResetTouches() {
  for (STouchSlot& slot : GLView_TouchSlots) slot = STouchSlot{};
  for (STouch& touch : g_touches) touch = STouch{};
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    GLView_Devices[d] = nullptr;
    GLView_DeviceWords[d] = 0;
    GLView_RawX[d] = GLView_RawY[d] = 0;
  }
  GLView_MouseX = GLView_MouseY = 0;
  std::memset(GLView_PointerRecords, 0, sizeof GLView_PointerRecords);
}

void GLView_SetWindowSize(int32_t width, int32_t height, int32_t drawableWidth, int32_t drawableHeight) {
  g_windowWidth = width;
  g_windowHeight = height;
  // A drawable 2560 wide in a window 1280 wide gives 2. The width alone sets the scale, and a
  // missing width falls back to 1.
  GLView_ContentScale = width > 0 && drawableWidth > 0 ? float(drawableWidth) / float(width) : 1.0f;
  (void)drawableHeight;
}

void GLView_UpdateMousePos(int32_t device, int32_t x, int32_t y) {
  if (device < 0 || device >= kTouchDeviceCount) return;
  GLView_RawX[device] = x;
  GLView_RawY[device] = y;
  if (device == 0) {
    GLView_MouseX = x;
    GLView_MouseY = y;
  }
}

void GLView_TouchBegan(int64_t source, int64_t finger, double x, double y) {
  const int32_t index = FirstFreeSlot();
  if (index < 0) return;
  STouchSlot& slot = GLView_TouchSlots[index];
  // Slot and touch share an index, so a free slot guarantees a free touch entry.
  g_touches[index] = STouch{source, finger, false};
  slot.flags = kTouchValid | kTouchHeld | kTouchNew;
  slot.touch = &g_touches[index];
  slot.x = x;
  slot.y = y;
  // The mouse gets device 0 or none, while a finger takes the lowest free one. Without a device
  // the touch still holds its slot and is recorded with device -1.
  const int32_t device =
      source == kMouseTouchSource ? (GLView_Devices[0] == nullptr ? 0 : -1) : LowestFreeDevice();
  if (device >= 0) GiveDevice(slot, device);
}

void GLView_TouchMoved(int64_t source, int64_t finger, double x, double y) {
  STouchSlot* slot = SlotOfTouch(source, finger);
  if (slot == nullptr) return;
  for (int32_t d = 0; d < kTouchDeviceCount; ++d) {
    if (GLView_Devices[d] != slot) continue;
    slot->x = x;
    slot->y = y;
    // Cut to whole points before scaling, as the scan does for its records: x = 10.7 at scale 2
    // gives 20, not 21.
    GLView_UpdateMousePos(d, int32_t(GLView_ContentScale * double(int32_t(x))),
                          int32_t(GLView_ContentScale * double(int32_t(y))));
  }
}

void GLView_TouchEnded(int64_t source, int64_t finger) {
  if (STouchSlot* slot = SlotOfTouch(source, finger)) slot->touch->ended = true;
}

void GLView_FileTouch(int32_t device, int32_t x, int32_t y) {
  if (device < 0 || device >= kTouchDeviceCount || GLView_Devices[device] != nullptr) return;
  const int32_t index = FirstFreeSlot();
  if (index < 0) return;
  STouchSlot& slot = GLView_TouchSlots[index];
  // The device number serves as the finger id, which is how GLView_FileLift finds this touch
  // again.
  g_touches[index] = STouch{kFileTouchSource, device, false};
  slot.flags = kTouchValid | kTouchHeld | kTouchNew;
  slot.touch = &g_touches[index];
  // Back from pixels to points, since slots hold points: 300 at scale 2 is stored as 150. The
  // device itself keeps the given pixels.
  slot.x = double(x) / GLView_ContentScale;
  slot.y = double(y) / GLView_ContentScale;
  GLView_Devices[device] = &slot;
  GLView_DeviceWords[device] = 1;
  GLView_UpdateMousePos(device, x, y);
}

void GLView_FileMove(int32_t device, int32_t x, int32_t y) {
  if (device < 0 || device >= kTouchDeviceCount) return;
  if (STouchSlot* slot = GLView_Devices[device]) {
    slot->x = double(x) / GLView_ContentScale;
    slot->y = double(y) / GLView_ContentScale;
  }
  // Runs with or without a held touch, so a file can also move an idle device.
  GLView_UpdateMousePos(device, x, y);
}

void GLView_FileLift(int32_t device) { GLView_TouchEnded(kFileTouchSource, device); }

void GLView_RecordTap(double x, double y) {
  // Once this loop passes, every slot is free, so slot 0 can be taken without a search.
  for (const STouchSlot& slot : GLView_TouchSlots)
    if (!SlotFree(slot)) return;
  STouchSlot& slot = GLView_TouchSlots[0];
  slot.flags = kTouchValid | kTouchHeld | kTouchNew | kTouchTap;
  slot.touch = nullptr;
  slot.x = x;
  slot.y = y;
  const int32_t device = LowestFreeDevice();
  if (device >= 0) GiveDevice(slot, device);
}

void IOS_ScanTouches() {
  SPointerRecord* cursor = GLView_PointerRecords;
  SPointerRecord* const end = GLView_PointerRecords + kPointerRecordCount;
  for (STouchSlot& slot : GLView_TouchSlots) {
    if (slot.flags & kTouchTap) {
      // A tap lives for two scans: the first clears the new bit and leaves the device pressed, the
      // second releases device and slot. It never gets a pointer record.
      if (slot.flags & kTouchNew) {
        slot.flags &= ~kTouchNew;
      } else {
        const int32_t device = DeviceOf(&slot);
        if (device >= 0) {
          GLView_Devices[device] = nullptr;
          GLView_DeviceWords[device] = 0;
        }
        slot.flags = 0;
      }
      continue;
    }
    if (slot.touch == nullptr) continue;
    const int32_t device = DeviceOf(&slot);
    if (slot.touch->ended) {
      // The device goes with the slot; left behind, it would point at a slot that a later touch
      // may reuse.
      if (device >= 0) {
        GLView_Devices[device] = nullptr;
        GLView_DeviceWords[device] = 0;
      }
      *slot.touch = STouch{};
      slot.touch = nullptr;
    } else if (cursor < end) {
      // Each slot writes at most one record, so 64 slots cannot fill the 128 records.
      cursor->flags = int32_t(slot.flags);
      cursor->x = int32_t(float(int32_t(slot.x)) * GLView_ContentScale);
      cursor->y = int32_t(float(int32_t(slot.y)) * GLView_ContentScale);
      cursor->device = device;
      ++cursor;
    }
    // Cleared after the record took its copy of the flags, so a touch shows as new in one scan
    // only.
    slot.flags &= ~kTouchNew;
  }
}

void GLView_RescanTouches() {
  // The second scan may write fewer records than the first, and those beyond its last one would
  // otherwise remain.
  for (SPointerRecord& record : GLView_PointerRecords) record.flags = 0;
  IOS_ScanTouches();
}

bool GLView_HandleSdlEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
      // SDL gives finger positions as fractions of the window: 0.5 in a window 1280 wide is point
      // 640.
      const double x = double(event.tfinger.x) * g_windowWidth, y = double(event.tfinger.y) * g_windowHeight;
      if (event.type == SDL_FINGERDOWN) GLView_TouchBegan(event.tfinger.touchId, event.tfinger.fingerId, x, y);
      else if (event.type == SDL_FINGERMOTION) GLView_TouchMoved(event.tfinger.touchId, event.tfinger.fingerId, x, y);
      else GLView_TouchEnded(event.tfinger.touchId, event.tfinger.fingerId);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID) return true;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (event.button.button == SDL_BUTTON_LEFT) {
        if (down) GLView_TouchBegan(kMouseTouchSource, 0, event.button.x, event.button.y);
        else GLView_TouchEnded(kMouseTouchSource, 0);
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        // The right button only changes bit 1 of device 0's word; it takes no slot and makes no
        // touch.
        if (down) GLView_DeviceWords[0] |= 2;
        else GLView_DeviceWords[0] &= ~2;
      }
      return true;
    }
    case SDL_MOUSEMOTION: {
      if (event.motion.which == SDL_TOUCH_MOUSEID) return true;
      // With the left button held the motion drags its touch; otherwise it is a hover.
      if (SlotOfTouch(kMouseTouchSource, 0) != nullptr) {
        GLView_TouchMoved(kMouseTouchSource, 0, event.motion.x, event.motion.y);
      } else if (GLView_Devices[0] == nullptr) {
        // A mouse that hovers moves device 0 while no finger holds it.
        GLView_UpdateMousePos(0, int32_t(GLView_ContentScale * event.motion.x),
                              int32_t(GLView_ContentScale * event.motion.y));
      }
      return true;
    }
    default: return false;
  }
}
