// Rooms: the room record (size, speed, colours, backgrounds, views, creation
// code, physics settings, instance and tile records) and the running room
// made from it: its depth-ordered active list, its deactivated list, the
// creation and removal of instances, activation and legacy tiles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "world/id_table.h"
#include "world/instance.h"
#include "world/order_index.h"
#include "world/record_blocks.h"

class CCodeUnit;
class CGameInstance;
class CRoomLayer;
class IBuffer;
struct CLayerElement;
struct CLayerInstanceElement;

struct RoomBackground {
  uint8_t visible = 0;
  uint8_t foreground = 0;
  int32_t index = -1;
  float x = 0, y = 0;
  uint8_t htiled = 1, vtiled = 1;
  float hspeed = 0, vspeed = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
};

struct RoomView {
  uint8_t visible = 0;
  float xview = 0, yview = 0, wview = 640, hview = 480;
  int32_t xport = 0, yport = 0, wport = 640, hport = 480;
  float angle = 0;
  int32_t hborder = 32, vborder = 32;
  int32_t hspeed = -1, vspeed = -1;  // -1: unlimited
  int32_t object = -1;               // object index or instance id to follow
  int32_t surfaceId = -1;
  int32_t camera = -1;
};

// A legacy tile of a running room.
struct RoomTile {
  float x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  float depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t blend = 0xFFFFFF;
  float alpha = 1;
  uint8_t visible = 1;
};

// An instance placed in the room editor. The two code fields are slots of
// the code-unit table (Code_GetCodeUnit), -1 for none.
struct RoomInstanceRecord {
  int32_t x = 0, y = 0;
  int32_t objectIndex = 0;  // negative: no instance is made
  int32_t id = 0;
  int32_t creationCode = -1;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;  // low 24 bits blend, top 8 bits alpha x 255
  float rotation = 0;
  int32_t preCreateCode = -1;
};

struct RoomTileRecord {
  int32_t x = 0, y = 0;
  int32_t background = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t depth = 0;
  int32_t id = 0;
  float xscale = 1, yscale = 1;
  uint32_t colour = 0xFFFFFFFF;
};

// What a running copy reads of its template's source record.
struct SRoomSource {
  int32_t speed = 30;
  bool hasInstanceList = false;  // the record's instances-list field is non-zero
  bool hasTileList = false;
};

// An instance a running copy made from its records, with the codes the room
// start runs for it.
struct SRoomCreated {
  int32_t id;
  CCodeUnit* preCreateCode;
  CCodeUnit* creationCode;
};

constexpr int32_t ROOM_SLOT_COUNT = 8;

// The orders the room indexes (world/order_index.h): its active list by
// sorted depth, its layers by depth.
struct SActiveOrderTraits {
  static CGameInstance* Next(const CGameInstance* i) { return i->m_pNext; }
  static CGameInstance* Prev(const CGameInstance* i) { return i->m_pPrev; }
  static float KeyOf(const CGameInstance* i) { return i->m_sortedDepth; }
};
struct SLayerOrderTraits {
  static CRoomLayer* Next(const CRoomLayer* l);
  static CRoomLayer* Prev(const CRoomLayer* l);
  static int32_t KeyOf(const CRoomLayer* l);
};

class CGameRoom {
 public:
  CGameRoom();
  ~CGameRoom();
  CGameRoom(const CGameRoom&) = delete;
  CGameRoom& operator=(const CGameRoom&) = delete;

