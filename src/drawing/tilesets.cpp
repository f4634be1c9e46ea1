#include "drawing/tilesets.h"

#include <cstring>

#include "drawing/background.h"

uint32_t STileSet::ImageTile(int32_t tile, int32_t frame) const {
  if (!tileIds || tile < 0 || tile >= tileCount || frame < 0 || frame >= frames) return 0;
  uint32_t id;
  std::memcpy(&id, tileIds + 4 * (int64_t(frame) + int64_t(frames) * tile), 4);
  return id;
}

const STileSet* Background_GetTileSet(int32_t index) {
  const CBackground* background = Background_Get(index);
  return background ? &background->m_tileSet : nullptr;
}

void Draw_TilemapCells(int32_t, const uint32_t*, int32_t, int32_t, uint32_t, float, float, float, float) {}

void Draw_TileData(int32_t, uint32_t, int32_t, float, float, float) {}
