// Layers of version-2 rooms in a written game: the room lines that describe
// them and the layer list of the ROOM record.
#include "game_writer_layers.h"

#include <cerrno>
#include <cstdlib>

namespace gamewriter {

namespace {

// Every token from first on as an integer.
bool Numbers(const std::vector<std::string>& t, size_t first, std::vector<int64_t>& out) {
  // Values are appended to out, and those read before a bad token stay there. When first is at or
  // past the end the result is true with nothing added.
  for (size_t i = first; i < t.size(); ++i) {
    int64_t v;
    if (!ParseInteger(t[i], v)) return false;
    out.push_back(v);
  }
  return true;
}

}  // namespace

bool TakesLayerLine(const std::vector<std::string>& t) {
  return !t.empty() && (t[0] == "layer" || t[0] == "layer_tile" || t[0] == "layer_sprite");
}

// A layer line adds a layer to the room; layer_tile and layer_sprite lines add to the room's last
// layer. Any line that isn't "layer" or "layer_tile" is read as layer_sprite, so callers should
// ask TakesLayerLine first. On false the room is unchanged and error holds the message.
bool ParseLayerLine(const std::vector<std::string>& t, SGameRoom& room, std::string& error) {
  if (t[0] == "layer") {
    std::vector<int64_t> head;
    // The id and depth are copied out as a range of their own because the token after them, the
    // type, may be a word. The size test has to come first to keep the iterators inside the line.
    if (t.size() < 5 || !Numbers({t.begin() + 2, t.begin() + 4}, 0, head)) {
      error = "layer takes a name, an id, a depth and a type";
      return false;
    }
    SGameLayer layer;
    layer.hasName = t[1] != "-";
    if (layer.hasName) layer.name = t[1];
    layer.id = int32_t(head[0]);
    layer.depth = int32_t(head[1]);
    std::vector<int64_t> rest;
    // These values are parsed before the type is looked at, so they must be integers even for the
    // types that don't use them.
    if (!Numbers(t, 5, rest)) {
      error = "layer: the values after the type are integers";
      return false;
    }
    const std::string& type = t[4];
    if (type == "instances") {
      layer.type = 2;
      for (int64_t id : rest) layer.instanceIds.push_back(int32_t(id));
    } else if (type == "background") {
      layer.type = 1;
      if (rest.empty() || rest.size() > 2) {
        error = "a background layer takes a sprite and a colour";
        return false;
      }
      layer.sprite = int32_t(rest[0]);
      if (rest.size() > 1) layer.colour = uint32_t(rest[1]);
    } else if (type == "assets") {
      layer.type = 3;
    } else if (type == "tilemap") {
      layer.type = 4;
      if (rest.size() < 3) {
        error = "a tilemap layer takes a tileset, a width, a height and cells";
        return false;
      }
      // The number of cells isn't compared with width times height here; WriteRoomLayers fits the
      // list to the size.
      layer.tileset = int32_t(rest[0]);
      layer.width = int32_t(rest[1]);
      layer.height = int32_t(rest[2]);
      for (size_t i = 3; i < rest.size(); ++i) layer.cells.push_back(uint32_t(rest[i]));
    } else {
      int64_t kind;
      // A number selects the type directly and the values after it aren't stored. Type 3 given
      // this way is an assets layer like any other and can take tiles and sprites.
      if (!ParseInteger(type, kind)) {
        error = "layer type is instances, background, assets, tilemap or a number";
        return false;
      }
      layer.type = int32_t(kind);
    }
    room.layers.push_back(layer);
    return true;
  }
  if (room.layers.empty() || room.layers.back().type != 3) {
    error = t[0] + " follows an assets layer";
    return false;
  }
  SGameLayer& layer = room.layers.back();
  std::vector<int64_t> v;
  if (t[0] == "layer_tile") {
    // Seven numbers are required, and an eighth is the colour. Without it the tile keeps the
    // colour its struct starts with.
    if (!Numbers(t, 1, v) || v.size() < 7 || v.size() > 8) {
      error = "layer_tile takes x, y, sprite, left, top, width, height and a colour";
      return false;
    }
    SGameLayerTile tile{int32_t(v[0]), int32_t(v[1]), int32_t(v[2]), int32_t(v[3]),
                        int32_t(v[4]), int32_t(v[5]), int32_t(v[6])};
    if (v.size() > 7) tile.colour = uint32_t(v[7]);
    layer.tiles.push_back(tile);
    return true;
  }
  // Five tokens guarantee a name and three numbers, so v[0] to v[2] exist; a fourth number is the
  // colour.
  if (t.size() < 5 || !Numbers(t, 2, v) || v.size() > 4) {
    error = "layer_sprite takes a name, sprite, x, y and a colour";
    return false;
  }
  SGameLayerSprite sprite;
  // Unlike a layer's name, "-" has no special meaning here and is kept as the text.
  sprite.name = t[1];
  sprite.sprite = int32_t(v[0]);
  sprite.x = int32_t(v[1]);
  sprite.y = int32_t(v[2]);
  if (v.size() > 3) sprite.colour = uint32_t(v[3]);
  layer.sprites.push_back(sprite);
  return true;
}

// slotAt must be a word already reserved in this same chunk, since only a fixup is recorded for
// it. The list is a count, one offset slot per layer, then the layers. All layers share the fields
// up to visible; what follows depends on the type, and a type outside 1 to 4 ends there.
void WriteRoomLayers(CChunk& c, const SGameRoom& room, uint32_t slotAt) {
  c.SetLocalRef(slotAt, c.Size());
  c.U32(uint32_t(room.layers.size()));
  const uint32_t listAt = c.Size();
  c.Zeros(4 * room.layers.size());
  for (size_t i = 0; i < room.layers.size(); ++i) {
    const SGameLayer& l = room.layers[i];
    c.SetLocalRef(listAt + 4 * uint32_t(i), c.Size());
    c.StringRef(l.hasName ? &l.name : nullptr);
    c.I32(l.id);
    c.I32(l.type);
    c.I32(l.depth);
    c.F32(l.x);
    c.F32(l.y);
    c.F32(l.hspeed);
    c.F32(l.vspeed);
    c.I32(l.visible ? 1 : 0);
    if (l.type == 1) {
      c.I32(1);  // visible
      c.I32(0);  // foreground
      c.I32(l.sprite);
      c.I32(0);
      c.I32(0);
      c.I32(0);
      c.U32(l.colour);
      c.F32(0.0f);
      c.F32(1.0f);
      c.I32(0);
    } else if (l.type == 2) {
      c.I32(int32_t(l.instanceIds.size()));
      for (int32_t id : l.instanceIds) c.I32(id);
    } else if (l.type == 3) {
      // Two words are reserved, the first for the tile list and the second for the sprite list.
      // Both lists are written even when empty, as a zero count, so both words point somewhere.
      const uint32_t listsAt = c.Size();
      c.Zeros(8);
      c.SetLocalRef(listsAt, c.Size());
      c.U32(uint32_t(l.tiles.size()));
      uint32_t at = c.Size();
      c.Zeros(4 * l.tiles.size());
      for (size_t n = 0; n < l.tiles.size(); ++n) {
        const SGameLayerTile& t = l.tiles[n];
        c.SetLocalRef(at + 4 * uint32_t(n), c.Size());
        for (int32_t v : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, 0, 0}) c.I32(v);
        c.F32(t.xscale);
        c.F32(t.yscale);
        c.U32(t.colour);
      }
      c.SetLocalRef(listsAt + 4, c.Size());
      c.U32(uint32_t(l.sprites.size()));
      // The variable now marks the slots of the sprite list; the tile slots are all set by this
      // point.
      at = c.Size();
      c.Zeros(4 * l.sprites.size());
      for (size_t n = 0; n < l.sprites.size(); ++n) {
        const SGameLayerSprite& s = l.sprites[n];
        c.SetLocalRef(at + 4 * uint32_t(n), c.Size());
        c.StringRef(&s.name);
        c.I32(s.sprite);
        c.I32(s.x);
        c.I32(s.y);
        c.F32(s.xscale);
        c.F32(s.yscale);
        c.U32(s.colour);
        c.F32(1.0f);  // image speed
        c.I32(0);     // speed type
        c.F32(0.0f);  // image index
        c.F32(0.0f);  // angle
      }
    } else if (l.type == 4) {
      c.I32(l.tileset);
      c.I32(l.width);
      c.I32(l.height);
      // The product is taken in 64 bits so that two large sizes can't overflow int32_t. A size of
      // zero or less gives no cells, though both sizes are still written.
      const int64_t cells = l.width > 0 && l.height > 0 ? int64_t(l.width) * l.height : 0;
      // Exactly width times height cells come out, whatever the line held. A 3 by 2 layer with 4
      // cells gets two zeros at the end; with 8 cells the last two are dropped.
      for (int64_t n = 0; n < cells; ++n) c.U32(size_t(n) < l.cells.size() ? l.cells[size_t(n)] : 0);
    }
  }
}

}  // namespace gamewriter
