// The event passes. Every pass takes a stamp of the event pass counter and
// visits only the instances made before it began, not destroyed and not
// deactivated.
#include "runner/event_passes.h"

#include <cmath>
#include <vector>

#include "drawing/sprite.h"
#include "foundation/async_requests.h"
#include "foundation/ds_mutex.h"
#include "foundation/run_globals.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/library_services.h"
#include "runner/physics_loader.h"
#include "platform/input_query.h"
#include "platform/platform_frame.h"
#include "runner/profiler.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"
#include "world/timelines.h"

namespace {

// Instances a walk of an object's list asks the cache for ahead of its visit.
constexpr int32_t kPrefetchAhead = 8;

// Calls visit(instance, objectIndex) on every eligible instance of the object
// types of list (type, subtype); the next node is taken before the visit.
// A visit that takes nodes out of the list (an instance deleted at once, its
// type deleted with the list) leaves the walk where the links still lead: on
// at the node taken, when it is still listed, else after the visited one
// when that is, else with the next type.
// While no node has been taken out, the walk asks the cache for the instance
// kPrefetchAhead nodes ahead and for the slot array of the one half as far
// ahead (the nodes are small and close together; instances and slots are not).
// The pass walks the types the list held when it began, as it walks only
// the instances made before it began: a type that gains the event while the
// pass runs (object_set_parent from one of its events) is met from the next
// pass on; one that gains it before the pass begins, in this one.
template <typename F>
void ForEachListed(int32_t type, int32_t subtype, int64_t stamp, F&& visit) {
  const int32_t count = Object_EventCounts[type][subtype];
  if (count <= 0) return;
  const std::vector<int32_t> listed(Object_EventLists[type][subtype].items,
                                    Object_EventLists[type][subtype].items + count);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t objectIndex = listed[size_t(k)];
    CGameObject* object = Object_Get(objectIndex);
    if (!object) continue;
    auto& list = object->m_Instances;
    uint32_t generation = Object_EventGeneration;
    uint64_t removals = list.removals;
    auto* ahead = list.head;
    auto* near = list.head;
    for (int32_t n = 0; n < kPrefetchAhead && ahead; ++n, ahead = ahead->next) {
      Instance_Prefetch(ahead->item, true);
      if (n < kPrefetchAhead / 2) near = near->next;
    }
    bool looking = near != nullptr;
    for (auto* node = list.head; node;) {
      auto* next = node->next;
      CGameInstance* i = node->item;
      if (looking) {
        if (ahead) {
          Instance_Prefetch(ahead->item, true);
          ahead = ahead->next;
        }
        Instance_PrefetchSlots(near->item);
        near = near->next;
        looking = near != nullptr;
      }
      CGameInstance* nextItem = next ? next->item : nullptr;
      if (Instance_Eligible(i, stamp)) visit(i, objectIndex);
      if (Object_EventGeneration != generation) {
        generation = Object_EventGeneration;
        if (Object_Get(objectIndex) != object) break;  // deleted with its list
      }
      if (list.removals != removals) {
        removals = list.removals;
        looking = false;
        if (next && !list.Holds(next, nextItem)) next = list.Holds(node, i) ? node->next : nullptr;
      }
      node = next;
    }
  }
}

bool HasShape(const CGameInstance* i) { return Sprite_Exists(i->m_spriteIndex) || Sprite_Exists(i->m_maskIndex); }

const SInstanceBox& Box(CGameInstance* i) {
  if (i->m_bboxDirty) Compute_BoundingBox(i, true);
  return i->m_bbox;
}

bool PositionInRoom(const CGameInstance* i, const CGameRoom* room) {
  return i->m_x >= 0 && i->m_x <= room->m_width && i->m_y >= 0 && i->m_y <= room->m_height;
}

struct SViewShape {
  bool present = false;
  bool rotated = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  double px[4] = {}, py[4] = {};

