/*
 * Turns held and released touches into gesture events, one pass per HandleGestures call and only
 * for version-2 content. A pass records finger positions in tracks, then updates the recognisers,
 * whose Post calls fill a queue; the queue is dispatched to instances after that walk. Finished
 * recognisers are freed next, and new ones for fresh touches start last, so they are first updated
 * on the following pass. One-finger recognisers hand over to each other: a touch-down becomes a
 * tap or a drag, and a tap may lead to a double tap. Tracks, recognisers and queue are shared
 * lists that Gesture_FreeAll empties.
 */
#include "runner/gestures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/ds_mutex.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "platform/gesture_settings.h"
#include "platform/io_input.h"
#include "rendering/window_mapping.h"
#include "runner/input_events.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"

namespace {

// A queued event has its own copy of the target ids, because its recogniser may collect new
// targets before the queue is dispatched.
struct SGestureEvent {
  int32_t kind;
  int32_t map;
  uint32_t serial;  // the map's serial: its slot is cleared only while it still holds this map
  std::vector<int32_t> targets;
};

// Created on first use and never deleted itself, so there is no dependence on the order of static
// construction or destruction. Gesture_FreeAll releases what the list points to.
std::vector<CGestureRecognizer*>& Recognizers() {
  static auto* list = new std::vector<CGestureRecognizer*>();
  return *list;
}
std::vector<SGestureEvent>& PendingEvents() {
  static auto* list = new std::vector<SGestureEvent>();
  return *list;
}
std::vector<STouchTrack*>& Tracks() {
  static auto* list = new std::vector<STouchTrack*>();
  return *list;
}
// Both counters only go up, and Gesture_FreeAll does not reset them, so an id left over from an
// earlier touch does not match a newer one.
int32_t NextTrackId = 0;
int32_t NextRecognizerId = 0;

bool DeviceDown(int32_t device) { return IO_MouseButtonDown(1, device); }

float InchLength(float rawDx, float rawDy) {
  const float x = rawDx / Gesture_DpiX(), y = rawDy / Gesture_DpiY();
  return std::sqrt(x * x + y * y);
}

// Destroys the maps of the last phase's events: a map a script destroyed is
// gone already, and one that took over its slot since is not ours to destroy.
void ClearQueue() {
  for (const SGestureEvent& e : PendingEvents())
    if (e.map != -1) DsMap_DestroyIfSerial(e.map, e.serial);
  PendingEvents().clear();
}

// Tracks released on the previous pass are deleted first, so each release stays visible to the
// recognisers for one full pass. A finger that lifts and lands again gets a new track with a new
// id.
void UpdateTracks(int64_t now) {
  std::vector<STouchTrack*>& tracks = Tracks();
  for (size_t k = 0; k < tracks.size();) {
    if (tracks[k]->released) {
      delete tracks[k];
      // The index stays put after an erase, since the next track has moved into this place.
      tracks.erase(tracks.begin() + std::ptrdiff_t(k));
    } else {
      ++k;
    }
  }
  for (STouchTrack* t : tracks) {
    if (DeviceDown(t->device)) {
      t->Add(now, Device_GetRawMouseX(t->device), Device_GetRawMouseY(t->device));
    } else {
      // No sample is added on release, so the newest one remains the last position at which the
      // finger was held.
      t->released = true;
      t->releaseTime = now;
    }
  }
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    if (!DeviceDown(d)) continue;
    if (std::any_of(tracks.begin(), tracks.end(), [&](const STouchTrack* t) { return t->device == d; })) continue;
    auto* t = new STouchTrack();
    t->device = d;
    t->id = NextTrackId++;
    t->Add(now, Device_GetRawMouseX(d), Device_GetRawMouseY(d));
    // Copied out of the ring, which overwrites its oldest samples, so that the starting point of a
    // long touch is not lost.
    t->first = t->ring[t->Newest()];
    tracks.push_back(t);
  }
}

