// The running room: the copy of a template, the depth-ordered active list,
// creation and removal of instances, activation, and the legacy tiles.
#include <algorithm>
#include <cmath>

#include "foundation/prefetch.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "rendering/cameras.h"
#include "world/collision_tracking.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/physics_links.h"
#include "world/room.h"


int32_t Instance_RemovedCount = 0;

namespace {
void UnlinkInstance(CGameInstance*& first, CGameInstance*& last, int32_t& count, CGameInstance* instance) {
  (instance->m_pPrev ? instance->m_pPrev->m_pNext : first) = instance->m_pNext;
  (instance->m_pNext ? instance->m_pNext->m_pPrev : last) = instance->m_pPrev;
  instance->m_pNext = instance->m_pPrev = nullptr;
  --count;
}

// Asks the cache for what removing a marked instance reads besides its
// block: its id's slots and the neighbours it is unlinked from.
void PrefetchRemoval(const CGameRoom* room, const CGameInstance* i) {
  Instance_PrefetchOwned(i);
  room->m_instanceElementMap.Prefetch(i->m_id);
  // The neighbours' links, and their sorted depths, which the depth index
  // reads to tell whether the instance was the first of its depth.
  if (const CGameInstance* p = i->m_pPrev) {
    Cache_PrefetchWrite(&p->m_pNext);
    Cache_Prefetch(&p->m_sortedDepth);
  }
  if (const CGameInstance* n = i->m_pNext) {
    Cache_PrefetchWrite(&n->m_pPrev);
    Cache_Prefetch(&n->m_sortedDepth);
  }
}

char* CopyText(const char* text) { return text ? VM_StrDup(text) : nullptr; }

// The ordered box of a tile: left <= px < right, top <= py < bottom.
void TileBox(const RoomTile& t, float& left, float& top, float& right, float& bottom) {
  float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
  left = std::min(t.x, x2);
  right = std::max(t.x, x2);
  top = std::min(t.y, y2);
  bottom = std::max(t.y, y2);
}

bool TileHolds(const RoomTile& t, float px, float py) {
  float left, top, right, bottom;
  TileBox(t, left, top, right, bottom);
  return left <= px && px < right && top <= py && py < bottom;
}
}  // namespace

void CGameRoom::PlaceActive(CGameInstance* instance) {
  ++m_activeCount;
  ++m_activeVersion;
  // The instance goes right after the last one, from the tail, whose sorted
  // depth is not above its depth (a NaN on either side stops there too), or
  // first. While the list is in order the index finds that place.
  const float depth = instance->m_depth;
  CGameInstance* after = m_pLastActive;
  CGameInstance* before = nullptr;
  bool indexed = false, held = false;
  if (std::isnan(depth)) {
    // Compares with nothing: the walk stops at the tail.
  } else if (m_activeOrder.InOrder(m_pFirstActive)) {
    indexed = true;
    before = m_activeOrder.FirstAbove(depth, held);
    if (before) after = before->m_pPrev;
  } else {
    while (after && depth < after->m_sortedDepth) after = after->m_pPrev;
  }
  if (!indexed) before = after ? after->m_pNext : m_pFirstActive;
  instance->m_pPrev = after;
  instance->m_pNext = before;
  (before ? before->m_pPrev : m_pLastActive) = instance;
  (after ? after->m_pNext : m_pFirstActive) = instance;
  instance->m_sortedDepth = depth;
  instance->m_pActiveRoom = this;
  // Placed by the index, the list stays in order without a look at the
  // neighbours' depths (each on another line of a record of its own).
  if (indexed) m_activeOrder.LinkedInPlace(instance, held);
  else m_activeOrder.Linked(instance);
}

void CGameRoom::UnlinkActive(CGameInstance* instance) {
  ++m_activeVersion;
  m_activeOrder.Unlinking(instance);
  instance->m_pActiveRoom = nullptr;
  UnlinkInstance(m_pFirstActive, m_pLastActive, m_activeCount, instance);
}

