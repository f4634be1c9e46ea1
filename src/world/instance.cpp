// Instance construction, object type changes, sprite and image setters and
// the id hash.
#include "world/instance.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/memory.h"
#include "foundation/prefetch.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "foundation/variable_names.h"
#include "objects/js_instance_accessors.h"
#include "world/collision_tracking.h"
#include "world/id_bits.h"
#include "world/id_table.h"
#include "drawing/skeleton_instance.h"
#include "world/instance_skeleton.h"
#include "world/instance_sprites.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/physics_links.h"
#include "world/record_blocks.h"
#include "world/room.h"

int64_t Event_Pass_Counter = 0;
const SInstanceExtras Instance_NoExtras;
const SInstanceTreeState Instance_NoTreeState;
int64_t Instance_NewestStamp = 0;
int64_t Instance_WithSpriteCount = 0;
int64_t Instance_MotionCount = 0;
int64_t Instance_VisibleCount = 0;
int64_t Instance_PersistentCount = 0;

// The cache lines of the step's hot fields (see Instance_Prefetch).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(CGameInstance, m_x) % 64 == 0 && offsetof(CGameInstance, m_slotCapacity) < 64 &&
                  offsetof(CGameInstance, m_objectIndex) + sizeof(int32_t) - offsetof(CGameInstance, m_x) <= 64,
              "the walk fields of an instance fill one cache line");
#pragma GCC diagnostic pop

// Instance blocks. Under AddressSanitizer each instance is a heap block of its
// own, so a freed one is reported when touched.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_INSTANCE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_INSTANCE_HEAP 1
#endif
#endif

namespace {
#ifndef VANTOR_INSTANCE_HEAP
// Blocks of whole cache lines, carved from chunks kept for the run: the
// first holds 32 instances, each next one twice as many until a chunk reaches
// 2 MiB; from then on chunks are 16 MiB on huge pages (many instances are
// thousands of page faults otherwise, and the faults are what making them
// costs; a huge page never reached costs address space only). Freed blocks
// are taken first (last freed first); then the newest chunk's untouched
// blocks in address order, so instances made one after another lie side by
// side. (One aligned heap block each cost a search of the allocator's free
// lists that grew with the count.)
constexpr size_t kInstanceBlock = (sizeof(CGameInstance) + 63) / 64 * 64;
// Five cache lines an instance with 64-bit pointers: a field added past them
// costs a whole line for every instance (rarely used ones go to the extras).
static_assert(sizeof(void*) != 8 || kInstanceBlock == 320, "an instance block is five cache lines");
constexpr size_t kHugeChunk = size_t(16) << 20;
constexpr size_t kHugePage = size_t(2) << 20;
struct SInstanceBlocks {
  void* freed = nullptr;  // each freed block holds the next in its first word
  char* fresh = nullptr;
  char* freshEnd = nullptr;
  size_t nextChunk = 32 * kInstanceBlock;  // bytes
};
SInstanceBlocks g_blocks;

void NewInstanceChunk() {
  const size_t bytes = g_blocks.nextChunk;
  const bool huge = bytes == kHugeChunk;
  auto* chunk = static_cast<char*>(RecordBlock_Alloc(bytes));
  g_blocks.fresh = chunk;
  g_blocks.freshEnd = chunk + bytes / kInstanceBlock * kInstanceBlock;
  if (!huge) g_blocks.nextChunk = bytes >= kHugePage ? kHugeChunk : bytes * 2;
}
#endif
}  // namespace

void* CGameInstance::operator new(size_t size) {
#ifdef VANTOR_INSTANCE_HEAP
  return ::operator new(size, std::align_val_t(64));
#else
  if (size > kInstanceBlock) return ::operator new(size, std::align_val_t(64));
  if (void* block = g_blocks.freed) {
    std::memcpy(&g_blocks.freed, block, sizeof(void*));
    // The next creation's block, freed long ago as a rule: asked for now.
    if (g_blocks.freed) Instance_PrefetchBlock(static_cast<const CGameInstance*>(g_blocks.freed));
    return block;
  }
  if (g_blocks.fresh == g_blocks.freshEnd) NewInstanceChunk();
  void* block = g_blocks.fresh;
  g_blocks.fresh += kInstanceBlock;
  return block;
#endif
}

