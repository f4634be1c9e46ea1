// Layers of version-2 rooms and their elements (backgrounds, instances,
// legacy tile grids, sprites, tilemaps, particle systems, tiles): the records,
// their process-wide pools and the element and layer id counters. The room's
// operations on them are members of CGameRoom (layer_room.cpp,
// layer_instances.cpp, layer_records.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/timing.h"
#include "world/room.h"

class CGameInstance;
class CGameRoom;
class IBuffer;
class CRoomLayer;

enum ELayerElementKind : int32_t {
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_TILE_GRID = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLES = 6,
  LAYER_ELEMENT_TILE = 7,
};

// The tile data word of tilemap cells.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE = 0x40000000;
constexpr uint32_t TILE_DEFAULT_MASK = 0x7FFFFFFF;

struct CLayerBackground {
  uint8_t visible = 1;
  uint8_t foreground = 0;
  int32_t sprite = -1;
  uint8_t htiled = 0, vtiled = 0;
  float xscale = 1, yscale = 1;
  uint8_t stretch = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  float imageIndex = 0;
  float imageSpeed = 1;
  int32_t speedType = 0;  // 0 frames per second, 1 frames per game frame
};

// Up to 32 tiles of a legacy tile grid, as run-time tiles.
struct CTileChunk {
  RoomTile slots[32];
  int32_t count = 0;
};

// An element's name: none, or its own copy of a text (one pointer: most
// elements, every instance's among them, have none).
class CElementName {
 public:
  CElementName() = default;
  CElementName(const CElementName& other) : m_text(Copy(other.m_text)) {}
  CElementName& operator=(const CElementName& other) {
    if (this != &other) Set(other.m_text);
    return *this;
  }
  ~CElementName() { delete[] m_text; }
  // null: no name; "" is a name.
  void Set(const char* text) {
    char* copy = Copy(text);
    delete[] m_text;
    m_text = copy;
  }
  bool Has() const { return m_text != nullptr; }
  const char* c_str() const { return m_text ? m_text : ""; }

 private:
  static char* Copy(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
  }
  char* m_text = nullptr;
};

// The common part of every element; the kind's fields follow in the kinds below.
struct CLayerElement {
  int32_t kind = 0;
  int32_t id = -1;
  CElementName name;
  CRoomLayer* layer = nullptr;
  CLayerElement* next = nullptr;
  CLayerElement* prev = nullptr;
  uint8_t ready = 0;

  explicit CLayerElement(int32_t k) : kind(k) {}
  virtual ~CLayerElement() = default;
  void SetName(const char* text) { name.Set(text); }
};

struct CLayerBackgroundElement : CLayerElement {
  CLayerBackgroundElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
  CLayerBackground* background = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
  CLayerInstanceElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
  int32_t instanceId = -1;
  CGameInstance* instance = nullptr;
};

struct CLayerTileGridElement : CLayerElement {
  CLayerTileGridElement() : CLayerElement(LAYER_ELEMENT_TILE_GRID) {}
  bool hasTileList = false;
  std::vector<RoomTileRecord> tiles;
  int32_t tileCount = 0;
  std::vector<CTileChunk*> chunks;  // from the chunk pool
};

struct CLayerSpriteElement : CLayerElement {
  CLayerSpriteElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
  int32_t sprite = -1;
  float imageIndex = 0, imageSpeed = 1;
  int32_t speedType = 0;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  float x = 0, y = 0;
};

struct CLayerTilemapElement : CLayerElement {
  CLayerTilemapElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}
  int32_t tileset = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float frame = 0;
  uint32_t* cells = nullptr;
  bool cellsShared = false;  // the cells lie in the game file
  uint32_t mask = TILE_DEFAULT_MASK;
  // The cell words, when the cells exist.
  int64_t CellCount() const { return cells ? int64_t(width) * int64_t(height) : 0; }
};

struct CLayerParticleElement : CLayerElement {
  CLayerParticleElement() : CLayerElement(LAYER_ELEMENT_PARTICLES) {}
  int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
  CLayerTileElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
  uint8_t visible = 1;
  int32_t sprite = -1;
  float x = 0, y = 0;
  int32_t width = 0, height = 0;
  float xscale = 1, yscale = 1;
  float further = 0;
  uint32_t blend = 0xFFFFFFFF;
  float alpha = 1;
  int32_t left = 0, top = 0;
};