void CGameRoom::AppendDeactivated(CGameInstance* instance) {
  instance->m_pNext = nullptr;
  instance->m_pPrev = m_pLastDeactivated;
  (m_pLastDeactivated ? m_pLastDeactivated->m_pNext : m_pFirstDeactivated) = instance;
  m_pLastDeactivated = instance;
  ++m_deactivatedCount;
}

void CGameRoom::UnlinkDeactivated(CGameInstance* instance) {
  UnlinkInstance(m_pFirstDeactivated, m_pLastDeactivated, m_deactivatedCount, instance);
}

void CGameRoom::CopyFrom(const CGameRoom* t, bool create) {
  Clear();
  if (!t) return;
  VM_Free(m_pCaption);
  m_pCaption = CopyText(t->m_pCaption);
  m_height = t->m_height;
  m_speed = t->m_speed;
  m_width = t->m_width;
  m_persistent = t->m_persistent;
  m_colour = t->m_colour;
  m_showColour = t->m_showColour;
  VM_Free(m_pCodeText);
  m_pCodeText = CopyText(t->m_pCodeText);
  m_pCreationCode = t->m_pCreationCode;
  m_physicsWorld = t->m_physicsWorld;
  m_gravityX = t->m_gravityX;
  m_gravityY = t->m_gravityY;
  m_pixelsToMetres = t->m_pixelsToMetres;
  std::copy(std::begin(t->m_backgrounds), std::end(t->m_backgrounds), std::begin(m_backgrounds));
  m_viewsEnabled = t->m_viewsEnabled;
  m_clearViewBackground = t->m_clearViewBackground;
  m_clearDisplayBuffer = t->m_clearDisplayBuffer;
  for (int32_t i = 0; i < ROOM_SLOT_COUNT; ++i) {
    int32_t surface = m_views[i].surfaceId;
    m_views[i] = t->m_views[i];
    m_views[i].surfaceId = surface;
    // Each running copy draws through a camera of its own, cloned from the template's.
    m_views[i].camera = -1;
    if (Run_Version2)
      if (CCamera* camera = CCameraManager::Get()->CloneCamera(t->m_views[i].camera)) m_views[i].camera = camera->m_id;
  }

  CopyLayers(t);
  if (World_PhysicsHooks.roomStarted) World_PhysicsHooks.roomStarted(this);

  if (m_madeAtRunTime) {
    m_hasSource = true;
    m_source = SRoomSource{t->m_source.speed, true, true};
    m_hasInstanceRecords = true;
    m_instanceRecords = t->m_source.hasInstanceList ? t->m_instanceRecords : std::vector<RoomInstanceRecord>{};
    m_tileRecords = t->m_source.hasTileList ? t->m_tileRecords : std::vector<RoomTileRecord>{};
  } else {
    m_hasSource = t->m_hasSource;
    m_source = t->m_source;
    m_hasInstanceRecords = t->m_hasInstanceRecords;
    m_instanceRecords = t->m_instanceRecords;
    m_tileRecords = t->m_tileRecords;
  }

  if (create && t->m_hasSource) {
    if (t->m_hasInstanceRecords) {
      m_createdIds.reserve(t->m_instanceRecords.size());
      Instance_ReserveIds(t->m_instanceRecords.size());
      for (const RoomInstanceRecord& r : t->m_instanceRecords) {
        // A record naming no object type makes nothing.
        if (r.objectIndex < 0 || !Object_Exists(r.objectIndex)) continue;
        auto* instance = new CGameInstance(r.id, r.objectIndex, true, float(r.x), float(r.y));
        CCodeUnit* creation = Code_GetCodeUnit(r.creationCode);
        CCodeUnit* preCreate = Code_GetCodeUnit(r.preCreateCode);
        instance->SetImageXScale(r.xscale);
        instance->SetImageYScale(r.yscale);
        instance->m_imageBlend = r.colour & 0xFFFFFF;
        instance->m_imageAlpha = float(r.colour >> 24) / 255.0f;
        instance->SetImageAngle(r.rotation);
        Current_Event_Object = r.objectIndex;
        // The layer that lists the instance takes it before it is placed, so
        // it is sorted by that layer's depth from its first event on.
        const int32_t layerId = FindInstanceLayerId(r.id);
        if (CRoomLayer* layer = layerId != -1 ? FindLayer(layerId) : nullptr) AddInstanceToLayerPtr(layer, instance);
        PlaceActive(instance);
        Instance_AddId(instance);
        Collision_AddInstance(instance);
        if (World_PhysicsHooks.instanceCreated) World_PhysicsHooks.instanceCreated(instance, this);
        m_createdIds.push_back(SRoomCreated{r.id, preCreate, creation});
      }
    }
    for (const RoomTileRecord& r : t->m_tileRecords) {
      RoomTile tile;
      tile.x = float(r.x);
      tile.y = float(r.y);
      tile.depth = float(r.depth);
      tile.background = r.background;
      tile.left = r.left;
      tile.top = r.top;
      tile.width = r.width;
      tile.height = r.height;
      tile.id = r.id;
      tile.xscale = r.xscale;
      tile.yscale = r.yscale;
      tile.blend = r.colour & 0xFFFFFF;
      tile.alpha = float(r.colour >> 24) / 255.0f;
      tile.visible = 1;
      m_tiles.push_back(tile);
    }
    m_tileCapacity = TileCount();
  } else if (!m_madeAtRunTime) {
    m_tiles = t->m_tiles;
    m_tileCapacity = t->m_tileCapacity;
  }

  for (CGameInstance* s = t->m_pFirstActive; s; s = s->m_pNext) {
    auto* copy = new CGameInstance(s->m_id, s->m_objectIndex, false, s->m_x, s->m_y);
    copy->CopyFrom(s, true);
    PlaceActive(copy);
    Instance_AddId(copy);
  }
  for (CGameInstance* s = t->m_pFirstDeactivated; s; s = s->m_pNext) {
    auto* copy = new CGameInstance(s->m_id, s->m_objectIndex, false, s->m_x, s->m_y);
    copy->CopyFrom(s, false);
    AppendDeactivated(copy);
    Instance_AddId(copy);
  }
}