void CGameInstance::operator delete(void* block, size_t size) {
#ifdef VANTOR_INSTANCE_HEAP
  (void)size;
  ::operator delete(block, std::align_val_t(64));
#else
  if (!block) return;
  if (size > kInstanceBlock) {
    ::operator delete(block, std::align_val_t(64));
    return;
  }
  std::memcpy(block, &g_blocks.freed, sizeof(void*));
  g_blocks.freed = block;
#endif
}

namespace {
// Ids to instances: an open table of at least 512 slots, at most half full,
// probed one slot after another from the id's home slot (world/id_table.h:
// four ids in a row side by side, the runs of four spread by a hash, so ids
// given out one after another neither pile into one run nor each take a
// cache line of their own). An id added twice
// keeps both entries, the first added nearer its start (an entry goes to the
// first free slot of its probe, and removal moves later ones back in order):
// the first added is the one found.
struct SIdEntry {
  int32_t key;
  uint32_t order;  // arrival number: Instance_DeleteAll's order
  CGameInstance* value;  // null: a free slot
};
// Tables of 2 MiB and more are on huge pages (a room of 100,000 instances
// has a 4 MiB table, a thousand page faults otherwise), made present at once
// as a new table is written whole.
using SIdSlots = std::vector<SIdEntry, TRecordAllocator<SIdEntry, true>>;

struct SIdTable {
  SIdSlots slots;
  uint32_t shift = 0;  // 32 - log2 of the slot count
  size_t count = 0;
  uint32_t arrivals = 0;

  size_t Home(int32_t id) const { return IdTable_Home(id, shift); }
  size_t Next(size_t i) const { return (i + 1) & (slots.size() - 1); }
  size_t Find(int32_t id) const {
    if (slots.empty()) return SIZE_MAX;
    for (size_t i = Home(id); slots[i].value; i = Next(i))
      if (slots[i].key == id) return i;
    return SIZE_MAX;
  }
  // Whether the entry is the first of its id (none before it on its probe).
  bool Place(const SIdEntry& e) {
    size_t i = Home(e.key);
    bool first = true;
    for (; slots[i].value; i = Next(i)) first &= slots[i].key != e.key;
    slots[i] = e;
    return first;
  }
  bool Add(int32_t id, CGameInstance* instance) {
    if (slots.empty()) Resize(512);
    else if (2 * (count + 1) > slots.size()) Resize(slots.size() * 2);
    ++count;
    return Place({id, arrivals++, instance});
  }
  // Room for more entries without growing: one new table of the size the
  // doublings would reach, in place of each of them with its moves.
  void Reserve(size_t more) {
    size_t size = slots.empty() ? 512 : slots.size();
    while (2 * (count + more) > size) size *= 2;
    if (size != slots.size()) Resize(size);
  }
  // Entries are moved from a free slot on, so every probe run is read in its order.
  void Resize(size_t size) {
    SIdSlots old(size, SIdEntry{0, 0, nullptr});
    old.swap(slots);
    shift = 32;
    for (size_t n = size; n > 1; n >>= 1) --shift;
    if (old.empty()) return;
    size_t start = 0;
    while (old[start].value) ++start;
    for (size_t k = 0; k < old.size(); ++k) {
      const SIdEntry& e = old[(start + k) & (old.size() - 1)];
      if (e.value) Place(e);
    }
  }
  // Frees slot i and moves back the entries after it that may stand there.
  // Answers the first entry after i of i's id, or null (the one found for
  // that id now, when i's entry was the first).
  CGameInstance* RemoveAt(size_t i) {
    const int32_t key = slots[i].key;
    CGameInstance* next = nullptr;
    for (size_t j = Next(i);; j = Next(j)) {
      if (!slots[j].value) break;
      if (!next && slots[j].key == key) next = slots[j].value;
      const size_t home = Home(slots[j].key);
      // j's entry may move to i when i lies in its probe from home to j.
      const bool reachable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (!reachable) continue;
      slots[i] = slots[j];
      i = j;
    }
    slots[i].value = nullptr;
    --count;
    return next;
  }
};
SIdTable g_ids;
// The ids whose instance (the one Instance_Find gives) is live: neither
// marked for destruction nor deactivated. Kept with every change to the table
// and to those two flags, so a lookup of whether an id is live reads one bit
// and neither the table nor the instance.
CIdBits g_liveIds;

bool LiveInTable(int32_t id) {
  const size_t i = g_ids.Find(id);
  return i != SIZE_MAX && Instance_Live(g_ids.slots[i].value);
}

void NoteId(int32_t id) { g_liveIds.Set(id, LiveInTable(id)); }

int32_t InstanceCellCount() {
  int32_t n = Code_Variable_CellCount(Code_Variable_InstanceNames.capacity);
  return n > 0 ? n : 0;
}

}  // namespace