  // Back to the constructed values (creation code, physics settings, name
  // and the run-time flag stay); deletes every instance of both lists.
  void Clear();
  // Reads a room record at a file offset (checked against the file). False
  // after reporting a damaged file.
  bool LoadFromChunk(uint32_t recordOffset);
  // A room made by room_add: a run-time source with an empty tile list.
  void CreateEmptySource();
  // room_instance_add: a record with a new instance id; answers the id.
  int32_t AddInstanceRecord(int32_t objectIndex, float x, float y);
  // room_tile_add(_ext): a record with a new tile id; answers the id.
  int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                        float y, int32_t depth, float xscale, float yscale, uint32_t colour);
  void ClearTileRecords();
  // room_instance_clear: empties the instance records.
  void ClearInstanceRecords();

  // Makes this room a copy of a template; with create, instances are made
  // from its records and its tiles from its tile records.
  void CopyFrom(const CGameRoom* source, bool create);

  // The active list.
  // Places an instance in the active list by its depth (after the instances
  // of equal sorted depth).
  void PlaceActive(CGameInstance* instance);
  void UnlinkActive(CGameInstance* instance);
  // Whether the instance is linked into the active list.
  bool HoldsActive(const CGameInstance* instance) const { return instance->m_pActiveRoom == this; }
  void AppendDeactivated(CGameInstance* instance);
  // Visits the active list from its head, taking each next link before the
  // visit (as every walk of the step does). The order one walk saw is kept;
  // while the list has not changed since, the next walk takes its links from
  // it and asks the cache for the instances a few places ahead.
  template <typename F>
  void WalkActive(F&& visit);
  void UnlinkDeactivated(CGameInstance* instance);

  // A new instance with id Room_LastInstanceId + 1, linked into its object's
  // lists, placed by depth and entered in the id hash. No event runs here.
  CGameInstance* CreateInstance(int32_t objectIndex, float x, float y);
  CGameInstance* CreateInstanceDepth(int32_t depth, int32_t objectIndex, float x, float y);
  // The same on a layer, at its depth; null for a null layer.
  CGameInstance* CreateInstanceLayer(CRoomLayer* layer, int32_t objectIndex, float x, float y);
  // Off the id hash and out of its list, then deleted.
  void DeleteInstance(CGameInstance* instance);
  // Deletes the marked instances of the active list: those listed since
  // they were marked, and with walkAll every marked one the walk finds.
  void RemoveMarkedInstances(bool walkAll = false);
  // Delete every instance of a list (the active one also leaves the pending lists).
  void DeleteActiveInstances();
  void DeleteDeactivatedInstances();
  // Moves instances between the lists by their deactivated flags.
  void UpdateActivation();
  // The clean-up event of every persistent active instance.
  void CleanUpPersistentInstances();
  // Every background slot moves by its speeds.
  void ScrollBackgrounds();

  // The saved-game record of a running room (room_save.cpp). Deserialise
  // reads into a newly constructed room; with current its instances join
  // their object lists, the id hash and their layers. False when the record
  // is damaged: then the room holds what was read so far and is the caller's
  // to discard (Room_DeleteQuietly). Both leave out the instances whose type
  // the object table does not hold (CGameInstance::TypeInTable) and add how
  // many to leftOut when given.
  void Serialise(IBuffer* buffer, int32_t* leftOut = nullptr);
  bool Deserialise(IBuffer* buffer, bool current, int32_t* leftOut = nullptr);
  // What Deserialise does for the current room, for a room read without it.
  void AdoptLoadedInstances();

  // Legacy tiles.
  int32_t AddTile(const RoomTile& tile);
  int32_t FindTile(int32_t id);
  void DeleteTileAt(int32_t index);
  void SortTiles();
  void HideTileLayer(float depth);
  void ShowTileLayer(float depth);
  void DeleteTileLayer(float depth);
  void ShiftTileLayer(float depth, float dx, float dy);
  int32_t FindTileInLayer(float depth, float x, float y) const;
  void DeleteTilesAt(float depth, float x, float y);
  void SetTileLayerDepth(float from, float to);
  int32_t TileCount() const { return static_cast<int32_t>(m_tiles.size()); }
  int32_t TileCapacity() const { return m_tileCapacity; }
  const std::vector<RoomTile>& Tiles() const { return m_tiles; }

  // Layers of version-2 content (world/layers.h), ascending depth from the head.
  // Records of the ROOM layer list: false after reporting a damaged file.
  bool LoadLayers(uint32_t list);
  CRoomLayer* CreateLayer(int32_t depth);
  CRoomLayer* CreateNamedLayer(int32_t depth, const char* name);
  void DestroyLayer(int32_t id);
  CRoomLayer* FindLayer(int32_t id) const;
  CRoomLayer* FindLayerByName(const char* name) const;
  void SetLayerDepth(CRoomLayer* layer, int32_t depth, bool merge);
  // Inserts after every layer of equal depth and enters the layer map.
  void InsertLayer(CRoomLayer* layer);
  // A new managed layer of a depth no layer has, right before above (null:
  // last), where the caller found that place without the layers' index.
  CRoomLayer* CreateLayerBefore(int32_t depth, CRoomLayer* above);
  void UnlinkLayer(CRoomLayer* layer);
  // The first layer of a depth that may take an element: with managedOnly a
  // managed one; null when there is none.
  CRoomLayer* FirstLayerAt(int32_t depth, bool managedOnly);
  int32_t AddElementAtDepth(int32_t depth, CLayerElement* element, bool initialise, int32_t mode);
  void RemoveElement(CRoomLayer* layer, CLayerElement* element, bool destroyInstance);
  void DestroyElement(int32_t id, bool destroyEmptyManaged, bool destroyInstance);
  // The element with that id (the last found one first), or null.
  CLayerElement* FindElement(int32_t id);
  void StartLayers();
  // Frees the layers' tile chunks and takes the instances off their
  // elements. instancesGo: the room and its instances are deleted next with
  // nothing run in between that reads them, so the instance elements are
  // left to that.
  void ReleaseLayerTileChunks(bool instancesGo = false);
  // instancesGo: every instance of the room is deleted right after, so the
  // instances on the layers are not told.
  void FreeLayers(bool instancesGo = false);
  void CopyLayers(const CGameRoom* source);
  // Instances on layers.
  void AddInstanceToLayer(CGameInstance* instance);
  void AddInstanceToLayerPtr(CRoomLayer* layer, CGameInstance* instance);
  void BindInstanceElement(CRoomLayer* layer, CLayerInstanceElement* element);
  void RemoveInstanceFromLayer(CGameInstance* instance);
  void RemoveInstanceElement(CRoomLayer* layer, CGameInstance* instance);
  void RemoveInstanceElementById(CRoomLayer* layer, int32_t instanceId);
  void MoveInstanceElement(CGameInstance* instance);
  void UpdateInstanceDepth(CGameInstance* instance);
  int32_t FindInstanceLayerId(int32_t instanceId) const;

  CRoomLayer* m_pFirstLayer = nullptr;
  CRoomLayer* m_pLastLayer = nullptr;
  int32_t m_layerCount = 0;
  TIdTable<CRoomLayer> m_layerMap;  // by layer id
  TIdTable<CLayerElement> m_elementMap;
  TIdTable<CLayerInstanceElement> m_instanceElementMap;  // by instance id
  CLayerElement* m_pLastElementLookedUp = nullptr;

  int32_t m_lastTileIndex = -1;
  char* m_pCaption = nullptr;
  int32_t m_speed = 30;
  int32_t m_width = 640, m_height = 480;
  bool m_persistent = false;
  uint32_t m_colour = 0xC0C0C0;
  uint8_t m_showColour = 1;
  RoomBackground m_backgrounds[ROOM_SLOT_COUNT];
  uint8_t m_viewsEnabled = 0;
  uint8_t m_clearViewBackground = 0;
  uint8_t m_clearDisplayBuffer = 0;
  RoomView m_views[ROOM_SLOT_COUNT];
  char* m_pCodeText = nullptr;
  CCodeUnit* m_pCreationCode = nullptr;  // held by the code-unit table
  uint8_t m_physicsWorld = 0;
  // The running room's physics world (a CPhysicsWorld of the physics folder), null without one.
  void* m_pPhysics = nullptr;
  int32_t m_gravityX = 0, m_gravityY = 0;
  float m_pixelsToMetres = 0;

  CGameInstance* m_pFirstActive = nullptr;
  CGameInstance* m_pLastActive = nullptr;
  int32_t m_activeCount = 0;
  // Grows with every change of the active list (PlaceActive, UnlinkActive).
  uint64_t m_activeVersion = 0;
  CGameInstance* m_pFirstDeactivated = nullptr;
  CGameInstance* m_pLastDeactivated = nullptr;
  int32_t m_deactivatedCount = 0;

  std::vector<SRoomCreated> m_createdIds;
  bool m_hasSource = false;
  SRoomSource m_source;
  std::vector<RoomTileRecord> m_tileRecords;
  bool m_hasInstanceRecords = false;
  std::vector<RoomInstanceRecord> m_instanceRecords;
  char* m_pName = nullptr;
  uint8_t m_madeAtRunTime = 0;

 private:
  void EraseTilesIf(float depth, float x, float y, bool atPoint);
  // Whether no layer of depth d is listed, told by the layer of the
  // instance that follows instance in its list (or by the last layer)
  // without a search: that layer is of a greater depth and the one before
  // it of a smaller. Then above is where a new layer of d goes before
  // (null: last). False when they do not tell.
  bool NoLayerAtByNeighbour(const CGameInstance* instance, int32_t d, CRoomLayer*& above) const;
  // Around the making of an instance at depth: asks the active list's index
  // where it will go and the cache for the instance there (before), then for
  // its neighbour behind and the id-table slot of its layer, which tells
  // where a new managed layer goes (after), so that those misses overlap
  // other work (the placing repeats the question, which the index answers
  // from its last answer without a search).
  void PrepareCreation(int32_t depth, bool behind);
  // After the placing: asks the cache for the layer of the instance after
  // the new one (its id-table slot was asked for before), which
  // NoLayerAtByNeighbour reads a little later.
  void PrepareLayerPlace(const CGameInstance* instance) const;
  // Asks the cache for the id tables' slots of the ids that the creations
  // after the next few get: ids given out one after another fill a run of
  // four slots (a line) and then another run's line, which would be a miss
  // in a large table each time.
  void PrepareNextIds() const;
  // Links a layer after another (null: at the head) and takes it out again,
  // keeping the layer index; the layer map and count are the callers'.
  void AttachLayerAfter(CRoomLayer* layer, CRoomLayer* anchor);
  void DetachLayer(CRoomLayer* layer);
  TOrderIndex<CGameInstance, float, SActiveOrderTraits> m_activeOrder;
  TOrderIndex<CRoomLayer, int32_t, SLayerOrderTraits> m_layerOrder;
  std::vector<RoomTile> m_tiles;
  int32_t m_tileCapacity = 0;
  // The active list as the last walk saw it, true to the list while
  // m_walkVersion equals m_activeVersion.
  std::vector<CGameInstance*, TRecordAllocator<CGameInstance*>> m_walkOrder;
  // The removal pass's list of marked instances, kept for its capacity.
  std::vector<CGameInstance*> m_removalBuffer;
  uint64_t m_walkVersion = ~uint64_t(0);
};

