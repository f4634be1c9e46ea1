// Object type built-ins.
#include "foundation/args.h"
#include "foundation/console.h"
#include "runner/resource_functions.h"
#include "world/object_types.h"

namespace {

// Lets scripts read and change object types by index. Each handler looks the type up from argument
// 0; getters go through ObjectQuery, which supplies a fallback for a missing type, and flag
// setters go through SetFlag. Plain setters write straight into the type's record and do nothing
// when it is missing. Parent, delete and event changes are passed to the world's listed routines
// instead, because event lists and collision pairs also refer to the type.
CGameObject* ObjectArg(const SValue* args) { return Object_Get(Arg_GetInt32(args, 0)); }

// The caller chooses the answer for a missing type: -1 for indices and depth, 0 for yes or no
// questions. The field reader runs only when the type exists, so it can take a reference without a
// check.
template <typename F>
void ObjectQuery(SValue& result, const SValue* args, double absent, F&& field) {
  const CGameObject* object = ObjectArg(args);
  SValue_SetReal(result, object ? double(field(*object)) : absent);
}

// Reads the flag argument only once the object type is found.
void SetFlag(const SValue* args, uint32_t bit) {
  CGameObject* object = ObjectArg(args);
  if (!object) return;
  if (Arg_GetBool(args, 1))
    object->m_flags |= bit;
  else
    object->m_flags &= ~bit;
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_OBJECT_Exists, 1) { SValue_SetReal(result, Object_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_OBJECT_Name, 1) { SValue_SetString(result, Object_GetName(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Sprite, 1) {
  ObjectQuery(result, args, -1, [](const CGameObject& o) { return o.m_spriteIndex; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Depth, 1) {
  ObjectQuery(result, args, -1, [](const CGameObject& o) { return o.m_depth; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Mask, 1) {
  ObjectQuery(result, args, -1, [](const CGameObject& o) { return o.m_maskIndex; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Parent, 1) {
  ObjectQuery(result, args, -1, [](const CGameObject& o) { return o.m_parentIndex; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Solid, 1) {
  ObjectQuery(result, args, 0, [](const CGameObject& o) { return (o.m_flags & OBJECT_FLAG_SOLID) ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Visible, 1) {
  ObjectQuery(result, args, 0, [](const CGameObject& o) { return (o.m_flags & OBJECT_FLAG_VISIBLE) ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Persistent, 1) {
  ObjectQuery(result, args, 0, [](const CGameObject& o) { return (o.m_flags & OBJECT_FLAG_PERSISTENT) ? 1 : 0; });
}
// Physics use is a field of its own, not a bit in m_flags like the three getters above.
VANTOR_BUILTIN_ARGS(F_OBJECT_Get_Physics, 1) {
  ObjectQuery(result, args, 0, [](const CGameObject& o) { return o.m_usesPhysics ? 1 : 0; });
}

VANTOR_BUILTIN_ARGS(F_OBJECT_Is_Ancestor, 2) {
  const CGameObject* object = ObjectArg(args);
  // The second argument is read only when the type exists; a missing type answers 0.
  SValue_SetReal(result, object && Object_IsAncestor(object, Arg_GetInt32(args, 1)) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Sprite, 2) {
  if (CGameObject* object = ObjectArg(args)) object->m_spriteIndex = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Depth, 2) {
  if (CGameObject* object = ObjectArg(args)) object->m_depth = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Mask, 2) {
  if (CGameObject* object = ObjectArg(args)) object->m_maskIndex = Arg_GetInt32(args, 1);
}
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Solid, 2) { SetFlag(args, OBJECT_FLAG_SOLID); }
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Visible, 2) { SetFlag(args, OBJECT_FLAG_VISIBLE); }
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Persistent, 2) { SetFlag(args, OBJECT_FLAG_PERSISTENT); }
VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Collisions, 2) { SetFlag(args, OBJECT_FLAG_COLLISIONS); }

VANTOR_BUILTIN_ARGS(F_OBJECT_Set_Parent, 2) {
  int32_t index = Arg_GetInt32(args, 0), par = Arg_GetInt32(args, 1);
  // A type named as its own parent is ignored without a message, even when the index does not
  // exist.
  if (index == par) return;
  CGameObject* object = Object_Get(index);
  if (!object) return;
  // A negative parent means none, so it is dealt with before the existence check, which would
  // report it as an error.
  if (par < 0) {
    // The index and the pointer are cleared together; the event lists stay
    // as they were.
    Object_ClearParentListsLeft(index);
    return;
  }
  if (!Object_Get(par)) {
    Error_ShowRuntime("Setting a non-existing parent.", false);
    return;
  }
  // The new parent's chain must not come back to the object: a cycle would
  // send every walk up the chain round for ever.
  if (Object_ChainReaches(par, index)) {
    Error_ShowRuntime("Creating a cycle in the parent relation.", false);
    return;
  }
  Object_ReparentListed(index, par);
}

VANTOR_BUILTIN(F_OBJECT_Add) { SValue_SetReal(result, Object_AddListed()); }

VANTOR_BUILTIN_ARGS(F_OBJECT_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // Checked first so that a bad index is reported and the result is left unset; only a completed
  // delete sets 1.
  if (!Object_Get(index)) {
    Error_ShowRuntime("Trying to delete non-existing object.", false);
    return;
  }
  // The event lists and collision pairs must not name the type either.
  Object_DeleteListed(index);
  SValue_SetReal(result, 1);
}

VANTOR_BUILTIN_ARGS(F_OBJECT_Event_Clear, 3) {
  const CGameObject* object = ObjectArg(args);
  if (!object) return;
  int32_t type = Arg_GetInt32(args, 1), number = Arg_GetInt32(args, 2);
  // Both numbers come straight from the script. The type has to be below EVENT_TYPE_COUNT, while
  // the event number has only a lower limit here.
  if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0) return;
  Object_EventClearListed(object, type, number);
}

// The arguments are ignored and no event is added.
VANTOR_BUILTIN(F_OBJECT_Event_Add) { DebugConsole->Output("object_event_add :: deprecated function\n"); }