CGameInstance* CGameRoom::CreateInstance(int32_t objectIndex, float x, float y) {
  PrepareNextIds();
  auto* instance = new CGameInstance(++Room_LastInstanceId, objectIndex, true, x, y);
  PlaceActive(instance);
  Instance_AddId(instance);
  Collision_AddInstance(instance);
  if (Run_Version2) AddInstanceToLayer(instance);
  if (World_PhysicsHooks.instanceCreated) World_PhysicsHooks.instanceCreated(instance, this);
  return instance;
}

void CGameRoom::PrepareCreation(int32_t depth, bool behind) {
  // An instance or a layer that goes last has its place at the tail, which
  // the last creation left warm: nothing to ask for (a fill at one depth).
  const float sorted = float(depth);
  if (!m_pLastActive || !(sorted < m_pLastActive->m_sortedDepth) || !m_activeOrder.InOrder(m_pFirstActive)) return;
  CGameInstance* before = m_activeOrder.FirstAbove(sorted);
  if (!before) return;
  if (!behind) {
    Cache_PrefetchWrite(&before->m_pPrev);
    Cache_Prefetch(&before->m_layerId);
    return;
  }
  if (before->m_pPrev) Cache_PrefetchWrite(&before->m_pPrev->m_pNext);
  // The instance after the new one tells where a new managed layer goes
  // (NoLayerAtByNeighbour): its layer's id-table slot.
  if (Run_Version2 && before->m_layerId != -1) m_layerMap.Prefetch(before->m_layerId);
}

