// Instances on layers: placing an instance by its layer id or depth, binding
// the instance elements of the file or a copy, moving an element when its
// instance's activation or depth changes, and taking it off again.
#include <cmath>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "world/instance.h"
#include "world/layers.h"
#include "world/room.h"

// Keeps an instance's layer fields in step with the element that stands for it in a layer's list
// and in the room's two maps. AddInstanceToLayer picks a layer by id, then by depth, creates one
// when none fits, and hands over to AddInstanceToLayerPtr. Active instances go to the front of the
// list and deactivated ones to the back, so the flag must be set before the element is moved.
// Removal runs through TakeInstanceElement, which returns the element to its pool. A depth change
// is a removal and a new placing, unless the layer itself can be moved.
void CGameInstance::SetDeactivated(bool flag) {
  m_deactivated = flag;
  Instance_NoteState(this);
  if (Run_Version2 && Run_Room) Run_Room->MoveInstanceElement(this);
}

namespace {
// Casting a float outside the int32 range is undefined, hence the clamps. NaN and both infinities
// give 0, not a limit. Fractions drop towards zero: -3.7 becomes -3.
int32_t TruncDepth(float depth) {
  if (!std::isfinite(depth)) return 0;
  if (depth >= 2147483647.0f) return INT32_MAX;
  if (depth <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(depth);
}
}  // namespace

// An id that names no layer of this room is no error: the instance is then placed by its depth.
void CGameRoom::AddInstanceToLayer(CGameInstance* instance) {
  if (!Run_Version2 || !instance || instance->m_onLayer) return;
  if (instance->m_layerId != -1) {
    if (CRoomLayer* layer = FindLayer(instance->m_layerId)) {
      AddInstanceToLayerPtr(layer, instance);
      return;
    }
  }
  const int32_t d = TruncDepth(instance->m_depth);
  CRoomLayer* above = nullptr;
  if (NoLayerAtByNeighbour(instance, d, above)) {
    AddInstanceToLayerPtr(CreateLayerBefore(d, above), instance);
    return;
  }
  // The neighbour test gave no answer, so the depth is searched for and a layer is made only if
  // that finds none.
  CRoomLayer* target = FirstLayerAt(d, true);
  if (!target) target = CreateLayer(d);
  AddInstanceToLayerPtr(target, instance);
}

void CGameRoom::AddInstanceToLayerPtr(CRoomLayer* layer, CGameInstance* instance) {
  if (!layer || !instance || instance->m_onLayer) return;
  CLayerInstanceElement* element = nullptr;
  bool reused = false;
  // LoadElements registers elements that have an instance id but no instance yet. Such an element
  // is filled in here instead of adding a second one.
  if (CLayerInstanceElement* found = m_instanceElementMap.Find(instance->m_id)) {
    if (found->instance) {
      DebugConsole->Output("Attempting to add instance %d multiple times to a layer", instance->m_id);
      return;
    }
    element = found;
    reused = true;
  } else {
    element = ElementPool_GetInstance();
    element->id = Layer_NextElementId();
    element->instanceId = instance->m_id;
  }
  element->instance = instance;
  instance->m_layerId = layer->m_id;
  instance->m_onLayer = 1;
  // The layer's depth wins: an instance of depth 50 put on a layer of depth 100 by its id ends at
  // 100.
  instance->m_depth = float(layer->m_depth);
  element->ready = 1;
  // A reused element is already linked and mapped. The move reads m_layerId and m_onLayer, so it
  // has to follow their assignment.
  if (reused) {
    if (instance->m_deactivated) MoveInstanceElement(instance);
    return;
  }
  if (instance->m_deactivated) layer->PushBack(element);
  else layer->PushFront(element);
  m_elementMap.Set(element->id, element);
  m_instanceElementMap.Set(instance->m_id, element);
}

void CGameRoom::BindInstanceElement(CRoomLayer* layer, CLayerInstanceElement* element) {
  if (!layer || !element || element->instanceId < 0) return;
  CGameInstance* instance = Instance_Find(element->instanceId);
  if (!instance) return;
  if (instance->m_onLayer) {
    if (CRoomLayer* old = FindLayer(instance->m_layerId)) {
      // The list is walked because the id map may already hold the new element instead of the old
      // one.
      for (CLayerElement* e = old->m_pFirst; e; e = e->next) {
        if (e == element || e->kind != LAYER_ELEMENT_INSTANCE) continue;
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        if (ie->instance != instance) continue;
        old->Unlink(ie);
        m_elementMap.Erase(ie->id);
        if (m_pLastElementLookedUp == ie) m_pLastElementLookedUp = nullptr;
        ElementPool_Put(ie);
        m_instanceElementMap.Set(instance->m_id, element);
        // The old element is back in the pool, so its next pointer must not be followed.
        break;
      }
    }
  }
  element->instance = instance;
  instance->m_layerId = layer->m_id;
  instance->m_onLayer = 1;
  element->ready = 1;
}

void CGameRoom::RemoveInstanceFromLayer(CGameInstance* instance) {
  if (!instance) return;
  if (instance->m_onLayer) {
    if (CRoomLayer* layer = FindLayer(instance->m_layerId)) {
      RemoveInstanceElement(layer, instance);
      return;
    }
  }
  instance->m_onLayer = 0;
  instance->m_layerId = -1;
}

namespace {
// The element of the instance id leaves the maps and the layer; a managed
// layer left empty goes. False when the element is not on that layer.
bool TakeInstanceElement(CGameRoom* room, CRoomLayer* layer, int32_t instanceId) {
  CLayerInstanceElement* e = room->m_instanceElementMap.Find(instanceId);
  if (!e || !e->layer) return false;
  if (e->layer != layer) {
    DebugConsole->Output("Layer system integrity compromised, instance %d not on layer %d\n", instanceId,
                         layer->m_id);
    return false;
  }
  // The maps and the last-lookup pointer hold the bare element, so they let go of it before the
  // pool takes it back.
  room->m_elementMap.Erase(e->id);
  room->m_instanceElementMap.Erase(instanceId);
  layer->Unlink(e);
  if (room->m_pLastElementLookedUp == e) room->m_pLastElementLookedUp = nullptr;
  ElementPool_Put(e);
  return true;
}
}  // namespace

void CGameRoom::RemoveInstanceElement(CRoomLayer* layer, CGameInstance* instance) {
  if (!layer || !instance) return;
  if (!TakeInstanceElement(this, layer, instance->m_id)) return;
  // Reached only once the element was taken; on a mismatch the instance keeps its fields.
  instance->m_onLayer = 0;
  instance->m_layerId = -1;
  // The layer pointer may be dead after this, so callers must not use it again.
  if (layer->m_managed && layer->m_count == 0) DestroyLayer(layer->m_id);
}

void CGameRoom::RemoveInstanceElementById(CRoomLayer* layer, int32_t instanceId) {
  if (!layer) return;
  if (!TakeInstanceElement(this, layer, instanceId)) return;
  if (layer->m_managed && layer->m_count == 0) DestroyLayer(layer->m_id);
}

void CGameRoom::MoveInstanceElement(CGameInstance* instance) {
  if (!Run_Version2 || !instance || !instance->m_onLayer) return;
  CRoomLayer* layer = FindLayer(instance->m_layerId);
  CLayerInstanceElement* e = m_instanceElementMap.Find(instance->m_id);
  if (!layer || !e || e->layer != layer) return;
  layer->Unlink(e);
  if (instance->m_deactivated) layer->PushBack(e);
  else layer->PushFront(e);
}

void CGameRoom::UpdateInstanceDepth(CGameInstance* instance) {
  if (!instance || !instance->m_onLayer) return;
  CRoomLayer* layer = FindLayer(instance->m_layerId);
  const int32_t d = TruncDepth(instance->m_depth);
  if (!layer || layer->m_depth == d) return;
  CLayerInstanceElement* e = m_instanceElementMap.Find(instance->m_id);
  // A managed layer holding just this instance is moved whole, which saves destroying it and
  // creating another.
  if (layer->m_managed && layer->m_count == 1 && e && layer->m_pFirst == e) {
    SetLayerDepth(layer, d, true);
    return;
  }
  const float depth = instance->m_depth;
  RemoveInstanceElement(layer, instance);
  // With no layer id left, AddInstanceToLayer has to choose by depth.
  instance->m_layerId = -1;
  instance->m_depth = depth;
  AddInstanceToLayer(instance);
}

// True means no layer has depth d, and above is the layer to insert before, or null for the end.
// False only means undecided. The list must be in ascending depth.
bool CGameRoom::NoLayerAtByNeighbour(const CGameInstance* instance, int32_t d, CRoomLayer*& above) const {
  if (!m_layerOrder.Ordered()) return false;
  above = nullptr;
  if (!m_pLastLayer || m_pLastLayer->m_depth < d) return true;
  // A depth among the listed ones: the next instance was placed by a depth
  // above the new one's, so its layer is likely the first above d.
  // (Whether that instance is on the layer of its id does not matter: any
  // layer of this room's list found by it is checked against its neighbour.)
  const CGameInstance* next = instance->m_pNext;
  if (!next || next->m_layerId == -1) return false;
  CRoomLayer* l = m_layerMap.Find(next->m_layerId);
  // With layers at 0, 100 and 200, d = 150 and a neighbour on 200 succeed, as 100 < 150 < 200. For
  // d = 100 the previous layer matches, so the result is false.
  if (!l || l->m_depth <= d || (l->m_pPrev && l->m_pPrev->m_depth >= d)) return false;
  above = l;
  return true;
}

int32_t CGameRoom::FindInstanceLayerId(int32_t instanceId) const {
  const CLayerInstanceElement* e = m_instanceElementMap.Find(instanceId);
  if (!e || !e->layer) return -1;
  return e->layer->m_id;
}
