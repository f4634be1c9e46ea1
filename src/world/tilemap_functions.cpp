// Tilemap, tile data and tile element built-ins.
#include <strings.h>

#include <cmath>
#include <string>

#include "drawing/tilesets.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "world/instance.h"
#include "world/instance_self.h"
#include "world/layer_builtins.h"
#include "world/layer_handlers.h"
#include "world/room.h"

namespace {

// Script built-ins that create, look up, edit and draw tilemap and tile elements on room layers,
// and that take tile data words apart. Each handler stores a fallback result before it checks its
// arguments, so an early return still leaves a defined value. Elements are looked up again on each
// call through the room that Layer_GetTargetRoom returns. Pixel-based handlers go through
// PixelCell, and those that touch a cell then use ClampedCell to get its array index.
// Tilemap_GlobalMask is shared by all tilemaps and is ANDed with a map's own mask for drawing and
// for index checks.
CLayerTilemapElement* TilemapOf(const SValue& arg) {
  return static_cast<CLayerTilemapElement*>(LayerArgs_Element(Layer_GetTargetRoom(), arg, LAYER_ELEMENT_TILEMAP));
}

// The static_cast checks nothing itself, so the kind constant passed to the lookup must name the
// class being cast to. Callers test for null before using the pointer.
CLayerTileElement* TileOf(const SValue& arg) {
  return static_cast<CLayerTileElement*>(LayerArgs_Element(Layer_GetTargetRoom(), arg, LAYER_ELEMENT_TILE));
}

// Picks between an error shown to the user and a console line. The text goes through "%s" on the
// console, so a percent sign in it is not read as a format.
void ReportTilemapProblem(bool error, const std::string& text) {
  if (error) Error_Show(text.c_str(), false);
  else DebugConsole->Output("%s", text.c_str());
}

// The cell under a pixel of a tilemap on its layer; false outside the map
// or (after the function's message) when the tilemap, its cells or its
// tileset are missing.
struct SPixelCell {
  // Filled together, and only when PixelCell returns true; after a false return the pointers keep
  // what they held before.
  CLayerTilemapElement* map = nullptr;
  const STileSet* set = nullptr;
  // Zero-based cell position from the map's top left corner, before any clamping.
  int32_t column = 0, row = 0;
};
// A missing tilemap is only a console line, while missing cells or a missing tileset are errors. A
// pixel outside the map returns false without a message. The newline flag affects just the two
// error texts.
bool PixelCell(const char* name, const SValue& arg, float x, float y, SPixelCell& out, bool newline) {
  CLayerTilemapElement* t = TilemapOf(arg);
  const std::string prefix = std::string(name) + "() - ";
  if (!t || !t->layer) {
    ReportTilemapProblem(false, prefix + "couldn't find specified tilemap\n");
    return false;
  }
  if (!t->cells) {
    ReportTilemapProblem(true, prefix + "tilemap element corrupted" + (newline ? "\n" : ""));
    return false;
  }
  const STileSet* set = Background_GetTileSet(t->tileset);
  if (!set) {
    ReportTilemapProblem(true, prefix + "could not find tileset for this map" + (newline ? "\n" : ""));
    return false;
  }
  // Turns the room pixel into one relative to the map. With x = 100, a map at 20 and a layer
  // offset of 16, lx is 64, which is column 2 for tiles 32 wide.
  const float lx = x - t->x - t->layer->m_xOffset;
  const float ly = y - t->y - t->layer->m_yOffset;
  // The products are taken in 64 bits so a large map cannot overflow before the conversion to
  // float.
  const float w = float(int64_t(set->tileWidth) * t->width), h = float(int64_t(set->tileHeight) * t->height);
  // Written as a negated range test so that NaN fails too. A tile size or map size of zero makes w
  // or h zero and also ends here, which keeps the divisions below from dividing by zero.
  if (!(lx >= 0 && lx < w && ly >= 0 && ly < h)) return false;
  // Multiplying by a rounded reciprocal can push a pixel at the very end of the map onto the next
  // whole number, which is why cell access goes through ClampedCell.
  const float rx = 1.0f / float(set->tileWidth), ry = 1.0f / float(set->tileHeight);
  out.map = t;
  out.set = set;
  out.column = static_cast<int32_t>(std::floor(lx * rx));
  out.row = static_cast<int32_t>(std::floor(ly * ry));
  return true;
}

// Gives the row-major index into cells, pulling a position that rounding put one past the edge
// back inside. On a map 10 wide, column 10 and row 3 become column 9 and index 3 * 10 + 9 = 39.
// The map must have at least one column and one row, which PixelCell's range test ensures.
int64_t ClampedCell(const SPixelCell& c) {
  int32_t column = c.column < 0 ? 0 : (c.column >= c.map->width ? c.map->width - 1 : c.column);
  int32_t row = c.row < 0 ? 0 : (c.row >= c.map->height ? c.map->height - 1 : c.row);
  return int64_t(row) * c.map->width + column;
}

// Tests the index that remains after masking, using the same mask combination as F_DrawTilemap.
// With 64 tiles, index 70 fails, but it passes if either mask clears bit 0x40, because 6 is left.
// The limit is exclusive: 63 fits and 64 does not.
bool IndexFits(const CLayerTilemapElement* t, const STileSet* set, uint32_t word) {
  const uint32_t index = Tilemap_GlobalMask & t->mask & word & TILE_INDEX_MASK;
  return int64_t(index) < int64_t(set->tileCount);
}

// The "name"() form of the tile elements' count messages.
bool QuotedCheck(const char* name, int argc, int count) {
  std::string message = std::string(1, '"').append(name).append("\"() - wrong number of arguments");
  return LayerArgs_Check(name, argc, count, message.c_str());
}

// Depth handed to the drawing calls; when self resolves to no instance, drawing uses depth 0.
float DrawDepth(CGameInstance* self) {
  self = Instance_OrNone(self);
  return self ? self->m_depth : 0.0f;
}

}  // namespace

