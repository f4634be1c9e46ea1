// The OBJT chunk at every format level. Every count and offset of the chunk
// is checked against the file before it is used.
#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/game_file.h"
#include "world/events.h"
#include "world/object_types.h"

namespace {
// Highest subtype an event entry of a type other than collision may name.
constexpr int32_t kMaxEventSubtype = 0xFFFF;

// A list {u32 count; count u32 offsets} at offset, wholly inside the file.
bool ListFits(const SWadView& view, uint32_t offset, uint32_t& count) {
  // Both sums are widened to 64 bits before the test. In 32 bits a count of 0x40000000 times 4
  // would wrap to 0 and pass.
  return view.ReadU32(offset, count) && view.Contains(uint64_t(offset) + 4, uint64_t(count) * 4);
}

// The block lists one offset per event type, and each of those leads to a list of entry offsets. A
// failure leaves the events read so far in the object's tables, where Clear frees them.
bool LoadEvents(CGameObject* object, const SWadView& view, uint32_t block, int32_t slotCount) {
  uint32_t typeCount;
  // The type indexes m_events in EventSlot, which has no bounds check of its own.
  if (!ListFits(view, block, typeCount) || typeCount > uint32_t(EVENT_TYPE_COUNT)) {
    GameFile_Damaged("The event types of object %d do not fit the file", object->m_index);
    return false;
  }
  for (uint32_t type = 0; type < typeCount; ++type) {
    uint32_t list = view.U32(block + 4 + 4 * type), count;
    if (!ListFits(view, list, count)) {
      GameFile_Damaged("The events of object %d do not fit the file", object->m_index);
      return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t entry = view.U32(list + 4 + 4 * k);
      if (!view.Contains(entry, 8)) {
        GameFile_Damaged("An event of object %d lies outside the file", object->m_index);
        return false;
      }
      int32_t subtype = view.I32(entry);
      // A collision subtype is bounded by the object slots: with 10 slots, 0 to 9 pass. EventSlot
      // grows its table to subtype + 1 pointers, so the limit also caps that allocation.
      int32_t limit = type == uint32_t(EVENT_COLLISION) ? slotCount - 1 : kMaxEventSubtype;
      if (subtype < 0 || subtype > limit) {
        GameFile_Damaged("Object %d has an event of type %u with subtype %d", object->m_index, type, subtype);
        return false;
      }
      CObjectEvent*& slot = object->EventSlot(int32_t(type), subtype);
      // The event is stored in the table before it loads, so a failed Load leaks nothing. A
      // repeated subtype loads into the event already there.
      if (!slot) slot = new CObjectEvent();
      if (!slot->Load(entry + 4)) return false;
    }
  }
  return true;
}

// The events follow the fixed part and the shape points. With 4 points they start at record + 112
// at level 9 (80 + 32) and at record + 100 at level 6 (68 + 32). Below level 6 they start at
// record + 32.
bool LoadObjectRecord(CGameObject* object, const SWadView& view, uint32_t record, int32_t slotCount) {
  const int32_t level = Game_FormatLevel;
  if (!view.Contains(record, 32)) {
    GameFile_Damaged("Object %d lies outside the file", object->m_index);
    return false;
  }
  uint32_t sprite = view.U32(record + 4);
  // The top bit counts as a mark only while bits 28 to 30 are clear: 0x80000005 gives sprite 5 and
  // sets the mark, while 0xFFFFFFFF stays whole and becomes -1.
  if ((sprite & 0x70000000u) == 0) {
    if (sprite & 0x80000000u) Object_MarkedSprites = true;
    sprite &= 0x7FFFFFFFu;
  }
  object->m_spriteIndex = static_cast<int32_t>(sprite);
  auto setFlag = [&](uint32_t bit, int32_t value) {
    if (value != 0) object->m_flags |= bit;
    else object->m_flags &= ~bit;
  };
  setFlag(OBJECT_FLAG_VISIBLE, view.I32(record + 8));
  setFlag(OBJECT_FLAG_SOLID, view.I32(record + 12));
  object->m_depth = view.I32(record + 16);
  setFlag(OBJECT_FLAG_PERSISTENT, view.I32(record + 20));
  // Only the index is set here. The pointer waits for Object_LinkParents, since a parent may come
  // later in the chunk.
  object->m_parentIndex = view.I32(record + 24);
  Object_EventsChanged();
  object->m_maskIndex = view.I32(record + 28);

  uint64_t events = uint64_t(record) + 32;
  // Clear leaves the shape fields alone, so they are reset here, before any return that could
  // leave an old count or pointer behind.
  object->m_usesPhysics = false;
  object->m_shapePointCount = 0;
  std::free(object->m_pShapePoints);
  object->m_pShapePoints = nullptr;
  if (level >= 6) {
    uint32_t fixed = level >= 9 ? 80 : 68;
    if (!view.Contains(record, fixed)) {
      GameFile_Damaged("Object %d lies outside the file", object->m_index);
      return false;
    }
    object->m_usesPhysics = view.I32(record + 32) != 0;
    object->m_sensor = view.I32(record + 36) != 0;
    object->m_shape = view.I32(record + 40);
    object->m_density = view.F32(record + 44);
    object->m_restitution = view.F32(record + 48);
    object->m_collisionGroup = view.I32(record + 52);
    object->m_linearDamping = view.F32(record + 56);
    object->m_angularDamping = view.F32(record + 60);
    int32_t points = view.I32(record + 64);
    if (level >= 9) {
      object->m_friction = view.F32(record + 68);
      object->m_awake = view.I32(record + 72) != 0;
      object->m_kinematic = view.I32(record + 76) != 0;
    } else {
      object->m_friction = 0.2f;
      object->m_awake = true;
      object->m_kinematic = false;
    }
    // The sign is tested first, because the cast would turn a negative count into a huge one.
    if (points < 0 || !view.Contains(uint64_t(record) + fixed, uint64_t(points) * 8)) {
      GameFile_Damaged("The shape of object %d does not fit the file", object->m_index);
      return false;
    }
    if (points > 0) {
      object->m_pShapePoints = static_cast<SObjectShapePoint*>(std::malloc(size_t(points) * sizeof(SObjectShapePoint)));
      std::memcpy(object->m_pShapePoints, view.base + record + fixed, size_t(points) * 8);
    }
    object->m_shapePointCount = points;
    events = uint64_t(record) + fixed + uint64_t(points) * 8;
  }
  if (events > view.size) {
    GameFile_Damaged("Object %d lies outside the file", object->m_index);
    return false;
  }
  return LoadEvents(object, view, uint32_t(events), slotCount);
}

}  // namespace

