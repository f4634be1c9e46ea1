// Layer built-ins: finding, creating and destroying layers, their settings,
// instances on them, elements moved between them, activation by layer, the
// target room and the forced draw depth.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/console.h"
#include "library/arrays.h"
#include "world/instance.h"
#include "world/layer_builtins.h"
#include "world/layer_handlers.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

// True means the caller may go on. The message built from the name is a temporary string that
// lives until Error_Show returns, so passing its c_str is valid. No result is touched here; each
// caller stores its own failure value.
bool LayerArgs_Check(const char* name, int argc, int count, const char* message) {
  if (argc == count) return true;
  Error_Show(message ? message : (std::string(name) + "() - wrong number of arguments").c_str(), false);
  return false;
}

// A null room gives null, so callers may pass Layer_GetTargetRoom() straight in. The kind decides
// how the argument is read: the string "12" is searched as a name, the number 12 as an id. Passing
// &arg with index 0 treats the single value as an argument list of one.
CRoomLayer* LayerArgs_Layer(CGameRoom* room, const SValue& arg) {
  if (!room) return nullptr;
  if (SValue_Kind(arg) == VALUE_STRING) return room->FindLayerByName(Arg_GetString(&arg, 0));
  return room->FindLayer(Arg_GetInt32(&arg, 0));
}

// A kind of 0 accepts any element, as layer_get_element_type and layer_element_move need; another
// value must equal the element's kind. The search covers the whole room, not one layer.
CLayerElement* LayerArgs_Element(CGameRoom* room, const SValue& arg, int32_t kind) {
  if (!room) return nullptr;
  CLayerElement* e = room->FindElement(Arg_GetInt32(&arg, 0));
  return e && (kind == 0 || e->kind == kind) ? e : nullptr;
}

CLayerElement* LayerArgs_ElementOnLayer(CRoomLayer* layer, int32_t id) {
  if (!layer) return nullptr;
  for (CLayerElement* e = layer->m_pFirst; e; e = e->next)
    if (e->id == id) return e;
  return nullptr;
}

// The slots are created as real 0 and then overwritten in row 0. With a count of 0 the loop does
// not run, so values is not read and may be null, as it can be for an empty vector.
void LayerArgs_SetArray(SValue& result, const int32_t* values, int32_t count) {
  SValue zero{};
  SValue_SetReal(zero, 0);
  Array_Create(result, count, zero);
  for (int32_t i = 0; i < count; ++i) SValue_SetReal(result.pRefArray->rows[0].items[i], values[i]);
}

void LayerArgs_SetArrayReals(SValue& result, const double* values, int32_t count) {
  SValue zero{};
  SValue_SetReal(zero, 0);
  Array_Create(result, count, zero);
  for (int32_t i = 0; i < count; ++i) SValue_SetReal(result.pRefArray->rows[0].items[i], values[i]);
}

// The payload is written as a real and the kind changed afterwards; the other way round
// SValue_SetReal would set it back to a real.
void LayerArgs_SetBool(SValue& result, bool value) {
  SValue_SetReal(result, value ? 1 : 0);
  result.kind = VALUE_BOOL;
}

VANTOR_BUILTIN(F_LayerGetId) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_id", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  // The argument is taken as a name in every case, while built-ins that use LayerArgs_Layer accept
  // an id too.
  if (CRoomLayer* l = room->FindLayerByName(Arg_GetString(args, 0))) SValue_SetReal(result, l->m_id);
}

VANTOR_BUILTIN(F_LayerGetIdAtDepth) {
  const int32_t none = -1;
  if (!LayerArgs_Check("layer_get_id_at_depth", argc, 1, "layer_get_id_at_depth() - takes a single argument")) {
    LayerArgs_SetArray(result, &none, 1);
    return;
  }
  std::vector<int32_t> ids;
  if (CGameRoom* room = Layer_GetTargetRoom()) {
    const int32_t depth = Arg_GetInt32(args, 0);
    // Several layers may share a depth: with layers 3 and 7 at depth 100 in list order, asking for
    // 100 gives [3, 7], and a depth no layer has gives [-1]. Managed layers are left out.
    for (CRoomLayer* l = room->m_pFirstLayer; l; l = l->m_pNext)
      if (!l->m_managed && l->m_depth == depth) ids.push_back(l->m_id);
  }
  if (ids.empty()) ids.push_back(-1);
  LayerArgs_SetArray(result, ids.data(), int32_t(ids.size()));
}