// Finds a layer's tilemap by name: the element must carry the same name as the layer, ignoring
// case, so an element "ground" matches a layer "Ground".
VANTOR_BUILTIN(F_LayerTilemapGetId) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tilemap_get_id", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_tilemap_get_id() - specified tilemap not found\n");
    return;
  }
  // Without a layer name there is nothing to compare against, so the result stays -1.
  if (!l->HasName()) return;
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (!e->name.Has() || strcasecmp(e->name.c_str(), l->m_name.c_str()) != 0) continue;
    if (e->kind == LAYER_ELEMENT_TILEMAP) SValue_SetReal(result, e->id);
    // The first element with the layer's name settles the search. If it is not a tilemap the
    // result stays -1 and later elements are not looked at.
    return;
  }
}

VANTOR_BUILTIN(F_LayerTilemapExists) {
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check("layer_tilemap_exists", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_tilemap_exists() - specified tilemap not found\n");
    return;
  }
  // The search covers just the given layer, so the id of a tilemap on another layer gives 0, as
  // does an element of a different kind.
  CLayerElement* e = LayerArgs_ElementOnLayer(l, Arg_GetInt32(args, 1));
  if (e && e->kind == LAYER_ELEMENT_TILEMAP) SValue_SetReal(result, 1);
}

// Validates the layer and size before taking an element from the pool, so a rejected call has
// nothing to give back. On success the result is the value AddElement returns.
VANTOR_BUILTIN(F_LayerTilemapCreate) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tilemap_create", argc, 6)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_tilemap_create() - could not find specified layer in current room\n");
    return;
  }
  const int32_t width = Arg_GetInt32(args, 4), height = Arg_GetInt32(args, 5);
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and slip past the size test.
  const int64_t cells = int64_t(width) * height;
  // A negative size, or more cells than a saved record can carry, makes nothing.
  if (width < 0 || height < 0 || cells > int64_t(INT32_MAX) / 4) {
    DebugConsole->Output("layer_tilemap_create() - invalid tilemap size %d by %d\n", width, height);
    return;
  }
  auto* e = ElementPool_GetTilemap();
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->tileset = Arg_GetInt32(args, 3);
  e->width = width;
  e->height = height;
  // The trailing parentheses zero each word. A map with no cells still gets one word, so cells is
  // non-null even at 0 by 0; the bounds tests in the handlers keep that word out of reach.
  e->cells = new uint32_t[size_t(cells > 0 ? cells : 1)]();
  // The element is filled in before it is added, so the layer receives it complete. The last
  // argument says whether the target is the running room, which it need not be.
  SValue_SetReal(result, CRoomLayer::AddElement(room, l, e, room == Run_Room));
}