void CGameRoom::PrepareNextIds() const {
  const int32_t ahead = 4;
  Instance_PrefetchId(Room_LastInstanceId + 1 + ahead);
  if (!Run_Version2) return;
  m_instanceElementMap.Prefetch(Room_LastInstanceId + 1 + ahead);
  m_elementMap.Prefetch(Layer_PeekElementId() + ahead);
}

void CGameRoom::PrepareLayerPlace(const CGameInstance* instance) const {
  const CGameInstance* next = instance->m_pNext;
  if (!next || next->m_layerId == -1) return;
  if (const CRoomLayer* l = m_layerMap.Find(next->m_layerId)) Cache_PrefetchWrite(&l->m_pPrev);
}

CGameInstance* CGameRoom::CreateInstanceDepth(int32_t depth, int32_t objectIndex, float x, float y) {
  PrepareCreation(depth, false);
  PrepareNextIds();
  auto* instance = new CGameInstance(++Room_LastInstanceId, objectIndex, true, x, y);
  PrepareCreation(depth, true);
  instance->m_depth = static_cast<float>(depth);
  PlaceActive(instance);
  if (Run_Version2) PrepareLayerPlace(instance);
  Instance_AddId(instance);
  Collision_AddInstance(instance);
  if (Run_Version2) AddInstanceToLayer(instance);
  if (World_PhysicsHooks.instanceCreated) World_PhysicsHooks.instanceCreated(instance, this);
  return instance;
}

CGameInstance* CGameRoom::CreateInstanceLayer(CRoomLayer* layer, int32_t objectIndex, float x, float y) {
  if (!layer) return nullptr;
  PrepareNextIds();
  auto* instance = new CGameInstance(++Room_LastInstanceId, objectIndex, true, x, y);
  instance->m_depth = static_cast<float>(layer->m_depth);
  PlaceActive(instance);
  Instance_AddId(instance);
  Collision_AddInstance(instance);
  AddInstanceToLayerPtr(layer, instance);
  if (World_PhysicsHooks.instanceCreated) World_PhysicsHooks.instanceCreated(instance, this);
  return instance;
}

void CGameRoom::DeleteInstance(CGameInstance* instance) {
  RemoveInstanceFromLayer(instance);
  Instance_RemoveId(instance);
  if (instance->m_deactivated) UnlinkDeactivated(instance);
  else UnlinkActive(instance);
  Pending_Forget(instance);
  Instance_Delete(instance);
}

void CGameRoom::RemoveMarkedInstances(bool walkAll) {
  if (walkAll)
    for (CGameInstance* i = m_pFirstActive; i; i = i->m_pNext)
      if (i->m_marked) PendingRemovalList.Add(i);
  const bool rebuild = Instance_RemovedCount > 250 && Game_Options.collisionTree && Collision_DestroyTree();
  // The marked instances, in the order they were marked; those not on this
  // room's active list (deactivated, or in another room) stay listed until
  // a pass finds them there.
  std::vector<CGameInstance*> marked;
  marked.swap(m_removalBuffer);
  PendingRemovalList.TakeAll(marked);
  // Each one's block is asked for some places ahead, then what it points to,
  // then its layer element, then the element's slot and neighbours (a marked
  // instance is seldom still in the cache when the pass comes).
  constexpr size_t kBlockAhead = 16, kOwnedAhead = 8, kElementAhead = 4, kElementSlotAhead = 2;
  const size_t n = marked.size();
  const CLayerInstanceElement* elements[kElementAhead] = {};
  for (size_t k = 0; k < n && k < kBlockAhead; ++k) Instance_PrefetchBlock(marked[k]);
  for (size_t k = 0; k < n; ++k) {
    if (k + kBlockAhead < n) Instance_PrefetchBlock(marked[k + kBlockAhead]);
    if (k + kOwnedAhead < n) PrefetchRemoval(this, marked[k + kOwnedAhead]);
    if (Run_Version2) {
      if (k + kElementAhead < n) {
        const CLayerInstanceElement* e = m_instanceElementMap.Find(marked[k + kElementAhead]->m_id);
        if (e) Cache_PrefetchWrite(e);
        elements[(k + kElementAhead) % kElementAhead] = e;
      }
      if (k + kElementSlotAhead < n)
        if (const CLayerInstanceElement* e = elements[(k + kElementSlotAhead) % kElementAhead]) {
          m_elementMap.Prefetch(e->id);
          if (e->prev) Cache_PrefetchWrite(&e->prev->next);
          if (e->next) Cache_PrefetchWrite(&e->next->prev);
        }
    }
    CGameInstance* i = marked[k];
    CRemovalList::Unflag(i);
    if (i->m_pActiveRoom != this || !i->m_marked) {
      if (i->m_marked) PendingRemovalList.Add(i);
      continue;
    }
    RemoveInstanceFromLayer(i);
    Instance_RemoveId(i);
    UnlinkActive(i);
    Pending_Forget(i);
    Instance_Delete(i);
  }
  marked.clear();
  marked.swap(m_removalBuffer);
  if (rebuild) Collision_RebuildTree();
  Instance_RemovedCount = 0;
}