VANTOR_BUILTIN(F_LayerGetDepth) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_depth", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  if (CRoomLayer* l = LayerArgs_Layer(room, args[0])) SValue_SetReal(result, l->m_depth);
  else DebugConsole->Output("layer_get_depth() - layer not found in current room\n");
}

VANTOR_BUILTIN(F_LayerCreate) {
  SValue_SetReal(result, -1);
  if (argc < 1) {
    Error_Show("layer_create() - must have at least 1 argument", false);
    return;
  }
  // One or two arguments are allowed. LayerArgs_Check is reached only with three or more, where it
  // cannot match 2, and serves to report the error.
  if (argc > 2 && !LayerArgs_Check("layer_create", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  if (!Layers_PoolsReady()) Layers_InitPools();
  const int32_t depth = Arg_GetInt32(args, 0);
  const char* name = argc > 1 ? Arg_GetString(args, 1) : nullptr;
  SValue_SetReal(result, room->CreateNamedLayer(depth, name)->m_id);
}

VANTOR_BUILTIN(F_LayerDestroy) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_destroy", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  // A name is resolved to its layer first, and the layer is then destroyed by id. The result is -1
  // on success too.
  if (CRoomLayer* l = LayerArgs_Layer(room, args[0])) room->DestroyLayer(l->m_id);
  else DebugConsole->Output("layer_destroy() - layer not found in current room\n");
}

VANTOR_BUILTIN(F_LayerDestroyInstances) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_destroy_instances", argc, 1, "layer_destroy_instances() - takes one argument")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_destroy_instances() - can't find specified layer\n");
    return;
  }
  // Destroy events may change the layer: each element is looked up again.
  const int32_t layerId = l->m_id;
  // Ids are gathered before anything is removed, as an event run by a removal could unlink the
  // element the walk stands on.
  std::vector<int32_t> ids;
  for (CLayerElement* e = l->m_pFirst; e; e = e->next)
    if (e->kind == LAYER_ELEMENT_INSTANCE) ids.push_back(e->id);
  for (int32_t id : ids) {
    CRoomLayer* layer = room->FindLayer(layerId);
    if (!layer) break;
    CLayerElement* e = room->FindElement(id);
    // An element that an earlier event moved to another layer is spared.
    if (e && e->layer == layer) room->RemoveElement(layer, e, true);
  }
}

VANTOR_BUILTIN(F_LayerAddInstance) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_add_instance", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* layer = LayerArgs_Layer(room, args[0]);
  if (!layer) {
    Error_Show("layer_add_instance() - could not find specified layer in current room", false);
    return;
  }
  const int32_t id = Arg_GetInt32(args, 1);
  const int32_t layerId = layer->m_id;
  // Two cases: the running room moves a real instance and needs it to exist, while any other
  // target room only records the instance id in a new element.
  if (room == Run_Room) {
    CGameInstance* instance = Instance_Find(id);
    if (!instance) {
      Error_Show("layer_add_instance() - could not find specified instance", false);
      return;
    }
    if (instance->m_onLayer) {
      // Taken off the old layer first, so that the instance is not on two layers at once.
      if (CRoomLayer* old = room->FindLayer(instance->m_layerId)) room->RemoveInstanceElement(old, instance);
    }
    // Taking the instance off may have destroyed the target (a managed layer
    // that held only it): it then goes to a managed layer of its depth.
    layer = room->FindLayer(layerId);
    if (layer) {
      room->AddInstanceToLayerPtr(layer, instance);
    } else {
      instance->m_layerId = -1;
      room->AddInstanceToLayer(instance);
    }
    return;
  }
  // The instance may already be placed on a layer of this room; its old element goes first, so one
  // instance id keeps one element.
  if (CLayerInstanceElement* old = room->m_instanceElementMap.Find(id); old && old->layer)
    room->RemoveInstanceElementById(old->layer, id);
  // Looked up again because the removal can destroy the layer, and replaced by a new one if it
  // did.
  layer = room->FindLayer(layerId);
  if (!layer) layer = room->CreateLayer(0);
  auto* e = ElementPool_GetInstance();
  e->id = Layer_NextElementId();
  // Only the instance id is recorded here, no pointer; walks over instance elements skip those
  // whose pointer is null.
  e->instanceId = id;
  layer->PushFront(e);
  // Both maps have to learn the element: this one is keyed by element id, the next by instance id,
  // which is how the lookup above finds an earlier element.
  room->m_elementMap.Set(e->id, e);
  room->m_instanceElementMap.Set(id, e);
}

