// Least bodies of tile sets and tile drawing (see tilesets.h).
#include "drawing/tilesets.h"

#include <map>

namespace {
std::map<int32_t, STileSet>& TileSets() {
  static std::map<int32_t, STileSet> sets;
  return sets;
}
}  // namespace

const STileSet* Background_GetTileSet(int32_t index) {
  auto it = TileSets().find(index);
  return it == TileSets().end() ? nullptr : &it->second;
}

void Background_DefineTileSet(int32_t index, const STileSet& set) { TileSets()[index] = set; }

void Background_ClearTileSets() { TileSets().clear(); }

void Draw_TilemapCells(int32_t, const uint32_t*, int32_t, int32_t, uint32_t, float, float, float, float) {}

void Draw_TileData(int32_t, uint32_t, int32_t, float, float, float) {}
