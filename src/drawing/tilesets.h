// Tile sets: the tile-set fields of a background (version-2 content) that
// tilemaps read, and the tile and tilemap drawing the layer built-ins call.
// A tile set draws from its own texture or its texture-page entry.
#pragma once

#include <cstdint>

struct STileSet {
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t tileCount = 0;
  // Animation frames of every tile and the length of one frame in microseconds.
  int32_t frames = 0;
  int64_t frameLength = 0;
  // Empty border around each tile on the image: tiles lie tileWidth + 2 x
  // borderX apart across, and likewise down.
  int32_t borderX = 0;
  int32_t borderY = 0;
  int32_t columns = 0;  // tiles per row of the image
  // tileCount x frames little-endian u32 in the game file, or null: the image
  // tile shown for tile t at frame f is entry f + frames x t.
  const uint8_t* tileIds = nullptr;

  // The image tile shown for a tile at an animation frame; 0 (nothing) for a
  // tile or frame outside the table.
  uint32_t ImageTile(int32_t tile, int32_t frame) const;
};

// The tile set of a background: null when the index names no background. A
// background without tile-set fields gives a tile set of no tiles.
const STileSet* Background_GetTileSet(int32_t index);

// Draws cells (width x height words, masks applied) with the top-left corner
// at x, y, those under the current visible rectangle.
void Draw_TilemapCells(int32_t tileset, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask,
                       float frame, float x, float y, float depth);
// Draws one tile of a tile set.
void Draw_TileData(int32_t tileset, uint32_t data, int32_t frame, float x, float y, float depth);
// Draws the cells of a tilemap with its top-left corner at x, y: with a view
// rectangle (left, top, right, bottom) only the cells under it.
void Draw_Tilemap(int32_t tileset, const uint32_t* cells, int32_t width, int32_t height, uint32_t mask, float frame,
                  float x, float y, float depth, const int32_t* rect);