VANTOR_BUILTIN(F_LayerHasInstance) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_has_instance", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_has_instance() - could not find specified layer in current room\n");
    return;
  }
  const int32_t value = Arg_GetInt32(args, 1);
  // Values above 99999 are taken as instance ids, the rest as object indices: 100005 looks up that
  // instance, 12 searches the layer for an instance of object 12.
  if (value > 99999) {
    CGameInstance* i = Instance_Find(value);
    if (!i) {
      DebugConsole->Output("layer_has_instance() - could not find specified instance\n");
      return;
    }
    if (i->m_onLayer && i->m_layerId == l->m_id) SValue_SetReal(result, 1);
    return;
  }
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
    CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!i) continue;
    // Instances of descendants count as well, so asking for a parent object finds its children.
    // The first match ends the search.
    if (i->m_objectIndex == value || (i->m_pObject && i->m_pObject->IsDescendantOf(value))) {
      SValue_SetReal(result, 1);
      return;
    }
  }
}

VANTOR_BUILTIN(F_LayerSetVisible) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_set_visible", argc, 2)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  if (CRoomLayer* l = LayerArgs_Layer(room, args[0])) l->m_visible = Arg_GetBool(args, 1);
  else DebugConsole->Output("layer_set_visible() - could not find specified layer in current room\n");
}

VANTOR_BUILTIN(F_LayerGetVisible) {
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check("layer_get_visible", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  if (CRoomLayer* l = LayerArgs_Layer(room, args[0])) SValue_SetReal(result, l->m_visible ? 1 : 0);
  else DebugConsole->Output("layer_get_visible() - could not find specified layer in current room\n");
}

VANTOR_BUILTIN(F_LayerExists) {
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check("layer_exists", argc, 1)) return;
  if (LayerArgs_Layer(Layer_GetTargetRoom(), args[0])) SValue_SetReal(result, 1);
}

// Setters of a float or int layer field, silent when the layer is missing.
#define LAYER_SETTER(handler, name, field, getter)                    \
  VANTOR_BUILTIN(handler) {                                            \
    SValue_SetReal(result, -1);                                               \
    if (!LayerArgs_Check(name, argc, 2)) return;                      \
    CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);  \
    if (!l) return;                                                   \
    l->field = getter(args, 1);                                       \
    Layer_NoteFields(l);                                              \
  }
// missing is stored before the count is checked, so it is also the answer to a wrong count:
// layer_get_x without arguments gives 0. The background and sprite getters give -1 there.
#define LAYER_GETTER(handler, name, field, missing)                   \
  VANTOR_BUILTIN(handler) {                                            \
    SValue_SetReal(result, missing);                                          \
    if (!LayerArgs_Check(name, argc, 1)) return;                      \
    CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);  \
    if (l) SValue_SetReal(result, l->field);                                  \
  }

LAYER_SETTER(F_LayerX, "layer_x", m_xOffset, Arg_GetFloat)
LAYER_SETTER(F_LayerY, "layer_y", m_yOffset, Arg_GetFloat)
LAYER_SETTER(F_LayerHSpeed, "layer_hspeed", m_hSpeed, Arg_GetFloat)
LAYER_SETTER(F_LayerVSpeed, "layer_vspeed", m_vSpeed, Arg_GetFloat)
LAYER_GETTER(F_LayerGetX, "layer_get_x", m_xOffset, 0)
LAYER_GETTER(F_LayerGetY, "layer_get_y", m_yOffset, 0)
LAYER_GETTER(F_LayerGetHSpeed, "layer_get_hspeed", m_hSpeed, 0)
LAYER_GETTER(F_LayerGetVSpeed, "layer_get_vspeed", m_vSpeed, 0)
LAYER_SETTER(F_LayerScriptBegin, "layer_script_begin", m_beginScript, Arg_GetInt32)
LAYER_SETTER(F_LayerScriptEnd, "layer_script_end", m_endScript, Arg_GetInt32)
LAYER_SETTER(F_LayerShader, "layer_shader", m_shader, Arg_GetInt32)
LAYER_GETTER(F_LayerGetScriptBegin, "layer_get_script_begin", m_beginScript, -1)
LAYER_GETTER(F_LayerGetScriptEnd, "layer_get_script_end", m_endScript, -1)
LAYER_GETTER(F_LayerGetShader, "layer_get_shader", m_shader, -1)

