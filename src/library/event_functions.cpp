#include "library/event_functions.h"

#include "foundation/args.h"
#include "foundation/object.h"
#include "library/instance_ops.h"

// The running event of the parent of the object type that owns it; the
// lookup goes on up from there. A timeline moment has no owning object type.
VANTOR_BUILTIN(F_Event_Inherited) { Library_InstanceOps().performInherited(self, other); }

VANTOR_BUILTIN_ARGS(F_Event_Perform, 2) {
  int32_t type = Arg_GetInt32(args, 0);
  int32_t number = Arg_GetInt32(args, 1);
  if (!Library_IsInstance(self)) return;
  const SInstanceOps& ops = Library_InstanceOps();
  ops.performEvent(self, other, ops.objectIndex(self), type, number);
}

VANTOR_BUILTIN_ARGS(F_Event_User, 1) {
  int32_t number = Arg_GetInt32(args, 0);
  if (!Library_IsInstance(self)) return;
  Library_InstanceOps().performUser(self, other, number);
}

VANTOR_BUILTIN_ARGS(F_Event_Perform_Object, 3) {
  int32_t object = Arg_GetInt32(args, 0);
  int32_t type = Arg_GetInt32(args, 1);
  int32_t number = Arg_GetInt32(args, 2);
  // The event's code runs with self as its instance; code run with no
  // instance at all has nothing to run it on.
  if (!Library_IsInstance(self)) return;
  Library_InstanceOps().performEvent(self, other, object, type, number);
}
