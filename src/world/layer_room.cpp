// The room's layer list: creating, destroying, finding and re-ordering
// layers, adding and removing elements, and the layers' part of room start,
// room end, room clear and running copies.
#include <strings.h>

#include <algorithm>

#include "foundation/prefetch.h"
#include "foundation/run_globals.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/pending_lists.h"
#include "world/room.h"

// Keeps a room's layers in one linked list by depth, with an order index, an id map and a count
// that change along with it. Elements hang off layers and are found through the room's element
// maps, so a removal clears the maps first, then what the element owns, then its link, then its
// pool record. StartLayers binds instances and builds tiles, ReleaseLayerTileChunks undoes that,
// and FreeLayers empties the room. CopyLayers fills a running room from another room's layers and
// leaves the copied instance elements for StartLayers to bind.
void Layer_DestroyInstance(int32_t id) {
  CGameInstance* i = Instance_Find(id);
  if (!i || i->m_marked) return;
  PerformEvent(i, i, i->m_objectIndex, EVENT_DESTROY, 0);
  if (i->m_marked) return;
  Instance_MarkRemoved(i);
}

namespace {
// Walks a layer's elements from the head; a pointer some places ahead asks
// the cache for the id table's line of each instance element's id and for
// its instance, which the visits look up (every one a miss in a long list
// otherwise). A visit may take its own element out, no other. Without
// instances the walk asks for nothing (its visits do not read them).
template <typename F>
void WalkElementsAhead(CRoomLayer* layer, F&& visit, bool instances = true) {
  // With 10 elements the first loop asks for elements 0 to 7, the visit of 0 asks for 8, the visit
  // of 1 asks for 9, and later visits ask for nothing.
  constexpr int32_t kAhead = 8;
  const auto ask = [instances](const CLayerElement* e) {
    if (!instances || e->kind != LAYER_ELEMENT_INSTANCE) return;
    const auto* ie = static_cast<const CLayerInstanceElement*>(e);
    if (ie->instanceId >= 0) Instance_PrefetchId(ie->instanceId);
    if (ie->instance) Cache_PrefetchWrite(&ie->instance->m_onLayer);
  };
  CLayerElement* ahead = layer->m_pFirst;
  for (int32_t k = 0; k < kAhead && ahead; ++k, ahead = ahead->next) ask(ahead);
  for (CLayerElement* e = layer->m_pFirst; e;) {
    if (ahead) {
      ask(ahead);
      ahead = ahead->next;
    }
    // Read before the visit, which may put e back into its pool and so reset its links.
    CLayerElement* next = e->next;
    visit(e);
    e = next;
  }
}
}  // namespace

CRoomLayer* SLayerOrderTraits::Next(const CRoomLayer* l) { return l->m_pNext; }
CRoomLayer* SLayerOrderTraits::Prev(const CRoomLayer* l) { return l->m_pPrev; }
int32_t SLayerOrderTraits::KeyOf(const CRoomLayer* l) { return l->m_depth; }

namespace {
// Links layer between anchor (null: the head) and next.
void LinkLayerBetween(CRoomLayer*& first, CRoomLayer*& last, CRoomLayer* layer, CRoomLayer* anchor, CRoomLayer* next) {
  // Only the list links change here. The order index, the id map and the count are left to the
  // caller, because each caller informs the index in its own way.
  layer->m_pPrev = anchor;
  layer->m_pNext = next;
  (next ? next->m_pPrev : last) = layer;
  (anchor ? anchor->m_pNext : first) = layer;
}
}  // namespace

// A null anchor puts the layer at the head. The index hears of the layer once its links are in
// place; the id map and m_layerCount stay as they are, so a moved layer can come back without
// being counted twice.
void CGameRoom::AttachLayerAfter(CRoomLayer* layer, CRoomLayer* anchor) {
  LinkLayerBetween(m_pFirstLayer, m_pLastLayer, layer, anchor, anchor ? anchor->m_pNext : m_pFirstLayer);
  m_layerOrder.Linked(layer);
}