// The result stays -1 whether or not an element was destroyed, so scripts cannot read success from
// it.
VANTOR_BUILTIN(F_LayerTilemapDestroy) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tilemap_destroy", argc, 1)) return;
  if (CGameRoom* room = Layer_GetTargetRoom()) room->DestroyElement(Arg_GetInt32(args, 0), true, false);
}

// Generates a handler that writes one tilemap field. The getter parameter chooses how argument 1
// is converted, so it has to suit the field's type. A tilemap that is not found is ignored without
// a message, and the result is -1 even after a successful write.
#define TILEMAP_SETTER(handler, name, field, getter)  \
  VANTOR_BUILTIN(handler) {                            \
    SValue_SetReal(result, -1);                               \
    if (!LayerArgs_Check(name, argc, 2)) return;      \
    if (CLayerTilemapElement* t = TilemapOf(args[0])) \
      t->field = getter(args, 1);                     \
  }
// Generates a handler that reads one value. The expression is expanded where the local t is in
// scope, so it must refer to the tilemap by that name; renaming t here breaks the uses below.
#define TILEMAP_GETTER(handler, name, expression)      \
  VANTOR_BUILTIN(handler) {                             \
    SValue_SetReal(result, -1);                                \
    if (!LayerArgs_Check(name, argc, 1)) return;       \
    if (CLayerTilemapElement* t = TilemapOf(args[0]))  \
      SValue_SetReal(result, expression);                      \
  }

// The tileset index is stored as given. PixelCell and TileSize look it up when they need it and
// report one that does not exist.
TILEMAP_SETTER(F_TilemapTileset, "tilemap_tileset", tileset, Arg_GetInt32)
TILEMAP_SETTER(F_TilemapX, "tilemap_x", x, Arg_GetFloat)
TILEMAP_SETTER(F_TilemapY, "tilemap_y", y, Arg_GetFloat)
TILEMAP_GETTER(F_TilemapGetTileset, "tilemap_get_tileset", t->tileset)
TILEMAP_GETTER(F_TilemapGetWidth, "tilemap_get_width", t->width)
TILEMAP_GETTER(F_TilemapGetHeight, "tilemap_get_height", t->height)
TILEMAP_GETTER(F_TilemapGetX, "tilemap_get_x", t->x)
TILEMAP_GETTER(F_TilemapGetY, "tilemap_get_y", t->y)
TILEMAP_GETTER(F_TilemapGetMask, "tilemap_get_mask", double(t->mask))

static void TileSize(SValue& result, const char* name, int argc, SValue* args, bool width) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(name, argc, 1)) return;
  CLayerTilemapElement* t = TilemapOf(args[0]);
  // A tilemap that is not found returns -1 quietly; only a missing tileset is shown as an error.
  if (!t) return;
  const STileSet* set = Background_GetTileSet(t->tileset);
  if (!set) {
    Error_Show((std::string(name) + "() - could not find tileset for this map").c_str(), false);
    return;
  }
  SValue_SetReal(result, width ? set->tileWidth : set->tileHeight);
}
VANTOR_BUILTIN(F_TilemapGetTileWidth) { TileSize(result, "tilemap_get_tile_width", argc, args, true); }
VANTOR_BUILTIN(F_TilemapGetTileHeight) { TileSize(result, "tilemap_get_tile_height", argc, args, false); }

VANTOR_BUILTIN(F_TilemapGetFrame) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get_frame", argc, 1)) return;
  // This is the same frame value that F_DrawTilemap passes on when it draws the map.
  if (CLayerTilemapElement* t = TilemapOf(args[0])) SValue_SetReal(result, t->frame);
  else DebugConsole->Output("tilemap_get_frame() - couldn't find specified tilemap\n");
}

VANTOR_BUILTIN(F_TilemapSetMask) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_set_mask", argc, 2)) return;
  // The mask changes which bits of each word are used for drawing and index checks, not the stored
  // cells, so putting the old mask back brings the bits back.
  if (CLayerTilemapElement* t = TilemapOf(args[0])) t->mask = Arg_GetUInt32(args, 1);
  else DebugConsole->Output("tilemap_set_mask() - couldn't find specified tilemap\n");
}

