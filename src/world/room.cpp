// The room record: construction, clearing, the ROOM record (checked against
// the file) and the run-time edits of its instance and tile records.
#include "world/room.h"
#include "world/physics_links.h"

#include <cmath>
#include <cstring>

#include "drawing/drawing_services.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "rendering/cameras.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"

CGameRoom* Run_Room = nullptr;
int32_t Room_LastInstanceId = 100000;
int32_t Room_LastTileId = 10000000;

CGameRoom* Room_Running() {
  // The room made here stays Run_Room, so later calls answer the same one and the caller does not
  // own it.
  if (!Run_Room) Run_Room = new CGameRoom();
  return Run_Room;
}

namespace {
constexpr uint32_t kRoomRecordSize = 56;     // up to the tiles list
// The last physics field read is the float at 84, so 84 + 4 = 88 bytes must lie in the file.
constexpr uint32_t kPhysicsRecordSize = 88;  // format level 6 and more
constexpr uint32_t kBackgroundSize = 40;
constexpr uint32_t kViewSize = 56;
constexpr uint32_t kInstanceSize = 40;
constexpr uint32_t kTileSize = 48;

// A list {count; count offsets} wholly inside the file, whose entries each
// hold entrySize bytes inside the file.
bool ReadList(const SWadView& view, uint32_t list, uint32_t entrySize, uint32_t& count) {
  // The sums are 64-bit so that a huge count cannot wrap: 0x40000000 entries times 4 would be 0 in
  // 32 bits and pass. Once this holds, the callers read entry fields without testing each one.
  if (!view.ReadU32(list, count) || !view.Contains(uint64_t(list) + 4, uint64_t(count) * 4)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!view.Contains(view.U32(list + 4 + 4 * i), entrySize)) return false;
  return true;
}

// Truncation toward zero, clamped to the 32-bit range (non-finite gives 0).
int32_t TruncI32(double f) {
  // Converting a non-finite or out-of-range double to int32_t is undefined in C++, so those cases
  // are answered before the cast. 2.9 gives 2 and -2.9 gives -2.
  if (!std::isfinite(f)) return 0;
  if (f >= 2147483647.0) return INT32_MAX;
  if (f <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(f);
}

void ReplaceOwnedText(char*& target, const char* text) {
  // Frees before it copies, so text must not point into the old target. A null text leaves target
  // null.
  VM_Free(target);
  target = text ? VM_StrDup(text) : nullptr;
}
}  // namespace

CGameRoom::CGameRoom() = default;

CGameRoom::~CGameRoom() {
  // The room being destroyed is the running room while its events and hooks run. The previous one
  // is put back at the end, or null when it was this very room, so Run_Room never keeps a pointer
  // to the freed object.
  CGameRoom* previous = Run_Room;
  Run_Room = this;
  // (The event lists say whether any object has a clean-up event.)
  if (Run_Version2 && Object_EventCounts[EVENT_CLEANUP][0] > 0) {
    for (CGameInstance* i = m_pFirstActive; i;) {
      // Taken before the event, so the walk can go on even if the event unlinks this instance.
      CGameInstance* next = i->m_pNext;
      if (!i->m_marked && !i->m_deactivated && !i->m_persistent)
        PerformEvent(i, i, i->m_objectIndex, EVENT_CLEANUP, 0);
      i = next;
    }
  }
  // Runs while the instances still exist; Clear deletes them further down.
  if (m_pPhysics && World_PhysicsHooks.roomFreed) World_PhysicsHooks.roomFreed(this);
  VM_Free(m_pCaption);
  // Set to null because Clear frees the same field again; the code text below is treated alike.
  m_pCaption = nullptr;
  VM_Free(m_pCodeText);
  m_pCodeText = nullptr;
  Clear();
  VM_Free(m_pName);
  Run_Room = previous == this ? nullptr : previous;
}

void CGameRoom::Clear() {
  m_lastTileIndex = -1;
  VM_Free(m_pCaption);
  m_pCaption = nullptr;
  m_speed = 30;
  m_width = 640;
  m_height = 480;
  m_persistent = false;
  m_colour = 0xC0C0C0;
  m_showColour = 1;
  for (RoomBackground& b : m_backgrounds) b = RoomBackground{};
  m_viewsEnabled = 0;
  m_clearViewBackground = 0;
  m_clearDisplayBuffer = 0;
  for (RoomView& v : m_views) {
    // The surface id outlives the reset. The camera does not: it is destroyed before the reset
    // overwrites its id with -1, after which it could no longer be found from here.
    int32_t surface = v.surfaceId;
    if (Run_Version2 && v.camera != -1) CCameraManager::Get()->DestroyCamera(v.camera);
    v = RoomView{};
    v.surfaceId = surface;
  }
  VM_Free(m_pCodeText);
  m_pCodeText = nullptr;
  m_physicsWorld = 0;
  // Passing true promises that every instance is deleted right after, so the two deletions have to
  // follow directly.
  FreeLayers(true);
  DeleteActiveInstances();
  DeleteDeactivatedInstances();
  m_createdIds.clear();
  m_hasSource = false;
  m_source = SRoomSource{};
  m_tileRecords.clear();
  m_hasInstanceRecords = false;
  m_instanceRecords.clear();
  m_tiles.clear();
  // clear alone would keep the buffer; this asks the vector to give it back as well.
  m_tiles.shrink_to_fit();
  m_tileCapacity = 0;
}

// Clears the room, reads the fixed fields and then the lists, each one only after ReadList has
// checked it. When it returns false the room holds whatever was read up to the damage.
bool CGameRoom::LoadFromChunk(uint32_t record) {
  Clear();
  SWadView view = Wad_View();
  const int32_t level = Game_FormatLevel;
  const char *name = nullptr, *caption = nullptr;
  // The size test comes first, since the string offsets are themselves read from the record. Below
  // level 6 only the shorter record has to fit.
  if (!view.Contains(record, level >= 6 ? kPhysicsRecordSize : kRoomRecordSize) ||
      !view.ReadString(view.U32(record), name) || !view.ReadString(view.U32(record + 4), caption)) {
    GameFile_Damaged("A room record lies outside the file");
    return false;
  }
  m_hasSource = true;
  m_source.speed = view.I32(record + 16);
  ReplaceOwnedText(m_pName, name);
  ReplaceOwnedText(m_pCaption, caption);
  m_width = view.I32(record + 8);
  m_height = view.I32(record + 12);
  m_speed = view.I32(record + 16);
  m_persistent = view.U32(record + 20) != 0;
  m_colour = view.U32(record + 24);
  m_showColour = view.U32(record + 28) != 0;
  const int32_t creationCode = view.I32(record + 32);
  m_pCreationCode = nullptr;
  if (Code_HasChunk) {
    // With a code chunk the text is an owned empty string even when the room names no code entry;
    // without one it stays null from Clear.
    ReplaceOwnedText(m_pCodeText, "");
    if (creationCode != -1) {
      if (creationCode < 0 || uint32_t(creationCode) >= Code_EntryCount) {
        const SReportName shown = Error_ReportName(name ? name : "", kMessageNameLimit);
        GameFile_Damaged("Room %.*s%s names code entry %d", shown.length, shown.text, shown.marker, creationCode);
        return false;
      }
      m_pCreationCode = Code_GetCodeUnit(Code_AddCodeUnit(creationCode, false));
    }
  }
  const uint32_t flags = view.U32(record + 36);
  // Bit 0 turns views on and bit 1 clears the view background, while bit 2 is inverted: set, it
  // turns the display buffer clearing off. Flags of 5 give 1, 0 and 0 for the three fields.
  m_viewsEnabled = flags & 1;
  m_clearViewBackground = (flags >> 1) & 1;
  m_clearDisplayBuffer = (flags & 4) == 0;

  m_physicsWorld = 0;
  if (level >= 6) {
    m_physicsWorld = view.U32(record + 56) != 0;
    // The file holds gravity as floats but the room keeps whole numbers, so 9.8 becomes 9. Below
    // level 6 the gravity and scale fields keep the values they had.
    m_gravityX = TruncI32(view.F32(record + 76));
    m_gravityY = TruncI32(view.F32(record + 80));
    m_pixelsToMetres = view.F32(record + 84);
  }

  uint32_t count;
  const uint32_t backgrounds = view.U32(record + 40);
  // More entries than ROOM_SLOT_COUNT would write past the fixed array. With fewer, the remaining
  // slots keep the defaults Clear gave them.
  if (!ReadList(view, backgrounds, kBackgroundSize, count) || count > uint32_t(ROOM_SLOT_COUNT)) {
    const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
    GameFile_Damaged("The backgrounds of room %.*s%s do not fit", shown.length, shown.text, shown.marker);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The offsets follow the count, so entry 2 has its offset at backgrounds + 12.
    const uint32_t e = view.U32(backgrounds + 4 + 4 * i);
    RoomBackground& b = m_backgrounds[i];
    b.visible = view.U32(e) != 0;
    b.foreground = view.U32(e + 4) != 0;
    b.index = view.I32(e + 8);
    b.x = float(view.I32(e + 12));
    b.y = float(view.I32(e + 16));
    b.htiled = view.U32(e + 20) != 0;
    b.vtiled = view.U32(e + 24) != 0;
    b.hspeed = float(view.I32(e + 28));
    b.vspeed = float(view.I32(e + 32));
    b.blend = 0xFFFFFF;
    b.alpha = 1;
    int32_t bw, bh;
    // A stretched background is scaled to the room size, which must have been read by now: a width
    // of 320 in a room of 640 gives xscale 2. A size below 1 is not divided by, and the scale
    // stays 1.
    if (view.U32(e + 36) != 0 && Background_GetSize(b.index, bw, bh)) {
      if (bw >= 1) b.xscale = float(m_width) / float(bw);
      if (bh >= 1) b.yscale = float(m_height) / float(bh);
    }
  }

  const uint32_t views = view.U32(record + 44);
  if (!ReadList(view, views, kViewSize, count) || count > uint32_t(ROOM_SLOT_COUNT)) {
    const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
    GameFile_Damaged("The views of room %.*s%s do not fit", shown.length, shown.text, shown.marker);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = view.U32(views + 4 + 4 * i);
    // Clear has already destroyed the slot's former version-2 camera, so the id stored below
    // replaces no live one.
    RoomView& v = m_views[i];
    v.visible = view.U32(e) != 0;
    v.xview = float(view.I32(e + 4));
    v.yview = float(view.I32(e + 8));
    v.wview = float(view.I32(e + 12));
    v.hview = float(view.I32(e + 16));
    v.xport = view.I32(e + 20);
    v.yport = view.I32(e + 24);
    v.wport = view.I32(e + 28);
    v.hport = view.I32(e + 32);
    v.hborder = view.I32(e + 36);
    v.vborder = view.I32(e + 40);
    v.hspeed = view.I32(e + 44);
    v.vspeed = view.I32(e + 48);
    v.object = view.I32(e + 52);
    v.angle = 0;
    // Views of version-2 content draw through a camera of their own.
    if (Run_Version2)
      v.camera = CCameraManager::Get()
                     ->CreateFromView(v.xview, v.yview, v.wview, v.hview, float(v.hspeed), float(v.vspeed),
                                      float(v.hborder), float(v.vborder), v.object)
                     ->m_id;
  }

  const uint32_t instances = view.U32(record + 48);
  if (!ReadList(view, instances, kInstanceSize, count)) {
    const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
    GameFile_Damaged("The instances of room %.*s%s do not fit", shown.length, shown.text, shown.marker);
    return false;
  }
  // Decided by the count, so an empty list counts as none. The tile list further down goes by its
  // offset instead: a non-zero offset to an empty list still counts as present.
  m_hasInstanceRecords = count != 0;
  m_source.hasInstanceList = count != 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = view.U32(instances + 4 + 4 * i);
    RoomInstanceRecord r;
    r.x = view.I32(e);
    r.y = view.I32(e + 4);
    r.objectIndex = view.I32(e + 8);
    // The id is the file's own; Room_LastInstanceId is not moved here.
    r.id = view.I32(e + 12);
    const int32_t creation = view.I32(e + 16), preCreate = view.I32(e + 36);
    // Both codes are checked before either is entered in the code-unit table, so a refused record
    // adds no unit of its own. -1 means no code.
    for (int32_t code : {creation, preCreate}) {
      if (code != -1 && (code < 0 || uint32_t(code) >= Code_EntryCount) && Code_HasChunk) {
        const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
        GameFile_Damaged("An instance of room %.*s%s names code entry %d", shown.length, shown.text, shown.marker,
                         code);
        return false;
      }
    }
    r.xscale = view.F32(e + 20);
    r.yscale = view.F32(e + 24);
    r.colour = view.U32(e + 28);
    r.rotation = view.F32(e + 32);
    r.creationCode = Code_AddCodeUnit(creation, false);
    r.preCreateCode = Code_AddCodeUnit(preCreate, false);
    m_instanceRecords.push_back(r);
  }

