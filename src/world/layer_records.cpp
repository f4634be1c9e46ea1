// Layer records: the layer list of a ROOM record in the game file (every
// count, offset and size checked against the file) and the saved layer
// record written to and read from a buffer.
#include <cstring>
#include <limits>

#include "foundation/args.h"
#include "foundation/game_file.h"
#include "foundation/value_helpers.h"
#include "library/buffer.h"
#include "world/layers.h"
#include "world/room.h"

namespace {

// Fixed bytes of each record, up to the end of the last field read: a tile's colour at offset 44
// ends at 48, a sprite's angle at 40 ends at 44. CheckList tests these sizes, so the fields can
// then be read without further checks.
constexpr uint32_t kLayerHeader = 36;
constexpr uint32_t kTileRecord = 48;
constexpr uint32_t kSpriteRecord = 44;

// The top byte is the alpha, scaled to 0..1: 0x80 gives 128/255, about 0.502. The callers keep the
// lower 24 bits as the blend colour.
float ColourAlpha(uint32_t colour) { return float(colour >> 24) * (1.0f / 255.0f); }

// {count; offsets} inside the file with each entry's record inside it too.
bool CheckList(const SWadView& v, uint32_t list, uint32_t entrySize, uint32_t& count) {
  // The sums are done in 64 bits so that a huge count cannot wrap: 0x40000000 entries of 4 bytes
  // would come to 0 in 32 bits and pass.
  if (!v.ReadU32(list, count) || !v.Contains(uint64_t(list) + 4, uint64_t(count) * 4)) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!v.Contains(v.U32(list + 4 + 4 * i), entrySize)) return false;
  return true;
}