// Delivers each event first to its own targets and then, as the global variant, to instances
// anywhere in the room. One pass stamp per event filters both groups.
void DispatchQueued() {
  std::vector<SGestureEvent>& queue = PendingEvents();
  for (size_t k = 0; k < queue.size(); ++k) {
    const int64_t stamp = Instance_TakePassStamp();
    const int32_t kind = queue[k].kind;
    Event_DataMap = queue[k].map;
    // Works on a copy, so no reference into the queue is held while event code runs.
    const std::vector<int32_t> targets = queue[k].targets;
    for (int32_t id : targets) {
      if (id < 0) continue;
      // Targets are ids because an earlier handler may have removed the instance; one that is no
      // longer found is skipped.
      CGameInstance* i = Instance_Find(id);
      if (!i || !Instance_Eligible(i, stamp)) continue;
      // The list may have been collected for several subtypes, so the object is asked whether it
      // handles this one.
      if (i->m_pObject && i->m_pObject->HasEvent(EVENT_GESTURE, kind)) Instance_PerformEvent(i, i, EVENT_GESTURE, kind);
    }
    const int32_t global = GESTURE_GLOBAL + kind;
    for (int32_t n = 0; n < Object_EventCounts[EVENT_GESTURE][global]; ++n) {
      CGameObject* object = Object_Get(Object_EventLists[EVENT_GESTURE][global].items[n]);
      if (!object) continue;
      for (auto* node = object->m_Instances.head; node;) {
        // Read before the event runs, because the handler may take this node off the list.
        auto* next = node->next;
        if (Instance_Eligible(node->item, stamp)) Instance_PerformEvent(node->item, node->item, EVENT_GESTURE, global);
        node = next;
      }
    }
    // Only the script's view of the map is closed here. The map itself lives until ClearQueue runs
    // on the next pass.
    Event_DataMap = -1;
  }
}

// One-finger recognisers.
class COneFingerRecognizer : public CGestureRecognizer {
 public:
  COneFingerRecognizer(int32_t kind, int64_t now, int32_t device) : CGestureRecognizer(kind, now), m_device(device) {}
  bool UsesDevice(int32_t device) override { return device == m_device; }
  // These recognisers follow a device, not a track.
  bool UsesTrack(int32_t) override { return false; }
  int32_t TouchCount() override { return 1; }

  // Leaves everything untouched once the finger is up, so the current and previous positions still
  // describe the last step made while it was held. The release events and the flick speed depend
  // on that.
  void UpdateTouch(int64_t) {
    if (!DeviceDown(m_device)) return;
    m_prevX = m_curX, m_prevY = m_curY;
    m_curX = Device_GetRawMouseX(m_device), m_curY = Device_GetRawMouseY(m_device);
    m_moveX = m_curX - m_prevX, m_moveY = m_curY - m_prevY;
    // The view is looked up until one is found and then kept, so a touch that wanders into another
    // view is still converted through its first one.
    if (m_view == -1) m_view = Window_PortAtPoint(m_curX, m_curY);
  }
  // Held no longer than the drag time and moved no further than the drag distance in the last step.
  bool Still(int64_t now) const {
    return now - m_startTime <= Gesture_Settings.dragTime &&
           InchLength(float(m_moveX), float(m_moveY)) <= Gesture_Settings.dragDistance;
  }
  // The 20-key map of a one-finger event, with extra pairs after them.
  int32_t PostEvent(int32_t x, int32_t y, int32_t px, int32_t py, const char* extraKey = nullptr, double extra = 0) {
    // Only builds the map and returns its id; the caller hands it to Post. Differences are the
    // given position minus (px, py), so passing the same point twice, as the drag start does,
    // gives zeros.
    int32_t rx = 0, ry = 0, rpx = 0, rpy = 0, sx = 0, sy = 0;
    Gesture_RawToRoom(m_view, float(x), float(y), &rx, &ry);
    Gesture_RawToRoom(m_view, float(px), float(py), &rpx, &rpy);
    Gesture_RawToRoom(m_view, float(m_startX), float(m_startY), &sx, &sy);
    float gx = 0, gy = 0, gpx = 0, gpy = 0, gsx = 0, gsy = 0;
    Device_RawToGUI(float(x), float(y), &gx, &gy);
    Device_RawToGUI(float(px), float(py), &gpx, &gpy);
    Device_RawToGUI(float(m_startX), float(m_startY), &gsx, &gsy);
    std::vector<SDsPair> pairs = {
        {"gesture", double(m_id), nullptr},    {"touch", double(m_device), nullptr},
        {"posX", double(rx), nullptr},         {"posY", double(ry), nullptr},
        {"rawposX", double(x), nullptr},       {"rawposY", double(y), nullptr},
        {"guiposX", gx, nullptr},              {"guiposY", gy, nullptr},
        {"diffX", double(rx - rpx), nullptr},  {"diffY", double(ry - rpy), nullptr},
        {"rawdiffX", double(x - px), nullptr}, {"rawdiffY", double(y - py), nullptr},
        {"guidiffX", gx - gpx, nullptr},       {"guidiffY", gy - gpy, nullptr},
        {"rawstartposX", double(m_startX), nullptr}, {"rawstartposY", double(m_startY), nullptr},
        {"guistartposX", gsx, nullptr},        {"guistartposY", gsy, nullptr},
        {"viewstartposX", double(sx), nullptr}, {"viewstartposY", double(sy), nullptr}};
    if (extraKey) pairs.push_back({extraKey, extra, nullptr});
    return DsMap_CreateFromPairs(pairs.data(), int32_t(pairs.size()));
  }

