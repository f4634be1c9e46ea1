// What the drawing layer reaches of the running room: its legacy tiles for
// the tile built-ins, and the drawing of its background slots and tiles for
// the room draw.
#include "drawing/background.h"
#include "drawing/room_tiles.h"
#include "drawing/sprite.h"
#include "foundation/run_globals.h"
#include "world/room.h"
#include "world/room_draw.h"
#include "world/room_tile_hooks.h"

namespace {

// The initialiser is positional, so its order must follow the members of STileFields. The stored
// visible number becomes a bool here, and SetRoomTile and AddRoomTile turn it back into 1 or 0.
STileFields FieldsOf(const RoomTile& t) {
  return STileFields{t.x,     t.y,      t.background, t.left,  t.top,   t.width, t.height,
                     t.depth, t.id,     t.xscale,     t.yscale, t.blend, t.alpha, t.visible != 0};
}

// The 0 for no running room makes the range checks of GetRoomTile and SetRoomTile refuse every
// index, which is why neither tests Run_Room itself.
int32_t RoomTileCount() { return Run_Room ? Run_Room->TileCount() : 0; }

bool GetRoomTile(int32_t index, STileFields& out) {
  if (index < 0 || index >= RoomTileCount()) return false;
  out = FieldsOf(Run_Room->Tiles()[size_t(index)]);
  return true;
}

void SetRoomTile(int32_t index, const STileFields& f) {
  if (index < 0 || index >= RoomTileCount()) return;
  // The room's own (non-const) tile, changed in place.
  RoomTile& t = const_cast<RoomTile&>(Run_Room->Tiles()[size_t(index)]);
  // The tile keeps its stored id: one carried in the fields is ignored, so writing back changed
  // fields cannot renumber the tile.
  const int32_t id = t.id;
  t = RoomTile{f.x, f.y, f.background, f.left, f.top, f.width, f.height, f.depth, id, f.xscale, f.yscale, f.blend,
               f.alpha, uint8_t(f.visible ? 1 : 0)};
}

// The fields' id is not used here either: AddTile gets 0 in its place and its answer is passed on,
// with -1 for no running room.
int32_t AddRoomTile(const STileFields& f) {
  if (!Run_Room) return -1;
  return Run_Room->AddTile(RoomTile{f.x, f.y, f.background, f.left, f.top, f.width, f.height, f.depth, 0, f.xscale,
                                    f.yscale, f.blend, f.alpha, uint8_t(f.visible ? 1 : 0)});
}

// A background slot: tiled over the view's rectangle (version-2 content
// draws frame 0 of the sprite of that index).
void DrawSlot(const RoomBackground& b, const float* rect) {
  // Run_Version2 decides whether the slot's index is looked up among sprites or backgrounds; an
  // index that finds nothing there draws nothing. rect must hold four floats, passed on in order.
  if (Run_Version2) {
    if (const CSprite* sprite = Sprite_Get(b.index))
      sprite->DrawTiled(0, b.htiled, b.vtiled, b.blend, b.x, b.y, b.xscale, b.yscale, rect[0], rect[1], rect[2],
                        rect[3], b.alpha);
    return;
  }
  if (const CBackground* background = Background_Get(b.index))
    background->DrawTiled(b.htiled, b.vtiled, b.blend, b.x, b.y, b.xscale, b.yscale, rect[0], rect[1], rect[2],
                          rect[3], b.alpha);
}

// A legacy tile: its part of the background.
void DrawLegacyTile(const RoomTile& t) {
  if (const CBackground* background = Background_Get(t.background))
    background->DrawPart(t.blend, float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale,
                         t.yscale, t.alpha);
}

}  // namespace

// Each tile operation looks at Run_Room when it is called, not here, so registering needs no
// running room and the operations follow a change of room.
void RoomTiles_RegisterHooks() {
  SRoomTileOps ops;
  ops.count = RoomTileCount;
  ops.find = [](int32_t id) { return Run_Room ? Run_Room->FindTile(id) : -1; };
  ops.get = GetRoomTile;
  ops.set = SetRoomTile;
  ops.add = AddRoomTile;
  ops.removeAt = [](int32_t index) {
    if (Run_Room) Run_Room->DeleteTileAt(index);
  };
  ops.setLayerVisible = [](float depth, bool visible) {
    if (!Run_Room) return;
    if (visible) Run_Room->ShowTileLayer(depth);
    else Run_Room->HideTileLayer(depth);
  };
  ops.removeLayer = [](float depth) {
    if (Run_Room) Run_Room->DeleteTileLayer(depth);
  };
  ops.shiftLayer = [](float depth, float dx, float dy) {
    if (Run_Room) Run_Room->ShiftTileLayer(depth, dx, dy);
  };
  ops.findInLayer = [](float depth, float x, float y) { return Run_Room ? Run_Room->FindTileInLayer(depth, x, y) : -1; };
  ops.removeAtPoint = [](float depth, float x, float y) {
    if (Run_Room) Run_Room->DeleteTilesAt(depth, x, y);
  };
  ops.setLayerDepth = [](float depth, float newDepth) {
    if (Run_Room) Run_Room->SetTileLayerDepth(depth, newDepth);
  };
  Drawing_SetRoomTileOps(ops);
  // The items in place are read, two are replaced and the whole is set again, so any others keep
  // their values. Setting a fresh SRoomDrawItems would lose them.
  SRoomDrawItems items = Room_GetDrawItems();
  items.background = DrawSlot;
  items.tile = DrawLegacyTile;
  Room_SetDrawItems(items);
}