VANTOR_BUILTIN(F_LayerGetAll) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_all", argc, 0, "layer_get_all() - doesn't take any arguments")) return;
  std::vector<int32_t> ids;
  // Without a target room the array is empty; only a wrong argument count gives the number -1.
  if (CGameRoom* room = Layer_GetTargetRoom())
    for (CRoomLayer* l = room->m_pFirstLayer; l; l = l->m_pNext)
      if (!l->m_managed) ids.push_back(l->m_id);
  LayerArgs_SetArray(result, ids.data(), int32_t(ids.size()));
}

VANTOR_BUILTIN(F_LayerGetAllElements) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_all_elements", argc, 1, "layer_get_all_elements() - takes one argument")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_get_all_elements() - can't find specified layer\n");
    return;
  }
  std::vector<int32_t> ids;
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) ids.push_back(e->id);
  LayerArgs_SetArray(result, ids.data(), int32_t(ids.size()));
}

VANTOR_BUILTIN(F_LayerGetName) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_name", argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  CRoomLayer* l = LayerArgs_Layer(Layer_GetTargetRoom(), args[0]);
  // A missing layer leaves the number -1, so the result is a string only when a layer was found.
  if (l) SValue_SetString(result, l->m_name.c_str());
}

VANTOR_BUILTIN(F_LayerDepth) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_depth", argc, 2, "layer_depth() - wrong number of parameters")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) return;
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) {
    DebugConsole->Output("layer_depth() - can't find specified layer\n");
    return;
  }
  const int32_t depth = Arg_GetInt32(args, 1);
  if (depth == l->m_depth) return;
  room->SetLayerDepth(l, depth, false);
  for (CLayerElement* e = l->m_pFirst; e; e = e->next) {
    if (e->kind != LAYER_ELEMENT_INSTANCE) continue;
    CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance;
    if (!i) continue;
    // The instances follow their layer: each gets the new depth in its field directly and is put
    // on PendingDepthList. SetDepth is not called here.
    i->m_depth = float(depth);
    PendingDepthList.AddOnce(i);
  }
}

VANTOR_BUILTIN(F_LayerGetElementLayer) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_element_layer", argc, 1, "layer_get_element_layer() - takes a single parameter"))
    return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    DebugConsole->Output("layer_get_element_layer() - room is invalid\n");
    return;
  }
  CLayerElement* e = LayerArgs_Element(room, args[0], 0);
  if (!e) DebugConsole->Output("layer_get_element_layer() - can't find specified element\n");
  else if (!e->layer) DebugConsole->Output("layer_get_element_layer() - element is not on a valid layer\n");
  else SValue_SetReal(result, e->layer->m_id);
}

VANTOR_BUILTIN(F_LayerGetElementType) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_element_type", argc, 1, "layer_get_element_type() - takes a single parameter"))
    return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    DebugConsole->Output("layer_get_element_type() - room is invalid\n");
    return;
  }
  CLayerElement* e = LayerArgs_Element(room, args[0], 0);
  if (!e) DebugConsole->Output("layer_get_element_type() - can't find specified element\n");
  else SValue_SetReal(result, e->kind);
}

VANTOR_BUILTIN(F_LayerElementMove) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_element_move", argc, 2, "layer_element_move() - takes two parameters")) return;
  CGameRoom* room = Layer_GetTargetRoom();
  if (!room) {
    DebugConsole->Output("layer_element_move() - room is invalid\n");
    return;
  }
  CLayerElement* e = LayerArgs_Element(room, args[0], 0);
  if (!e) {
    DebugConsole->Output("layer_element_move() - can't find specified element\n");
    return;
  }
  CRoomLayer* target = room->FindLayer(Arg_GetInt32(args, 1));
  if (!target) {
    DebugConsole->Output("layer_element_move() - can't find target layer\n");
    return;
  }
  // Moving an element to the layer it is on does nothing, so it keeps its place in the list; any
  // real move puts it at the front.
  if (e->layer == target) return;
  // The links next and prev belong to the element, so it can be in one list only and must leave
  // the old one before PushFront links it.
  if (e->layer) e->layer->Unlink(e);
  target->PushFront(e);
  if (e->kind == LAYER_ELEMENT_INSTANCE) {
    if (CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) {
      // The instance keeps its own record of its layer, which layer_has_instance and the layer
      // variable read, so it has to change with the element. MoveInstanceElement runs once both
      // fields are set.
      i->m_layerId = target->m_id;
      i->m_onLayer = 1;
      room->MoveInstanceElement(i);
    }
  }
}