VANTOR_BUILTIN(F_TilemapSetGlobalMask) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_set_global_mask", argc, 1)) return;
  // Takes effect for all tilemaps at once. A bit of a cell word counts only if it is set both here
  // and in the map's own mask.
  Tilemap_GlobalMask = Arg_GetUInt32(args, 0);
}

VANTOR_BUILTIN(F_TilemapGetGlobalMask) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get_global_mask", argc, 0)) return;
  // A double holds any 32-bit unsigned value exactly, so a full mask reads back as 4294967295.
  SValue_SetReal(result, double(Tilemap_GlobalMask));
}

// Returns true only once the word has been stored; each refusal leaves the cell untouched and
// returns false.
VANTOR_BUILTIN(F_TilemapSet) {
  LayerArgs_SetBool(result, false);
  if (!LayerArgs_Check("tilemap_set", argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  CLayerTilemapElement* t = TilemapOf(args[0]);
  if (!t) {
    DebugConsole->Output("tilemap_set() - couldn't find specified tilemap\n");
    return;
  }
  if (!t->cells || t->width <= 0 || t->height <= 0) {
    DebugConsole->Output("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    return;
  }
  // Converting a negative argument to unsigned keeps its bit pattern, so -1 becomes 0xFFFFFFFF and
  // words with the top bit set can be passed as negative numbers.
  const uint32_t word = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  const int32_t x = Arg_GetInt32(args, 2), y = Arg_GetInt32(args, 3);
  // A cell outside the map is refused without a message, unlike the failures around it.
  if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
  const STileSet* set = Background_GetTileSet(t->tileset);
  // With no tileset there is no tile count to compare against, so the word is stored unchecked.
  // tilemap_set_at_pixel cannot do this, because it needs the tile size to find the cell.
  if (set && !IndexFits(t, set, word)) {
    DebugConsole->Output("tilemap_set() - tile index outside tile set size\n");
    return;
  }
  // Cells are stored row by row: on a map 10 wide, x 3 and y 2 is index 23. The row offset is
  // computed in 64 bits.
  t->cells[int64_t(y) * t->width + x] = word;
  LayerArgs_SetBool(result, true);
}

// The tile word is argument 1 and the pixel arguments 2 and 3, so the coordinates sit one place
// later than in tilemap_get_at_pixel.
VANTOR_BUILTIN(F_TilemapSetAtPixel) {
  LayerArgs_SetBool(result, false);
  if (!LayerArgs_Check("tilemap_set_at_pixel", argc, 4)) return;
  SPixelCell c;
  if (!PixelCell("tilemap_set_at_pixel", args[0], Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), c, true)) return;
  const uint32_t word = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // No null test is needed for the tileset here, since PixelCell succeeds only when it has found
  // one.
  if (!IndexFits(c.map, c.set, word)) {
    DebugConsole->Output("tilemap_set_at_pixel() - tile index outside tile set count\n");
    return;
  }
  c.map->cells[ClampedCell(c)] = word;
  LayerArgs_SetBool(result, true);
}

VANTOR_BUILTIN(F_TilemapGet) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get", argc, 3)) return;
  CLayerTilemapElement* t = TilemapOf(args[0]);
  if (!t) {
    DebugConsole->Output("tilemap_get() - couldn't find specified tilemap\n");
    return;
  }
  if (!t->cells) {
    Error_Show("tilemap_get() - tilemap element corrupted", false);
    return;
  }
  const int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  // Outside the map the result stays -1, which no stored word can produce because words are
  // returned unsigned.
  if (x < 0 || x >= t->width || y < 0 || y >= t->height) return;
  // The word is read as unsigned, so 0xFFFFFFFF comes back as 4294967295, whereas the tile_set
  // functions return the same bits as -1.
  SValue_SetReal(result, double(t->cells[int64_t(y) * t->width + x]));
}

VANTOR_BUILTIN(F_TilemapGetAtPixel) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get_at_pixel", argc, 3)) return;
  SPixelCell c;
  if (!PixelCell("tilemap_get_at_pixel", args[0], Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), c, false)) return;
  SValue_SetReal(result, double(c.map->cells[ClampedCell(c)]));
}

