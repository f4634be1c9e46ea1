// The saved-game record of a running room: settings, background and view
// slots, run-time tiles, layers, then the active and deactivated instances.
#include <unordered_set>

#include "foundation/console.h"
#include "foundation/value_helpers.h"
#include "library/saved_records.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// Smallest records in bytes (items of four bytes, texts of at least one).
constexpr int32_t kTileBytes = 14 * 4;
// Comes to 61 bytes: fifteen items of four bytes and one byte for an empty text.
constexpr int32_t kLayerBytes = 4 + 1 + 10 * 4 + 4 * 4;
constexpr int32_t kInstanceBytes = 64 * 4;

char* TextCopy(const std::string& text) { return VM_StrDup(text.c_str()); }

// A new instance read from the record, or null (nothing left behind) when
// the record is damaged.
CGameInstance* ReadSavedInstance(IBuffer* b) {
  // The id and object type are placeholders that the record replaces. On failure the instance is
  // deleted here, so the caller gets null and has nothing to free.
  auto* instance = new CGameInstance(0, 0, false, 0, 0);
  if (instance->Deserialise(b, false)) return instance;
  delete instance;
  return nullptr;
}

}  // namespace

// Writes thirteen items in a fixed order. RoomBackground_Deserialise reads them back purely by
// position, so the two must change together.
void RoomBackground_Serialise(const RoomBackground& g, IBuffer* b) {
  Saved_WriteFlag(b, g.visible);
  Saved_WriteFlag(b, g.foreground);
  Saved_WriteS32(b, g.index);
  Saved_WriteF32(b, g.x);
  Saved_WriteF32(b, g.y);
  Saved_WriteFlag(b, g.htiled);
  Saved_WriteFlag(b, g.vtiled);
  Saved_WriteF32(b, g.hspeed);
  Saved_WriteF32(b, g.vspeed);
  Saved_WriteF32(b, g.xscale);
  Saved_WriteF32(b, g.yscale);
  Saved_WriteS32(b, static_cast<int32_t>(g.blend));
  Saved_WriteF32(b, g.alpha);
}

// The fields are assigned as they are read and ok is looked at once, at the end, so a false result
// can leave the slot partly overwritten.
bool RoomBackground_Deserialise(RoomBackground& g, IBuffer* b) {
  SSavedReader r{b};
  g.visible = r.Flag();
  g.foreground = r.Flag();
  g.index = r.S32();
  g.x = r.F32();
  g.y = r.F32();
  g.htiled = r.Flag();
  g.vtiled = r.Flag();
  g.hspeed = r.F32();
  g.vspeed = r.F32();
  g.xscale = r.F32();
  g.yscale = r.F32();
  g.blend = static_cast<uint32_t>(r.S32());
  g.alpha = r.F32();
  return r.ok;
}

void RoomView_Serialise(const RoomView& v, IBuffer* b) {
  Saved_WriteFlag(b, v.visible);
  // The view's position and size are floats stored as whole numbers, so the fraction is dropped:
  // 12.75 is saved as 12 and comes back as 12.0.
  Saved_WriteS32(b, static_cast<int32_t>(v.xview));
  Saved_WriteS32(b, static_cast<int32_t>(v.yview));
  Saved_WriteS32(b, static_cast<int32_t>(v.wview));
  Saved_WriteS32(b, static_cast<int32_t>(v.hview));
  Saved_WriteS32(b, v.xport);
  Saved_WriteS32(b, v.yport);
  Saved_WriteS32(b, v.wport);
  Saved_WriteS32(b, v.hport);
  Saved_WriteF32(b, v.angle);
  Saved_WriteS32(b, v.hborder);
  Saved_WriteS32(b, v.vborder);
  Saved_WriteS32(b, v.hspeed);
  Saved_WriteS32(b, v.vspeed);
  Saved_WriteS32(b, v.object);
  Saved_WriteS32(b, v.surfaceId);
  Saved_WriteS32(b, v.camera);
}