CGameInstance::CGameInstance(int32_t id, int32_t objectIndex, bool link, float x, float y)
    : CObjectBase(static_cast<uint32_t>(InstanceCellCount()), VALUE_UNSET) {
  m_kind = OBJECT_KIND_INSTANCE;
  if (m_slotCount > 0) {
    // Written once, cell by cell (not cleared first).
    m_slots = static_cast<SValue*>(
        MemoryManager::Alloc(uint64_t(m_slotCount) * sizeof(SValue), __FILE__, __LINE__, false));
    for (uint32_t i = 0; i < m_slotCount; ++i) {
      m_slots[i].v64 = 0;
      m_slots[i].flags = 0;
      m_slots[i].kind = VALUE_UNSET;
    }
    m_slotCapacity = m_slotCount;
  }
  ObjectTable_Enter(this);
  Instance_SetCreationStamp(this, Event_Pass_Counter);
  SetObjectIndex(objectIndex, link);
  m_id = id;
  m_x = m_xstart = m_xprevious = x;
  m_y = m_ystart = m_yprevious = y;
  JS_AddInstanceAccessors(this);  // object-runtime games only
}

CGameInstance::~CGameInstance() {
  // Out of every object list that still holds it (an object change still
  // pending leaves it in the previous object's lists).
  SLinkedList<CGameInstance>::LeaveAll(this);
  m_listedIn = -1;
  // An instance deleted outside the room's passes (a room's creation code
  // runs on a temporary one) leaves no pointer on a pending list.
  Pending_Forget(this);
  if (m_pExtras && m_pExtras->physicsBody && World_PhysicsHooks.instanceFreed) World_PhysicsHooks.instanceFreed(this);
  Instance_FreeSkeleton(this);
  delete m_pExtras;
  m_pExtras = nullptr;
  ObjectTable_Leave(this);
  Collision_RemoveInstance(this);
  delete m_pTree;
  m_pTree = nullptr;
}

void CGameInstance::MarkMoved() {
  m_bboxDirty = 1;
  Collision_MarkMoved(this);
}

void CGameInstance::SetObjectIndex(int32_t index, bool link) {
  m_objectIndex = index == -1 ? 0 : index;
  LeaveTypeLists();
  PointAt(m_pObject, Object_Get(m_objectIndex));
  if (!m_pObject) return;
  if (link) JoinTypeLists();
  m_maskIndex = m_pObject->m_maskIndex;
  m_depth = static_cast<float>(m_pObject->m_depth);
  m_solid = (m_pObject->m_flags & OBJECT_FLAG_SOLID) != 0;
  m_visible = (m_pObject->m_flags & OBJECT_FLAG_VISIBLE) != 0;
  m_persistent = (m_pObject->m_flags & OBJECT_FLAG_PERSISTENT) != 0;
  SetSpriteIndex(m_pObject->m_spriteIndex);
  MarkMoved();
}

