#include "library/event_functions.h"

#include "foundation/args.h"
#include "foundation/object.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"

namespace {
bool IsInstance(const CGameInstance* self) { return self && self->m_kind == OBJECT_KIND_INSTANCE; }
}  // namespace

// The running event of the parent of the object type that owns it; the
// lookup goes on up from there. A timeline moment has no owning object type.
VANTOR_BUILTIN(F_Event_Inherited) {
  if (Current_Event_Type == EVENT_TIMELINE_MOMENT) return;
  const CGameObject* owner = Object_Get(Current_Event_Object);
  if (!owner || !Object_Get(owner->m_parentIndex)) return;
  PerformEvent(self, other, owner->m_parentIndex, Current_Event_Type, Current_Event_Number);
}

VANTOR_BUILTIN_ARGS(F_Event_Perform, 2) {
  int32_t type = Arg_GetInt32(args, 0);
  int32_t number = Arg_GetInt32(args, 1);
  if (!IsInstance(self)) return;
  PerformEvent(self, other, self->m_objectIndex, type, number);
}

VANTOR_BUILTIN_ARGS(F_Event_User, 1) {
  int32_t number = Arg_GetInt32(args, 0);
  if (!IsInstance(self)) return;
  PerformEvent(self, other, self->m_objectIndex, EVENT_OTHER, number + 10);
}

VANTOR_BUILTIN_ARGS(F_Event_Perform_Object, 3) {
  int32_t object = Arg_GetInt32(args, 0);
  int32_t type = Arg_GetInt32(args, 1);
  int32_t number = Arg_GetInt32(args, 2);
  // The event's code runs with self as its instance; code run with no
  // instance at all has nothing to run it on.
  if (!IsInstance(self)) return;
  PerformEvent(self, other, object, type, number);
}