void CGameRoom::DetachLayer(CRoomLayer* layer) {
  // Must come before the links are cut, while the layer still has its neighbours and its old
  // depth.
  m_layerOrder.Unlinking(layer);
  (layer->m_pPrev ? layer->m_pPrev->m_pNext : m_pFirstLayer) = layer->m_pNext;
  (layer->m_pNext ? layer->m_pNext->m_pPrev : m_pLastLayer) = layer->m_pPrev;
  layer->m_pNext = layer->m_pPrev = nullptr;
}

// Layers of equal depth keep their order of arrival: 100 inserted into 0, 100, 200 lands between
// the old 100 and the 200. The index finds the place when the list is sorted; otherwise a walk
// from the head does, since CopyLayers and CreateLayerBefore link layers without checking their
// depths.
void CGameRoom::InsertLayer(CRoomLayer* layer) {
  // Before the first layer of a greater depth, or last.
  if (m_layerOrder.InOrder(m_pFirstLayer)) {
    bool held = false;
    CRoomLayer* above = m_layerOrder.FirstAbove(layer->m_depth, held);
    LinkLayerBetween(m_pFirstLayer, m_pLastLayer, layer, above ? above->m_pPrev : m_pLastLayer, above);
    m_layerOrder.LinkedInPlace(layer, held);
  } else {
    CRoomLayer* above = m_pFirstLayer;
    while (above && above->m_depth <= layer->m_depth) above = above->m_pNext;
    AttachLayerAfter(layer, above ? above->m_pPrev : m_pLastLayer);
  }
  m_layerMap.Set(layer->m_id, layer);
  ++m_layerCount;
}

// Has to run before the record returns to its pool, because the pool resets the id and the links
// that are used here.
void CGameRoom::UnlinkLayer(CRoomLayer* layer) {
  DetachLayer(layer);
  m_layerMap.Erase(layer->m_id);
  --m_layerCount;
}

// Both ways of finding the start end in the same loop, which runs through the layers of this depth
// until one qualifies. With managedOnly a named layer at the depth is stepped over and a managed
// one behind it is still found. The walk ends at the first greater depth, so in an unsorted list a
// match beyond that is not seen.
CRoomLayer* CGameRoom::FirstLayerAt(int32_t depth, bool managedOnly) {
  CRoomLayer* l = nullptr;
  if (m_layerOrder.InOrder(m_pFirstLayer)) {
    l = m_layerOrder.FirstOf(depth);
  } else {
    l = m_pFirstLayer;
    while (l && l->m_depth < depth) l = l->m_pNext;
  }
  for (; l && l->m_depth <= depth; l = l->m_pNext)
    if (l->m_depth == depth && (l->m_managed || !managedOnly)) return l;
  return nullptr;
}

CRoomLayer* CGameRoom::CreateLayer(int32_t depth) {
  CRoomLayer* layer = LayerPool_Get();
  layer->m_id = Layer_NextLayerId();
  layer->m_depth = depth;
  layer->m_managed = 1;
  InsertLayer(layer);
  return layer;
}

// The caller has already found the place: the layer goes directly before above, or last when above
// is null, and its depth is not compared with the neighbours'. The index is told through
// LinkedDeferred rather than Linked; the map and the count are kept as in InsertLayer.
CRoomLayer* CGameRoom::CreateLayerBefore(int32_t depth, CRoomLayer* above) {
  CRoomLayer* layer = LayerPool_Get();
  layer->m_id = Layer_NextLayerId();
  layer->m_depth = depth;
  layer->m_managed = 1;
  LinkLayerBetween(m_pFirstLayer, m_pLastLayer, layer, above ? above->m_pPrev : m_pLastLayer, above);
  m_layerOrder.LinkedDeferred(layer);
  m_layerMap.Set(layer->m_id, layer);
  ++m_layerCount;
  return layer;
}

CRoomLayer* CGameRoom::CreateNamedLayer(int32_t depth, const char* name) {
  CRoomLayer* layer = LayerPool_Get();
  layer->m_id = Layer_NextLayerId();
  layer->m_depth = depth;
  // Unmanaged, so SetLayerDepth never merges it away and DestroyElement does not drop it when its
  // last element goes.
  layer->m_managed = 0;
  layer->SetName(name);
  InsertLayer(layer);
  return layer;
}

CRoomLayer* CGameRoom::FindLayer(int32_t id) const {
  return m_layerMap.Find(id);
}

