/*
 * Fills one table of functions through which particle code reaches rooms, and adds the particle
 * entries to the room's draw items, so each side calls the other through pointers. Layer lookups
 * go to the target room, while adding and destroying elements act on Run_Room. Run_Room is read at
 * each call, so one registration serves later rooms too.
 */
#include "world/particle_room_hooks.h"

#include "drawing/particles.h"
#include "world/layers.h"
#include "world/room.h"
#include "world/room_draw.h"

namespace {
CLayerParticleElement* NewElement(int32_t system) {
  CLayerParticleElement* e = ElementPool_GetParticleSystem();
  if (e) e->system = system;
  return e;
}
}  // namespace

void ParticleRoom_RegisterHooks() {
  SParticleRoomHooks hooks;
  // Answers 0 without a target room, -1 without the layer, 2 when the target is not the running
  // room, and 1 otherwise; depth is written only with 1.
  hooks.layerPlace = [](int32_t layerId, int32_t* depth) {
    CGameRoom* target = Layer_GetTargetRoom();
    if (!target) return 0;
    CRoomLayer* layer = target->FindLayer(layerId);
    if (!layer) return -1;
    if (target != Run_Room) return 2;
    *depth = layer->m_depth;
    return 1;
  };
  hooks.layerByName = [](const char* name) {
    CGameRoom* target = Layer_GetTargetRoom();
    CRoomLayer* layer = target ? target->FindLayerByName(name) : nullptr;
    return layer ? layer->m_id : -1;
  };
  hooks.addToLayer = [](int32_t system, int32_t layerId) {
    CRoomLayer* layer = Run_Room ? Run_Room->FindLayer(layerId) : nullptr;
    if (!layer) return -1;
    CLayerParticleElement* e = NewElement(system);
    const int32_t id = CRoomLayer::AddElement(Run_Room, layer, e, true);
    // An element that got no id is in no layer, so it goes back to the pool here.
    if (id == -1 && e) ElementPool_Put(e);
    return id;
  };
  hooks.addAtDepth = [](int32_t system, int32_t depth) {
    if (!Run_Room) return -1;
    CLayerParticleElement* e = NewElement(system);
    const int32_t id = Run_Room->AddElementAtDepth(depth, e, true, 1);
    if (id == -1 && e) ElementPool_Put(e);
    return id;
  };
  hooks.destroyElement = [](int32_t id) {
    if (Run_Room) Run_Room->DestroyElement(id, true, false);
  };
  hooks.roomSpeed = [] { return Run_Room ? Run_Room->m_speed : 0; };
  hooks.roomWidth = [] { return Run_Room ? Run_Room->m_width : 0; };
  hooks.roomHeight = [] { return Run_Room ? Run_Room->m_height : 0; };
  Particle_SetRoomHooks(hooks);

  // Read, changed and set back, so the draw items of others stay.
  SRoomDrawItems items = Room_GetDrawItems();
  items.particleMaxDepth = Particle_MaxDepth;
  items.particleNextDepth = Particle_NextDepth;
  items.particlesAtDepth = Particle_DrawAtDepth;
  items.particleSystem = ParticleSystem_Draw;
  Room_SetDrawItems(items);
}