// The elements of one layer record; false when the record does not fit.
bool LoadElements(CGameRoom* room, CRoomLayer* layer, const SWadView& v, uint32_t at) {
  const int32_t type = v.I32(at + 8);
  // Element ids are drawn at run time, not read from the record. PushFront reverses the file
  // order: records A, B, C end up listed as C, B, A.
  auto add = [&](CLayerElement* e) {
    e->id = Layer_NextElementId();
    layer->PushFront(e);
    room->m_elementMap.Set(e->id, e);
  };
  if (type == 1) {
    // CheckList vouched for the 36 header bytes only, so each type checks its own part: here the
    // last field at 72 ends at 76.
    if (!v.Contains(at, 76)) return false;
    auto* e = ElementPool_GetBackground();
    auto* b = new CLayerBackground();
    b->visible = v.I32(at + 36) != 0;
    b->foreground = v.I32(at + 40) != 0;
    b->sprite = v.I32(at + 44);
    b->htiled = v.I32(at + 48) != 0;
    b->vtiled = v.I32(at + 52) != 0;
    b->stretch = v.I32(at + 56) != 0;
    const uint32_t colour = v.U32(at + 60);
    b->blend = colour & 0xFFFFFF;
    b->alpha = ColourAlpha(colour);
    b->imageIndex = v.F32(at + 64);
    b->imageSpeed = v.F32(at + 68);
    b->speedType = v.I32(at + 72);
    e->background = b;
    e->SetName(layer->Name());
    add(e);
  } else if (type == 2) {
    if (!v.Contains(at, 40)) return false;
    const int32_t n = v.I32(at + 36);
    // A count of zero or less skips both this check and the loop, leaving the layer without
    // elements.
    if (n > 0 && !v.Contains(uint64_t(at) + 40, uint64_t(n) * 4)) return false;
    for (int32_t i = 0; i < n; ++i) {
      auto* e = ElementPool_GetInstance();
      // Only the id is known here. The instance pointer is filled in later, by BindInstanceElement
      // or AddInstanceToLayerPtr, and the latter finds the element through the map set below.
      e->instanceId = v.I32(uint64_t(at) + 40 + 4 * uint64_t(i));
      add(e);
      room->m_instanceElementMap.Set(e->instanceId, e);
    }
  } else if (type == 3) {
    if (!v.Contains(at, 44)) return false;
    const uint32_t tiles = v.U32(at + 36), sprites = v.U32(at + 40);
    uint32_t tileCount = 0, spriteCount = 0;
    // An offset of 0 stands for an absent list and leaves its count at 0. Both lists are checked
    // before the first element is made.
    if (tiles && !CheckList(v, tiles, kTileRecord, tileCount)) return false;
    if (sprites && !CheckList(v, sprites, kSpriteRecord, spriteCount)) return false;
    for (uint32_t i = 0; i < tileCount; ++i) {
      const uint32_t t = v.U32(tiles + 4 + 4 * i);
      auto* e = ElementPool_GetTile();
      e->visible = 1;
      e->x = float(v.I32(t));
      e->y = float(v.I32(t + 4));
      e->sprite = v.I32(t + 8);
      e->left = v.I32(t + 12);
      e->top = v.I32(t + 16);
      e->width = v.I32(t + 20);
      e->height = v.I32(t + 24);
      e->xscale = v.F32(t + 36);
      e->yscale = v.F32(t + 40);
      const uint32_t colour = v.U32(t + 44);
      e->blend = colour & 0xFFFFFF;
      e->alpha = ColourAlpha(colour);
      add(e);
    }
    for (uint32_t i = 0; i < spriteCount; ++i) {
      const uint32_t s = v.U32(sprites + 4 + 4 * i);
      const char* name = nullptr;
      // The name lies outside the checked record and has its own test. It comes before the pool
      // call, so a failure leaves no element without a layer.
      if (!v.ReadString(v.U32(s), name)) return false;
      auto* e = ElementPool_GetSprite();
      e->SetName(name);
      e->sprite = v.I32(s + 4);
      e->x = float(v.I32(s + 8));
      e->y = float(v.I32(s + 12));
      e->xscale = v.F32(s + 16);
      e->yscale = v.F32(s + 20);
      const uint32_t colour = v.U32(s + 24);
      e->blend = colour & 0xFFFFFF;
      e->alpha = ColourAlpha(colour);
      e->imageSpeed = v.F32(s + 28);
      e->speedType = v.I32(s + 32);
      e->imageIndex = v.F32(s + 36);
      e->angle = v.F32(s + 40);
      add(e);
    }
  } else if (type == 4) {
    if (!v.Contains(at, 48)) return false;
    const int32_t width = v.I32(at + 40), height = v.I32(at + 44);
    // Negative sizes must go before the cast to unsigned, which would turn -1 into a huge number.
    // Two non-negative 32-bit sizes times 4 still fit in 64 bits.
    if (width < 0 || height < 0) return false;
    const uint64_t cells = uint64_t(width) * uint64_t(height);
    if (!v.Contains(uint64_t(at) + 48, cells * 4)) return false;
    auto* e = ElementPool_GetTilemap();
    e->tileset = v.I32(at + 36);
    e->width = width;
    e->height = height;
    e->SetName(layer->Name());
    const uint8_t* data = v.base + at + 48;
    if (cells > 0) {
      // Reading 32-bit words through a misaligned pointer is undefined, so only aligned data is
      // used in place; otherwise the cells are copied into a block of their own. cellsShared tells
      // the two apart, since shared cells were not made with new[] and must not be deleted.
      if (reinterpret_cast<uintptr_t>(data) % alignof(uint32_t) == 0) {
        // Shared with the file: the words are read where they lie.
        e->cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(data));
        e->cellsShared = true;
      } else {
        e->cells = new uint32_t[size_t(cells)];
        std::memcpy(e->cells, data, size_t(cells) * 4);
      }
    }
    add(e);
  }
  // A type other than 1 to 4 is not a failure: the layer stays in the room without elements.
  return true;
}

}  // namespace