bool RoomView_Deserialise(RoomView& v, IBuffer* b) {
  SSavedReader r{b};
  v.visible = r.Flag();
  v.xview = static_cast<float>(r.S32());
  v.yview = static_cast<float>(r.S32());
  v.wview = static_cast<float>(r.S32());
  v.hview = static_cast<float>(r.S32());
  v.xport = r.S32();
  v.yport = r.S32();
  v.wport = r.S32();
  v.hport = r.S32();
  v.angle = r.F32();
  v.hborder = r.S32();
  v.vborder = r.S32();
  v.hspeed = r.S32();
  v.vspeed = r.S32();
  v.object = r.S32();
  v.surfaceId = r.S32();
  v.camera = r.S32();
  return r.ok;
}

// These fourteen items are what kTileBytes counts (14 * 4 = 56), so a field added or removed here
// changes that constant and the reader too.
void RoomTile_Serialise(const RoomTile& t, IBuffer* b) {
  Saved_WriteF32(b, t.x);
  Saved_WriteF32(b, t.y);
  Saved_WriteS32(b, t.background);
  Saved_WriteS32(b, t.left);
  Saved_WriteS32(b, t.top);
  Saved_WriteS32(b, t.width);
  Saved_WriteS32(b, t.height);
  Saved_WriteF32(b, t.depth);
  Saved_WriteS32(b, t.id);
  Saved_WriteF32(b, t.xscale);
  Saved_WriteF32(b, t.yscale);
  Saved_WriteS32(b, static_cast<int32_t>(t.blend));
  Saved_WriteF32(b, t.alpha);
  Saved_WriteFlag(b, t.visible);
}

bool RoomTile_Deserialise(RoomTile& t, IBuffer* b) {
  SSavedReader r{b};
  t.x = r.F32();
  t.y = r.F32();
  t.background = r.S32();
  t.left = r.S32();
  t.top = r.S32();
  t.width = r.S32();
  t.height = r.S32();
  t.depth = r.F32();
  t.id = r.S32();
  t.xscale = r.F32();
  t.yscale = r.F32();
  t.blend = static_cast<uint32_t>(r.S32());
  t.alpha = r.F32();
  t.visible = r.Flag();
  return r.ok;
}

void CGameRoom::Serialise(IBuffer* b, int32_t* leftOut) {
  // A physics world from the game file's setting or made by a script: its
  // bodies, velocities and joints have no record.
  if (m_physicsWorld || m_pPhysics) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
  Saved_WriteText(b, m_pCaption);
  Saved_WriteS32(b, m_width);
  Saved_WriteS32(b, m_height);
  Saved_WriteS32(b, m_speed);
  Saved_WriteFlag(b, m_persistent);
  Saved_WriteU32(b, m_colour);
  Saved_WriteFlag(b, m_showColour);
  Saved_WriteText(b, m_pCodeText);
  for (const RoomBackground& g : m_backgrounds) RoomBackground_Serialise(g, b);
  Saved_WriteFlag(b, m_viewsEnabled);
  for (const RoomView& v : m_views) RoomView_Serialise(v, b);
  Saved_WriteS32(b, TileCount());
  for (const RoomTile& t : m_tiles) RoomTile_Serialise(t, b);
  // The reader takes exactly this many layer records, so the count has to agree with the linked
  // list walked next.
  Saved_WriteS32(b, m_layerCount);
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext) CRoomLayer::Serialise(l, b);
  for (CGameInstance* first : {m_pFirstActive, m_pFirstDeactivated}) {
    int32_t all = 0, kept = 0;
    // The number of records comes before the records, hence a first pass that only counts. With
    // five instances of which two have a type outside the table, 3 is written and leftOut grows by
    // 2.
    for (CGameInstance* i = first; i; i = i->m_pNext, ++all) kept += i->TypeInTable() ? 1 : 0;
    Saved_WriteS32(b, kept);
    for (CGameInstance* i = first; i; i = i->m_pNext)
      if (i->TypeInTable()) i->Serialise(b);
    // Adds to the caller's number for each list in turn, so the caller sets the starting value. A
    // null leftOut skips the tally.
    if (leftOut) *leftOut += all - kept;
  }
}