  // Side of a point against edge k: negative inside.
  double Side(int32_t k, double x, double y) const {
    const int32_t n = (k + 1) & 3;
    const double ex = px[n] - px[k], ey = py[n] - py[k];
    return ex * (y - py[k]) + ey * (px[k] - x);
  }
  bool BoxMisses(const SInstanceBox& b) const {
    return b.right < left || b.left > right || b.bottom < top || b.top > bottom;
  }
  // True when all four corners of the box lie on the outer side of edge k.
  bool BoxOutsideEdge(int32_t k, const SInstanceBox& b) const {
    const double cx[4] = {double(b.left), double(b.right), double(b.right), double(b.left)};
    const double cy[4] = {double(b.top), double(b.top), double(b.bottom), double(b.bottom)};
    for (int32_t c = 0; c < 4; ++c)
      if (Side(k, cx[c], cy[c]) < 0) return false;
    return true;
  }
  bool BoxInsideAllEdges(const SInstanceBox& b) const {
    const double cx[4] = {double(b.left), double(b.right), double(b.right), double(b.left)};
    const double cy[4] = {double(b.top), double(b.top), double(b.bottom), double(b.bottom)};
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t c = 0; c < 4; ++c)
        if (Side(k, cx[c], cy[c]) > 0) return false;
    return true;
  }
};

void ComputeView(const RoomView& v, SViewShape& s) {
  s.present = true;
  if (v.angle > 0.0001f) {
    // Cameras of version-2 content come with the rendering core; until then
    // their views are measured like older ones.
    const double cx = v.xview + v.wview / 2.0, cy = v.yview + v.hview / 2.0;
    const double hw = v.wview / 2.0, hh = v.hview / 2.0;
    const double dx[4] = {-hw, hw, hw, -hw}, dy[4] = {hh, hh, -hh, -hh};
    const double a = v.angle * M_PI / 180.0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (int32_t k = 0; k < 4; ++k) {
      s.px[k] = cx + dx[k] * std::cos(a) - dy[k] * std::sin(a);
      s.py[k] = cy + dx[k] * std::sin(a) + dy[k] * std::cos(a);
      if (k == 0 || s.px[k] < minX) minX = s.px[k];
      if (k == 0 || s.px[k] > maxX) maxX = s.px[k];
      if (k == 0 || s.py[k] < minY) minY = s.py[k];
      if (k == 0 || s.py[k] > maxY) maxY = s.py[k];
    }
    s.left = int32_t(minX), s.top = int32_t(minY), s.right = int32_t(maxX), s.bottom = int32_t(maxY);
    s.rotated = true;
    return;
  }
  s.left = int32_t(std::nearbyint(v.xview));
  s.top = int32_t(std::nearbyint(v.yview));
  s.right = int32_t(std::nearbyint(double(v.xview) + v.wview));
  s.bottom = int32_t(std::nearbyint(double(v.yview) + v.hview));
  const double x[4] = {double(s.left), double(s.right), double(s.right), double(s.left)};
  const double y[4] = {double(s.top), double(s.top), double(s.bottom), double(s.bottom)};
  for (int32_t k = 0; k < 4; ++k) s.px[k] = x[k], s.py[k] = y[k];
  s.rotated = false;
}

bool OutsideView(CGameInstance* i, const SViewShape& s) {
  if (HasShape(i)) {
    const SInstanceBox& b = Box(i);
    if (s.BoxMisses(b)) return true;
    if (!s.rotated) return false;
    for (int32_t k = 0; k < 4; ++k)
      if (s.BoxOutsideEdge(k, b)) return true;
    return false;
  }
  if (i->m_x < s.left || i->m_x > s.right || i->m_y < s.top || i->m_y > s.bottom) return true;
  if (!s.rotated) return false;
  for (int32_t k = 0; k < 4; ++k)
    if (s.Side(k, i->m_x, i->m_y) > 0) return true;
  return false;
}

bool CrossesViewBorder(CGameInstance* i, const SViewShape& s) {
  const SInstanceBox& b = Box(i);
  if (s.BoxMisses(b)) return false;
  if (!s.rotated) return !(s.left < b.left && b.right < s.right && s.top < b.top && b.bottom < s.bottom);
  for (int32_t k = 0; k < 4; ++k)
    if (s.BoxOutsideEdge(k, b)) return false;
  return !s.BoxInsideAllEdges(b);
}

void DestroyAsyncMap() {
  if (Async_LoadMap >= 0) DsMap_DestroyById(Async_LoadMap);
  Async_LoadMap = -1;
}

}  // namespace