template <typename F>
void CGameRoom::WalkActive(F&& visit) {
  constexpr size_t kAhead = 8;
  const uint64_t start = m_activeVersion;
  CGameInstance* i = m_pFirstActive;
  if (m_walkVersion == start) {
    // The noted order is the list: each next link is taken from it before the
    // visit (the instance need not be read for it), and the instances ahead
    // are asked for. Once a visit changes the list, the walk goes on by the
    // links from the next it took.
    const size_t n = m_walkOrder.size();
    CGameInstance* const* order = m_walkOrder.data();
    for (size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) Instance_Prefetch(order[k + kAhead]);
      CGameInstance* next = k + 1 < n ? order[k + 1] : nullptr;
      visit(order[k]);
      if (m_activeVersion != start) {
        i = next;
        break;
      }
      i = nullptr;
    }
    for (; i;) {
      CGameInstance* next = i->m_pNext;
      visit(i);
      i = next;
    }
    return;
  }
  // The first walk since the list changed follows the links and notes the order.
  m_walkOrder.clear();
  // Room for the whole list at once (not grown through every size below it).
  if (m_walkOrder.capacity() < size_t(m_activeCount))
    m_walkOrder.reserve(std::max(size_t(m_activeCount), 2 * m_walkOrder.capacity()));
  for (; i;) {
    CGameInstance* next = i->m_pNext;
    m_walkOrder.push_back(i);
    visit(i);
    i = next;
  }
  if (m_activeVersion == start) m_walkVersion = start;
}

// The running room (null while none runs).
extern CGameRoom* Run_Room;
// The id of the last instance made and of the last tile made; new ids count on.
extern int32_t Room_LastInstanceId;
extern int32_t Room_LastTileId;
// Instances marked for removal since the last removal pass.
extern int32_t Instance_RemovedCount;
// The running room, made empty on first need when no room runs.
CGameRoom* Room_Running();

void RoomBackground_Serialise(const RoomBackground& background, IBuffer* buffer);
void RoomView_Serialise(const RoomView& view, IBuffer* buffer);
void RoomTile_Serialise(const RoomTile& tile, IBuffer* buffer);
bool RoomBackground_Deserialise(RoomBackground& background, IBuffer* buffer);
bool RoomView_Deserialise(RoomView& view, IBuffer* buffer);
bool RoomTile_Deserialise(RoomTile& tile, IBuffer* buffer);
// Deletes a room and its instances without running any event (a room read
// from a saved game that never ran, or one a loaded game replaces).
void Room_DeleteQuietly(CGameRoom* room);
