// The object and room chunks of a written game.
#include "game_writer_internal.h"
#include "game_writer_layers.h"

namespace gamewriter {

namespace {

// An event whose type is outside 0 to 14 matches none of these slots in WriteObject, so it is not
// written.
constexpr int32_t kEventTypes = 15;

void WriteF32(CChunk& c, float value) { c.F32(value); }

// An event entry {subtype; action list {1; offset}} whose one action record
// holds the code index at byte 32.
void WriteEventEntry(CChunk& c, uint32_t entryAt, const SGameEvent& event) {
  // entryAt must be the chunk's size at this point, because the action record is placed by
  // arithmetic: three 4-byte words come first, so it starts at entryAt + 12. The record is 32 zero
  // bytes, the code index and 4 more zero bytes, which makes an entry 52 bytes long.
  c.I32(event.subtype);
  c.U32(1);
  c.LocalRef(entryAt + 12);
  c.Zeros(32);
  c.I32(int32_t(event.code));
  c.Zeros(4);
}

void WriteObject(CChunk& c, const SGameDescription& g, const SGameObject& object) {
  uint32_t start = c.Size();
  c.StringRef(object.name);
  c.I32(object.sprite);
  c.I32(object.visible);
  c.I32(object.solid);
  c.I32(object.depth);
  c.I32(object.persistent);
  c.I32(object.parentIndex);
  c.I32(object.mask);
  // Below level 6 the mask is followed directly by the event block. Level 6 adds the physics words
  // and level 9 three more among them.
  if (g.formatLevel >= 6) {
    c.I32(object.usesPhysics);
    c.I32(object.sensor);
    c.I32(object.shape);
    WriteF32(c, object.density);
    WriteF32(c, object.restitution);
    c.I32(object.group);
    WriteF32(c, object.linearDamping);
    WriteF32(c, object.angularDamping);
    // Counts x, y pairs, and stands before the level 9 words while the points come after them.
    // Five floats give a count of 2, and the loop below also stops after two pairs, so count and
    // data agree and the odd float is dropped.
    c.I32(int32_t(object.shapePoints.size() / 2));
    if (g.formatLevel >= 9) {
      WriteF32(c, object.friction);
      c.I32(object.awake);
      c.I32(object.kinematic);
    }
    for (size_t i = 0; i + 1 < object.shapePoints.size(); i += 2) {
      WriteF32(c, object.shapePoints[i]);
      WriteF32(c, object.shapePoints[i + 1]);
    }
  }
  // Event block: the type table, then each type's list, then the entries.
  uint32_t typesAt = c.Size();
  c.U32(kEventTypes);
  // The lists vary in length, so their positions are unknown here; the slots are held with zeros
  // and set as each list begins.
  c.Zeros(4 * kEventTypes);
  for (int32_t type = 0; type < kEventTypes; ++type) {
    std::vector<const SGameEvent*> events;
    for (const SGameEvent& event : object.events) {
      if (event.type == type) events.push_back(&event);
    }
    // The slot of type 3 is at typesAt + 16, past the count and three slots. A type without events
    // still gets its slot set, to a list whose count is 0.
    c.SetLocalRef(typesAt + 4 + 4 * uint32_t(type), c.Size());
    c.U32(uint32_t(events.size()));
    uint32_t listAt = c.Size();
    c.Zeros(4 * events.size());
    for (size_t i = 0; i < events.size(); ++i) {
      c.SetLocalRef(listAt + 4 * uint32_t(i), c.Size());
      WriteEventEntry(c, c.Size(), *events[i]);
    }
  }
  (void)start;
}

void WriteRoom(CChunk& c, const SGameDescription& g, const SGameRoom& room) {
  // Taken before the first write, since the list slots are found by their distance from it.
  uint32_t start = c.Size();
  c.StringRef(room.name);
  c.StringRef(room.caption.empty() ? nullptr : &room.caption);
  c.I32(room.width);
  c.I32(room.height);
  c.I32(room.speed);
  c.I32(room.persistent);
  c.U32(room.colour);
  c.I32(1);  // show colour
  c.I32(room.creationCode);
  c.U32(room.layers.empty() ? 0u : 2u << 16);  // flags: no views; version-2 layers when described
  // Ten 4-byte words precede these slots, which puts them at start + 40, 44, 48 and 52. Adding or
  // removing a word above means changing those four offsets in the SetLocalRef calls below.
  c.Zeros(16);  // the four lists, set below
  c.I32(room.physics);  // physics world
  c.Zeros(16);          // the four words not read
  WriteF32(c, room.gravityX);
  WriteF32(c, room.gravityY);
  WriteF32(c, room.pixelsToMetres);
  // The extra word exists only in a room with layers. It is reserved before the first list so that
  // it stays in the fixed head, and WriteRoomLayers is given its position at the end.
  const uint32_t layersSlot = c.Size();
  if (!room.layers.empty()) c.U32(0);

  c.SetLocalRef(start + 40, c.Size());
  c.U32(8);
  uint32_t backgroundsAt = c.Size();
  c.Zeros(4 * 8);
  // The eight records are written for every room, 40 bytes each, with nothing set but the index of
  // -1.
  for (uint32_t i = 0; i < 8; ++i) {
    c.SetLocalRef(backgroundsAt + 4 * i, c.Size());
    c.Zeros(8);
    c.I32(-1);  // background index
    c.Zeros(28);
  }
  c.SetLocalRef(start + 44, c.Size());
  c.U32(8);
  uint32_t viewsAt = c.Size();
  c.Zeros(4 * 8);
  for (uint32_t i = 0; i < 8; ++i) {
    c.SetLocalRef(viewsAt + 4 * i, c.Size());
    c.I32(0);  // visible
    c.I32(0);
    c.I32(0);
    c.I32(room.width);
    c.I32(room.height);
    c.I32(0);
    c.I32(0);
    c.I32(room.width);
    c.I32(room.height);
    c.I32(32);
    c.I32(32);
    c.I32(-1);
    c.I32(-1);
    c.I32(-1);  // object followed
  }
  c.SetLocalRef(start + 48, c.Size());
  c.U32(uint32_t(room.instances.size()));
  uint32_t instancesAt = c.Size();
  c.Zeros(4 * room.instances.size());
  for (size_t i = 0; i < room.instances.size(); ++i) {
    const SGameInstance& instance = room.instances[i];
    c.SetLocalRef(instancesAt + 4 * uint32_t(i), c.Size());
    c.I32(instance.x);
    c.I32(instance.y);
    c.I32(instance.objectIndex);
    c.I32(instance.id);
    c.I32(instance.creationCode);
    WriteF32(c, 1.0f);
    WriteF32(c, 1.0f);
    c.U32(0xFFFFFFFF);
    WriteF32(c, 0.0f);
    c.I32(instance.preCreateCode);
  }
  // The fourth list has no entries, but its slot still has to point at a count.
  c.SetLocalRef(start + 52, c.Size());
  c.U32(0);
  if (!room.layers.empty()) WriteRoomLayers(c, room, layersSlot);
  (void)g;
}

// A list chunk {count; offsets} whose records follow it.
template <typename Item, typename Write>
void WriteList(CChunk& c, const std::vector<Item>& items, Write&& write) {
  c.U32(uint32_t(items.size()));
  uint32_t listAt = c.Size();
  c.Zeros(4 * items.size());
  // Each slot is set just before its record is written, while the chunk's size is still the
  // record's start. The callback must therefore append to this same chunk. An empty list is only
  // its count of 0.
  for (size_t i = 0; i < items.size(); ++i) {
    c.SetLocalRef(listAt + 4 * uint32_t(i), c.Size());
    write(items[i]);
  }
}

// A timeline record {name; count; (time, action list) pairs}, then each
// moment's action list {1; offset} with its action record.
void WriteTimeline(CChunk& c, const SGameTimeline& timeline) {
  c.StringRef(timeline.name);
  c.U32(uint32_t(timeline.moments.size()));
  uint32_t pairsAt = c.Size();
  // All pairs go out first because they must lie side by side; the action lists follow, and their
  // offsets are filled in afterwards.
  for (const SGameMoment& moment : timeline.moments) {
    c.I32(moment.time);
    c.U32(0);
  }
  for (size_t i = 0; i < timeline.moments.size(); ++i) {
    // A pair is 8 bytes with the offset in its second half, so moment 2 has its slot at pairsAt +
    // 20.
    c.SetLocalRef(pairsAt + 8 * uint32_t(i) + 4, c.Size());
    uint32_t listAt = c.Size();
    c.U32(1);
    c.LocalRef(listAt + 8);
    c.Zeros(32);
    c.I32(int32_t(timeline.moments[i].code));
    c.Zeros(4);
  }
}

}  // namespace

// Picks the record writer by the chunk's id; for an id other than these three nothing is written.
void WriteWorldChunk(CChunk& c, const SGameDescription& g) {
  if (c.Id() == "TMLN") WriteList(c, g.timelines, [&](const SGameTimeline& timeline) { WriteTimeline(c, timeline); });
  if (c.Id() == "OBJT") WriteList(c, g.objects, [&](const SGameObject& object) { WriteObject(c, g, object); });
  if (c.Id() == "ROOM") WriteList(c, g.rooms, [&](const SGameRoom& room) { WriteRoom(c, g, room); });
}

}  // namespace gamewriter