// A zero offset counts as a room without layers and succeeds. Loading stops at the first bad
// record, and the layers inserted before it stay in the room.
bool CGameRoom::LoadLayers(uint32_t list) {
  if (!list) return true;
  if (!Layers_PoolsReady()) Layers_InitPools();
  const SWadView v = Wad_View();
  uint32_t count;
  if (!CheckList(v, list, kLayerHeader, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = v.U32(list + 4 + 4 * i);
    const char* name = nullptr;
    // Checked before a layer is taken from the pool, so that this return has nothing to give back.
    if (!v.ReadString(v.U32(at), name)) return false;
    CRoomLayer* layer = LayerPool_Get();
    layer->SetName(name);
    // Layer ids are kept as the file has them, because instances name their layer by this id in
    // m_layerId.
    layer->m_id = v.I32(at + 4);
    layer->m_depth = v.I32(at + 12);
    layer->m_xOffset = v.F32(at + 16);
    layer->m_yOffset = v.F32(at + 20);
    layer->m_hSpeed = v.F32(at + 24);
    layer->m_vSpeed = v.F32(at + 28);
    layer->m_visible = v.I32(at + 32) != 0;
    Layer_NoteFields(layer);
    // Inserted first, so a record that does not fit is freed with the room.
    InsertLayer(layer);
    Layer_RaiseLoadedId(layer->m_id);
    if (!LoadElements(this, layer, v, at)) return false;
  }
  return true;
}

// Saved records.
namespace {

void WS32(IBuffer* b, int32_t value) {
  SValue v{};
  SValue_SetReal(v, value);
  b->Write(BUFFER_S32, v);
}
void WU32(IBuffer* b, uint32_t value) {
  SValue v{};
  SValue_SetReal(v, value);
  b->Write(BUFFER_U32, v);
}
void WF32(IBuffer* b, float value) {
  SValue v{};
  SValue_SetReal(v, value);
  b->Write(BUFFER_F32, v);
}

// Typed reads that remember a read outside the buffer.
struct SRecordReader {
  IBuffer* b;
  // Once false it stays false, so a run of fields can be read first and tested once at the end.
  bool ok = true;
  // The value passes through a double, which holds every 32-bit integer exactly. A failed read
  // still returns a number, so callers must look at ok before relying on it.
  double Read(int32_t type) {
    SValue v{};
    if (b->Read(type, v) != 0) ok = false;
    double d = Arg_GetReal(&v, 0);
    SValue_Clear(v);
    return d;
  }
  int32_t S32() { return static_cast<int32_t>(Read(BUFFER_S32)); }
  uint32_t U32() { return static_cast<uint32_t>(Read(BUFFER_U32)); }
  float F32() { return static_cast<float>(Read(BUFFER_F32)); }
  // A count of records of at least minBytes each that the bytes left can hold.
  int32_t Count(int32_t minBytes) {
    // Rejects a count the buffer cannot hold before anything is made for it: with 100 bytes left
    // and 52 per record, 1 passes and 2 (104 bytes) fails. The product is taken in 64 bits so it
    // cannot overflow. A failure returns 0, so the caller's loop does not run.
    int32_t n = S32();
    if (!ok || n < 0 || int64_t(n) * minBytes > int64_t(b->m_UsedSize) - b->m_Position) {
      ok = false;
      return 0;
    }
    return n;
  }
  bool Text(std::string& out) {
    // The returned text belongs to the caller: it is copied into out and then released with
    // VM_Free. On null, out is left unchanged.
    char* text = b->ReadCString();
    if (!text) {
      ok = false;
      return false;
    }
    out = text;
    VM_Free(text);
    return true;
  }
};

}  // namespace

// Writes 13 values of 4 bytes, 52 in all, which is the minimum that CRoomLayer::Deserialise passes
// to Count. The order must match LayerBackground_Deserialise; a field added to one has to be added
// to the other and to that minimum.
void LayerBackground_Serialise(const CLayerBackground* g, IBuffer* b) {
  WS32(b, g->visible ? 1 : 0);
  WS32(b, g->foreground ? 1 : 0);
  WS32(b, g->sprite);
  WS32(b, g->htiled ? 1 : 0);
  WS32(b, g->vtiled ? 1 : 0);
  WF32(b, g->xscale);
  WF32(b, g->yscale);
  WS32(b, g->stretch ? 1 : 0);
  WS32(b, static_cast<int32_t>(g->blend));
  WF32(b, g->alpha);
  WF32(b, g->imageIndex);
  WF32(b, g->imageSpeed);
  WS32(b, g->speedType);
}

// Fields are stored as they are read, even after a failed read, so on false the caller has to
// discard the object.
bool LayerBackground_Deserialise(CLayerBackground* g, IBuffer* b) {
  SRecordReader r{b};
  g->visible = r.S32() != 0;
  g->foreground = r.S32() != 0;
  g->sprite = r.S32();
  g->htiled = r.S32() != 0;
  g->vtiled = r.S32() != 0;
  g->xscale = r.F32();
  g->yscale = r.F32();
  g->stretch = r.S32() != 0;
  g->blend = static_cast<uint32_t>(r.S32());
  g->alpha = r.F32();
  g->imageIndex = r.F32();
  g->imageSpeed = r.F32();
  g->speedType = r.S32();
  return r.ok;
}

// Writes the layer's own fields, then four groups in fixed order: backgrounds, tilemaps, sprites
// and tiles, each led by its count. Nothing marks where a group ends, so Deserialise depends on
// the same order and exact counts. Instance elements and element ids are not written.
void CRoomLayer::Serialise(const CRoomLayer* l, IBuffer* b) {
  WS32(b, l->m_id);
  b->WriteCString(l->Name());
  WS32(b, l->m_depth);
  WF32(b, l->m_xOffset);
  WF32(b, l->m_yOffset);
  WF32(b, l->m_hSpeed);
  WF32(b, l->m_vSpeed);
  WS32(b, l->m_visible ? 1 : 0);
  WS32(b, l->m_managed ? 1 : 0);
  WS32(b, l->m_beginScript);
  WS32(b, l->m_endScript);
  WS32(b, l->m_shader);
  // The count must use the same test as the loop that writes the group. A background element
  // without a background is left out of both; counting it would make the reader take the next
  // group's bytes for a record.
  auto count = [&](int32_t kind) {
    int32_t n = 0;
    for (CLayerElement* e = l->m_pFirst; e; e = e->next)
      if (e->kind == kind && (kind != LAYER_ELEMENT_BACKGROUND || static_cast<CLayerBackgroundElement*>(e)->background))
        ++n;
    return n;
  };
  WS32(b, count(LAYER_ELEMENT_BACKGROUND));
  for (CLayerElement* e = l->m_pFirst; e; e = e->next)
    if (e->kind == LAYER_ELEMENT_BACKGROUND && static_cast<CLayerBackgroundElement*>(e)->background)
      LayerBackground_Serialise(static_cast<CLayerBackgroundElement*>(e)->background, b);
  WS32(b, count(LAYER_ELEMENT_TILEMAP));
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (e->kind != LAYER_ELEMENT_TILEMAP) continue;
    auto* t = static_cast<CLayerTilemapElement*>(e);
    WS32(b, t->tileset);
    b->WriteCString(t->name.Has() ? t->name.c_str() : nullptr);
    WF32(b, t->x);
    WF32(b, t->y);
    // A tilemap without cells is written 0 by 0 so its record reads back.
    WS32(b, t->cells ? t->width : 0);
    WS32(b, t->cells ? t->height : 0);
    WF32(b, t->frame);
    for (int64_t i = 0; i < t->CellCount(); ++i) WU32(b, t->cells[i]);
    // The mask comes after the cells, and the reader allows for its 4 bytes when it checks the
    // cell count.
    WU32(b, t->mask);
  }
  WS32(b, count(LAYER_ELEMENT_SPRITE));
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (e->kind != LAYER_ELEMENT_SPRITE) continue;
    auto* s = static_cast<CLayerSpriteElement*>(e);
    // Ten values of 4 bytes, matching the 40 used when reading.
    WS32(b, s->sprite);
    WF32(b, s->imageSpeed);
    WS32(b, s->speedType);
    WF32(b, s->xscale);
    WF32(b, s->yscale);
    WF32(b, s->angle);
    WU32(b, s->blend);
    WF32(b, s->alpha);
    WF32(b, s->x);
    WF32(b, s->y);
  }
  WS32(b, count(LAYER_ELEMENT_TILE));
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (e->kind != LAYER_ELEMENT_TILE) continue;
    auto* t = static_cast<CLayerTileElement*>(e);
    // Thirteen values of 4 bytes, matching the 52 used when reading.
    WS32(b, t->visible ? 1 : 0);
    WS32(b, t->sprite);
    WF32(b, t->x);
    WF32(b, t->y);
    WS32(b, t->width);
    WS32(b, t->height);
    WF32(b, t->xscale);
    WF32(b, t->yscale);
    WF32(b, t->further);
    WU32(b, t->blend);
    WF32(b, t->alpha);
    WS32(b, t->left);
    WS32(b, t->top);
  }
}