  const uint32_t tiles = view.U32(record + 52);
  if (!ReadList(view, tiles, kTileSize, count)) {
    const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
    GameFile_Damaged("The tiles of room %.*s%s do not fit", shown.length, shown.text, shown.marker);
    return false;
  }
  m_source.hasTileList = tiles != 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = view.U32(tiles + 4 + 4 * i);
    RoomTileRecord t;
    t.x = view.I32(e);
    t.y = view.I32(e + 4);
    t.background = view.I32(e + 8);
    t.left = view.I32(e + 12);
    t.top = view.I32(e + 16);
    t.width = view.I32(e + 20);
    t.height = view.I32(e + 24);
    t.depth = view.I32(e + 28);
    t.id = view.I32(e + 32);
    t.xscale = view.F32(e + 36);
    t.yscale = view.F32(e + 40);
    t.colour = view.U32(e + 44);
    m_tileRecords.push_back(t);
  }

  // Version-2 rooms list their layers at 88.
  if (static_cast<int32_t>(flags) >> 16 > 1) {
    // The check at the top covered at most 88 bytes, and the layer offset takes the next four,
    // hence 92. The branch needs more than 1 in the upper half of the flags: 0x20000 gives 2 and
    // enters, 0x10007 gives 1 and does not.
    if (!view.Contains(record, 92) || !LoadLayers(view.U32(record + 88))) {
      const SReportName shown = Error_ReportName(m_pName ? m_pName : "", kMessageNameLimit);
      GameFile_Damaged("The layers of room %.*s%s do not fit", shown.length, shown.text, shown.marker);
      return false;
    }
  }
  return true;
}

