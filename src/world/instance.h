// Instances: live copies of object types in the running room, with their
// motion, bounding boxes and shape tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "foundation/object.h"
#include "foundation/prefetch.h"
#include "world/linked_list.h"

// Degrees to radians as the motion and path code turn them: the float
// constant, widened.
inline constexpr double kDegToRadWide = double(0.017453292f);

class CGameObject;
class CGameRoom;
class IBuffer;

// Inclusive pixel edges.
struct SInstanceBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

class CGameInstance;

// A link of one of the collision tree's instance lists (moved, dirty); an
// instance is on the list when it has a previous entry or is its head.
struct SInstanceListLink {
  CGameInstance* next = nullptr;
  CGameInstance* prev = nullptr;
};

// The collision tree's bookkeeping of an instance (world/collision_tracking.h),
// made when the tree first lists it, so that games without the tree carry none.
struct SInstanceTreeState {
  SInstanceListLink moved, dirty;
  SInstanceBox treeBox;  // the box of its tree entry, put in order
  int32_t collisionPass = -1;
  uint8_t inCollisionTree = 0;
};
extern const SInstanceTreeState Instance_NoTreeState;

// Counts over every instance alive, anywhere, kept by the counted fields
// below: the instances holding a sprite index of zero or more (while none
// does, no instance can draw a sprite, and the room's check for anything to
// draw need not look at each), and the motion fields holding something the
// motion pass acts on (speeds, friction or gravity other than zero, a path
// index of zero or more; while none does, the pass has nothing to move).
extern int64_t Instance_WithSpriteCount;
extern int64_t Instance_MotionCount;
// The same for the visible flag (while no instance is visible, none draws).
extern int64_t Instance_VisibleCount;
// The same for the persistent flag (while no instance is persistent, a walk
// looking for them finds nothing). The mark stays a plain byte: the frame's
// walks read it with the deactivated flag beside it in one load.
extern int64_t Instance_PersistentCount;

// A field of an instance that keeps *Count: the number of instances whose
// field acts (a real other than zero, an index of zero or more, a flag that
// is set). It reads as the plain value; every store and the instance's end
// keep the count.
template <typename T, int Initial, int64_t* Count>
class TCountedField {
 public:
  TCountedField() = default;
  // A copy counts while it lives, like the field it copies.
  TCountedField(const TCountedField& other) : m_value(other.m_value) {
    if (Acts(m_value)) ++*Count;
  }
  ~TCountedField() {
    if (Acts(m_value)) --*Count;
  }
  TCountedField& operator=(T value) {
    *Count += int64_t(Acts(value)) - int64_t(Acts(m_value));
    m_value = value;
    return *this;
  }
  TCountedField& operator=(const TCountedField& other) { return *this = other.m_value; }
  TCountedField& operator+=(T value) { return *this = m_value + value; }
  TCountedField& operator-=(T value) { return *this = m_value - value; }
  operator T() const { return m_value; }

 private:
  static constexpr bool Acts(T value) {
    if constexpr (std::is_floating_point_v<T> || std::is_unsigned_v<T>)
      return value != 0;
    else
      return value >= 0;
  }
  static_assert(!Acts(T(Initial)), "a new instance's field does not act");
  T m_value = T(Initial);
};
using CCountedSpriteIndex = TCountedField<int32_t, -1, &Instance_WithSpriteCount>;
using CCountedMotion = TCountedField<float, 0, &Instance_MotionCount>;
using CCountedPathIndex = TCountedField<int32_t, -1, &Instance_MotionCount>;
using CCountedPersistent = TCountedField<uint8_t, 0, &Instance_PersistentCount>;
using CCountedVisible = TCountedField<uint8_t, 0, &Instance_VisibleCount>;