// Compares without regard to case and returns the first match in list order. Layers without a name
// are skipped, so "" matches only a layer that was given an empty name.
CRoomLayer* CGameRoom::FindLayerByName(const char* name) const {
  if (!name) return nullptr;
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext)
    if (l->HasName() && strcasecmp(l->m_name.c_str(), name) == 0) return l;
  return nullptr;
}

// Elements are taken from the head until none is left, and the instances among them are destroyed
// as well. The head is read anew each time, because a destroy event may change the list. An
// unknown id does nothing.
void CGameRoom::DestroyLayer(int32_t id) {
  CRoomLayer* layer = FindLayer(id);
  if (!layer) return;
  while (CLayerElement* e = layer->m_pFirst) RemoveElement(layer, e, true);
  UnlinkLayer(layer);
  CRoomLayer::Clear(layer);
  LayerPool_Put(layer);
}

void CGameRoom::SetLayerDepth(CRoomLayer* layer, int32_t depth, bool merge) {
  if (!layer || layer->m_depth == depth) return;
  const int32_t old = layer->m_depth;
  // The layer leaves the list and comes back at its new place: after the
  // last layer of a smaller depth when it rises (before the layers of its new
  // depth), after the layers of its new depth when it sinks.
  CRoomLayer* const prev = layer->m_pPrev;
  // Both neighbours are kept before DetachLayer sets the layer's own links to null; the walks
  // below start from them.
  CRoomLayer* const next = layer->m_pNext;
  DetachLayer(layer);
  layer->m_depth = depth;
  // Asked after the detach, so the answer concerns the other layers only. The searches below
  // cannot come upon the moving layer either, although it already carries the new depth.
  const bool indexed = m_layerOrder.InOrder(m_pFirstLayer);
  // Moving 200 to 100 in 0, 100, 200 steps back past the old 100 and attaches after 0, so the
  // moved layer comes first of its depth. Moving 0 to 100 instead attaches before the 200, last of
  // its depth.
  if (depth < old) {
    CRoomLayer* p = prev;
    if (indexed) {
      CRoomLayer* from = m_layerOrder.FirstFrom(depth);
      p = from ? from->m_pPrev : m_pLastLayer;
    } else {
      while (p && p->m_depth >= depth) p = p->m_pPrev;
    }
    AttachLayerAfter(layer, p);
    return;
  }
  // Sinking, a managed layer merges into the first managed layer of its new
  // depth among those it passes.
  CRoomLayer* n = next;
  CRoomLayer* into = nullptr;
  if (indexed) {
    if (merge && layer->m_managed) into = FirstLayerAt(depth, true);
    n = m_layerOrder.FirstAbove(depth);
  } else {
    for (; n && n->m_depth <= depth; n = n->m_pNext) {
      if (merge && n->m_depth == depth && n->m_managed && layer->m_managed) {
        into = n;
        break;
      }
    }
  }
  // Without a layer to merge into, the layer keeps its record and id. After a merge the record is
  // back in the pool and its id is gone, so a caller that allows merging must not use the pointer
  // afterwards.
  if (!into) {
    AttachLayerAfter(layer, n ? n->m_pPrev : m_pLastLayer);
    return;
  }
  // The splice below moves the whole chain at once, but each element names its layer and each
  // bound instance holds the layer's id, so these are rewritten one by one.
  for (CLayerElement* e = layer->m_pFirst; e; e = e->next) {
    e->layer = into;
    if (e->kind == LAYER_ELEMENT_INSTANCE) {
      auto* ie = static_cast<CLayerInstanceElement*>(e);
      if (ie->instance) ie->instance->m_layerId = into->m_id;
    }
  }
  // The moved elements follow those already in the target layer. Layer_OtherElements needs no
  // change, as the elements only pass from one layer to another.
  if (layer->m_pFirst) {
    if (into->m_pLast) {
      into->m_pLast->next = layer->m_pFirst;
      layer->m_pFirst->prev = into->m_pLast;
    } else {
      into->m_pFirst = layer->m_pFirst;
      layer->m_pFirst->prev = nullptr;
    }
    into->m_pLast = layer->m_pLast;
    into->m_count += layer->m_count;
    into->m_instanceCount += layer->m_instanceCount;
  }
  // Emptied before Clear, which would otherwise release the elements that now belong to the other
  // layer.
  layer->m_pFirst = layer->m_pLast = nullptr;
  layer->m_count = 0;
  layer->m_instanceCount = 0;
  // The layer left the list and the index at the start, so only its map entry and its place in the
  // count remain to be removed.
  m_layerMap.Erase(layer->m_id);
  --m_layerCount;
  CRoomLayer::Clear(layer);
  LayerPool_Put(layer);
}