  int32_t m_device;
  int32_t m_view = -1;
  int32_t m_curX = 0, m_curY = 0, m_prevX = 0, m_prevY = 0, m_startX = 0, m_startY = 0;
  int32_t m_moveX = 0, m_moveY = 0;
  int32_t m_tapCount = 0;
};

// Posts the start on its first update, a dragging event on each later pass in which the finger
// moved, and the end once it lifts. The first update does nothing else, so even a finger that is
// already up gets its start before its end.
class CDragRecognizer : public COneFingerRecognizer {
 public:
  CDragRecognizer(int64_t now, int32_t device, int32_t x, int32_t y)
      : COneFingerRecognizer(GESTURE_KIND_DRAG, now, device) {
    m_curX = m_startX = x, m_curY = m_startY = y;
  }
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (m_state == 0) {
      CollectTargets(float(m_startX), float(m_startY), GESTURE_DRAG_START, false);
      for (int32_t subtype : {GESTURE_DRAGGING, GESTURE_DRAG_END, GESTURE_FLICK})
        CollectTargets(float(m_startX), float(m_startY), subtype, true);
      Post(GESTURE_DRAG_START, PostEvent(m_startX, m_startY, m_startX, m_startY));
      m_state = 1;
      return;
    }
    if (DeviceDown(m_device)) {
      if (m_curX != m_prevX || m_curY != m_prevY)
        Post(GESTURE_DRAGGING, PostEvent(m_curX, m_curY, m_prevX, m_prevY));
      return;
    }
    // Seconds since the previous pass: HandleGestures writes m_lastUpdate only after Update
    // returns. A last step of 16 pixels at 160 dpi over 16,000 microseconds is 1000 pixels, or
    // 6.25 inches, per second. With no time elapsed the speed stays 0 and no flick follows.
    const double dt = double(now - m_lastUpdate) * 1e-6;
    float speed = 0;
    if (dt != 0) speed = InchLength(float((m_curX - m_prevX) / dt), float((m_curY - m_prevY) / dt));
    const bool flick = speed > Gesture_Settings.flickSpeed;
    Post(GESTURE_DRAG_END, PostEvent(m_curX, m_curY, m_prevX, m_prevY, "isflick", flick ? 1 : 0));
    if (flick) {
      // Adds the instances under the release point to those already held from the start of the
      // drag.
      CollectTargets(float(m_curX), float(m_curY), GESTURE_FLICK, true);
      Post(GESTURE_FLICK, PostEvent(m_curX, m_curY, m_prevX, m_prevY));
    }
    Finish();
  }
};