// Works in two stages. Until the header is read the layer belongs to this function and goes back
// to the pool on failure. After InsertLayer it is the room's, and a later failure returns false
// but leaves the layer there with the elements read so far.
bool CRoomLayer::Deserialise(CGameRoom* room, IBuffer* b) {
  if (!room || !b) return false;
  if (!Layers_PoolsReady()) Layers_InitPools();
  SRecordReader r{b};
  CRoomLayer* l = LayerPool_Get();
  l->m_id = r.S32();
  std::string name;
  if (r.Text(name)) l->SetName(name.c_str());
  l->m_depth = r.S32();
  l->m_xOffset = r.F32();
  l->m_yOffset = r.F32();
  l->m_hSpeed = r.F32();
  l->m_vSpeed = r.F32();
  l->m_visible = r.S32() != 0;
  l->m_managed = r.S32() != 0;
  l->m_beginScript = r.S32();
  l->m_endScript = r.S32();
  l->m_shader = r.S32();
  Layer_NoteFields(l);
  // One test covers all the header reads above, including the name.
  if (!r.ok) {
    LayerPool_Put(l);
    return false;
  }
  room->InsertLayer(l);
  const bool current = room == Run_Room;

  int32_t n = r.Count(52);
  for (int32_t i = 0; i < n && r.ok; ++i) {
    auto* g = new CLayerBackground();
    if (!LayerBackground_Deserialise(g, b)) {
      // No element holds the background yet, so it has to be deleted here.
      delete g;
      return false;
    }
    auto* e = ElementPool_GetBackground();
    e->background = g;
    CRoomLayer::AddElement(room, l, e, current);
  }
  n = r.Count(30);
  for (int32_t i = 0; i < n && r.ok; ++i) {
    const int32_t tileset = r.S32();
    std::string tname;
    r.Text(tname);
    const float x = r.F32(), y = r.F32();
    const int32_t width = r.S32(), height = r.S32();
    const float frame = r.F32();
    // The sizes mean nothing after a failed read, so ok is tested with them. No element has been
    // taken yet, so returning here leaves nothing behind.
    if (!r.ok || width < 0 || height < 0) return false;
    // Widened first, as the product of two 32-bit sizes can overflow 32 bits. The limit below
    // keeps one word back for the mask: with 40 bytes left, 40 / 4 - 1 allows 9 cells, and 36 + 4
    // bytes use up the rest.
    const int64_t cells = int64_t(width) * int64_t(height);
    // Every cell and the mask must be in the buffer before the block is made.
    if (cells > (int64_t(b->m_UsedSize) - b->m_Position) / 4 - 1) return false;
    auto* e = ElementPool_GetTilemap();
    e->tileset = tileset;
    e->SetName(tname.c_str());
    e->x = x;
    e->y = y;
    e->width = width;
    e->height = height;
    e->frame = frame;
    // The cells are copied out of the buffer into the element's own block, unlike those
    // LoadElements may share with the file.
    if (cells > 0) e->cells = new uint32_t[size_t(cells)]();
    for (int64_t c = 0; c < cells; ++c) e->cells[c] = r.U32();
    e->mask = r.U32();
    CRoomLayer::AddElement(room, l, e, current);
  }
  n = r.Count(40);
  for (int32_t i = 0; i < n && r.ok; ++i) {
    // Values go straight into the pooled element, which is added even if one of the reads failed.
    // The layer thus holds it either way, and the loop ends at its test of ok.
    auto* e = ElementPool_GetSprite();
    e->sprite = r.S32();
    e->imageSpeed = r.F32();
    e->speedType = r.S32();
    e->xscale = r.F32();
    e->yscale = r.F32();
    e->angle = r.F32();
    e->blend = r.U32();
    e->alpha = r.F32();
    e->x = r.F32();
    e->y = r.F32();
    CRoomLayer::AddElement(room, l, e, current);
  }
  n = r.Count(52);
  for (int32_t i = 0; i < n && r.ok; ++i) {
    auto* e = ElementPool_GetTile();
    e->visible = r.S32() != 0;
    e->sprite = r.S32();
    e->x = r.F32();
    e->y = r.F32();
    e->width = r.S32();
    e->height = r.S32();
    e->xscale = r.F32();
    e->yscale = r.F32();
    e->further = r.F32();
    e->blend = r.U32();
    e->alpha = r.F32();
    e->left = r.S32();
    e->top = r.S32();
    CRoomLayer::AddElement(room, l, e, current);
  }
  // A rejected count reaches this point too: it clears ok, later counts then return 0, and their
  // loops are skipped.
  return r.ok;
}