void CGameInstance::PointAt(CGameObject*& pointer, CGameObject* object) {
  if (pointer == object) return;
  if (pointer) pointer->m_Pointing.Remove(this);
  pointer = object;
  if (object) object->m_Pointing.Append(this);
}

void CGameInstance::CopyFrom(const CGameInstance* source, bool link) {
  LeaveTypeLists();
  m_roomStart = 0;
  m_id = source->m_id;
  m_spriteIndex = source->m_spriteIndex;
  m_imageIndex = source->m_imageIndex;
  m_imageSpeed = source->m_imageSpeed;
  m_imageXScale = source->m_imageXScale;
  m_imageYScale = source->m_imageYScale;
  m_imageAngle = source->m_imageAngle;
  m_imageAlpha = source->m_imageAlpha;
  m_imageBlend = source->m_imageBlend;
  m_maskIndex = source->m_maskIndex;
  m_depth = source->m_depth;
  m_precise = source->m_precise;
  m_x = source->m_x;
  m_y = source->m_y;
  m_xstart = source->m_xstart;
  m_ystart = source->m_ystart;
  m_xprevious = source->m_xprevious;
  m_yprevious = source->m_yprevious;
  m_direction = source->m_direction;
  m_speed = source->m_speed;
  m_friction = source->m_friction;
  m_gravity = source->m_gravity;
  m_hspeed = source->m_hspeed;
  m_vspeed = source->m_vspeed;
  m_bboxDirty = source->m_bboxDirty;
  if (m_bboxDirty) Collision_MarkMoved(this);
  m_bbox = source->m_bbox;
  m_visible = source->m_visible;
  m_solid = source->m_solid;
  m_persistent = source->m_persistent;
  m_objectIndex = source->m_objectIndex;
  PointAt(m_pObject, source->m_pObject);
  if (link) JoinTypeLists();
  for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) SetAlarm(i, source->GetAlarm(i));
  // Slot variables: each value copied by the value rules.
  uint32_t slots = std::min(m_slotCount, source->m_slotCount);
  if (m_slots && source->m_slots) {
    for (uint32_t i = 0; i < slots; ++i) SValue_Assign(m_slots[i], source->m_slots[i], ARRAY_NO_INDEX);
  }
  m_marked = source->m_marked;
  if (m_marked) Instance_NoteMarked(this);
  m_deactivated = source->m_deactivated;
  m_pathIndex = source->m_pathIndex;
  m_pathPosition = source->m_pathPosition;
  m_pathPositionPrevious = source->m_pathPositionPrevious;
  if (m_pExtras || source->m_pExtras) {
    const SInstanceExtras& from = source->ExtrasRead();
    SInstanceExtras& to = Extras();
    to.pathSpeed = from.pathSpeed;
    to.pathScale = from.pathScale;
    to.pathOrientation = from.pathOrientation;
    to.pathEndAction = from.pathEndAction;
    to.timelineIndex = from.timelineIndex;
    to.timelinePrevious = from.timelinePrevious;
    to.timelinePosition = from.timelinePosition;
    to.timelineSpeed = from.timelineSpeed;
    to.timelineLoop = from.timelineLoop;
    to.gravityDirection = from.gravityDirection;
  }
  Instance_CopySkeleton(this, source);
  m_timelineRunning = source->m_timelineRunning;
  m_outsideRoom = source->m_outsideRoom;
  m_layerId = source->m_layerId;
  Instance_NoteState(this);
}

void CGameInstance::ChangeObject(int32_t index) {
  PendingObjectChangeList.AddOnce(this);
  m_objectIndex = index;
  if (!ExtrasRead().previousObject) PointAt(Extras().previousObject, m_pObject);
  CGameObject* object = Object_Get(index);
  PointAt(m_pObject, object);
  if (!object) return;
  m_maskIndex = object->m_maskIndex;
  if (!Run_Version2) {
    m_depth = static_cast<float>(object->m_depth);
    PendingDepthList.AddOnce(this);
  }
  m_solid = (object->m_flags & OBJECT_FLAG_SOLID) != 0;
  m_visible = (object->m_flags & OBJECT_FLAG_VISIBLE) != 0;
  m_persistent = (object->m_flags & OBJECT_FLAG_PERSISTENT) != 0;
  SetSpriteIndex(object->m_spriteIndex);
  MarkMoved();
  if (World_PhysicsHooks.objectChanged) World_PhysicsHooks.objectChanged(this);
}

