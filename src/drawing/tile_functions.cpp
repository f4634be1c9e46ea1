// The legacy tile built-ins over the running room's tiles: adding, deleting,
// listing, the fields by tile id and the layer operations by depth.
#include <vector>

#include "drawing/background.h"
#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "drawing/room_tiles.h"
#include "drawing/value_results.h"
#include "foundation/console.h"

namespace {

// The room's side of the tile built-ins, reached only through these callbacks. The ones that start
// an operation are tested for null before use; get, set and removeAt are not, so a table that can
// yield an index through find, count, add or findInLayer must provide them too.
SRoomTileOps g_Ops;

// Without a count callback the room counts as having no tiles, so the loops and range checks below
// never reach get.
int32_t Count() { return g_Ops.count ? g_Ops.count() : 0; }

// The index of the tile named by argument 0, or -1 after the report.
int32_t TileArg(const SDrawArgs& a) {
  // Scripts name a tile by its id, while the callbacks work on its index in the list. The index is
  // looked up anew for each call and not kept.
  const int32_t id = a.Int(0);
  const int32_t index = g_Ops.find ? g_Ops.find(id) : -1;
  if (index < 0) Error_ShowRuntime("Tile does not exist.", false);
  return index;
}

// A getter: the field of the tile of argument 0, else 0 after the report.
template <typename F>
void Get(SValue& result, int argc, SValue* args, F&& field) {
  // Works on a copy of the fields filled by get. The result is written only when both the lookup
  // and the read succeed.
  SDrawArgs a{argc, args};
  const int32_t index = TileArg(a);
  STileFields t;
  if (index >= 0 && g_Ops.get(index, t)) SValue_SetReal(result, double(field(t)));
}

// A setter: the change applied to the tile of argument 0.
template <typename F>
void Set(int argc, SValue* args, F&& change) {
  // Reads all the fields, lets the lambda change some and writes the whole set back, so fields the
  // lambda does not touch keep their values. An unknown tile is reported by TileArg and nothing is
  // written.
  SDrawArgs a{argc, args};
  const int32_t index = TileArg(a);
  STileFields t;
  if (index < 0 || !g_Ops.get(index, t)) return;
  change(a, t);
  g_Ops.set(index, t);
}

// The ids of the tiles that pass, in list order.
template <typename F>
void Ids(SValue& result, F&& pass) {
  // When tiles exist but none passes, the result is an array of length 0, not the plain 0 of a
  // room without tiles.
  std::vector<double> ids;
  STileFields t;
  for (int32_t i = 0; i < Count(); ++i)
    if (g_Ops.get(i, t) && pass(t)) ids.push_back(double(t.id));
  MakeRealArray(result, int32_t(ids.size()), ids.data());
}

}  // namespace

// Keeps a copy of the table, and a later call replaces it as a whole.
void Drawing_SetRoomTileOps(const SRoomTileOps& ops) { g_Ops = ops; }

VANTOR_BUILTIN(F_TILE_Get_X) { Get(result, argc, args, [](const STileFields& t) { return t.x; }); }
VANTOR_BUILTIN(F_TILE_Get_Y) { Get(result, argc, args, [](const STileFields& t) { return t.y; }); }
VANTOR_BUILTIN(F_TILE_Get_Left) { Get(result, argc, args, [](const STileFields& t) { return t.left; }); }
VANTOR_BUILTIN(F_TILE_Get_Top) { Get(result, argc, args, [](const STileFields& t) { return t.top; }); }
VANTOR_BUILTIN(F_TILE_Get_Width) { Get(result, argc, args, [](const STileFields& t) { return t.width; }); }
VANTOR_BUILTIN(F_TILE_Get_Height) { Get(result, argc, args, [](const STileFields& t) { return t.height; }); }
VANTOR_BUILTIN(F_TILE_Get_Depth) { Get(result, argc, args, [](const STileFields& t) { return t.depth; }); }
VANTOR_BUILTIN(F_TILE_Get_Visible) {
  Get(result, argc, args, [](const STileFields& t) { return t.visible ? 1 : 0; });
}
VANTOR_BUILTIN(F_TILE_Get_Xscale) { Get(result, argc, args, [](const STileFields& t) { return t.xscale; }); }
VANTOR_BUILTIN(F_TILE_Get_Yscale) { Get(result, argc, args, [](const STileFields& t) { return t.yscale; }); }
VANTOR_BUILTIN(F_TILE_Get_Blend) { Get(result, argc, args, [](const STileFields& t) { return int32_t(t.blend); }); }
VANTOR_BUILTIN(F_TILE_Get_Alpha) { Get(result, argc, args, [](const STileFields& t) { return t.alpha; }); }
VANTOR_BUILTIN(F_TILE_Get_Background) {
  Get(result, argc, args, [](const STileFields& t) { return t.background; });
}

VANTOR_BUILTIN(F_TILE_Set_Visible) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) { t.visible = a.Bool(1); });
}
VANTOR_BUILTIN(F_TILE_Set_Background) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) { t.background = a.Int(1); });
}
// Arguments 1 to 4 are left, top, width and height. They are stored as given, with no check here
// against the size of the background.
VANTOR_BUILTIN(F_TILE_Set_Region) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) {
    t.left = a.Int(1);
    t.top = a.Int(2);
    t.width = a.Int(3);
    t.height = a.Int(4);
  });
}
VANTOR_BUILTIN(F_TILE_Set_Position) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) {
    t.x = a.Float(1);
    t.y = a.Float(2);
  });
}
VANTOR_BUILTIN(F_TILE_Set_Depth) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) { t.depth = a.Float(1); });
}
VANTOR_BUILTIN(F_TILE_Set_Scale) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) {
    t.xscale = a.Float(1);
    t.yscale = a.Float(2);
  });
}
VANTOR_BUILTIN(F_TILE_Set_Blend) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) { t.blend = a.Colour(1); });
}
VANTOR_BUILTIN(F_TILE_Set_Alpha) {
  Set(argc, args, [](const SDrawArgs& a, STileFields& t) { t.alpha = a.Float(1); });
}

