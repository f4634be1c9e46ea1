// Particle systems and their emitters: the table in which a new system takes
// the first empty slot, their settings, their layer elements in version-2
// content and the room start and end.
#include <cmath>
#include <vector>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "drawing/particles.h"

namespace {
// Owns the particle systems through raw pointers, where a system's position in g_systems is its
// handle and a null entry is a free slot. Most functions look the handle up with
// ParticleSystem_Get and quietly do nothing when it gives null. In version-2 content a system is
// also tied to an element in the room, made and removed through the hooks; elementId names it, and
// layerId is -1 when the system is placed by depth alone. ParticleSystem_RoomEnd removes these
// elements and ParticleSystem_RoomStart makes them again for the surviving systems, so the two
// belong on either side of a room change.
std::vector<SParticleSystem*> g_systems;

const SParticleRoomHooks& Hooks() { return Particle_RoomHooks(); }

int32_t AddAtDepth(int32_t system, int32_t depth) {
  // With no hook installed the answer is -1, the same value that stands for "no element", so
  // callers handle both alike.
  return Hooks().addAtDepth ? Hooks().addAtDepth(system, depth) : -1;
}
int32_t AddToLayer(int32_t system, int32_t layerId) {
  return Hooks().addToLayer ? Hooks().addToLayer(system, layerId) : -1;
}
void DestroyElement(int32_t id) {
  if (id != -1 && Hooks().destroyElement) Hooks().destroyElement(id);
}
int32_t LayerPlace(int32_t layerId, int32_t* depth) {
  // ParticleSystem_Create takes 0 or less as no such layer, 1 as a layer that can receive the
  // element now, and a higher value as one to record while the element goes to depth 0.
  return Hooks().layerPlace ? Hooks().layerPlace(layerId, depth) : 0;
}

void Reset(SParticleSystem& s) {
  s.particles.clear();
  s.particles.shrink_to_fit();
  // The live count is kept apart from the array's size, which may be larger, so both have to be
  // reset together.
  s.particleCount = 0;
  s.emitters.clear();
  s.emitters.shrink_to_fit();
  s.drawOldToNew = 1;
  s.depth = s.x = s.y = 0;
  s.autoUpdate = s.autoDraw = 1;
  if (Run_Version2) {
    // The element must go before the next line wipes the only record of its id.
    DestroyElement(s.elementId);
    s.elementId = s.layerId = -1;
    s.destroyWithRoom = 0;
  }
}

SParticleEmitter* Emitter(int32_t system, int32_t emitter) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s || emitter < 0 || size_t(emitter) >= s->emitters.size()) return nullptr;
  // The slot may belong to a destroyed emitter, so callers that care must test inUse. The pointer
  // does not survive growth of the emitter array.
  return &s->emitters[size_t(emitter)];
}
}  // namespace

SParticleSystem* ParticleSystem_Get(int32_t index) {
  return index >= 0 && size_t(index) < g_systems.size() ? g_systems[size_t(index)] : nullptr;
}
bool ParticleSystem_Exists(int32_t index) { return ParticleSystem_Get(index) != nullptr; }
// The table's length with empty slots included, so it is a loop bound and not the number of
// systems: after making three and destroying one it is still 3.
int32_t ParticleSystem_Count() { return int32_t(g_systems.size()); }

int32_t ParticleSystem_Create(int32_t layerId, bool persistent) {
  // Where its element goes, decided before anything is made.
  int32_t place = 1, layerDepth = 0;
  if (Run_Version2 && layerId != -1) {
    place = LayerPlace(layerId, &layerDepth);
    if (place <= 0) return -1;
  }
  size_t slot = 0;
  while (slot < g_systems.size() && g_systems[slot]) ++slot;
  if (slot == g_systems.size()) g_systems.push_back(nullptr);
  auto* s = new SParticleSystem();
  g_systems[slot] = s;
  Reset(*s);
  const int32_t index = int32_t(slot);
  if (Run_Version2) {
    if (layerId != -1 && place == 1) {
      s->elementId = AddToLayer(index, layerId);
      if (s->elementId == -1) {
        // No element was made, so there is nothing for Reset to undo; the emptied slot is free for
        // the next create.
        delete s;
        g_systems[slot] = nullptr;
        return -1;
      }
    } else {
      s->elementId = AddAtDepth(index, 0);
    }
    s->destroyWithRoom = !persistent;
    if (layerId != -1) {
      s->layerId = layerId;
      // Keeps the layer's depth so that ParticleSystem_RoomStart has a sensible fallback if the
      // layer cannot take the element later.
      s->depth = float(place == 1 ? layerDepth : 0);
    }
  }
  return index;
}

void ParticleSystem_Clear(int32_t index) {
  // In version-2 content this also drops the element and the layer, and the system no longer goes
  // with the room. It has no element until a depth, a layer or a room start gives it one.
  if (SParticleSystem* s = ParticleSystem_Get(index)) Reset(*s);
}

void ParticleSystem_Destroy(int32_t index) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  Reset(*s);
  delete s;
  // The slot is emptied rather than erased, because erasing would shift the handles of later
  // systems.
  g_systems[size_t(index)] = nullptr;
}

void ParticleSystem_DestroyAll() {
  for (size_t i = 0; i < g_systems.size(); ++i) ParticleSystem_Destroy(int32_t(i));
  g_systems.clear();
  g_systems.shrink_to_fit();
}