void HandleStep(int32_t subtype) {
  CProfileScope profile(PROFILE_MARKER, PROFILE_HANDLE_STEP);
  const int64_t stamp = Instance_TakePassStamp();
  SFoundEvent found;
  ForEachListed(EVENT_STEP, subtype, stamp, [&](CGameInstance* i, int32_t objectIndex) {
    // The event is looked up once per object type of the list (again when a
    // visit changed the object table); an instance whose type changed since
    // it joined the list goes the usual way.
    if (i->m_objectIndex != objectIndex) return Instance_PerformEvent(i, i, EVENT_STEP, subtype);
    // The lookup kept for the walk answers without a call while it holds.
    if (found.generation != Object_EventGeneration || found.object != objectIndex)
      found.Find(objectIndex, EVENT_STEP, subtype);
    PerformFoundEvent(i, i, found, EVENT_STEP, subtype);
  });
}

void HandleAlarm() {
  CProfileScope profile(PROFILE_MARKER, PROFILE_HANDLE_ALARM);
  const int64_t stamp = Instance_TakePassStamp();
  for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
    ForEachListed(EVENT_ALARM, alarm, stamp, [&](CGameInstance* i, int32_t) {
      int32_t value = i->GetAlarm(alarm);
      if (value < 0) return;
      i->SetAlarm(alarm, --value);
      if (value == 0) Instance_PerformEvent(i, i, EVENT_ALARM, alarm);
    });
  }
}

void HandleTimelines() {
  if (!Run_Room) return;
  const int64_t stamp = Instance_TakePassStamp();
  for (CGameInstance* i = Run_Room->m_pFirstActive; i;) {
    CGameInstance* next = i->m_pNext;
    if (Instance_Eligible(i, stamp) && i->m_timelineRunning) TimeLine_RunInstance(i);
    i = next;
  }
}

bool HandleInstanceMovement(bool pathsActive) {
  CProfileScope profile(PROFILE_MARKER, PROFILE_HANDLE_INSTANCE_MOVEMENT);
  if (!Run_Room) return false;
  // Rooms with a physics world step it instead, and it moves their instances.
  if (PhysicsModule_StepRoom(pathsActive)) return true;
  const int64_t stamp = Instance_TakePassStamp();
  // While no instance anywhere has a speed, friction, gravity or a path, the
  // walk would move none.
  if (Instance_MotionCount == 0) return false;
  Run_Room->WalkActive([&](CGameInstance* i) {
    // The calls are skipped where they would do nothing (no friction or
    // gravity, no path, no change of position).
    if (i->m_friction != 0 || i->m_gravity != 0) i->ApplyFrictionGravity();
    if (i->m_pathIndex >= 0 && i->StepPath() && i->m_creationStamp <= stamp)
      Instance_PerformEvent(i, i, EVENT_OTHER, EVENT_OTHER_END_OF_PATH);
    const float x = i->m_x + i->m_hspeed, y = i->m_y + i->m_vspeed;
    if (x != i->m_x || y != i->m_y) i->SetPosition(x, y);
  });
  return false;
}

void HandleOther() {
  CProfileScope profile(PROFILE_MARKER, PROFILE_HANDLE_OTHER);
  CGameRoom* room = Run_Room;
  if (!room) return;
  int64_t stamp = Instance_TakePassStamp();
  ForEachListed(EVENT_OTHER, 0, stamp, [&](CGameInstance* i, int32_t) {
    bool inside;
    if (HasShape(i)) {
      const SInstanceBox& b = Box(i);
      inside = b.right >= 0 && b.left <= room->m_width && b.bottom >= 0 && b.top <= room->m_height;
    } else {
      inside = PositionInRoom(i, room);
    }
    if (inside) {
      i->m_outsideRoom = 0;
      return;
    }
    if (!i->m_outsideRoom) Instance_PerformEvent(i, i, EVENT_OTHER, 0);
    i->m_outsideRoom = 1;
  });
  stamp = Instance_TakePassStamp();
  ForEachListed(EVENT_OTHER, 1, stamp, [&](CGameInstance* i, int32_t) {
    bool within;
    if (HasShape(i)) {
      const SInstanceBox& b = Box(i);
      within = b.left >= 0 && b.right <= room->m_width && b.top >= 0 && b.bottom <= room->m_height;
    } else {
      within = PositionInRoom(i, room);
    }
    if (!within) Instance_PerformEvent(i, i, EVENT_OTHER, 1);
  });
  SViewShape views[ROOM_SLOT_COUNT];
  if (room->m_viewsEnabled)
    for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v)
      if (room->m_views[v].visible) ComputeView(room->m_views[v], views[v]);
  stamp = Instance_TakePassStamp();
  for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
    if (!views[v].present) continue;
    ForEachListed(EVENT_OTHER, 40 + v, stamp, [&](CGameInstance* i, int32_t) {
      if (OutsideView(i, views[v])) Instance_PerformEvent(i, i, EVENT_OTHER, 40 + v);
    });
  }
  stamp = Instance_TakePassStamp();
  for (int32_t v = 0; v < ROOM_SLOT_COUNT; ++v) {
    if (!views[v].present) continue;
    ForEachListed(EVENT_OTHER, 50 + v, stamp, [&](CGameInstance* i, int32_t) {
      if (HasShape(i) && CrossesViewBorder(i, views[v])) Instance_PerformEvent(i, i, EVENT_OTHER, 50 + v);
    });
  }
}