void CGameInstance::RecreatePhysicsBody(CGameRoom* room) {
  if (m_pExtras && m_pExtras->physicsBody && World_PhysicsHooks.instanceFreed) World_PhysicsHooks.instanceFreed(this);
  if (room && World_PhysicsHooks.instanceCreated) World_PhysicsHooks.instanceCreated(this, room);
}

void CGameInstance::Mark() {
  m_marked = 1;
  // Only a set bit can change: the one of a live instance found for its id.
  if (g_liveIds.Test(m_id)) NoteId(m_id);
}

void CGameInstance::SetDepth(float depth) {
  if (depth == m_depth) return;
  m_depth = depth;
  if (Run_Version2) Room_Running()->UpdateInstanceDepth(this);
  PendingDepthList.AddOnce(this);
}

void CGameInstance::RelinkObject() {
  if (m_retired) return;
  if (m_pExtras && m_pExtras->previousObject) {
    LeaveTypeLists();
    PointAt(m_pExtras->previousObject, nullptr);
  }
  // Activation was applied before: a deactivated instance, or one of a room
  // that is not running, joins no list and keeps its place.
  SyncTypeLists();
  if (m_deactivated || !Run_Room || !Run_Room->HoldsActive(this)) return;
  Run_Room->UnlinkActive(this);
  Run_Room->PlaceActive(this);
}

CGameObject* CGameInstance::ListedIn() const { return m_listedIn < 0 ? nullptr : Object_Get(m_listedIn); }

void CGameInstance::JoinTypeLists() {
  CGameObject* type = ListedType();
  if (ListedIn() == type) return;
  LeaveTypeLists();
  if (!type) return;
  m_listedIn = type->m_index;
  type->AddInstance(this);
}

void CGameInstance::LeaveTypeLists() {
  CGameObject* type = ListedIn();
  m_listedIn = -1;
  if (!type) return;
  type->RemoveInstance(this);
}

void CGameInstance::SyncTypeLists() {
  if (!m_retired && Run_Room && Run_Room->HoldsActive(this)) JoinTypeLists();
  else LeaveTypeLists();
}

void CGameInstance::SetSpriteIndex(int32_t index) {
  if (index != m_spriteIndex) Instance_FreeSkeleton(this);
  m_spriteIndex = index;
  SSpriteFacts facts;
  if (InstanceSprite_Facts(index, facts)) {
    if (static_cast<int32_t>(m_imageIndex) >= facts.frames) m_imageIndex = 0;
  } else if (static_cast<int32_t>(m_imageIndex) >= 0) {
    // A missing sprite counts no frames.
    m_imageIndex = 0;
  }
  MarkMoved();
}

int32_t CGameInstance::GetImageNumber() const {
  SSpriteFacts facts;
  if (!InstanceSprite_Facts(m_spriteIndex, facts)) return 0;
  if (facts.skeleton) {  // the frames of the animation on the first track
    const CSkeletonInstance* s = Instance_GetSkeleton(this);
    return s ? s->GetFrames(0) : 0;
  }
  return facts.frames;
}

void CGameInstance::SetMaskIndex(int32_t index) {
  if (index == m_maskIndex) return;
  m_maskIndex = index;
  MarkMoved();
}

void CGameInstance::SetImageXScale(float scale) {
  if (scale == m_imageXScale) return;
  m_imageXScale = scale;
  MarkMoved();
}

void CGameInstance::SetImageYScale(float scale) {
  if (scale == m_imageYScale) return;
  m_imageYScale = scale;
  MarkMoved();
}

void CGameInstance::SetImageAngle(float angle) {
  if (angle == m_imageAngle) return;
  m_imageAngle = angle;
  MarkMoved();
}