// Bit 0 of mode accepts managed layers only, and any mode but 0 creates a missing layer. So mode 0
// takes any layer at the depth or fails with -1, mode 1 finds or creates a managed one, and mode 2
// takes any layer before creating one. On -1 the element has not been linked and stays with the
// caller.
int32_t CGameRoom::AddElementAtDepth(int32_t depth, CLayerElement* element, bool initialise, int32_t mode) {
  if (!element) return -1;
  if (CRoomLayer* l = FirstLayerAt(depth, (mode & 1) != 0)) return CRoomLayer::AddElement(this, l, element, initialise);
  if (mode == 0) return -1;
  return CRoomLayer::AddElement(this, CreateLayer(depth), element, initialise);
}

// Remembers the last element found, so repeated calls for one id skip the map. The remembered
// pointer must be dropped whenever its record goes back to a pool, as RemoveElement and FreeLayers
// do.
CLayerElement* CGameRoom::FindElement(int32_t id) {
  if (m_pLastElementLookedUp && m_pLastElementLookedUp->id == id) return m_pLastElementLookedUp;
  CLayerElement* e = m_elementMap.Find(id);
  if (!e) return nullptr;
  m_pLastElementLookedUp = e;
  return e;
}

void CGameRoom::RemoveElement(CRoomLayer* layer, CLayerElement* e, bool destroy) {
  if (!layer || !e) return;
  m_elementMap.Erase(e->id);
  if (m_pLastElementLookedUp == e) m_pLastElementLookedUp = nullptr;
  if (e->kind == LAYER_ELEMENT_INSTANCE) {
    auto* ie = static_cast<CLayerInstanceElement*>(e);
    // The entry is erased only when it names this very element; if another element is registered
    // under the same instance id, that entry stays.
    if (m_instanceElementMap.Find(ie->instanceId) == ie) m_instanceElementMap.Erase(ie->instanceId);
    if (ie->instance) {
      ie->instance->m_onLayer = 0;
      ie->instance->m_layerId = -1;
    }
    // Saved because ElementPool_Put sets the record back to its defaults. The destroy event runs
    // last, when the element has already left the maps and the layer.
    const int32_t id = ie->instanceId;
    LayerElement_ReleaseOwned(e);
    layer->Unlink(e);
    ElementPool_Put(e);
    if (destroy && id != -14) Layer_DestroyInstance(id);
    return;
  }
  if (e->kind == LAYER_ELEMENT_TILE_GRID) {
    LayerElement_ReleaseOwned(e);
    // RemoveTileGrid unlinks the element and returns it to the pool itself, so this branch must
    // not fall through to the lines below.
    CRoomLayer::RemoveTileGrid(layer, static_cast<CLayerTileGridElement*>(e));
    return;
  }
  LayerElement_ReleaseOwned(e);
  layer->Unlink(e);
  ElementPool_Put(e);
}

void CGameRoom::DestroyElement(int32_t id, bool destroyEmptyManaged, bool destroyInstance) {
  CLayerElement* e = FindElement(id);
  if (!e) return;
  // Taken before the removal, which resets the element's record. A managed layer left without
  // elements can then be destroyed too.
  CRoomLayer* layer = e->layer;
  RemoveElement(layer, e, destroyInstance);
  if (destroyEmptyManaged && layer && layer->m_managed && layer->m_count == 0) DestroyLayer(layer->m_id);
}