void CGameRoom::DeleteActiveInstances() {
  PendingRemovalList.ForgetRun(m_pFirstActive);
  // The instances go from the head, each one's lines asked for some places
  // before (in a long list every one of them is a miss otherwise): its block
  // first, then what the block points to. The places ahead come from the
  // order the last walk noted while it is still the list's, otherwise from
  // the links. Either is followed only while each deletion takes out just
  // its own instance.
  constexpr size_t kBlockAhead = 16, kOwnedAhead = 8;
  const bool noted = m_walkVersion == m_activeVersion;
  const size_t n = noted ? m_walkOrder.size() : 0;
  CGameInstance* const* order = m_walkOrder.data();
  // A place ahead: its position in the noted order, or its link.
  struct SAhead {
    size_t k = 0;
    CGameInstance* link;
  };
  const auto ask = [&](SAhead& a, void (*hint)(const CGameInstance*)) {
    CGameInstance* i = noted ? (a.k < n ? order[a.k] : nullptr) : a.link;
    ++a.k;
    if (!i) return;
    hint(i);
    if (!noted) a.link = i->m_pNext;  // (the noted order reads no block)
  };
  SAhead block{.link = m_pFirstActive}, owned{.link = m_pFirstActive};
  for (size_t k = 0; k < kBlockAhead; ++k) ask(block, Instance_PrefetchBlock);
  for (size_t k = 0; k < kOwnedAhead; ++k) ask(owned, Instance_PrefetchOwned);
  bool ahead = true;
  while (CGameInstance* i = m_pFirstActive) {
    if (ahead) {
      ask(block, Instance_PrefetchBlock);
      ask(owned, Instance_PrefetchOwned);
    }
    const uint64_t version = m_activeVersion;
    RemoveInstanceFromLayer(i);
    Instance_RemoveId(i);
    UnlinkActive(i);
    Pending_Forget(i);
    Instance_Delete(i);
    if (m_activeVersion != version + 1) ahead = false;
  }
}

void CGameRoom::DeleteDeactivatedInstances() {
  PendingRemovalList.ForgetRun(m_pFirstDeactivated);
  while (CGameInstance* i = m_pFirstDeactivated) {
    RemoveInstanceFromLayer(i);
    Instance_RemoveId(i);
    UnlinkDeactivated(i);
    Pending_Forget(i);
    Instance_Delete(i);
  }
}

void CGameRoom::UpdateActivation() {
  for (CGameInstance* i = m_pFirstDeactivated; i;) {
    CGameInstance* next = i->m_pNext;
    if (!i->m_deactivated) {
      UnlinkDeactivated(i);
      PlaceActive(i);
      i->SyncTypeLists();
    }
    i = next;
  }
  for (CGameInstance* i = m_pFirstActive; i;) {
    CGameInstance* next = i->m_pNext;
    if (i->m_deactivated) {
      UnlinkActive(i);
      AppendDeactivated(i);
      i->LeaveTypeLists();
    }
    i = next;
  }
}

