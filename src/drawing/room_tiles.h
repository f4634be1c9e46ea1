// The legacy tiles of the running room as the tile built-ins see them. The
// room owns them; the world registers these operations on the running room.
// Unset, or with no room running, there are no tiles and nothing changes.
#pragma once

#include <cstdint>

// One tile's fields.
struct STileFields {
  float x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  bool visible = true;
};

struct SRoomTileOps {
  // The number of tiles of the running room (0 without one).
  int32_t (*count)() = nullptr;
  // The index of the tile with the id, or -1 (the room remembers a found index).
  int32_t (*find)(int32_t id) = nullptr;
  // The tile at an index inside the list; false outside.
  bool (*get)(int32_t index, STileFields& out) = nullptr;
  // Writes the fields of the tile at an index (its id stays).
  void (*set)(int32_t index, const STileFields& fields) = nullptr;
  // Appends a tile with the next tile id; its index, -1 without a room.
  int32_t (*add)(const STileFields& fields) = nullptr;
  // Removes the tile at an index, later ones moving down in order.
  void (*removeAt)(int32_t index) = nullptr;
  // The layer operations: tiles whose depth equals the depth given.
  void (*setLayerVisible)(float depth, bool visible) = nullptr;
  void (*removeLayer)(float depth) = nullptr;
  void (*shiftLayer)(float depth, float dx, float dy) = nullptr;
  // The index of the layer's tile holding the point whose centre is nearest
  // (the earlier on a tie), or -1.
  int32_t (*findInLayer)(float depth, float x, float y) = nullptr;
  void (*removeAtPoint)(float depth, float x, float y) = nullptr;
  void (*setLayerDepth)(float depth, float newDepth) = nullptr;
};
void Drawing_SetRoomTileOps(const SRoomTileOps& ops);