void ParticleSystem_DrawOrder(int32_t index, bool oldToNew) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->drawOldToNew = oldToNew;
}
void ParticleSystem_Position(int32_t index, float x, float y) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) {
    s->x = x;
    s->y = y;
  }
}
void ParticleSystem_AutomaticUpdate(int32_t index, bool on) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->autoUpdate = on;
}
void ParticleSystem_AutomaticDraw(int32_t index, bool on) {
  if (SParticleSystem* s = ParticleSystem_Get(index)) s->autoDraw = on;
}

void ParticleSystem_Depth(int32_t index, float depth) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  s->depth = depth;
  if (!Run_Version2) return;
  DestroyElement(s->elementId);
  s->layerId = -1;
  // The fraction is cut toward zero for the element, 2.7 to 2 and -2.7 to -2, while the system
  // keeps the full value.
  s->elementId = AddAtDepth(index, int32_t(std::trunc(depth)));
}

int32_t ParticleSystem_GetLayer(int32_t index) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  return s ? s->layerId : -1;
}

void ParticleSystem_SetLayer(int32_t index, int32_t layerId) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (!s || !Run_Version2) return;
  // The old element goes; elementId keeps naming it (ids are never reused).
  DestroyElement(s->elementId);
  // Recorded before the layer is looked up, so a layer that cannot be used now is tried again at
  // the next room start.
  s->layerId = layerId;
  int32_t depth = 0;
  const int32_t place = LayerPlace(layerId, &depth);
  if (place == 0) return;
  if (place == 1) s->elementId = AddToLayer(index, layerId);
  // Reached with -1 when the layer refused the element or the system had none before.
  if (s->elementId == -1) s->elementId = AddAtDepth(index, int32_t(std::trunc(s->depth)));
}

void ParticleSystem_RoomStart() {
  if (!Run_Version2) return;
  for (size_t i = 0; i < g_systems.size(); ++i) {
    SParticleSystem* s = g_systems[i];
    if (!s || s->elementId != -1) continue;
    if (s->layerId != -1) s->elementId = AddToLayer(int32_t(i), s->layerId);
    // layerId is left alone on this fallback, so a later room gets another try at the layer.
    if (s->elementId == -1) s->elementId = AddAtDepth(int32_t(i), int32_t(std::trunc(s->depth)));
  }
}

void ParticleSystem_RoomEnd() {
  if (!Run_Version2) return;
  for (size_t i = 0; i < g_systems.size(); ++i) {
    SParticleSystem* s = g_systems[i];
    if (!s) continue;
    if (s->elementId != -1) {
      DestroyElement(s->elementId);
      // Persistent systems lose their element too; this -1 is what makes ParticleSystem_RoomStart
      // build a new one.
      s->elementId = -1;
    }
    // Destroying only empties the slot, so the table keeps its length and the loop stays valid.
    if (s->destroyWithRoom) ParticleSystem_Destroy(int32_t(i));
  }
}

// Unlike ParticleSystem_Clear, this leaves the emitters, settings and element in place.
void Particles_Clear(int32_t index) {
  SParticleSystem* s = ParticleSystem_Get(index);
  if (!s) return;
  s->particles.clear();
  s->particles.shrink_to_fit();
  s->particleCount = 0;
}

int32_t Particles_Count(int32_t index) {
  const SParticleSystem* s = ParticleSystem_Get(index);
  return s ? s->particleCount : 0;
}

int32_t ParticleEmitter_Create(int32_t system) {
  SParticleSystem* s = ParticleSystem_Get(system);
  if (!s) return -1;
  size_t slot = 0;
  while (slot < s->emitters.size() && s->emitters[slot].inUse) ++slot;
  if (slot == s->emitters.size()) s->emitters.emplace_back();
  // A reused slot still holds the previous emitter's region and stream, so it is overwritten
  // first.
  s->emitters[slot] = SParticleEmitter{};
  s->emitters[slot].inUse = 1;
  return int32_t(slot);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
  const SParticleEmitter* e = Emitter(system, emitter);
  return e && e->inUse;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
  SParticleEmitter* e = Emitter(system, emitter);
  if (e && e->inUse) {
    *e = SParticleEmitter{};
    e->inUse = 1;
  }
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
  // Only the flag changes, so other emitters keep their indexes; ParticleSystem_Update skips the
  // stream from then on.
  if (SParticleEmitter* e = Emitter(system, emitter)) e->inUse = 0;
}

void ParticleEmitter_DestroyAll(int32_t system) {
  if (SParticleSystem* s = ParticleSystem_Get(system)) {
    s->emitters.clear();
    s->emitters.shrink_to_fit();
  }
}

void ParticleEmitter_Region(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xMin,
                            float xMax, float yMin, float yMax) {
  SParticleEmitter* e = Emitter(system, emitter);
  if (!e || !e->inUse) return;
  e->shape = shape;
  e->distribution = distribution;
  e->xMin = xMin;
  e->xMax = xMax;
  e->yMin = yMin;
  e->yMax = yMax;
}

void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
  if (!ParticleSystem_Exists(system)) {
    DebugConsole->Output("part_emitter_stream :: particle system does not exist!");
    return;
  }
  SParticleEmitter* e = Emitter(system, emitter);
  if (!e) {
    DebugConsole->Output("part_emitter_stream :: specified emitter does not exist");
    return;
  }
  e->streamType = type;
  // ParticleSystem_Update passes this to a burst each step: 3 gives three particles, -3 at most
  // one, 0 none. The type is not checked here.
  e->streamNumber = number;
}