void CGameRoom::StartLayers() {
  if (!Run_Version2) return;
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext) {
    for (CLayerElement* e = l->m_pFirst; e;) {
      CLayerElement* next = e->next;
      if (!e->ready) {
        if (e->kind == LAYER_ELEMENT_INSTANCE)
          BindInstanceElement(l, static_cast<CLayerInstanceElement*>(e));
        else if (e->kind == LAYER_ELEMENT_TILE_GRID)
          LayerElement_BuildTileChunks(static_cast<CLayerTileGridElement*>(e));
        else
          e->ready = 1;
      }
      e = next;
    }
  }
  // Elements loaded with the layers are bound first; then the room's instances, active and
  // deactivated, are each offered a layer.
  for (CGameInstance* i = m_pFirstActive; i; i = i->m_pNext) AddInstanceToLayer(i);
  for (CGameInstance* i = m_pFirstDeactivated; i; i = i->m_pNext) AddInstanceToLayer(i);
  Layer_CreateScriptInstance();
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext) {
    // From the tail, each deactivated instance's element goes to the tail.
    int32_t left = l->m_count;
    for (CLayerElement* e = l->m_pLast; e && left > 0; --left) {
      // Moved elements land behind the walk, and the count bounds it to one pass. A, B, C, D with
      // B and D deactivated becomes A, C, D, B: D is last already and stays, then B goes behind
      // it.
      CLayerElement* prev = e->prev;
      if (e->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        if (ie->instance && ie->instance->m_deactivated && e != l->m_pLast) {
          l->Unlink(e);
          l->PushBack(e);
        }
      }
      e = prev;
    }
  }
}

// Leaves the elements in place but not ready, so a later StartLayers prepares them again. When the
// instances are going as well, their elements are passed over, and a layer holding nothing else is
// skipped without a walk.
void CGameRoom::ReleaseLayerTileChunks(bool instancesGo) {
  for (CRoomLayer* l = m_pFirstLayer; l; l = l->m_pNext) {
    if (!instancesGo) {
      WalkElementsAhead(l, LayerElement_FreeTileChunks);
      continue;
    }
    if (l->m_count == l->m_instanceCount) continue;
    WalkElementsAhead(l, [](CLayerElement* e) {
      if (e->kind != LAYER_ELEMENT_INSTANCE) LayerElement_FreeTileChunks(e);
    }, false);
  }
  Layer_DeleteScriptInstance();
}

void CGameRoom::FreeLayers(bool instancesGo) {
  while (CRoomLayer* l = m_pFirstLayer) {
    // RemoveElement(l, e, false) for each element from the head, but for
    // the erasures from the element maps: they are emptied whole below.
    // Instances about to be deleted are left as they are: with the layer
    // map empty, their removal finds no layer to leave.
    WalkElementsAhead(l, [l, instancesGo](CLayerElement* e) {
      if (e->kind == LAYER_ELEMENT_TILE_GRID) {
        LayerElement_ReleaseOwned(e);
        CRoomLayer::RemoveTileGrid(l, static_cast<CLayerTileGridElement*>(e));
        return;
      }
      if (e->kind == LAYER_ELEMENT_INSTANCE) {
        if (instancesGo) {  // an instance element owns nothing
          l->Unlink(e);
          ElementPool_Put(e);
          return;
        }
        // Reached through the pointer, whereas LayerElement_ReleaseOwned looks the instance up by
        // id and does so only for ids from 0 up.
        if (CGameInstance* instance = static_cast<CLayerInstanceElement*>(e)->instance) {
          instance->m_onLayer = 0;
          instance->m_layerId = -1;
        }
      }
      LayerElement_ReleaseOwned(e);
      l->Unlink(e);
      ElementPool_Put(e);
    }, !instancesGo);
    UnlinkLayer(l);
    CRoomLayer::Clear(l);
    LayerPool_Put(l);
  }
  m_layerCount = 0;
  m_layerMap.Clear();
  m_elementMap.Clear();
  m_instanceElementMap.Clear();
  m_pLastElementLookedUp = nullptr;
}