bool CGameObject::LoadFromChunk(uint32_t recordOffset) {
  Clear();
  return LoadObjectRecord(this, Wad_View(), recordOffset, Object_Count);
}

int32_t Object_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "object", count)) return 1;
  if (count > OBJECT_LOAD_LIMIT) {
    GameFile_Damaged("The game has %u object types, more than the runner's limit of %u", count, OBJECT_LOAD_LIMIT);
    return 1;
  }
  // Set before the loop, as LoadFromChunk passes it on as the bound for collision subtypes. Empty
  // slots count too: 10 pointers with 3 zeros give 10 here and 7 types, and Object_Add continues
  // at 10.
  Object_Count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    auto* object = new CGameObject(static_cast<int32_t>(i));
    if (!object->LoadFromChunk(record)) {
      delete object;
      return 1;
    }
    const char* name = nullptr;
    if (!view.ReadString(view.U32(record), name)) {
      delete object;
      GameFile_Damaged("The name of object %u lies outside the file", i);
      return 1;
    }
    object->SetName(name);
    // Entered last, because Insert files the type under its loaded parent index. Until here the
    // loop owns the object and deletes it on failure.
    Object_Enter(static_cast<int32_t>(i), object);
  }
  if (!Object_LinkParents()) GameFile_Damaged("The parents of the object types form a cycle");
  return 1;
}
