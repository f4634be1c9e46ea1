// The tile-set values of backgrounds that tilemaps read (tile size and tile
// count), and the tile and tilemap drawing the layer built-ins call. Least
// bodies: no background loads yet, so a tile set exists only once defined
// with Background_DefineTileSet, and drawing does nothing.
#pragma once

#include <cstdint>

struct STileSet {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t tileCount = 0;
  // Animation frames per tile and the length of one frame in microseconds.
  int32_t frames = 0;
  int64_t frameLength = 0;
};

// The tile set of a background, or null when the index names none.
const STileSet* Background_GetTileSet(int32_t index);
// Gives a background index tile-set values (until backgrounds load).
void Background_DefineTileSet(int32_t index, const STileSet& set);
void Background_ClearTileSets();

// Draws cells (width x height words, masks applied) with the top-left corner at x, y.
void Draw_TilemapCells(int32_t tileset, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask,
                       float frame, float x, float y, float depth);
// Draws one tile of a tile set.
void Draw_TileData(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