void PerformAsyncEvent(int32_t subtype) {
  const int32_t bit = subtype - 60;
  if (bit < 0 || bit > 15 || ((0xFE9Fu >> bit) & 1u) == 0) return;
  const int64_t stamp = Instance_TakePassStamp();
  ForEachListed(EVENT_OTHER, subtype, stamp, [&](CGameInstance* i, int32_t objectIndex) {
    PerformEventAlways(i, i, objectIndex, EVENT_OTHER, subtype);
  });
}

void PerformNetworkingEvent(bool always) {
  const int64_t stamp = Instance_TakePassStamp();
  ForEachListed(EVENT_OTHER, 68, stamp, [&](CGameInstance* i, int32_t objectIndex) {
    if (always)
      PerformEventAlways(i, i, objectIndex, EVENT_OTHER, 68);
    else
      Instance_PerformEvent(i, i, EVENT_OTHER, 68);
  });
}

void HandleAsync() {
  Platform_DeliverPushNotifications(PerformAsyncEvent);
  Platform_RunNativeCallbacks();
  DsMutexLock lock;
  InputQuery_BeginPass();
  // Only the requests made before the pass are its own: one that an event of
  // the pass makes (a save in the handler of a save's event) waits for the
  // next step, so a handler that always asks again cannot hold the pass
  // forever. Ids count up, so the first id of the pass's later records ends
  // its share.
  const int32_t firstLater = HttpRequest_PeekNextId();
  // The walk starts again from the head after each finished record (its
  // event may have changed the list); a record it already polled in this
  // pass is passed over then, so a transfer's progress event fires once a
  // pass however many records finish beside it.
  static uint32_t s_pass = 0;
  if (++s_pass == 0) s_pass = 1;
  HTTP_REQ_CONTEXT* previous = nullptr;
  for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record;) {
    HTTP_REQ_CONTEXT* next = record->m_pNext;
    if (!record->m_Active || record->m_ID >= firstLater || record->m_Pass == s_pass) {
      previous = record;
      record = next;
      continue;
    }
    record->m_Pass = s_pass;
    if (record->m_pPoll) record->m_pPoll(record);
    if (record->m_Status == HTTP_STATUS_DONE) {
      HttpRequest_UnlinkAfter(previous, record);
      Async_LoadMap = -1;
      if (record->m_pProcess) {
        const int32_t subtype = record->m_pProcess(record, record->m_pContext, &Async_LoadMap);
        if (subtype >= 60) PerformAsyncEvent(subtype);
      }
      DestroyAsyncMap();
      if (record->m_pCleanup) record->m_pCleanup(record);
      delete record;
      previous = nullptr;
      record = HttpRequest_List;
      continue;
    }
    if (record->m_Status == HTTP_STATUS_PROGRESS) {
      Async_LoadMap = -1;
      if (record->m_pProcess) {
        const char* none = nullptr;
        const char* url = record->m_URL ? record->m_URL->c_str() : "";
        Async_LoadMap = DsMap_CreateFromPairsV(5, "id", double(record->m_ID), none, "status", 1.0, none, "url", 0.0,
                                               url, "contentLength", double(record->m_ContentLength), none,
                                               "sizeDownloaded", double(record->m_Received), none);
        PerformAsyncEvent(62);
        DestroyAsyncMap();
      }
    }
    previous = record;
    record = next;
  }
  InputQuery_EndPass();
}
