// Touch gestures of version-2 content: touch tracks (a short history of
// every finger), recognisers (taps, double taps and drags of one finger,
// pinches and rotations of two) and the queue of gesture events (type 13)
// that the gesture phase dispatches with their ds_maps as event_data.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

constexpr int32_t TOUCH_RING_SIZE = 64;

// Gesture event subtypes (type 13); the global forms are 64 + kind.
enum EGestureEvent : int32_t {
  GESTURE_TAP = 0,
  GESTURE_DOUBLE_TAP = 1,
  GESTURE_DRAG_START = 2,
  GESTURE_DRAGGING = 3,
  GESTURE_DRAG_END = 4,
  GESTURE_FLICK = 5,
  GESTURE_PINCH_START = 6,
  GESTURE_PINCH_IN = 7,
  GESTURE_PINCH_OUT = 8,
  GESTURE_PINCH_END = 9,
  GESTURE_ROTATE_START = 10,
  GESTURE_ROTATING = 11,
  GESTURE_ROTATE_END = 12,
  GESTURE_GLOBAL = 64,
};

struct STouchSample {
  int64_t time = 0;
  int32_t rawX = 0, rawY = 0;
  float inchX = 0, inchY = 0;
  float velocityX = 0, velocityY = 0;
};

struct STouchTrack {
  int32_t device = 0;
  int32_t id = 0;
  STouchSample first;
  STouchSample ring[TOUCH_RING_SIZE];
  int32_t write = 0, read = 0;
  bool released = false;
  int64_t releaseTime = -1;

  bool Empty() const { return write == read; }
  int32_t Newest() const { return (write + TOUCH_RING_SIZE - 1) % TOUCH_RING_SIZE; }
  // The slot before index, or -1 when index holds the oldest sample.
  int32_t Before(int32_t index) const {
    return index == read ? -1 : (index + TOUCH_RING_SIZE - 1) % TOUCH_RING_SIZE;
  }
  void Add(int64_t now, int32_t x, int32_t y);
};

// Recogniser kinds.
enum EGestureKind : int32_t { GESTURE_KIND_TOUCH_DOWN, GESTURE_KIND_TAP, GESTURE_KIND_DOUBLE_TAP, GESTURE_KIND_DRAG,
                              GESTURE_KIND_PINCH, GESTURE_KIND_ROTATE };

class CGestureRecognizer {
 public:
  CGestureRecognizer(int32_t kind, int64_t now);
  virtual ~CGestureRecognizer() = default;
  virtual void Update(int64_t now) = 0;
  virtual bool UsesDevice(int32_t device) = 0;
  virtual bool UsesTrack(int32_t trackId) = 0;
  virtual int32_t TouchCount() = 0;

  // Fills the target list with the eligible instances that have event (13,
  // subtype) and lie under the raw point; accumulating keeps the list and adds
  // only ids it did not hold when the collection began.
  void CollectTargets(float rawX, float rawY, int32_t subtype, bool accumulate);
  // Queues an event of this recogniser with its map and a copy of its targets.
  void Post(int32_t kind, int32_t map);
  void Finish() { m_state = -1; }

  int32_t m_id;
  int32_t m_kind;
  std::vector<int32_t> m_targets;
  int32_t m_state = 0;
  int64_t m_startTime, m_lastUpdate;
};

// The gesture phase (version-2 content only), at the start of the mouse phase.
void HandleGestures();
// Deletes every recogniser and track and clears the event queue (shutdown).
void Gesture_FreeAll();

// For the recognisers.
float Gesture_DpiX();
float Gesture_DpiY();
// The room position of a raw point: through view (when not -1), else the topmost view holding it.
void Gesture_RawToRoom(int32_t view, float rawX, float rawY, int32_t* roomX, int32_t* roomY);
STouchTrack* Gesture_FindTrack(int32_t trackId);
const std::vector<STouchTrack*>& Gesture_Tracks();
const std::vector<CGestureRecognizer*>& Gesture_Recognizers();
// Appends a recogniser to the list (it is updated later in the same walk when one runs).
void Gesture_Add(CGestureRecognizer* recognizer);
// Starts pinch and rotate recognisers on fresh pairs of fingers.
void Gesture_StartPinch(int64_t now);
void Gesture_StartRotate(int64_t now);