// Created while the second touch is down. Lifting it in time completes the double tap; holding or
// moving it too long gives that up.
class CDoubleTapRecognizer : public COneFingerRecognizer {
 public:
  CDoubleTapRecognizer(int64_t now, int32_t device, int32_t x, int32_t y)
      : COneFingerRecognizer(GESTURE_KIND_DOUBLE_TAP, now, device) {
    m_curX = m_startX = x, m_curY = m_startY = y;
  }
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (!DeviceDown(m_device)) {
      CollectTargets(float(m_curX), float(m_curY), GESTURE_DOUBLE_TAP, false);
      Post(GESTURE_DOUBLE_TAP, PostEvent(m_curX, m_curY, m_prevX, m_prevY));
      Finish();
      return;
    }
    if (Still(now)) return;
    // With tapCount set, the tap recogniser is still following this finger and starts the drag
    // itself, so nothing may be added here.
    if (!Gesture_Settings.tapCount) {
      // The held second touch turns into a drag, and the first touch was a single tap after all.
      Gesture_Add(new CDragRecognizer(now, m_device, m_startX, m_startY));
      CollectTargets(float(m_startX), float(m_startY), GESTURE_TAP, false);
      Post(GESTURE_TAP, PostEvent(m_startX, m_startY, m_prevX, m_prevY, "tapcount", 1));
    }
    Finish();
  }
};

// Begins when the first touch has lifted. Without tapCount it delays the tap event until a double
// tap is ruled out; with tapCount it posts each tap at once with a running count.
class CTapRecognizer : public COneFingerRecognizer {
 public:
  CTapRecognizer(int64_t now, int32_t device, int32_t x, int32_t y, int32_t startX, int32_t startY)
      : COneFingerRecognizer(GESTURE_KIND_TAP, now, device) {
    m_curX = x, m_curY = y, m_startX = startX, m_startY = startY;
  }
  void Update(int64_t now) override {
    UpdateTouch(now);
    const bool down = DeviceDown(m_device);
    const bool inTime = now - m_startTime <= Gesture_Settings.doubleTapTime;
    const bool near = InchLength(float(m_curX - m_startX), float(m_curY - m_startY)) < Gesture_Settings.doubleTapDistance;
    if (!Gesture_Settings.tapCount) {
      // A second touch soon enough and close enough passes the gesture on, and no single tap is
      // posted here.
      if (inTime && down && near) {
        Gesture_Add(new CDoubleTapRecognizer(now, m_device, m_curX, m_curY));
        Finish();
      } else if (!(inTime && !down)) {
        // Reached when the time ran out or when the second touch landed too far away. While there
        // is time and no finger is down, the recogniser keeps waiting.
        PostTap(1);
        Finish();
      }
      return;
    }
    switch (m_state) {
      // State 0 posts the first tap, state 1 waits for the next touch, and state 2 follows that
      // touch until it lifts or turns into a drag.
      case 0:
        m_tapCount = 1;
        PostTap(m_tapCount);
        // Restarting the clock makes the double-tap time run from each tap, not from the first
        // touch.
        m_startTime = now;
        m_state = 1;
        break;
      case 1:
        if (inTime && !down) break;
        if (inTime && down && near) {
          m_startTime = now;
          m_state = 2;
          // Only the second touch of a series can be a double tap. Both recognisers then follow
          // the same device, this one for the count and the other for the double-tap event.
          if (m_tapCount == 1) Gesture_Add(new CDoubleTapRecognizer(now, m_device, m_curX, m_curY));
          break;
        }
        // Too late or too far away: the series ends without another event, since each tap was
        // already posted.
        Finish();
        break;
      default:
        if (down) {
          // Measured from the moment this touch was noticed, as state 1 set m_startTime then.
          if (Still(now)) break;
          Gesture_Add(new CDragRecognizer(now, m_device, m_startX, m_startY));
          Finish();
          break;
        }
        m_tapCount += 1;
        PostTap(m_tapCount);
        m_startTime = now;
        m_state = 1;
        break;
    }
  }