// What few instances use, made at its first use and kept until the instance
// goes: the alarms (-1 when off), the path's settings beyond its index and
// position, the timeline's index, positions, speed and loop flag (whether it
// runs stays on the instance, for the timeline pass's test), and the bodies
// of physics and skeletons, the gravity's direction, and the object an
// instance_change still has to take it out of. An instance without one reads
// these defaults.
struct SInstanceExtras {
  int32_t alarms[INSTANCE_ALARM_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  float pathSpeed = 0, pathScale = 1, pathOrientation = 0;
  int32_t pathEndAction = 0;
  float pathXStart = 0, pathYStart = 0;
  int32_t timelineIndex = -1;
  float timelinePrevious = 0, timelinePosition = 0, timelineSpeed = 1;
  uint8_t timelineLoop = 0;
  void* physicsBody = nullptr;
  void* skeleton = nullptr;
  float gravityDirection = 270;
  CGameObject* previousObject = nullptr;  // set through CGameInstance::PointAt
};
extern const SInstanceExtras Instance_NoExtras;

class CGameInstance : public CObjectBase {
 public:
  // Slot count = the game's instance-variable count; enters the object table
  // and, with the link flag, its object type's instance lists.
  CGameInstance(int32_t id, int32_t objectIndex, bool link, float x, float y);
  ~CGameInstance() override;
  // Instances start on a cache line (see the step's hot fields below). The
  // type itself keeps the object base's alignment: code that meets a plain
  // object as self may still read its base fields through this type. They
  // come from chunks of many instances side by side, kept for the run, and a
  // freed instance's block is the next one handed out.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Object type and its lists.
  void SetObjectIndex(int32_t index, bool link);
  // Points one of its type pointers (m_pObject, the extras' previousObject)
  // at object, keeping the types' lists of the instances that point at them
  // (CGameObject::m_Pointing).
  void PointAt(CGameObject*& pointer, CGameObject* object);
  // Stores the flag; with version-2 content the instance's layer element moves too.
  void SetDeactivated(bool flag);
  // Marks the instance for destruction (m_marked); what counts the marked
  // instances is the caller's.
  void Mark();
  // Makes this instance a copy of source (see the definition for what is copied).
  void CopyFrom(const CGameInstance* source, bool link);
  // instance_change: the fields change at once, the lists when the runner relinks.
  void ChangeObject(int32_t index);
  // Moves the instance from the previous object's lists to the current one's
  // and to its depth place in the running room (neither when the running
  // room's active list does not hold it).
  void RelinkObject();
  // Its type's instance lists. They hold an instance while the running
  // room's active list holds it: its type's lists, or the previous type's
  // while an object change waits for the runner (ListedType). Membership is
  // the instance's own state (m_listedIn): joining lists it in a type's
  // lists only where it is not yet, so each list keeps one node of it,
  // whatever order of change, activation and room switch led there.
  CGameObject* ListedType() const { return m_pExtras && m_pExtras->previousObject ? m_pExtras->previousObject : m_pObject; }
  // The type whose instance lists hold it, null when none.
  CGameObject* ListedIn() const;
  void JoinTypeLists();
  void LeaveTypeLists();
  // Joins ListedType's lists when the running room's active list holds the
  // instance, leaves every type's otherwise.
  void SyncTypeLists();
  // The instance's body in the physics world of room: the old one (of
  // whatever world made it) goes, a new one comes when its object uses
  // physics and the room has a world.
  void RecreatePhysicsBody(CGameRoom* room);

  // The saved-game record (instance_save.cpp). Serialise recomputes a dirty
  // box first. Deserialise fills a freshly constructed instance; false when
  // the record is damaged or names no object type.
  void Serialise(IBuffer* buffer);
  bool Deserialise(IBuffer* buffer, bool link);
  // Whether the object table holds the instance's type, which its saved
  // record names by index. One whose type is gone (deleted, or an
  // instance_change to a type deleted since) could not be made again, so a
  // saved game leaves it out; Deserialise reads the record of a type the
  // table does not hold to its end and leaves the instance without a type
  // for the caller to leave out.
  bool TypeInTable() const;

