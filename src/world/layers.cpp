// Layer and element records: the pools they come from, their ids, element
// lists and the run-time chunks of legacy tile grids.
#include "world/layers.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "foundation/prefetch.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/record_blocks.h"
#include "world/room_table.h"

// Supplies the records that rooms build their layers from and takes them back for reuse. Each
// record type has a pool that grows by blocks and resets a record when it is returned, so whatever
// a record owns must be released before that. CRoomLayer's list methods keep the links, the counts
// and Layer_OtherElements in step, and AddElement adds the id and the room's map entries. Pools,
// id counters and the script instance are shared by all rooms.
int32_t Layer_TargetRoom = -1;
bool Layer_ForceDepth = false;
int32_t Layer_ForcedDepth = 0;
bool Layer_Dressed = false;
int64_t Layer_OtherElements = 0;

void Layer_NoteFields(const CRoomLayer* l) {
  if (Layer_Dressed || !l) return;
  // Negative zero compares equal to 0.0f, so only its sign bit tells it apart: -0.0f gives true,
  // 0.0f and -1.5f give false.
  const auto negativeZero = [](float v) { return v == 0.0f && std::signbit(v); };
  Layer_Dressed = l->m_beginScript != -1 || l->m_endScript != -1 || l->m_shader != -1 || l->m_hSpeed != 0.0f ||
                  l->m_vSpeed != 0.0f || negativeZero(l->m_xOffset) || negativeZero(l->m_yOffset);
}
uint32_t Tilemap_GlobalMask = TILE_DEFAULT_MASK;

namespace {

// A free list (last put, first taken), then the newest block's records not
// yet handed out, in address order. A new block holds the capacity, which
// then doubles. Records are made when first handed out, so the pages of a
// block are touched only as far as it is used; blocks of 2 MiB and more lie
// on huge pages (world/record_blocks.h). The pool owns its blocks for the
// whole run.
template <typename T>
struct SPool {
  // The size of the next block. Fill leaves it alone and only Fresh doubles it, so a pool of 32
  // filled by Layers_InitPools gets blocks of 32, 32, 64 and 128.
  int32_t capacity;
  std::vector<T*, TRecordAllocator<T*>> free;
  struct SBlock {
    T* records;
    // Memory past this count has never held a record, so the destructor must stop here. Records on
    // the free list are still constructed and are counted too.
    int32_t made;      // records made in it
    int32_t capacity;  // records it holds
  };
  std::vector<SBlock> blocks;
  T* fresh = nullptr;  // the next record of the newest block
  T* freshEnd = nullptr;

  explicit SPool(int32_t initial) : capacity(initial) {}
  SPool(const SPool&) = delete;
  SPool& operator=(const SPool&) = delete;
  ~SPool() {
    for (SBlock& b : blocks) {
      for (int32_t i = 0; i < b.made; ++i) b.records[i].~T();
      RecordBlock_Free(b.records, sizeof(T) * size_t(b.capacity));
    }
  }
  // Points fresh at the new block, so any records left over in the block before would never be
  // handed out. Fresh calls it only when none are left.
  void Fill() {
    static_assert(alignof(T) <= 64);
    auto* block = static_cast<T*>(RecordBlock_Alloc(sizeof(T) * size_t(capacity)));
    blocks.push_back({block, 0, capacity});
    fresh = block;
    freshEnd = block + capacity;
  }
  // A returned record was already reset by Put, so both paths give a record at its defaults.
  T* Get() {
    if (!free.empty()) {
      T* record = free.back();
      free.pop_back();
      if (!free.empty()) Cache_PrefetchWrite(free.back());  // the next one's line
      return record;
    }
    return Fresh();
  }
  // The next untouched record of the newest block (a new block when none is
  // left), out of line so the path of a freed record stays short.
  [[gnu::noinline]] T* Fresh() {
    if (fresh == freshEnd) {
      Fill();
      capacity *= 2;
    }
    T* record = new (fresh++) T();
    // The test keeps the address within the block: once two or fewer records are left, nothing is
    // asked for.
    if (freshEnd - fresh > 2) Cache_PrefetchWrite(fresh + 2);  // a record ahead, untouched
    ++blocks.back().made;
    return record;
  }
  // Assigning a default record frees the name and the vectors' storage, but it merely overwrites
  // raw pointers such as a background or tilemap cells. Those have to be released beforehand. A
  // record put twice would be handed out twice.
  void Put(T* record) {
    *record = T();
    free.push_back(record);
  }
};

bool g_poolsReady = false;
SPool<CRoomLayer> g_layers(32);
SPool<CLayerBackgroundElement> g_backgrounds(32);
SPool<CLayerInstanceElement> g_instanceElements(256);
SPool<CLayerTileGridElement> g_tileGrids(32);
SPool<CLayerSpriteElement> g_sprites(64);
SPool<CLayerTilemapElement> g_tilemaps(32);
SPool<CLayerParticleElement> g_particles(32);
SPool<CLayerTileElement> g_tiles(1024);
SPool<CTileChunk> g_chunks(32);

int32_t g_elementId = 0;
int32_t g_layerId = 0;
int32_t g_highestLoadedLayerId = 0;
CGameInstance* g_scriptInstance = nullptr;

}  // namespace