 private:
  void PostTap(int32_t count) {
    CollectTargets(float(m_curX), float(m_curY), GESTURE_TAP, false);
    Post(GESTURE_TAP, PostEvent(m_curX, m_curY, m_prevX, m_prevY, "tapcount", count));
  }
};

// The first stage of a one-finger touch, which posts nothing itself. A lift leads to a tap, while
// holding past the drag time or a large enough step leads to a drag from the original point.
class CTouchDownRecognizer : public COneFingerRecognizer {
 public:
  CTouchDownRecognizer(int64_t now, int32_t device, int32_t x, int32_t y)
      : COneFingerRecognizer(GESTURE_KIND_TOUCH_DOWN, now, device) {
    m_curX = m_startX = x, m_curY = m_startY = y;
  }
  void Update(int64_t now) override {
    UpdateTouch(now);
    if (!DeviceDown(m_device)) {
      Gesture_Add(new CTapRecognizer(now, m_device, m_curX, m_curY, m_startX, m_startY));
      Finish();
    } else if (!Still(now)) {
      Gesture_Add(new CDragRecognizer(now, m_device, m_startX, m_startY));
      Finish();
    }
  }
};

void StartOneFinger(int64_t now) {
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d) {
    if (!DeviceDown(d)) continue;
    const std::vector<CGestureRecognizer*>& list = Recognizers();
    // Any recogniser on the device counts, including a pinch or rotate, so a touch that is already
    // being followed does not start a second chain.
    if (std::any_of(list.begin(), list.end(), [&](CGestureRecognizer* r) { return r->UsesDevice(d); })) continue;
    Gesture_Add(new CTouchDownRecognizer(now, d, Device_GetRawMouseX(d), Device_GetRawMouseY(d)));
  }
}

}  // namespace

void STouchTrack::Add(int64_t now, int32_t x, int32_t y) {
  const bool hadSample = !Empty();
  // Taken before the write, while it still names the previous sample.
  const int32_t before = Newest();
  STouchSample& s = ring[write];
  s.time = now;
  s.rawX = x, s.rawY = y;
  s.inchX = float(x) / Gesture_DpiX(), s.inchY = float(y) / Gesture_DpiY();
  s.velocityX = s.velocityY = 0;
  if (hadSample) {
    const STouchSample& p = ring[before];
    // Velocity is in inches per second and stays 0 for a first sample or when no time has passed.
    const double dt = double(now - p.time) * 1e-6;
    if (dt != 0) {
      s.velocityX = float((s.inchX - p.inchX) / dt);
      s.velocityY = float((s.inchY - p.inchY) / dt);
    }
  }
  // When the write index catches up with the read index, the oldest sample is dropped. The two are
  // therefore never equal after an Add, and the ring holds at most TOUCH_RING_SIZE - 1 samples.
  write = (write + 1) % TOUCH_RING_SIZE;
  if (write == read) read = (read + 1) % TOUCH_RING_SIZE;
}

CGestureRecognizer::CGestureRecognizer(int32_t kind, int64_t now)
    : m_id(NextRecognizerId++), m_kind(kind), m_startTime(now), m_lastUpdate(now) {}

// Collects the instances under a raw point whose objects are listed for the subtype. Without
// accumulate the list is rebuilt; with it, instances found by earlier calls are kept and not added
// twice.
void CGestureRecognizer::CollectTargets(float rawX, float rawY, int32_t subtype, bool accumulate) {
  int32_t x = 0, y = 0;
  Window_MouseToRoom(int32_t(rawX), int32_t(rawY), &x, &y);
  const int64_t stamp = Instance_TakePassStamp();
  if (!accumulate) m_targets.clear();
  // Marks where earlier calls' entries end; only those are searched for duplicates.
  const size_t held = m_targets.size();
  // The range check keeps the table lookups in bounds. It comes after the clearing, so a bad
  // subtype without accumulate leaves an empty list.
  if (subtype < 0 || subtype > 255) return;
  for (int32_t k = 0; k < Object_EventCounts[EVENT_GESTURE][subtype]; ++k) {
    CGameObject* object = Object_Get(Object_EventLists[EVENT_GESTURE][subtype].items[k]);
    if (!object) continue;
    for (auto* node = object->m_Instances.head; node; node = node->next) {
      CGameInstance* i = node->item;
      if (!Instance_Eligible(i, stamp) || !i->CollisionPoint(true, float(x), float(y))) continue;
      if (accumulate && std::find(m_targets.begin(), m_targets.begin() + std::ptrdiff_t(held), i->m_id) !=
                            m_targets.begin() + std::ptrdiff_t(held))
        continue;
      m_targets.push_back(i->m_id);
    }
  }
}

