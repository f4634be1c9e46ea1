/*
 * Turns script calls on ds_map ids into operations on CDsMap. A handler that works on a map's
 * contents takes the lock, resolves argument 0, runs the operation and writes the result. The lock
 * covers both lookup and use, so another thread that takes the same mutex cannot destroy the map
 * in between. When the id names no map, the operation is skipped. Nested lists and maps go through
 * two shared helpers, which check the nested id and mark the value's kind before storing it.
 */
#include "library/ds_map_functions.h"

#include <cmath>

#include "foundation/args.h"
#include "foundation/console.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

namespace {

// The map named by argument 0, or null after the missing-id report. Callers hold "DsMutex".
CDsMap* MapArg(SValue* args) {
  CDsMap* map = DsMap_Get(Arg_GetInt32(args, 0));
  if (map == nullptr) DS_ReportMissing();
  return map;
}

// The map's find calls answer with an entry or null; null is passed on as a null key, so the
// script receives undefined when no entry was found.
void SetEntryKey(SValue& result, const SDsMapEntry* entry) {
  DS_SetResultValueOrUndefined(result, entry ? &entry->key : nullptr);
}

// ds_map_add_list / ds_map_add_map: the value must be a plain real naming a
// live container (and, for maps, not the map itself).
void AddNested(SValue& result, SValue* args, uint32_t mark) {
  SValue_SetReal(result, 0);
  const int32_t id = Arg_GetInt32(args, 0);
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr) return DS_ReportMissing();
  const SValue& arg = args[2];
  const bool isMap = mark == DS_MARK_MAP;
  // The range is tested on the double before the cast, because converting a number outside int32
  // is undefined behaviour in C++. For example, -0.5 passes and truncates to id 0, while -1,
  // 2147483648, NaN and the infinities are refused.
  bool valid = arg.kind == VALUE_REAL && std::isfinite(arg.val) && arg.val > -1.0 && arg.val < 2147483648.0;
  if (valid) {
    int32_t nested = int32_t(arg.val);
    // Only maps need the comparison with id: lists are looked up separately, so an equal number
    // there names a different container.
    valid = isMap ? DsMap_Get(nested) != nullptr && nested != id : DsList_Get(nested) != nullptr;
  }
  if (!valid) return Error_ShowRuntime(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
  SValue value = arg;
  // The mark replaces the whole kind, known by now to be a plain real. It goes on a copy, so the
  // caller's argument keeps its own kind.
  value.kind = mark;
  DS_SetResultReal(result, map->Add(args[1], value));
}

// Unlike AddNested, this takes the nested id through Arg_GetInt32 and does not insist on a plain
// real. The result stays 0 whenever an id is refused.
void ReplaceNested(SValue& result, SValue* args, uint32_t mark) {
  SValue_SetReal(result, 0);
  const int32_t id = Arg_GetInt32(args, 0);
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr) return DS_ReportMissing();
  const bool isMap = mark == DS_MARK_MAP;
  const int32_t nested = Arg_GetInt32(args, 2);
  if (isMap && nested == id) return Error_ShowRuntime("Unable to use same map for replace", false);
  if (isMap ? DsMap_Get(nested) == nullptr : DsList_Get(nested) == nullptr)
    return Error_ShowRuntime(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
  SValue value = args[2];
  // Keeps the low 28 bits of the argument's kind and puts the mark on top; whatever the upper four
  // bits held before is dropped.
  value.kind = (value.kind & 0x0FFFFFFFu) | mark;
  DS_SetResultReal(result, map->Replace(args[1], value));
}

}  // namespace

VANTOR_BUILTIN(F_DS_Map_Create) {
  DsMutexLock lock;
  const int32_t buckets = argc > 0 ? Arg_GetInt32(args, 0) : CDsMap::kDefaultBuckets;
  // More buckets than a container may be asked for at once: no map.
  static_assert(VALUE_MAX_ITEMS == 67108864, "the message names the limit");
  // 67108864 itself is still accepted; 67108865 gives the error and -1 in place of an id.
  if (buckets > VALUE_MAX_ITEMS) {
    Error_ShowRuntime("ds_map_create :: bucket count must be <= 67108864", false);
    DS_SetResultReal(result, -1);
    return;
  }
  DS_SetResultReal(result, DsMap_Create(buckets));
}

VANTOR_BUILTIN(F_DS_Map_Destroy) {
  DsMutexLock lock;
  DsMap_DestroyById(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN(F_DS_Map_Clear) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) map->Clear();
}