// Column counted from 0, with -1 for a pixel outside the map or a map that cannot be used.
VANTOR_BUILTIN(F_TilemapGetCellXAtPixel) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get_cell_x_at_pixel", argc, 3)) return;
  SPixelCell c;
  if (PixelCell("tilemap_get_cell_x_at_pixel", args[0], Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), c, false))
    SValue_SetReal(result, c.column);
}

// Row counterpart of the column query, with the same -1 result on failure.
VANTOR_BUILTIN(F_TilemapGetCellYAtPixel) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_get_cell_y_at_pixel", argc, 3)) return;
  SPixelCell c;
  if (PixelCell("tilemap_get_cell_y_at_pixel", args[0], Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), c, false))
    SValue_SetReal(result, c.row);
}

VANTOR_BUILTIN(F_TilemapClear) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tilemap_clear", argc, 2)) return;
  CLayerTilemapElement* t = TilemapOf(args[0]);
  if (!t || !t->layer) return;
  if (!t->cells) {
    Error_Show("tilemap_clear() - tilemap element corrupted", false);
    return;
  }
  // The whole word is written to each cell, flag bits included, so clearing with 0 resets both
  // tile and orientation.
  const uint32_t word = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // The 64-bit counter matches CellCount and the row-major indexes used elsewhere.
  for (int64_t i = 0; i < t->CellCount(); ++i) t->cells[i] = word;
}

VANTOR_BUILTIN(F_DrawTilemap) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("draw_tilemap", argc, 3)) return;
  CLayerTilemapElement* t = TilemapOf(args[0]);
  if (!t) {
    DebugConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (!t->cells) {
    Error_Show("draw_tilemap() - tilemap element corrupted", false);
    return;
  }
  // The position comes from the arguments; the map's own x and y and its layer offset play no
  // part. The masks are combined here so the drawing call receives a single one.
  Draw_TilemapCells(t->tileset, t->cells, t->width, t->height, Tilemap_GlobalMask & t->mask, t->frame,
                    Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), DrawDepth(self));
  SValue_SetReal(result, 0);
}

VANTOR_BUILTIN(F_DrawTile) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("draw_tile", argc, 5)) return;
  const int32_t tileset = Arg_GetInt32(args, 0);
  const STileSet* set = Background_GetTileSet(tileset);
  if (!set) {
    DebugConsole->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const uint32_t word = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // There is no tilemap here, so neither the global mask nor a map mask is applied and the raw
  // index must be below the tile count.
  if (int64_t(word & TILE_INDEX_MASK) >= int64_t(set->tileCount)) {
    DebugConsole->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  Draw_TileData(tileset, word, Arg_GetInt32(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4), DrawDepth(self));
  // A result of 0 means the tile was handed to drawing; each early return leaves -1.
  SValue_SetReal(result, 0);
}

// Tile data words.
namespace {
// Reads a data word as unsigned so that masking and comparing work on plain bits.
uint32_t Word(const SValue* args, int index) { return static_cast<uint32_t>(Arg_GetInt32(args, index)); }
// Returns the word as signed, so 0x80000000 reaches the script as -2147483648. Word() turns that
// back into the same bits, which lets scripts chain the tile_set calls.
void WordResult(SValue& result, uint32_t word) { SValue_SetReal(result, static_cast<int32_t>(word)); }
void SetBit(SValue& result, const char* name, int argc, SValue* args, uint32_t bit) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(name, argc, 2)) return;
  const uint32_t word = Word(args, 0);
  WordResult(result, Arg_GetFloat(args, 1) > 0.5f ? (word | bit) : (word & ~bit));
}
// Takes the whole message instead of a name, because the texts use a "tilemap_tile_get_" prefix.
// The result is 1 or 0, whichever bit is tested.
void GetBit(SValue& result, const char* message, int argc, SValue* args, uint32_t bit) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(nullptr, argc, 1, message)) return;
  SValue_SetReal(result, (Word(args, 0) & bit) ? 1 : 0);
}
}  // namespace