void CGameRoom::CreateEmptySource() {
  m_hasSource = true;
  // Both lists are marked present although they are empty, and the speed matches the default of
  // 30.
  m_source = SRoomSource{30, true, true};
  m_tileRecords.clear();
  m_hasInstanceRecords = false;
  m_instanceRecords.clear();
}

int32_t CGameRoom::AddInstanceRecord(int32_t objectIndex, float x, float y) {
  RoomInstanceRecord r;
  // Records hold whole positions, so the fraction is dropped toward zero: 12.7 becomes 12 and -0.5
  // becomes 0.
  r.x = TruncI32(x);
  r.y = TruncI32(y);
  r.objectIndex = objectIndex;
  // Counted up before use, so a counter at 100000 gives 100001. Created instances draw on the same
  // counter, which keeps their ids apart from those of records.
  r.id = ++Room_LastInstanceId;
  m_instanceRecords.push_back(r);
  m_hasInstanceRecords = true;
  m_source.hasInstanceList = true;  // copies of the room take the new list
  return r.id;
}

int32_t CGameRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                                 float x, float y, int32_t depth, float xscale, float yscale, uint32_t colour) {
  RoomTileRecord t;
  t.x = TruncI32(x);
  t.y = TruncI32(y);
  t.background = background;
  t.left = left;
  t.top = top;
  t.width = width;
  t.height = height;
  t.depth = depth;
  // Tiles count on a variable of their own, so 10000000 is followed by 10000001 whatever instances
  // are made.
  t.id = ++Room_LastTileId;
  t.xscale = xscale;
  t.yscale = yscale;
  t.colour = colour;
  m_tileRecords.push_back(t);
  // Needed for a room whose record had no tile list, which would otherwise still be marked as
  // having none.
  m_source.hasTileList = true;
  return t.id;
}

// Leaves m_source.hasTileList alone, so a list that was present stays present, only empty.
void CGameRoom::ClearTileRecords() { m_tileRecords.clear(); }

// The flags and the id counter stay as they are, so records added later go on from the next id
// instead of taking up the cleared ones.
void CGameRoom::ClearInstanceRecords() { m_instanceRecords.clear(); }