// A layer: 88 bytes (a room whose instances each have a depth of their own
// has a managed layer for each; a managed layer has no name). What placing
// a new layer reads and writes of its neighbours, the depth and the list
// links, lie together at the front, most often on one cache line.
class CRoomLayer {
 public:
  int32_t m_id = -1;
  int32_t m_depth = 0;
  CRoomLayer* m_pNext = nullptr;
  CRoomLayer* m_pPrev = nullptr;
  CLayerElement* m_pFirst = nullptr;
  CLayerElement* m_pLast = nullptr;
  int32_t m_count = 0;
  // How many of the elements are instance elements (the rest animate).
  int32_t m_instanceCount = 0;
  uint8_t m_visible = 1;
  uint8_t m_managed = 0;
  uint8_t m_releaseMode = 1;
  float m_xOffset = 0, m_yOffset = 0;
  float m_hSpeed = 0, m_vSpeed = 0;
  int32_t m_beginScript = -1, m_endScript = -1;
  int32_t m_shader = -1;
  CElementName m_name;

  bool HasName() const { return m_name.Has(); }
  // Null without a name.
  const char* Name() const { return m_name.Has() ? m_name.c_str() : nullptr; }
  void SetName(const char* text) { m_name.Set(text); }
  // Element list links; counts follow.
  void PushFront(CLayerElement* e);
  void PushBack(CLayerElement* e);
  void Unlink(CLayerElement* e);

  // Adds an element with the next element id at the head (see CGameRoom
  // maps); the new id, or -1 without room, layer or element.
  static int32_t AddElement(CGameRoom* room, CRoomLayer* layer, CLayerElement* element, bool initialise);
  static void RemoveTileGrid(CRoomLayer* layer, CLayerTileGridElement* element);
  // The name goes and the elements still listed are released.
  static void Clear(CRoomLayer* layer);

  // The saved record of the layer and its background, tilemap, sprite and tile elements.
  static void Serialise(const CRoomLayer* layer, IBuffer* buffer);
  // Reads one saved layer record into the room; false when the record is damaged.
  static bool Deserialise(CGameRoom* room, IBuffer* buffer);
};

void LayerBackground_Serialise(const CLayerBackground* background, IBuffer* buffer);
bool LayerBackground_Deserialise(CLayerBackground* background, IBuffer* buffer);

// Pools.
void Layers_InitPools();
bool Layers_PoolsReady();
CRoomLayer* LayerPool_Get();
void LayerPool_Put(CRoomLayer* layer);
CLayerBackgroundElement* ElementPool_GetBackground();
CLayerInstanceElement* ElementPool_GetInstance();
CLayerTileElement* ElementPool_GetTile();
CLayerSpriteElement* ElementPool_GetSprite();
CLayerTilemapElement* ElementPool_GetTilemap();
CLayerTileGridElement* ElementPool_GetTileGrid();
CLayerParticleElement* ElementPool_GetParticleSystem();
// Back to its kind's pool at its defaults (what it owns is released first by the caller).
void ElementPool_Put(CLayerElement* element);
std::vector<CTileChunk*> TileChunkPool_Get(int32_t n);
void TileChunkPool_Put(CTileChunk* chunk);
// Records the pools hold now (free ones), by pool: layers, then the seven
// element kinds in kind order, then chunks.
int32_t LayerPool_FreeCount(int32_t pool);

void LayerElement_FreeTileChunks(CLayerElement* element);
// Frees what the element owns outside its record (chunks, background record,
// cells made at run time).
void LayerElement_ReleaseOwned(CLayerElement* element);
void LayerElement_BuildTileChunks(CLayerTileGridElement* element);

// Ids.
int32_t Layer_NextElementId();
// The id the next element gets (none is given out).
int32_t Layer_PeekElementId();
int32_t Layer_NextLayerId();
void Layer_RaiseLoadedId(int32_t id);

// The instance with that id runs its destroy event and is marked for removal.
void Layer_DestroyInstance(int32_t id);

// The instance that runs layer begin and end scripts.
CGameInstance* Layer_ScriptInstance();
void Layer_CreateScriptInstance();
void Layer_DeleteScriptInstance();

// What the frame's walks over every layer look for besides instances. A
// layer is dressed once it has a begin or end script, a shader, a scroll
// speed or an offset of negative zero (which a zero speed would turn
// positive); Layer_Dressed turns true when any layer of any room is, and
// stays true. Layer_OtherElements counts the elements other than instances
// on the layers of every room. While neither, those walks skip the layers:
// a room whose layers are the managed ones of its instances' depths need
// not visit a layer a frame per pass.
extern bool Layer_Dressed;
extern int64_t Layer_OtherElements;
// Notes a layer whose scripts, shader, offsets or speeds were written.
void Layer_NoteFields(const CRoomLayer* layer);
inline bool Layer_AllPlain() { return !Layer_Dressed && Layer_OtherElements == 0; }

// Module state of the layer built-ins.
extern int32_t Layer_TargetRoom;
extern bool Layer_ForceDepth;
extern int32_t Layer_ForcedDepth;
extern uint32_t Tilemap_GlobalMask;
// The room the layer functions act on: the target room's record when set
// and present, else the current room.
CGameRoom* Layer_GetTargetRoom();