// The id is turned into an index first, because removal goes by position in the list. An unknown
// id is reported and removes nothing.
VANTOR_BUILTIN(F_TILE_Delete) {
  const int32_t index = TileArg(SDrawArgs{argc, args});
  if (index >= 0) g_Ops.removeAt(index);
}

// Calls find directly and not through TileArg, so asking about a missing tile gives 0 without an
// error.
VANTOR_BUILTIN(F_TILE_Exists) {
  const int32_t id = SDrawArgs{argc, args}.Int(0);
  SValue_SetReal(result, g_Ops.find && g_Ops.find(id) >= 0 ? 1 : 0);
}

VANTOR_BUILTIN(F_TILE_Add) {
  SDrawArgs a{argc, args};
  // Set before the checks, so a missing background, an absent add callback and a failed add all
  // return -1.
  SValue_SetReal(result, -1);
  STileFields t;
  t.background = a.Int(0);
  if (!Background_Exists(t.background)) {
    Error_ShowRuntime("Background does not exist.", false);
    return;
  }
  t.left = a.Int(1);
  t.top = a.Int(2);
  t.width = a.Int(3);
  t.height = a.Int(4);
  t.x = a.Float(5);
  t.y = a.Float(6);
  t.depth = a.Float(7);
  // The callback returns an index, while scripts need the id, so the new tile is read back to get
  // it.
  const int32_t index = g_Ops.add ? g_Ops.add(t) : -1;
  STileFields added;
  if (index >= 0 && g_Ops.get(index, added)) SValue_SetReal(result, added.id);
}

VANTOR_BUILTIN(F_TILE_Get_Count) { SValue_SetReal(result, Count()); }

// Maps a position from 0 to the count less one to a tile id. A position outside that range gives
// -1 without an error.
VANTOR_BUILTIN(F_TILE_Get_Id) {
  const int32_t index = SDrawArgs{argc, args}.Int(0);
  STileFields t;
  SValue_SetReal(result, index >= 0 && index < Count() && g_Ops.get(index, t) ? t.id : -1);
}

// Without tiles the result stays the real 0, not an array.
VANTOR_BUILTIN(F_TILE_Get_Ids) {
  if (Count() == 0) return;
  // This form takes no arguments. The check comes after the count, so extra arguments are reported
  // only in a room that has tiles.
  if (argc > 0) {
    Error_ShowRuntime("Incorrect argument count", false);
    return;
  }
  Ids(result, [](const STileFields&) { return true; });
}

// Depths are compared for exact equality. The argument is read with Float, as in F_TILE_Set_Depth
// and F_TILE_Add, so a depth given there as 0.1 is matched by 0.1 here. Without tiles the result
// is left untouched.
VANTOR_BUILTIN(F_TILE_Get_Ids_At_Depth) {
  if (Count() == 0) return;
  const float depth = SDrawArgs{argc, args}.Float(0);
  Ids(result, [depth](const STileFields& t) { return t.depth == depth; });
}

// The layer operations name a layer by its depth in argument 0, and do nothing when their callback
// is not set.
VANTOR_BUILTIN(F_TILE_Layer_Hide) {
  if (g_Ops.setLayerVisible) g_Ops.setLayerVisible(SDrawArgs{argc, args}.Float(0), false);
}
VANTOR_BUILTIN(F_TILE_Layer_Show) {
  if (g_Ops.setLayerVisible) g_Ops.setLayerVisible(SDrawArgs{argc, args}.Float(0), true);
}
VANTOR_BUILTIN(F_TILE_Layer_Delete) {
  if (g_Ops.removeLayer) g_Ops.removeLayer(SDrawArgs{argc, args}.Float(0));
}
// Argument 0 is the depth; 1 and 2 are the amounts of the shift.
VANTOR_BUILTIN(F_TILE_Layer_Shift) {
  SDrawArgs a{argc, args};
  if (g_Ops.shiftLayer) g_Ops.shiftLayer(a.Float(0), a.Float(1), a.Float(2));
}
// Looks for a tile of the layer at a point, argument 0 being the depth and 1 and 2 the position.
// The index found is turned into the tile's id; -1 means none was found, with no error shown.
VANTOR_BUILTIN(F_TILE_Layer_Find) {
  SDrawArgs a{argc, args};
  SValue_SetReal(result, -1);
  const int32_t index = g_Ops.findInLayer ? g_Ops.findInLayer(a.Float(0), a.Float(1), a.Float(2)) : -1;
  STileFields t;
  if (index >= 0 && g_Ops.get(index, t)) SValue_SetReal(result, t.id);
}
// Takes the same depth and point as F_TILE_Layer_Find, but hands the whole removal to one callback
// and returns nothing to the script.
VANTOR_BUILTIN(F_TILE_Layer_Delete_At) {
  SDrawArgs a{argc, args};
  if (g_Ops.removeAtPoint) g_Ops.removeAtPoint(a.Float(0), a.Float(1), a.Float(2));
}
// Argument 0 is the layer's present depth and argument 1 the new one.
VANTOR_BUILTIN(F_TILE_Layer_Depth) {
  SDrawArgs a{argc, args};
  if (g_Ops.setLayerDepth) g_Ops.setLayerDepth(a.Float(0), a.Float(1));
}