VANTOR_BUILTIN(F_TileSetEmpty) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tile_set_empty", argc, 1)) return;
  // Clears the low 19 bits and keeps the upper 13, so 0x00080005 becomes 0x00080000.
  WordResult(result, Word(args, 0) & 0xFFF80000u);
}
VANTOR_BUILTIN(F_TileSetIndex) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("tile_set_index", argc, 2)) return;
  // The old index has to be cleared before the new one is ORed in; otherwise 5 and 2 would merge
  // into 7.
  WordResult(result, (Word(args, 0) & 0xFFF80000u) | Word(args, 1));
}
VANTOR_BUILTIN(F_TileSetMirror) { SetBit(result, "tile_set_mirror", argc, args, TILE_MIRROR); }
VANTOR_BUILTIN(F_TileSetFlip) { SetBit(result, "tile_set_flip", argc, args, TILE_FLIP); }
VANTOR_BUILTIN(F_TileSetRotate) { SetBit(result, "tile_set_rotate", argc, args, TILE_ROTATE); }
VANTOR_BUILTIN(F_TileGetEmpty) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(nullptr, argc, 1, "tilemap_tile_get_empty() - wrong number of arguments")) return;
  // Index 0 counts as empty whatever the flag bits are, so a mirrored word with index 0 is still
  // empty.
  SValue_SetReal(result, (Word(args, 0) & TILE_INDEX_MASK) == 0 ? 1 : 0);
}
VANTOR_BUILTIN(F_TileGetIndex) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check(nullptr, argc, 1, "tilemap_tile_get_index() - wrong number of arguments")) return;
  SValue_SetReal(result, Word(args, 0) & TILE_INDEX_MASK);
}
VANTOR_BUILTIN(F_TileGetMirror) {
  GetBit(result, "tilemap_tile_get_mirror() - wrong number of arguments", argc, args, TILE_MIRROR);
}
VANTOR_BUILTIN(F_TileGetFlip) {
  GetBit(result, "tilemap_tile_get_flip() - wrong number of arguments", argc, args, TILE_FLIP);
}
VANTOR_BUILTIN(F_TileGetRotate) {
  GetBit(result, "tilemap_tile_get_rotate() - wrong number of arguments", argc, args, TILE_ROTATE);
}

// Tile elements.
VANTOR_BUILTIN(F_LayerTileExists) {
  SValue_SetReal(result, 0);
  CGameRoom* room = Layer_GetTargetRoom();
  // Two arguments are a layer and an element id, and the search stays on that layer. One argument
  // is an id looked up in the whole room.
  if (argc == 2) {
    CRoomLayer* l = LayerArgs_Layer(room, args[0]);
    CLayerElement* e = LayerArgs_ElementOnLayer(l, Arg_GetInt32(args, 1));
    if (e && e->kind == LAYER_ELEMENT_TILE) SValue_SetReal(result, 1);
  } else if (argc == 1) {
    if (room && room->FindElement(Arg_GetInt32(args, 0))) SValue_SetReal(result, 1);
  } else {
    Error_Show("layer_tile_exists() - takes one or two parameters", false);
  }
}

VANTOR_BUILTIN(F_LayerTileCreate) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tile_create", argc, 8)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_tile_create() - could not find specified layer in current room\n");
    return;
  }
  // Visibility, position, sprite and region are set below; scale, alpha and blend stay as the pool
  // hands them out.
  auto* e = ElementPool_GetTile();
  e->visible = 1;
  e->x = Arg_GetFloat(args, 1);
  e->y = Arg_GetFloat(args, 2);
  e->sprite = Arg_GetInt32(args, 3);
  // These four are the region that layer_tile_region changes and layer_tile_get_region returns, in
  // the same order.
  e->left = Arg_GetInt32(args, 4);
  e->top = Arg_GetInt32(args, 5);
  e->width = Arg_GetInt32(args, 6);
  e->height = Arg_GetInt32(args, 7);
  SValue_SetReal(result, CRoomLayer::AddElement(room, l, e, room == Run_Room));
}

VANTOR_BUILTIN(F_LayerTileDestroy) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tile_destroy", argc, 1)) return;
  if (CGameRoom* room = Layer_GetTargetRoom()) room->DestroyElement(Arg_GetInt32(args, 0), true, false);
}