// May be called again: the blocks are filled only the first time, while the script instance is
// deleted and the tile mask reset on every call.
void Layers_InitPools() {
  if (!g_poolsReady) {
    g_layers.Fill();
    g_backgrounds.Fill();
    g_instanceElements.Fill();
    g_tileGrids.Fill();
    g_sprites.Fill();
    g_tilemaps.Fill();
    g_particles.Fill();
    g_tiles.Fill();
    g_chunks.Fill();
  }
  Layer_DeleteScriptInstance();
  Tilemap_GlobalMask = TILE_DEFAULT_MASK;
  g_poolsReady = true;
}

bool Layers_PoolsReady() { return g_poolsReady; }

CRoomLayer* LayerPool_Get() { return g_layers.Get(); }
void LayerPool_Put(CRoomLayer* layer) { g_layers.Put(layer); }
CLayerBackgroundElement* ElementPool_GetBackground() { return g_backgrounds.Get(); }
CLayerInstanceElement* ElementPool_GetInstance() { return g_instanceElements.Get(); }
CLayerTileElement* ElementPool_GetTile() { return g_tiles.Get(); }
CLayerSpriteElement* ElementPool_GetSprite() { return g_sprites.Get(); }
CLayerTilemapElement* ElementPool_GetTilemap() { return g_tilemaps.Get(); }
CLayerTileGridElement* ElementPool_GetTileGrid() { return g_tileGrids.Get(); }
CLayerParticleElement* ElementPool_GetParticleSystem() { return g_particles.Get(); }

// The kind alone decides the cast and the pool, so it must never be changed on a live record. A
// kind outside the list is left untouched.
void ElementPool_Put(CLayerElement* e) {
  if (!e) return;
  switch (e->kind) {
    case LAYER_ELEMENT_BACKGROUND: g_backgrounds.Put(static_cast<CLayerBackgroundElement*>(e)); break;
    case LAYER_ELEMENT_INSTANCE: g_instanceElements.Put(static_cast<CLayerInstanceElement*>(e)); break;
    case LAYER_ELEMENT_TILE_GRID: g_tileGrids.Put(static_cast<CLayerTileGridElement*>(e)); break;
    case LAYER_ELEMENT_SPRITE: g_sprites.Put(static_cast<CLayerSpriteElement*>(e)); break;
    case LAYER_ELEMENT_TILEMAP: g_tilemaps.Put(static_cast<CLayerTilemapElement*>(e)); break;
    case LAYER_ELEMENT_PARTICLES: g_particles.Put(static_cast<CLayerParticleElement*>(e)); break;
    case LAYER_ELEMENT_TILE: g_tiles.Put(static_cast<CLayerTileElement*>(e)); break;
    default: break;
  }
}

// n counts tiles and is rounded up to whole chunks of 32: 0 gives none, 32 gives one, 33 gives
// two.
std::vector<CTileChunk*> TileChunkPool_Get(int32_t n) {
  std::vector<CTileChunk*> chunks;
  for (int32_t i = 0; i < (n + 31) / 32; ++i) chunks.push_back(g_chunks.Get());
  return chunks;
}

void TileChunkPool_Put(CTileChunk* chunk) {
  if (chunk) g_chunks.Put(chunk);
}