// Queues the event and passes the map to the queue, whose clearing destroys it. The serial is read
// under the mutex now, so that a later map in the same slot can be told apart.
void CGestureRecognizer::Post(int32_t kind, int32_t map) {
  uint32_t serial = 0;
  if (map != -1) {
    DsMutexLock lock;
    if (CDsMap* m = DsMap_GetById(map)) serial = m->Serial();
  }
  PendingEvents().push_back({kind, map, serial, m_targets});
}

// Falls back to 1 when the platform reports no usable density. Divisions stay defined, and
// distances in inches then equal pixels.
float Gesture_DpiX() {
  const float dpi = IOS_GetDPIX();
  return dpi > 0 ? dpi : 1.0f;
}
float Gesture_DpiY() {
  const float dpi = IOS_GetDPIY();
  return dpi > 0 ? dpi : 1.0f;
}

// The outputs start as the raw position, so they hold a value even if a conversion leaves them
// alone. A negative view selects the general mouse mapping.
void Gesture_RawToRoom(int32_t view, float rawX, float rawY, int32_t* roomX, int32_t* roomY) {
  *roomX = int32_t(rawX), *roomY = int32_t(rawY);
  if (view >= 0) {
    Window_ToRoom(view, int32_t(rawX), int32_t(rawY), roomX, roomY);
  } else {
    Window_MouseToRoom(int32_t(rawX), int32_t(rawY), roomX, roomY);
  }
}

// Null once the track has been deleted, which the two-finger recognisers take as the end of their
// gesture.
STouchTrack* Gesture_FindTrack(int32_t trackId) {
  for (STouchTrack* t : Tracks())
    if (t->id == trackId) return t;
  return nullptr;
}
const std::vector<STouchTrack*>& Gesture_Tracks() { return Tracks(); }
const std::vector<CGestureRecognizer*>& Gesture_Recognizers() { return Recognizers(); }
// The list takes ownership: HandleGestures or Gesture_FreeAll deletes the recogniser. Updates call
// this during the walk, and the append may move the list's storage, so that walk goes by index.
void Gesture_Add(CGestureRecognizer* recognizer) { Recognizers().push_back(recognizer); }

void HandleGestures() {
  if (!Run_Version2) return;
  ClearQueue();
  const int64_t now = Timing_Time();
  UpdateTracks(now);
  std::vector<CGestureRecognizer*>& list = Recognizers();
  std::vector<CGestureRecognizer*> finished;
  // Recognisers appended during the walk are updated in the same walk.
  for (size_t k = 0; k < list.size(); ++k) {
    CGestureRecognizer* r = list[k];
    r->Update(now);
    // Set after Update, which still needs the time of the previous pass.
    r->m_lastUpdate = now;
    // Collected instead of erased at once, so the indices of the running walk do not shift.
    if (r->m_state == -1) finished.push_back(r);
  }
  DispatchQueued();
  for (CGestureRecognizer* r : finished) {
    list.erase(std::find(list.begin(), list.end(), r));
    delete r;
  }
  // Starting comes after the finished ones are gone, so a device whose recogniser just ended can
  // be taken up again in the same pass.
  StartOneFinger(now);
  Gesture_StartPinch(now);
  Gesture_StartRotate(now);
}

// Clearing the queue also destroys the maps of events from the last pass.
void Gesture_FreeAll() {
  for (CGestureRecognizer* r : Recognizers()) delete r;
  Recognizers().clear();
  ClearQueue();
  for (STouchTrack* t : Tracks()) delete t;
  Tracks().clear();
}