  // Sprite, mask, image.
  void SetSpriteIndex(int32_t index);
  int32_t GetImageNumber() const;
  void SetMaskIndex(int32_t index);
  void SetImageXScale(float scale);
  void SetImageYScale(float scale);
  void SetImageAngle(float angle);
  // Does nothing for the depth it has; otherwise moves the instance on the
  // running room's layers (version 2) and marks it for re-sorting by depth.
  void SetDepth(float depth);
  int32_t GetAlarm(int32_t i) const {
    return m_pExtras && i >= 0 && i < INSTANCE_ALARM_COUNT ? m_pExtras->alarms[i] : -1;
  }
  // Setting an alarm off on an instance without extras makes none.
  void SetAlarm(int32_t i, int32_t value) {
    if (i < 0 || i >= INSTANCE_ALARM_COUNT || (value == -1 && !m_pExtras)) return;
    Extras().alarms[i] = value;
  }
  // The side record, made now if the instance has none.
  SInstanceExtras& Extras() {
    if (!m_pExtras) m_pExtras = new SInstanceExtras();
    return *m_pExtras;
  }
  // The side record to read: the defaults while there is none.
  const SInstanceExtras& ExtrasRead() const { return m_pExtras ? *m_pExtras : Instance_NoExtras; }
  // Stores a field of the side record; storing the default (the same bits) on
  // an instance without one makes none.
  template <class T>
  void SetExtra(T SInstanceExtras::*field, T value) {
    if (!m_pExtras && std::memcmp(&(Instance_NoExtras.*field), &value, sizeof(T)) == 0) return;
    Extras().*field = value;
  }

  float GravityDirection() const { return ExtrasRead().gravityDirection; }
  void SetGravityDirection(float direction) { SetExtra(&SInstanceExtras::gravityDirection, direction); }

  // The collision tree's record, made now if the instance has none.
  SInstanceTreeState& TreeState() {
    if (!m_pTree) m_pTree = new SInstanceTreeState();
    return *m_pTree;
  }
  // The record to read: the defaults while there is none.
  const SInstanceTreeState& TreeStateRead() const { return m_pTree ? *m_pTree : Instance_NoTreeState; }

  // Timeline (index, positions, speed and loop flag live in the side record).
  int32_t TimelineIndex() const { return ExtrasRead().timelineIndex; }
  float TimelinePosition() const { return ExtrasRead().timelinePosition; }
  float TimelinePrevious() const { return ExtrasRead().timelinePrevious; }
  float TimelineSpeed() const { return ExtrasRead().timelineSpeed; }
  uint8_t TimelineLoop() const { return ExtrasRead().timelineLoop; }
  void SetTimelineIndex(int32_t index) { SetExtra(&SInstanceExtras::timelineIndex, index); }
  void SetTimelinePosition(float position) { SetExtra(&SInstanceExtras::timelinePosition, position); }
  void SetTimelinePrevious(float position) { SetExtra(&SInstanceExtras::timelinePrevious, position); }
  void SetTimelineSpeed(float speed) { SetExtra(&SInstanceExtras::timelineSpeed, speed); }
  void SetTimelineLoop(uint8_t loop) { SetExtra(&SInstanceExtras::timelineLoop, loop); }

  // Motion.
  void SetPosition(float x, float y);
  // The position and the image angle at once (a body's place after its
  // world's step); marked moved once, when either changes.
  void SetPlace(float x, float y, float angle) {
    if (x == m_x && y == m_y && angle == m_imageAngle) return;
    m_x = x;
    m_y = y;
    m_imageAngle = angle;
    MarkMoved();
  }
  void SetDirection(float direction);
  void SetSpeed(float speed);
  void SetHSpeed(float hspeed);
  void SetVSpeed(float vspeed);
  void ComputeSpeedFromHV();
  void AddMotion(float direction, float amount);
  void ApplyFrictionGravity();
  // Marks the bounding box dirty and reports the move to the collision tree.
  void MarkMoved();
  // The image index; an instance holding a skeleton is posed by its frame,
  // so its box is marked for the collision tree and the pair index.
  void SetImageIndex(float index) {
    m_imageIndex = index;
    if (m_pExtras && m_pExtras->skeleton) MarkMoved();
  }

  // Paths.
  void SetPathPosition(float p);
  void SetPathPositionPrevious(float p);
  void SetPathSpeed(float s) {
    if (s != 0 || m_pExtras) Extras().pathSpeed = s;
  }
  float PathSpeed() const { return ExtrasRead().pathSpeed; }
  void StartPath(int32_t path, bool relative, int32_t endAction, float speed, float scale, float orientation);
  // One step along the path; true when an end was reached with a non-zero path speed.
  bool StepPath();