// Counts returned records only. Those of a block not handed out yet are left out, so a pool just
// filled for the first time reports 0.
int32_t LayerPool_FreeCount(int32_t pool) {
  switch (pool) {
    case 0: return int32_t(g_layers.free.size());
    case LAYER_ELEMENT_BACKGROUND: return int32_t(g_backgrounds.free.size());
    case LAYER_ELEMENT_INSTANCE: return int32_t(g_instanceElements.free.size());
    case LAYER_ELEMENT_TILE_GRID: return int32_t(g_tileGrids.free.size());
    case LAYER_ELEMENT_SPRITE: return int32_t(g_sprites.free.size());
    case LAYER_ELEMENT_TILEMAP: return int32_t(g_tilemaps.free.size());
    case LAYER_ELEMENT_PARTICLES: return int32_t(g_particles.free.size());
    case LAYER_ELEMENT_TILE: return int32_t(g_tiles.free.size());
    default: return int32_t(g_chunks.free.size());
  }
}

// Element ids start at 0 and rise across all rooms; removing an element does not free its id for
// another.
int32_t Layer_NextElementId() { return g_elementId++; }
int32_t Layer_PeekElementId() { return g_elementId; }

int32_t Layer_NextLayerId() {
  // Steps over the ids of loaded layers: with the counter at 3 and a highest loaded id of 40, the
  // next layer gets 41. With nothing loaded the first is 1.
  if (g_layerId < g_highestLoadedLayerId) g_layerId = g_highestLoadedLayerId;
  return ++g_layerId;
}

void Layer_RaiseLoadedId(int32_t id) {
  if (id > g_highestLoadedLayerId) g_highestLoadedLayerId = id;
}

CGameInstance* Layer_ScriptInstance() { return g_scriptInstance; }

// Does nothing when the instance already exists, so each room start may call it.
void Layer_CreateScriptInstance() {
  if (g_scriptInstance) return;
  // No object: not in any object's lists and no object's settings.
  g_scriptInstance = new CGameInstance(0, -1, false, 0, 0);
  g_scriptInstance->PointAt(g_scriptInstance->m_pObject, nullptr);
  g_scriptInstance->m_objectIndex = -1;
}

void Layer_DeleteScriptInstance() {
  delete g_scriptInstance;
  g_scriptInstance = nullptr;
}

CGameRoom* Layer_GetTargetRoom() {
  if (Layer_TargetRoom != -1) {
    if (CGameRoom* room = Room_Get(Layer_TargetRoom)) return room;
  }
  return Run_Room;
}

// The element must not be on a list, as its old links are overwritten. The room's maps are not
// touched; AddElement and CopyLayers fill them.
void CRoomLayer::PushFront(CLayerElement* e) {
  e->prev = nullptr;
  e->next = m_pFirst;
  (m_pFirst ? m_pFirst->prev : m_pLast) = e;
  m_pFirst = e;
  e->layer = this;
  ++m_count;
  if (e->kind == LAYER_ELEMENT_INSTANCE) ++m_instanceCount;
  else ++Layer_OtherElements;
}

void CRoomLayer::PushBack(CLayerElement* e) {
  e->next = nullptr;
  e->prev = m_pLast;
  (m_pLast ? m_pLast->next : m_pFirst) = e;
  m_pLast = e;
  e->layer = this;
  ++m_count;
  if (e->kind == LAYER_ELEMENT_INSTANCE) ++m_instanceCount;
  else ++Layer_OtherElements;
}

// The element must be on this layer, since a missing neighbour makes the layer's own head or tail
// change. e->layer keeps its old value until the next push.
void CRoomLayer::Unlink(CLayerElement* e) {
  (e->prev ? e->prev->next : m_pFirst) = e->next;
  (e->next ? e->next->prev : m_pLast) = e->prev;
  e->next = e->prev = nullptr;
  --m_count;
  if (e->kind == LAYER_ELEMENT_INSTANCE) --m_instanceCount;
  else --Layer_OtherElements;
}

int32_t CRoomLayer::AddElement(CGameRoom* room, CRoomLayer* layer, CLayerElement* element, bool initialise) {
  if (!room || !layer || !element) return -1;
  // The id comes first, because the map entry below is made under it. An element refused with -1
  // has used up no id.
  element->id = Layer_NextElementId();
  layer->PushFront(element);
  room->m_elementMap.Set(element->id, element);
  if (element->kind == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(element);
    room->m_instanceElementMap.Set(ie->instanceId, ie);
  }
  // Without initialise the element stays unready and StartLayers prepares it at room start.
  // Binding waits until the element is on the layer and in both maps.
  if (initialise && !element->ready) {
    if (element->kind == LAYER_ELEMENT_INSTANCE)
      room->BindInstanceElement(layer, static_cast<CLayerInstanceElement*>(element));
    else if (element->kind == LAYER_ELEMENT_TILE_GRID)
      LayerElement_BuildTileChunks(static_cast<CLayerTileGridElement*>(element));
    else
      element->ready = 1;
  }
  return element->id;
}