// Reads the sections in the order Serialise wrote them. A false result leaves the room partly
// filled, with the instances read so far still linked in its lists. The nested readers have an ok
// of their own, so their failures come back as return values.
bool CGameRoom::Deserialise(IBuffer* b, bool current, int32_t* leftOut) {
  SSavedReader r{b};
  std::string caption, codeText;
  r.Text(caption);
  m_width = r.S32();
  m_height = r.S32();
  m_speed = r.S32();
  m_persistent = r.Flag();
  m_colour = r.U32();
  m_showColour = r.Flag();
  r.Text(codeText);
  // Tested before the old texts are freed, so a record damaged this early leaves the caption and
  // code text as they were, though the numbers above are already replaced.
  if (!r.ok) return false;
  VM_Free(m_pCaption);
  m_pCaption = TextCopy(caption);
  VM_Free(m_pCodeText);
  m_pCodeText = TextCopy(codeText);
  for (RoomBackground& g : m_backgrounds)
    if (!RoomBackground_Deserialise(g, b)) return false;
  m_viewsEnabled = r.Flag();
  if (!r.ok) return false;
  for (RoomView& v : m_views)
    if (!RoomView_Deserialise(v, b)) return false;

  // The count is tested before anything is reserved, so a refused one leaves the old tiles in
  // place.
  const int32_t tiles = r.Count(kTileBytes);
  if (!r.ok) return false;
  m_tiles.clear();
  m_tiles.shrink_to_fit();
  // The capacity equals the count, so the next AddTile raises it: 30 loaded tiles give a capacity
  // of 40.
  m_tileCapacity = tiles;
  m_tiles.reserve(size_t(tiles));
  for (int32_t t = 0; t < tiles; ++t) {
    // As AddTile, but the tile keeps its saved id and the counter stays.
    RoomTile tile;
    if (!RoomTile_Deserialise(tile, b)) return false;
    m_tiles.push_back(tile);
    m_lastTileIndex = TileCount() - 1;
  }

  const int32_t layers = r.Count(kLayerBytes);
  // A failed layer marks r as failed, which also skips the instance loops and leads to the false
  // return after them.
  for (int32_t l = 0; l < layers && r.ok; ++l)
    if (!CRoomLayer::Deserialise(this, b)) r.Fail();

  // Ids are unique within a room; a record that repeats one is damaged. Each
  // instance goes on the list its own flag names: one deactivated or
  // activated by the event that saved was still on the other list, waiting
  // for the end of the event to move it.
  std::unordered_set<int32_t> ids;
  for (int list = 0; list < 2 && r.ok; ++list) {
    const int32_t count = r.Count(kInstanceBytes);
    for (int32_t n = 0; n < count && r.ok; ++n) {
      CGameInstance* instance = ReadSavedInstance(b);
      // Tested before the id is noted, so a dropped instance does not reserve its id. A null falls
      // through to the damage test below.
      if (instance && !instance->TypeInTable()) {
        delete instance;
        if (leftOut) ++*leftOut;
        continue;
      }
      if (!instance || !ids.insert(instance->m_id).second) {
        delete instance;
        return false;
      }
      // PlaceActive sorts by depth and puts equal depths after one another, so those keep their
      // order in the record. Neither branch enters the id in the global table.
      if (instance->m_deactivated) AppendDeactivated(instance);
      else PlaceActive(instance);
    }
  }
  if (!r.ok) return false;
  // Only the current room's instances join the type lists, the id table and the layers. For
  // another room that work is still to be done.
  if (current) AdoptLoadedInstances();
  return true;
}

// Needs the layers and both instance lists already loaded, since it walks them all.
void CGameRoom::AdoptLoadedInstances() {
  // Saved layers hold only elements that need no binding.
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext)
    for (CLayerElement* e = l->m_pFirst; e; e = e->next)
      if (e->kind != LAYER_ELEMENT_INSTANCE && e->kind != LAYER_ELEMENT_TILE_GRID) e->ready = 1;
  for (CGameInstance* list : {m_pFirstActive, m_pFirstDeactivated}) {
    for (CGameInstance* i = list; i; i = i->m_pNext) {
      i->SyncTypeLists();
      // A negative id is added without a lookup. Any other is added only when the table has no
      // entry for it, so an existing entry stays.
      if (i->m_id < 0 || !Instance_Find(i->m_id)) Instance_AddId(i);
      AddInstanceToLayer(i);
    }
  }
}

// Accepts null. Both lists are emptied while the room still exists, because each removal unlinks
// the instance from the room's own lists and layers. The room is freed at the end, so the caller
// must drop its pointer.
void Room_DeleteQuietly(CGameRoom* room) {
  if (!room) return;
  room->DeleteActiveInstances();
  room->DeleteDeactivatedInstances();
  delete room;
}
