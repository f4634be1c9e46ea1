/*
 * Connects script arguments to the by-name variable store: handlers pass a name to Variables_Read
 * or Variables_Write and shape what comes back. A value left unset means absent, which the exists
 * tests report as false and the getters turn into undefined. The instance exists test accepts
 * self, other and object targets, while get, set and names take a plain instance id.
 */
#include "library/variable_functions.h"

#include "foundation/args.h"
#include "foundation/run_globals.h"
#include "library/instance_ops.h"
#include "library/variables_by_name.h"

namespace {

void UnsetToUndefined(SValue& value) {
  if (SValue_Kind(value) == VALUE_UNSET) value = SValue_MakeUndefined();
}

// An instance id of the id map; negative ids and object indexes name none here.
CObjectBase* InstanceById(int32_t id) {
  return id < 0 ? nullptr : Instance_AsObject(Library_InstanceOps().find(id));
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_Variable_Global_Exists, 1) {
  const char* name = Arg_GetString(args, 0);
  SValue value{};
  Variables_Read(GlobalObject, name, value);
  // A variable that holds undefined still exists here, though the getter answers the same for it
  // as for an absent one.
  Builtin_SetBool(result, SValue_Kind(value) != VALUE_UNSET);
  SValue_Clear(value);
}

VANTOR_BUILTIN_ARGS(F_Variable_Global_Get, 1) {
  Variables_Read(GlobalObject, Arg_GetString(args, 0), result);
  UnsetToUndefined(result);
}

VANTOR_BUILTIN_ARGS(F_Variable_Global_Set, 2) { Variables_Write(GlobalObject, Arg_GetString(args, 0), args[1]); }

VANTOR_BUILTIN_ARGS(F_Variable_Instance_Exists, 2) {
  int32_t target = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  bool found = false;
  Variables_ForTarget(target, self, other, [&](CGameInstance* instance) {
    SValue value{};
    Variables_Read(Instance_AsObject(instance), name, value);
    found = SValue_Kind(value) != VALUE_UNSET;
    SValue_Clear(value);
    // Stopping at the first hit keeps found true; a later instance without the variable would
    // overwrite it.
    return !found;
  });
  Builtin_SetBool(result, found);
}

VANTOR_BUILTIN_ARGS(F_Variable_Instance_Get, 2) {
  CObjectBase* instance = InstanceById(Arg_GetInt32(args, 0));
  const char* name = Arg_GetString(args, 1);
  if (instance) Variables_Read(instance, name, result);
  else SValue_SetUndefined(result);
  UnsetToUndefined(result);
}

VANTOR_BUILTIN_ARGS(F_Variable_Instance_Set, 3) {
  CObjectBase* instance = InstanceById(Arg_GetInt32(args, 0));
  const char* name = Arg_GetString(args, 1);
  if (instance) Variables_Write(instance, name, args[2]);
}

VANTOR_BUILTIN_ARGS(F_Variable_Instance_Get_Names, 1) {
  // An id that finds no instance passes null, which gives an empty array.
  Variables_Names(InstanceById(Arg_GetInt32(args, 0)), result);
}