// Does not hand the chunks back. Callers run LayerElement_ReleaseOwned first, or the reset in
// ElementPool_Put would drop the pointers to them.
void CRoomLayer::RemoveTileGrid(CRoomLayer* layer, CLayerTileGridElement* element) {
  if (!layer || !element) return;
  element->tiles.clear();
  element->hasTileList = false;
  layer->Unlink(element);
  ElementPool_Put(element);
}

namespace {
// What an element owns outside its pool record.
void ReleaseOwned(CLayerElement* e) {
  // Returns the chunks of a tile grid and unties an instance element from its instance; background
  // and tilemap elements also own memory, freed below.
  LayerElement_FreeTileChunks(e);
  if (e->kind == LAYER_ELEMENT_BACKGROUND) {
    auto* b = static_cast<CLayerBackgroundElement*>(e);
    delete b->background;
    b->background = nullptr;
  } else if (e->kind == LAYER_ELEMENT_TILEMAP) {
    auto* t = static_cast<CLayerTilemapElement*>(e);
    // Shared cells belong to the loaded game data and are only let go. Setting the pointers to
    // null makes a second call harmless.
    if (!t->cellsShared) delete[] t->cells;
    t->cells = nullptr;
  }
}
}  // namespace

// The room's maps are not updated, so their entries must be gone already or be cleared by the
// caller. With a release mode other than 1 the elements are only unlinked, neither released nor
// returned to a pool.
void CRoomLayer::Clear(CRoomLayer* layer) {
  if (!layer) return;
  layer->SetName(nullptr);
  while (CLayerElement* e = layer->m_pFirst) {
    layer->Unlink(e);
    if (layer->m_releaseMode == 1) {
      ReleaseOwned(e);
      ElementPool_Put(e);
    }
  }
}

// Goes beyond chunks: an instance element loses its tie to its instance, and an element of any
// kind becomes unready, so StartLayers takes it up again.
void LayerElement_FreeTileChunks(CLayerElement* e) {
  if (!e) return;
  if (e->kind == LAYER_ELEMENT_TILE_GRID) {
    auto* g = static_cast<CLayerTileGridElement*>(e);
    for (CTileChunk* c : g->chunks) TileChunkPool_Put(c);
    g->chunks.clear();
  } else if (e->kind == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(e);
    if (ie->instanceId >= 0) {
      // Looked up by id rather than through the stored pointer, so an instance that can no longer
      // be found is not written to.
      if (CGameInstance* i = Instance_Find(ie->instanceId)) {
        i->m_onLayer = 0;
        i->m_layerId = -1;
      }
      ie->instance = nullptr;
    }
  }
  e->ready = 0;
}

void LayerElement_BuildTileChunks(CLayerTileGridElement* g) {
  if (!g) return;
  // Old chunks go back first, as the assignment below would lose them. This also lets a grid be
  // built again after its tile list changes.
  for (CTileChunk* c : g->chunks) TileChunkPool_Put(c);
  g->tileCount = int32_t(g->tiles.size());
  g->chunks = TileChunkPool_Get(g->tileCount);
  for (int32_t i = 0; i < g->tileCount; ++i) {
    const RoomTileRecord& r = g->tiles[size_t(i)];
    // Tile 37 goes to chunk 1, slot 5. A grid of 70 tiles takes three chunks.
    CTileChunk* chunk = g->chunks[size_t(i / 32)];
    RoomTile& s = chunk->slots[i % 32];
    s.x = float(r.x);
    s.y = float(r.y);
    s.background = r.background;
    s.left = r.left;
    s.top = r.top;
    s.width = r.width;
    s.height = r.height;
    s.depth = float(r.depth);
    s.id = r.id;
    s.xscale = r.xscale;
    s.yscale = r.yscale;
    // The colour word holds alpha in its top byte: 0x80FF8040 gives blend 0xFF8040 and alpha
    // 128/255, about 0.5.
    s.blend = r.colour & 0xFFFFFF;
    s.alpha = float(r.colour >> 24) * (1.0f / 255.0f);
    s.visible = 1;
    // Rewritten for each tile, so it ends at the number of slots in use: 32, 32 and 6 for 70
    // tiles.
    chunk->count = i % 32 + 1;
  }
  g->ready = 1;
}

// Used by the room's element removal.
void LayerElement_ReleaseOwned(CLayerElement* e) { ReleaseOwned(e); }