VANTOR_BUILTIN(F_DS_Map_Copy) {
  DsMutexLock lock;
  CDsMap* destination = MapArg(args);
  if (destination == nullptr) return;
  // Both ids are resolved before anything is changed, so a missing source leaves the destination's
  // entries as they were.
  CDsMap* source = DsMap_Get(Arg_GetInt32(args, 1));
  if (source == nullptr) return DS_ReportMissing();
  destination->Assign(*source);
}

VANTOR_BUILTIN(F_DS_Map_Size) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) DS_SetResultReal(result, map->Count());
}

VANTOR_BUILTIN(F_DS_Map_Empty) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) DS_SetResultReal(result, map->IsEmpty() ? 1.0 : 0.0);
}

VANTOR_BUILTIN(F_DS_Map_Add) {
  DsMutexLock lock;
  SValue_SetReal(result, 0);
  if (CDsMap* map = MapArg(args)) DS_SetResultReal(result, map->Add(args[1], args[2]));
}

VANTOR_BUILTIN(F_DS_Map_Set) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) map->Set(args[1], args[2], nullptr);
}

VANTOR_BUILTIN(F_DS_Map_SetPre) {
  DsMutexLock lock;
  // Written before the lookup, so the new value is the result even when the map is missing.
  DS_SetResultValue(result, args[2]);
  if (CDsMap* map = MapArg(args)) map->Set(args[1], args[2], nullptr);
}

VANTOR_BUILTIN(F_DS_Map_SetPost) {
  DsMutexLock lock;
  CDsMap* map = MapArg(args);
  if (map == nullptr) return;
  // Receives the value that Set displaces. It starts undefined, so there is a defined value to
  // return if Set stores nothing in it, and it is cleared once the result has been set from it.
  SValue old = SValue_MakeUndefined();
  map->Set(args[1], args[2], &old);
  DS_SetResultValue(result, old);
  SValue_Clear(old);
}

VANTOR_BUILTIN(F_DS_Map_AddList) {
  DsMutexLock lock;
  AddNested(result, args, DS_MARK_LIST);
}

VANTOR_BUILTIN(F_DS_Map_AddMap) {
  DsMutexLock lock;
  AddNested(result, args, DS_MARK_MAP);
}

VANTOR_BUILTIN(F_DS_Map_Replace) {
  DsMutexLock lock;
  SValue_SetReal(result, 0);
  if (CDsMap* map = MapArg(args)) DS_SetResultReal(result, map->Replace(args[1], args[2]));
}

VANTOR_BUILTIN(F_DS_Map_ReplaceList) {
  DsMutexLock lock;
  ReplaceNested(result, args, DS_MARK_LIST);
}

VANTOR_BUILTIN(F_DS_Map_ReplaceMap) {
  DsMutexLock lock;
  ReplaceNested(result, args, DS_MARK_MAP);
}

VANTOR_BUILTIN(F_DS_Map_Delete) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) map->Delete(args[1]);
}

VANTOR_BUILTIN(F_DS_Map_Exists) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) DS_SetResultReal(result, map->Exists(args[1]) ? 1.0 : 0.0);
}

VANTOR_BUILTIN(F_DS_Map_FindValue) {
  DsMutexLock lock;
  CDsMap* map = MapArg(args);
  // A missing map leaves the result untouched, whereas a missing key sets it to undefined.
  if (map == nullptr) return;
  DS_SetResultValueOrUndefined(result, map->FindValue(args[1]));
}

VANTOR_BUILTIN(F_DS_Map_FindPrevious) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) SetEntryKey(result, map->FindPrevious(args[1]));
}

VANTOR_BUILTIN(F_DS_Map_FindNext) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) SetEntryKey(result, map->FindNext(args[1]));
}

VANTOR_BUILTIN(F_DS_Map_FindFirst) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) SetEntryKey(result, map->FindFirst());
}

VANTOR_BUILTIN(F_DS_Map_FindLast) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) SetEntryKey(result, map->FindLast());
}

VANTOR_BUILTIN(F_DS_Map_Write) {
  DsMutexLock lock;
  if (CDsMap* map = MapArg(args)) DS_SetResultString(result, map->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_Map_Read) {
  DsMutexLock lock;
  CDsMap* map = MapArg(args);
  if (map == nullptr) return;
  // A third argument is converted but its value is dropped; it has no influence on how the text is
  // read.
  if (argc > 2) (void)Arg_GetInt32(args, 2);
  map->ReadFromString(Arg_GetString(args, 1));
}
