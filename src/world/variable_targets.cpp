// How variable access on a target finds the game's instances: the world's
// answers to the interpreter's target hooks.
#include "world/world_variables.h"

#include "interpreter/builtin_variables.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// Target -3 walks the running room's active list, passing over marked and deactivated instances;
// other targets go to Instance_VisitObject as they are. A visitor that answers false ends the
// walk.
void VisitTargetInstances(int32_t target, TTargetVisitor visit, void* context) {
  if (target != -3) {
    Instance_VisitObject(target, visit, context);
    return;
  }
  if (!Run_Room) return;
  // The link is read after the visit, so a visitor must leave the current instance's m_pNext
  // usable.
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext)
    if (!i->m_marked && !i->m_deactivated && !visit(i, context)) return;
}

// A marked instance counts as not found; deactivation is not checked here.
CGameInstance* Find(int32_t id) {
  CGameInstance* instance = Instance_Find(id);
  return instance && !instance->m_marked ? instance : nullptr;
}

int32_t ObjectOf(const CGameInstance* instance) { return instance->m_objectIndex; }

// Answers null when the index has no object.
const char* ObjectNameOrNull(int32_t objectIndex) {
  const CGameObject* object = Object_Get(objectIndex);
  return object ? object->m_pName : nullptr;
}

}  // namespace

void VariableTargets_Register() {
  SVariableTargetHooks hooks;
  hooks.visit = VisitTargetInstances;
  hooks.find = Find;
  hooks.objectOf = ObjectOf;
  hooks.objectName = ObjectNameOrNull;
  Variable_SetTargetHooks(hooks);
}
