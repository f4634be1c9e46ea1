// The instance built-ins of the game area: finding, counting, creating,
// copying, changing and destroying instances, their sprite, and the
// (de)activation family.
#include <vector>

#include "foundation/args.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/builtin_variables.h"
#include "library/builtin_handler.h"
#include "world/events.h"
#include "world/game_builtins.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/instance_iterator.h"
#include "world/instance_self.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_activation.h"
#include "world/room_game_functions.h"

namespace {

// An instance result: its id, or the value for none; in the object runtime
// the instance itself, or null.
void SetInstanceResult(SValue& result, CGameInstance* instance, double none) {
  if (Game_ObjectRuntime) {
    SValue_Clear(result);
    result.flags = 0;
    if (instance) {
      result.pObj = instance;
      result.kind = VALUE_OBJECT;
    } else {
      result.v64 = 0;
      result.kind = VALUE_NULL;
    }
    return;
  }
  SValue_SetReal(result, instance ? instance->m_id : none);
}

// The target's live instances in visiting order (so events run on them may
// change the lists without changing the walk).
std::vector<CGameInstance*> LiveTargets(int32_t target, CGameInstance* self, CGameInstance* other) {
  std::vector<CGameInstance*> found;
  SInstanceIterator it;
  it.Begin(target, self, other);
  for (CGameInstance* i = it.Current(); i; it.Next(), i = it.Current())
    if (Instance_Live(i)) found.push_back(i);
  return found;
}

// Every number of an array value (all rows in order); nothing for other values.
std::vector<int32_t> ArrayNumbers(const SValue& value) {
  std::vector<int32_t> numbers;
  SValue copy = SValue_MakeUndefined();
  SValue_CopyIfArray(copy, value);
  if (SValue_Kind(copy) == VALUE_ARRAY && copy.pRefArray) {
    const SRefArray* array = copy.pRefArray;
    for (int32_t r = 0; r < array->rowCount; ++r) {
      const SRefArrayRow& row = array->rows[r];
      for (int32_t c = 0; c < row.length; ++c) {
        SValue item = row.items[c];
        const uint32_t kind = SValue_Kind(item);
        if (kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64)
          numbers.push_back(SValue_ToInt32(item));
      }
    }
  }
  SValue_Clear(copy);
  return numbers;
}
}  // namespace

// instance_find(obj, n)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Find, 2) {
  self = Instance_OrNone(self);
  other = Instance_OrNone(other);
  const int32_t target = Arg_GetInt32(args, 0), n = Arg_GetInt32(args, 1);
  CGameInstance* found = nullptr;
  if (target > 99999) {  // an id: the instance when it is live and n is 0
    if (n == 0 && Instance_IdLive(target)) found = Instance_Find(target);
  } else if (n >= 0) {
    int32_t c = -1;
    SInstanceIterator it;
    it.Begin(target, self, other);
    while (CGameInstance* i = it.Current()) {
      it.Next();
      if (!i->m_marked && !i->m_deactivated) ++c;
      if (c == n) {
        found = i;
        break;
      }
    }
  }
  SetInstanceResult(result, found, -4);
}

// instance_exists(obj)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Exists, 1) {
  const int32_t target = Arg_GetInt32(args, 0);
  if (target > 99999) {  // an id: one bit, neither the id table nor the instance read
    SValue_SetReal(result, Instance_IdLive(target) ? 1 : 0);
    return;
  }
  self = Instance_OrNone(self);
  other = Instance_OrNone(other);
  SInstanceIterator it;
  it.Begin(target, self, other);
  bool any = false;
  for (CGameInstance* i = it.Current(); i && !any; it.Next(), i = it.Current()) any = Instance_Live(i);
  SValue_SetReal(result, any ? 1 : 0);
}

// instance_create(x, y, obj)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Create, 3) {
  SetInstanceResult(result, Command_InstanceCreate(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)),
                    -1);
}

// instance_create_depth(x, y, depth, obj)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Create_Depth, 4) {
  SetInstanceResult(result,
                    Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetInt32(args, 2), Arg_GetFloat(args, 0),
                                                Arg_GetFloat(args, 1)),
                    -1);
}

// instance_create_layer(x, y, layer, obj): the layer by name or by id.
VANTOR_BUILTIN_ARGS(F_INSTANCE_Create_Layer, 4) {
  const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
  const int32_t object = Arg_GetInt32(args, 3);
  CGameInstance* made = SValue_Kind(args[2]) == VALUE_STRING
                            ? Command_InstanceCreateLayerByName(object, Arg_GetString(args, 2), x, y)
                            : Command_InstanceCreateLayer(object, Arg_GetInt32(args, 2), x, y);
  SetInstanceResult(result, made, -4);
}