// Tile counterpart of TILEMAP_SETTER. Here too the getter decides the conversion, a missing tile
// is ignored, and the result stays -1 after a write.
#define TILE_SETTER(handler, name, field, getter) \
  VANTOR_BUILTIN(handler) {                        \
    SValue_SetReal(result, -1);                           \
    if (!QuotedCheck(name, argc, 2)) return;      \
    if (CLayerTileElement* t = TileOf(args[0]))   \
      t->field = getter(args, 1);                 \
  }
// The missing parameter is the result when the tile is not found, separate from the -1 for a wrong
// argument count. A missing tile therefore reports an x scale of 1 but an alpha of 0.
#define TILE_GETTER(handler, name, expression, missing) \
  VANTOR_BUILTIN(handler) {                              \
    SValue_SetReal(result, -1);                                 \
    if (!QuotedCheck(name, argc, 1)) return;            \
    SValue_SetReal(result, missing);                            \
    if (CLayerTileElement* t = TileOf(args[0]))         \
      SValue_SetReal(result, expression);                       \
  }

namespace {
// Limits the number to the unsigned 32-bit range first, because converting an out-of-range
// floating value to an integer is undefined. For example, -5 gives 0 and 255.9 gives 255.
uint32_t ColourArg(const SValue* args, int index) {
  const double f = Arg_GetFloat(args, index);
  // The negated test also sends NaN to 0.
  if (!(f > 0)) return 0;
  if (f >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(f);
}
bool VisibleArg(const SValue* args, int index) { return Arg_GetFloat(args, index) != 0; }
}  // namespace

TILE_SETTER(F_LayerTileChange, "layer_tile_change", sprite, Arg_GetInt32)
TILE_SETTER(F_LayerTileXScale, "layer_tile_xscale", xscale, Arg_GetFloat)
TILE_SETTER(F_LayerTileYScale, "layer_tile_yscale", yscale, Arg_GetFloat)
TILE_SETTER(F_LayerTileAlpha, "layer_tile_alpha", alpha, Arg_GetFloat)
TILE_SETTER(F_LayerTileX, "layer_tile_x", x, Arg_GetFloat)
TILE_SETTER(F_LayerTileY, "layer_tile_y", y, Arg_GetFloat)
TILE_SETTER(F_LayerTileBlend, "layer_tile_blend", blend, ColourArg)
TILE_SETTER(F_LayerTileVisible, "layer_tile_visible", visible, VisibleArg)

VANTOR_BUILTIN(F_LayerTileRegion) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tile_region", argc, 5)) return;
  // All four region values are replaced together; there is no way here to keep one of them.
  if (CLayerTileElement* t = TileOf(args[0])) {
    t->left = Arg_GetInt32(args, 1);
    t->top = Arg_GetInt32(args, 2);
    t->width = Arg_GetInt32(args, 3);
    t->height = Arg_GetInt32(args, 4);
  }
}

TILE_GETTER(F_LayerTileGetSprite, "layer_tile_get_sprite", t->sprite, -1)
TILE_GETTER(F_LayerTileGetXScale, "layer_tile_get_xscale", t->xscale, 1)
TILE_GETTER(F_LayerTileGetYScale, "layer_tile_get_yscale", t->yscale, 1)
TILE_GETTER(F_LayerTileGetBlend, "layer_tile_get_blend", double(t->blend), 0)
TILE_GETTER(F_LayerTileGetAlpha, "layer_tile_get_alpha", t->alpha, 0)
TILE_GETTER(F_LayerTileGetX, "layer_tile_get_x", t->x, 0)
TILE_GETTER(F_LayerTileGetY, "layer_tile_get_y", t->y, 0)
TILE_GETTER(F_LayerTileGetVisible, "layer_tile_get_visible", t->visible ? 1 : 0, 0)

VANTOR_BUILTIN(F_LayerTileGetRegion) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_tile_get_region", argc, 1)) return;
  if (CLayerTileElement* t = TileOf(args[0])) {
    const double region[4] = {double(t->left), double(t->top), double(t->width), double(t->height)};
    // Replaces the -1 with a four-element array, so a script can tell a missing tile by getting a
    // number instead.
    LayerArgs_SetArrayReals(result, region, 4);
  }
}

#undef TILEMAP_SETTER
#undef TILEMAP_GETTER
#undef TILE_SETTER
#undef TILE_GETTER