VANTOR_BUILTIN(F_LayerInstanceGetInstance) {
  SValue_SetReal(result, -4);
  if (!LayerArgs_Check("layer_instance_get_instance", argc, 1)) return;
  // The id stored in the element is returned, not one read through its instance pointer, so
  // elements of a room that is not running can answer as well.
  if (auto* e = static_cast<CLayerInstanceElement*>(
          LayerArgs_Element(Layer_GetTargetRoom(), args[0], LAYER_ELEMENT_INSTANCE)))
    SValue_SetReal(result, e->instanceId);
}

VANTOR_BUILTIN(F_LayerSetTargetRoom) {
  if (!LayerArgs_Check("layer_set_target_room", argc, 1)) {
    SValue_SetReal(result, -1);
    return;
  }
  // Stays in force for later layer calls until it is set again or reset, so a script that changes
  // it for one task has to call layer_reset_target_room afterwards.
  Layer_TargetRoom = Arg_GetInt32(args, 0);
}

VANTOR_BUILTIN(F_LayerGetTargetRoom) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_target_room", argc, 0)) return;
  SValue_SetReal(result, Layer_TargetRoom);
}

VANTOR_BUILTIN(F_LayerResetTargetRoom) {
  if (!LayerArgs_Check("layer_reset_target_room", argc, 0)) {
    SValue_SetReal(result, -1);
    return;
  }
  // Here -1 stands for no chosen room, and layer_get_target_room then gives it too.
  Layer_TargetRoom = -1;
}

VANTOR_BUILTIN(F_LayerForceDrawDepth) {
  if (!LayerArgs_Check("layer_force_draw_depth", argc, 2, "layer_force_draw_depth() - takes two parameters")) {
    SValue_SetReal(result, -1);
    return;
  }
  Layer_ForceDepth = Arg_GetBool(args, 0);
  // The depth is stored even when forcing is switched off, so layer_get_forced_depth can give a
  // value that is not in force; layer_is_draw_depth_forced tells which.
  Layer_ForcedDepth = Arg_GetInt32(args, 1);
}

VANTOR_BUILTIN(F_LayerIsDrawDepthForced) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_is_draw_depth_forced", argc, 0)) return;
  SValue_SetReal(result, Layer_ForceDepth ? 1 : 0);
}

VANTOR_BUILTIN(F_LayerGetForcedDepth) {
  SValue_SetReal(result, -1);
  if (!LayerArgs_Check("layer_get_forced_depth", argc, 0)) return;
  SValue_SetReal(result, Layer_ForcedDepth);
}

VANTOR_BUILTIN(F_InstanceActivateLayer) {
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check("instance_activate_layer", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  // A null room passes through LayerArgs_Layer as a missing layer, so one test covers both.
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) return;
  for (CLayerElement* e = l->m_pLast; e;) {
    // The neighbour is read before the instance is touched, so the walk does not depend on e still
    // being linked afterwards.
    CLayerElement* prev = e->prev;
    if (e->kind == LAYER_ELEMENT_INSTANCE) {
      if (CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) {
        if (!i->m_deactivated) break;
        i->SetDeactivated(false);
        // Activation and deactivation share this list, so an entry alone does not say which way
        // the instance went.
        PendingActivationList.push_back(i);
      }
    }
    e = prev;
  }
}

VANTOR_BUILTIN(F_InstanceDeactivateLayer) {
  SValue_SetReal(result, 0);
  if (!LayerArgs_Check("instance_deactivate_layer", argc, 1)) return;
  CGameRoom* room = Layer_GetTargetRoom();
  CRoomLayer* l = LayerArgs_Layer(room, args[0]);
  if (!l) return;
  for (CLayerElement* e = l->m_pFirst; e;) {
    // Read ahead as in instance_activate_layer, which walks from the other end.
    CLayerElement* next = e->next;
    if (e->kind == LAYER_ELEMENT_INSTANCE) {
      if (CGameInstance* i = static_cast<CLayerInstanceElement*>(e)->instance) {
        if (i->m_deactivated) break;
        i->SetDeactivated(true);
        PendingActivationList.push_back(i);
      }
    }
    e = next;
  }
}

#undef LAYER_SETTER
#undef LAYER_GETTER