CGameInstance* Instance_Find(int32_t id) {
  const size_t i = g_ids.Find(id);
  return i == SIZE_MAX ? nullptr : g_ids.slots[i].value;
}

void Instance_PrefetchId(int32_t id) {
  // The home slot's line and the next (a run of entries may go on past it).
  if (g_ids.slots.empty()) return;
  const size_t home = g_ids.Home(id);
  Cache_Prefetch(&g_ids.slots[home]);
  Cache_Prefetch(&g_ids.slots[g_ids.Next(home | 3)]);
}

void Instance_PrefetchBlock(const CGameInstance* i) {
  const char* p = reinterpret_cast<const char*>(i);
  for (size_t line = 0; line < sizeof(CGameInstance); line += 64) Cache_PrefetchWrite(p + line);
}

void Instance_PrefetchOwned(const CGameInstance* i) {
  Instance_PrefetchId(i->m_id);
  if (i->m_slots) Cache_PrefetchWrite(i->m_slots);
  if (i->m_pListNodes) Cache_PrefetchWrite(i->m_pListNodes);
}

void Instance_AddId(CGameInstance* instance) {
  if (g_ids.Add(instance->m_id, instance)) g_liveIds.Set(instance->m_id, Instance_Live(instance));
}

void Instance_ReserveIds(size_t more) { g_ids.Reserve(more); }

bool Instance_IdLive(int32_t id) {
  // Checked builds hold the bit against the table and the instance: a store
  // to the flags that bypassed Instance_NoteState shows here.
  assert(id < 0 || g_liveIds.Test(id) == LiveInTable(id));
  return id >= 0 ? g_liveIds.Test(id) : LiveInTable(id);
}

void Instance_NoteState(const CGameInstance* instance) { NoteId(instance->m_id); }

void Instance_RemoveId(CGameInstance* instance) {
  if (g_ids.slots.empty()) return;
  const int32_t id = instance->m_id;
  bool first = true;
  for (size_t i = g_ids.Home(id); g_ids.slots[i].value; i = g_ids.Next(i)) {
    if (g_ids.slots[i].value != instance) {
      first &= g_ids.slots[i].key != id;
      continue;
    }
    // An entry added later for the same id may be the one found now.
    const CGameInstance* next = g_ids.RemoveAt(i);
    if (first) g_liveIds.Set(id, next && Instance_Live(next));
    return;
  }
}

void Instance_DeleteAll() {
  // The table is emptied first; the instances go by their ids' lowest nine
  // bits, then in the order they were added.
  std::vector<SIdEntry> entries;
  entries.reserve(g_ids.count);
  for (SIdEntry& e : g_ids.slots) {
    if (!e.value) continue;
    entries.push_back(e);
    e.value = nullptr;
  }
  g_ids.count = 0;
  g_liveIds.Clear();
  // Off the removal list at once (each deletion would search it).
  bool listed = false;
  for (const SIdEntry& e : entries)
    if (CRemovalList::Listed(e.value)) {
      CRemovalList::Unflag(e.value);
      listed = true;
    }
  if (listed) PendingRemovalList.DropUnflagged();
  std::sort(entries.begin(), entries.end(), [](const SIdEntry& a, const SIdEntry& b) {
    const uint32_t lowA = static_cast<uint32_t>(a.key) & 511, lowB = static_cast<uint32_t>(b.key) & 511;
    return lowA != lowB ? lowA < lowB : a.order < b.order;
  });
  for (const SIdEntry& e : entries) delete e.value;
}

void Instance_Delete(CGameInstance* instance) {
  if (!instance) return;
  if (!Game_ObjectRuntime || instance->m_tableIndex < 0) {
    delete instance;
    return;
  }
  instance->Mark();
  instance->m_retired = 1;
  instance->LeaveTypeLists();
  if (instance->m_pExtras && instance->m_pExtras->previousObject)
    instance->PointAt(instance->m_pExtras->previousObject, nullptr);
  Collision_RemoveInstance(instance);
}

#undef VANTOR_INSTANCE_HEAP