namespace {
CLayerElement* CopyElement(const CLayerElement* s) {
  CLayerElement* out = nullptr;
  switch (s->kind) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* src = static_cast<const CLayerBackgroundElement*>(s);
      // With no record there is nothing to copy; the null makes CopyLayers skip the element.
      if (!src->background) return nullptr;
      auto* d = ElementPool_GetBackground();
      d->background = new CLayerBackground(*src->background);
      out = d;
      break;
    }
    case LAYER_ELEMENT_INSTANCE: {
      auto* d = ElementPool_GetInstance();
      // Only the id is taken. The instance pointer stays null and ready stays 0, so StartLayers
      // binds the copy in its own room.
      d->instanceId = static_cast<const CLayerInstanceElement*>(s)->instanceId;
      out = d;
      break;
    }
    case LAYER_ELEMENT_TILE_GRID: {
      auto* src = static_cast<const CLayerTileGridElement*>(s);
      if (!src->hasTileList && src->chunks.empty()) return nullptr;
      auto* d = ElementPool_GetTileGrid();
      d->hasTileList = src->hasTileList;
      d->tiles = src->tiles;
      d->tileCount = src->tileCount;
      if (!src->chunks.empty()) {
        // The pool call counts tiles, not chunks: 3 chunks ask for 96 tiles and give 3 chunks
        // back. As the contents are copied, ready is set and StartLayers does not build them
        // again.
        d->chunks = TileChunkPool_Get(int32_t(src->chunks.size()) * 32);
        for (size_t i = 0; i < src->chunks.size(); ++i) *d->chunks[i] = *src->chunks[i];
        d->ready = 1;
      }
      out = d;
      break;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto* d = ElementPool_GetSprite();
      *d = *static_cast<const CLayerSpriteElement*>(s);
      d->ready = 0;
      out = d;
      break;
    }
    case LAYER_ELEMENT_TILEMAP: {
      auto* src = static_cast<const CLayerTilemapElement*>(s);
      auto* d = ElementPool_GetTilemap();
      d->tileset = src->tileset;
      d->x = src->x;
      d->y = src->y;
      d->width = src->width;
      d->height = src->height;
      d->frame = src->frame;
      const int64_t n = src->CellCount();
      if (n > 0) {
        // The copy gets cells of its own even when the source's are shared. Its cellsShared stays
        // false, so they are deleted with the element.
        d->cells = new uint32_t[size_t(n)];
        std::copy(src->cells, src->cells + n, d->cells);
      }
      out = d;
      break;
    }
    case LAYER_ELEMENT_PARTICLES: {
      auto* d = ElementPool_GetParticleSystem();
      d->system = static_cast<const CLayerParticleElement*>(s)->system;
      out = d;
      break;
    }
    case LAYER_ELEMENT_TILE: {
      auto* d = ElementPool_GetTile();
      *d = *static_cast<const CLayerTileElement*>(s);
      d->ready = 0;
      out = d;
      break;
    }
    default: return nullptr;
  }
  // The id is kept, not drawn anew. Sprite and tile copies were assigned whole and still hold the
  // source's layer and links, which must be cleared before PushFront.
  out->id = s->id;
  out->name = s->name;
  out->layer = nullptr;
  out->next = out->prev = nullptr;
  return out;
}
}  // namespace

void CGameRoom::CopyLayers(const CGameRoom* t) {
  // Emptying comes first because the copies bring the source's ids, which must not meet old
  // entries in the maps. A null source leaves the room without layers.
  FreeLayers();
  if (!t) return;
  for (CRoomLayer* s = t->m_pFirstLayer; s; s = s->m_pNext) {
    CRoomLayer* l = LayerPool_Get();
    l->m_id = s->m_id;
    l->m_depth = s->m_depth;
    l->m_xOffset = s->m_xOffset;
    l->m_yOffset = s->m_yOffset;
    l->m_hSpeed = s->m_hSpeed;
    l->m_vSpeed = s->m_vSpeed;
    l->m_visible = s->m_visible;
    l->m_beginScript = s->m_beginScript;
    l->m_endScript = s->m_endScript;
    l->m_shader = s->m_shader;
    // Called after the scripts, shader, offsets and speeds are written, since it judges their
    // present values.
    Layer_NoteFields(l);
    l->SetName(s->Name());
    for (CLayerElement* se = s->m_pFirst; se; se = se->next) {
      CLayerElement* e = CopyElement(se);
      if (!e) continue;
      // Elements A, B, C of the source come out as C, B, A, while the layers themselves are
      // appended and keep their order.
      l->PushFront(e);
      m_elementMap.Set(e->id, e);
      if (e->kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        m_instanceElementMap.Set(ie->instanceId, ie);
      }
    }
    AttachLayerAfter(l, m_pLastLayer);
    m_layerMap.Set(l->m_id, l);
    ++m_layerCount;
  }
}