void CGameRoom::CleanUpPersistentInstances() {
  for (CGameInstance* i = Instance_PersistentCount > 0 ? m_pFirstActive : nullptr; i;) {
    CGameInstance* next = i->m_pNext;
    if (i->m_persistent) PerformEvent(i, i, i->m_objectIndex, EVENT_CLEANUP, 0);
    i = next;
  }
}

void CGameRoom::ScrollBackgrounds() {
  for (RoomBackground& b : m_backgrounds) {
    b.x += b.hspeed;
    b.y += b.vspeed;
  }
}

int32_t CGameRoom::AddTile(const RoomTile& tile) {
  if (TileCount() >= m_tileCapacity) m_tileCapacity = TileCount() + 10;
  m_tiles.push_back(tile);
  m_tiles.back().id = ++Room_LastTileId;
  m_lastTileIndex = TileCount() - 1;
  return m_lastTileIndex;
}

int32_t CGameRoom::FindTile(int32_t id) {
  if (m_lastTileIndex >= 0 && m_lastTileIndex < TileCount() && m_tiles[size_t(m_lastTileIndex)].id == id)
    return m_lastTileIndex;
  for (int32_t i = 0; i < TileCount(); ++i) {
    if (m_tiles[size_t(i)].id == id) {
      m_lastTileIndex = i;
      return i;
    }
  }
  return -1;
}

void CGameRoom::DeleteTileAt(int32_t index) {
  if (index < 0 || index >= TileCount()) return;
  m_tiles.erase(m_tiles.begin() + index);
  if (m_tiles.empty()) {
    m_tiles.shrink_to_fit();
    m_tileCapacity = 0;
  }
}

void CGameRoom::SortTiles() {
  bool unordered = false;
  for (size_t i = 1; i < m_tiles.size() && !unordered; ++i) unordered = m_tiles[i].depth > m_tiles[i - 1].depth;
  if (!unordered) return;
  std::stable_sort(m_tiles.begin(), m_tiles.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}

void CGameRoom::HideTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 0;
}

void CGameRoom::ShowTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = 1;
}

void CGameRoom::EraseTilesIf(float depth, float x, float y, bool atPoint) {
  m_tiles.erase(std::remove_if(m_tiles.begin(), m_tiles.end(),
                               [&](const RoomTile& t) { return t.depth == depth && (!atPoint || TileHolds(t, x, y)); }),
                m_tiles.end());
  if (m_tiles.empty()) {
    m_tiles.shrink_to_fit();
    m_tileCapacity = 0;
  }
}

void CGameRoom::DeleteTileLayer(float depth) { EraseTilesIf(depth, 0, 0, false); }

void CGameRoom::DeleteTilesAt(float depth, float x, float y) { EraseTilesIf(depth, x, y, true); }

void CGameRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (RoomTile& t : m_tiles) {
    if (t.depth != depth) continue;
    t.x += dx;
    t.y += dy;
  }
}

int32_t CGameRoom::FindTileInLayer(float depth, float x, float y) const {
  int32_t best = -1;
  float bestDistance = 0;
  for (int32_t i = 0; i < TileCount(); ++i) {
    const RoomTile& t = m_tiles[size_t(i)];
    if (t.depth != depth || !TileHolds(t, x, y)) continue;
    float left, top, right, bottom;
    TileBox(t, left, top, right, bottom);
    float dx = (left + right) / 2 - x, dy = (top + bottom) / 2 - y;
    float distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

void CGameRoom::SetTileLayerDepth(float from, float to) {
  for (RoomTile& t : m_tiles)
    if (t.depth == from) t.depth = to;
}
