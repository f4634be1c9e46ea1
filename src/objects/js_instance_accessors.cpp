/*
 * Gives a script instance its built-in variables by copying shared accessor objects onto it.
 * JS_AddInstanceAccessors walks the built-in table, and AccessorCache supplies the holder where
 * each accessor is looked up by variable name, or made and stored on first need. The holder hangs
 * off the global object, so GlobalObject must exist before instances are set up.
 */
#include "objects/js_instance_accessors.h"

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/builtin_variables.h"
#include "objects/js_runtime.h"
#include "objects/object_runtime_services.h"

namespace {

constexpr const char* kCacheName = "[[InstanceAccessors]]";

// The holder of the shared accessor objects, made on first use.
CObjectBase* AccessorCache() {
  SValue* cell = JS_FindOwnCell(GlobalObject, JS_NameId(GlobalObject, kCacheName, false));
  if (cell && JS_IsObjectValue(*cell)) return cell->pObj;
  CObjectBase* cache = JS_NewPlainObject("Object", nullptr);
  SValue v;
  JS_SetObject(v, cache);
  JS_StoreByName(GlobalObject, kCacheName, v, 0);
  return cache;
}

}  // namespace

void JS_AddInstanceAccessors(CObjectBase* instance) {
  if (!Game_ObjectRuntime || !GlobalObject || !instance || instance == GlobalObject) return;
  CObjectBase* cache = nullptr;
  for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) {
    const SBuiltinVariable& variable = Variable_BuiltIn_Table[i];
    if (!variable.name || JS_IsGlobalBuiltinVariable(variable.name)) continue;
    if (!cache) cache = AccessorCache();
    int32_t id = JS_NameId(cache, variable.name, true);
    SValue* cached = JS_FindOwnCell(cache, id);
    // The first instance to need a variable fills the cache. The cell is looked up again after the
    // store, because the earlier lookup may have found none.
    if (!cached || !JS_IsObjectValue(*cached)) {
      SValue accessor;
      JS_SetObject(accessor, JS_CreateNativeAccessor(variable.getter, variable.setter));
      JS_StoreById(cache, id, accessor, 0);
      cached = JS_FindOwnCell(cache, id);
    }
    JS_StoreById(instance, JS_NameId(instance, variable.name, true), *cached, JS_ENUMERABLE);
  }
}