  // Shape tests (coordinates in f32).
  bool CollisionPoint(bool precise, float px, float py);
  bool CollisionRectangle(bool precise, float x1, float y1, float x2, float y2);
  bool CollisionEllipse(bool precise, float x1, float y1, float x2, float y2);
  bool CollisionLine(bool precise, float x1, float y1, float x2, float y2);

  // The step's hot fields, right after the object base; instances are
  // allocated on cache lines. The line from offset 128 holds everything the
  // image walk, the motion walk (without friction, gravity or a path) and the
  // event passes' test of an instance read, so each fetches one line per
  // instance; the rest of the line the object base ends in (104..127) holds
  // the creation stamp (read when an instance may have been made during the
  // pass) and the list links.
  int64_t m_creationStamp = 0;
  CGameInstance* m_pNext = nullptr;  // links of the room's active or deactivated list
  CGameInstance* m_pPrev = nullptr;
  // The line of the walks.
  float m_x = 0, m_y = 0;
  CCountedMotion m_hspeed, m_vspeed;
  CCountedMotion m_friction, m_gravity;
  CCountedPathIndex m_pathIndex;
  float m_xprevious = 0, m_yprevious = 0;
  float m_pathPosition = 0, m_pathPositionPrevious = 0;
  CCountedSpriteIndex m_spriteIndex;
  float m_imageIndex = 0, m_imageSpeed = 1;
  // Set through Mark and SetDeactivated, or followed by Instance_NoteState:
  // the id table keeps whether each id's instance is live.
  uint8_t m_marked = 0;
  uint8_t m_deactivated = 0;
  uint8_t m_bboxDirty = 1;
  uint8_t m_timelineRunning = 0;
  int32_t m_objectIndex = 0;
  // End of the hot fields.
  CCountedVisible m_visible;
  uint8_t m_solid = 0;
  CCountedPersistent m_persistent;
  // Left the world while script values may still hold it (object runtime):
  // the collector frees it once nothing reaches it.
  uint8_t m_retired = 0;
  uint8_t m_beingDestroyed = 0;
  uint8_t m_roomStart = 0;
  uint8_t m_created = 0;
  uint8_t m_precise = 0;
  uint8_t m_onLayer = 0;
  uint8_t m_outsideRoom = 0;
  uint8_t m_mouseOver = 2;
  // The pending lists it is on, a bit each (world/pending_lists.h).
  uint8_t m_pendingLists = 0;
  int32_t m_id = 0;
  CGameObject* m_pObject = nullptr;  // set through PointAt
  SInstanceExtras* m_pExtras = nullptr;  // owned; null until first used
  float m_imageXScale = 1, m_imageYScale = 1;
  float m_imageAngle = 0, m_imageAlpha = 1;
  uint32_t m_imageBlend = 0xFFFFFF;
  int32_t m_maskIndex = -1;
  float m_xstart = 0, m_ystart = 0;
  SInstanceBox m_bbox;
  SInstanceTreeState* m_pTree = nullptr;  // owned; null until the collision tree lists it
  // Where it is listed: the room whose active list holds it (null when none),
  // and its nodes in the object types' instance lists (world/linked_list.h).
  CGameRoom* m_pActiveRoom = nullptr;
  SLinkedList<CGameInstance>::Node* m_pListNodes = nullptr;
  // The index of the type whose instance lists hold it (JoinTypeLists), -1
  // when none: an index, not a pointer, so that the instance keeps its five
  // cache lines.
  int32_t m_listedIn = -1;
  int32_t m_layerId = -1;
  float m_depth = 0;
  float m_sortedDepth = 0;
  // Kept in step with the horizontal and vertical speeds by the motion setters.
  float m_direction = 0, m_speed = 0;
};

// Hints for the cache (nothing is read or changed): the line of an
// instance's walk fields; with base also the object base's first line,
// which event code reads (the slot array and its size).
inline void Instance_Prefetch(const CGameInstance* i, bool base = false) {
  if (base) Cache_Prefetch(i);
  Cache_Prefetch(&i->m_x);
}
// A hint for the slot array of an instance (reads its address).
inline void Instance_PrefetchSlots(const CGameInstance* i) {
  if (i->m_slots) Cache_Prefetch(i->m_slots);
}
// A hint for the id table's line where a lookup of the id starts.
void Instance_PrefetchId(int32_t id);
// Hints for what deleting an instance touches, in two stages some places
// apart: first its whole block (reads nothing); then, from the block, the
// id table's line of its id, its slot array and its first object-list node.
void Instance_PrefetchBlock(const CGameInstance* i);
void Instance_PrefetchOwned(const CGameInstance* i);

// The bounding box from the mask sprite; with updateTree the collision tree
// gets the previous box.
void Compute_BoundingBox(CGameInstance* instance, bool updateTree);
// The box as tests and the bbox_ variables see it: a dirty box recomputed,
// and the box of an instance holding a skeleton taken again from its pose,
// which follows its frame (the integer part of image_index) and animation
// without marking the box.
void Instance_RefreshBox(CGameInstance* instance);
// Whether two instances meet.
bool Collision_Instance(CGameInstance* a, CGameInstance* b, bool precise);

// Nearest integer, halves to even (the default rounding mode).
int32_t Instance_Near(double v);
// v, or its nearest integer when within 0.0001 of it.
float Instance_Snap(float v);

// The id table: instance id -> instance (an open table at most half full that
// doubles; lookups, additions and removals cost the same at any count).
CGameInstance* Instance_Find(int32_t id);
void Instance_AddId(CGameInstance* instance);
void Instance_RemoveId(CGameInstance* instance);
// Grows the table at once so that more additions need no growth (a room
// about to make its instances).
void Instance_ReserveIds(size_t more);
// Whether Instance_Find(id) gives a live instance (not marked for destruction,
// not deactivated), without reading the table or the instance: the answer is
// kept beside the table. Every change to an instance's id, its mark or its
// deactivation while the table may hold it is followed by
// Instance_NoteState (Mark and SetDeactivated do it).
bool Instance_IdLive(int32_t id);
void Instance_NoteState(const CGameInstance* instance);
// Whether an instance is there for the game: not null, not marked for
// destruction, not deactivated.
inline bool Instance_Live(const CGameInstance* instance) {
  return instance && !instance->m_marked && !instance->m_deactivated;
}
// Deletes every instance held by the id hash and empties it.
void Instance_DeleteAll();
// Frees an instance that has left its room's lists, the id map and the
// pending lists. In the object runtime script values may still hold it: it
// is retired instead (marked, out of its object's lists and the collision
// tree) and the collector frees it once nothing reaches it.
void Instance_Delete(CGameInstance* instance);

// Each dispatch pass takes the value and increments it; instances created
// later (greater stamp) do not get that pass's event.
extern int64_t Event_Pass_Counter;
// A pass's stamp: the counter's value, which the pass takes.
inline int64_t Instance_TakePassStamp() { return Event_Pass_Counter++; }
// The greatest value ever stored in an instance's creation stamp: while it is
// not above a pass's stamp, no instance's stamp is, and the pass need not
// read them. Every store of a creation stamp goes through
// Instance_SetCreationStamp, which keeps it.
extern int64_t Instance_NewestStamp;
inline void Instance_SetCreationStamp(CGameInstance* instance, int64_t stamp) {
  instance->m_creationStamp = stamp;
  if (stamp > Instance_NewestStamp) Instance_NewestStamp = stamp;
}
// The sprite whose mask the instance collides with: its mask sprite, else its sprite.
inline int32_t Instance_MaskSprite(const CGameInstance* i) {
  return i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex;
}
// Whether an instance takes part in a pass of this stamp: not marked for
// destruction, not deactivated, made before the pass began.
inline bool Instance_Eligible(const CGameInstance* i, int64_t stamp) {
  return !i->m_marked && !i->m_deactivated && (Instance_NewestStamp <= stamp || i->m_creationStamp <= stamp);
}