// instance_copy(performevent)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Copy, 1) {
  self = Instance_OrNone(self);
  const bool perform = Arg_GetBool(args, 0);
  if (!self) {
    SValue_SetReal(result, -4);
    return;
  }
  CGameRoom* room = Room_Running();
  CGameInstance* copy = room->CreateInstance(self->m_objectIndex, self->m_x, self->m_y);
  const int32_t id = copy->m_id;
  const int32_t placedLayer = copy->m_layerId;
  copy->CopyFrom(self, true);
  copy->m_id = id;
  Instance_NoteState(copy);
  // The copy sits on the layer it was created on; it follows self's layer.
  if (copy->m_onLayer && copy->m_layerId != placedLayer) {
    const int32_t layer = copy->m_layerId;
    copy->m_layerId = placedLayer;
    room->RemoveInstanceFromLayer(copy);
    copy->m_layerId = layer;
    room->AddInstanceToLayer(copy);
  }
  PendingDepthList.AddOnce(copy);
  if (perform) {
    Instance_PerformEvent(copy, copy, EVENT_PRECREATE, 0);
    Instance_PerformEvent(copy, copy, EVENT_CREATE, 0);
    copy->m_created = 1;
  }
  SValue_SetReal(result, id);
}

// instance_change(obj, perf)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Change, 2) {
  self = Instance_OrNone(self);
  Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

// instance_destroy([obj [, execute_event]])
VANTOR_BUILTIN_ARGS(F_INSTANCE_Destroy, 2) {
  self = Instance_OrNone(self);
  other = Instance_OrNone(other);
  const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
  const bool withEvents = argc > 1 ? Arg_GetBool(args, 1) : true;
  for (CGameInstance* i : LiveTargets(target, self, other)) {
    if (!Instance_Live(i)) continue;  // an earlier instance's events took it
    if (withEvents) {
      Command_InstanceDestroy(i);
    } else {
      Instance_PerformEvent(i, i, EVENT_CLEANUP, 0);
      Instance_MarkRemoved(i);
    }
  }
}

// instance_sprite(sprite)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Sprite, 1) {
  self = Instance_OrNone(self);
  Command_InstanceSetSprite(self, Arg_GetInt32(args, 0));
}

// position_destroy(x, y)
VANTOR_BUILTIN_ARGS(F_POSITION_Destroy, 2) { Command_PositionDestroy(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

// position_change(x, y, obj, perf)
VANTOR_BUILTIN_ARGS(F_POSITION_Change, 4) {
  Command_PositionChange(Arg_GetInt32(args, 2), Arg_GetBool(args, 3), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

// instance_id_get(n): instance_id[n]
VANTOR_BUILTIN_ARGS(F_INSTANCE_Id_Get, 1) {
  self = Instance_OrNone(self);
  const int32_t id = Variable_BuiltIn_Find("instance_id");
  if (id < 0 || !Variable_GetValue(self, id, Arg_GetInt32(args, 0), &result)) SValue_SetReal(result, -4);
}

VANTOR_BUILTIN_ARGS(F_INSTANCE_Deactivate_All, 1) {
  self = Instance_OrNone(self);
  Instance_DeactivateAll(self, Arg_GetBool(args, 0));
}
VANTOR_BUILTIN_ARGS(F_INSTANCE_Deactivate_Object, 1) {
  self = Instance_OrNone(self);
  other = Instance_OrNone(other);
  Instance_DeactivateObject(self, other, Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN_ARGS(F_INSTANCE_Deactivate_Region, 6) {
  self = Instance_OrNone(self);
  Instance_DeactivateRegion(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                            Arg_GetFloat(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5));
}
VANTOR_BUILTIN(F_INSTANCE_Activate_All) {
  Instance_ActivateAll();
}
VANTOR_BUILTIN_ARGS(F_INSTANCE_Activate_Object, 1) {
  self = Instance_OrNone(self);
  other = Instance_OrNone(other);
  Instance_ActivateObject(self, other, Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN_ARGS(F_INSTANCE_Activate_Region, 5) {
  Instance_ActivateRegion(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3),
                          Arg_GetBool(args, 4));
}

// instance_deactivate_region_special(left, top, width, height, inside, notme, keep, force)
VANTOR_BUILTIN_ARGS(F_INSTANCE_Deactivate_Region_Special, 8) {
  self = Instance_OrNone(self);
  if (argc < 8) return;
  Instance_DeactivateRegionSpecial(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                   Arg_GetFloat(args, 3), Arg_GetBool(args, 4), Arg_GetBool(args, 5),
                                   ArrayNumbers(args[6]), ArrayNumbers(args[7]));
}
