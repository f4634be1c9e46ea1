// Room start and end over the running copies of the room table.
#include "runner/room_switch.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "drawing/drawing_frame.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/test_settings.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "network/network_services.h"
#include "platform/io_input.h"
#include "platform/platform_frame.h"
#include "platform/virtual_keys.h"
#include "runner/game_header.h"
#include "runner/runner_startup.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/object_types_check.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/room_draw.h"
#include "world/room_table.h"
#include <cstdio>
#include <cstdlib>

namespace {
// Held through a pointer that is never freed, so what it points to stays
// reachable after static destruction.
std::vector<CGameRoom*>& Copies() {
  static auto* held = new std::vector<CGameRoom*>();
  return *held;
}
void DeleteCopies();

std::vector<CGameInstance*>& Carry() {
  static auto* held = new std::vector<CGameInstance*>();
  return *held;
}

void RunCode(CGameInstance* instance, CCodeUnit* unit) {
  if (!unit) return;
  SValue result = SValue_MakeUndefined();
  Code_Execute(instance, instance, unit, &result, 0);
  SValue_Clear(result);
}

// An instance's creation or pre-create code runs as its own kind of event, so
// that its errors and event_type name it, not the event that ran last.
void RunInstanceCode(CGameInstance* instance, CCodeUnit* unit, int32_t type) {
  if (!unit) return;
  CEventContextScope context(instance->m_objectIndex, type, instance->m_id);
  RunCode(instance, unit);
}

bool IsCopy(const CGameRoom* room) {
  for (CGameRoom* copy : Copies())
    if (copy == room) return true;
  return false;
}

// Instances made before any room ran (by the global initialisation code)
// join the first room that starts.
void AdoptStrayRoom(CGameRoom* stray, CGameRoom* into) {
  if (!stray || stray == into || IsCopy(stray)) return;
  while (CGameInstance* i = stray->m_pFirstActive) {
    stray->UnlinkActive(i);
    into->PlaceActive(i);
  }
  while (CGameInstance* i = stray->m_pFirstDeactivated) {
    stray->UnlinkDeactivated(i);
    into->AppendDeactivated(i);
  }
  delete stray;
}

// The removal pass runs when an instance was marked since the last one.
void RemoveMarked(CGameRoom* room) {
  if (Instance_RemovedCount > 0) room->RemoveMarkedInstances();
}

void PlaceCarried(CGameRoom* room, CGameInstance* instance) {
  instance->m_onLayer = 0;
  instance->m_layerId = -1;
  room->AddInstanceToLayer(instance);
}

void MergeCarried(CGameRoom* room) {
  // A carried instance merges into the first active instance of its id.
  std::unordered_map<int32_t, CGameInstance*> firstOfId;
  if (!Carry().empty())
    for (CGameInstance* i = room->m_pFirstActive; i; i = i->m_pNext) firstOfId.emplace(i->m_id, i);
  for (CGameInstance*& c : Carry()) {
    auto found = firstOfId.find(c->m_id);
    CGameInstance* e = found == firstOfId.end() ? nullptr : found->second;
    // The copy carries the layer id of the room it left: here it goes onto
    // a layer of this room as a new instance of its depth would. Its body
    // went with the room it left (a placed instance of its id has one made
    // where the template placed it): it gets one in this room's world.
    if (e) {
      if (Run_Version2) {
        e->m_depth = c->m_depth;
        room->RemoveInstanceFromLayer(e);
      }
      e->CopyFrom(c, true);
      e->RecreatePhysicsBody(room);
      e->m_roomStart = 1;
      PlaceCarried(room, e);
    } else {
      auto* n = new CGameInstance(c->m_id, c->m_objectIndex, false, c->m_x, c->m_y);
      if (Run_Version2) n->m_depth = c->m_depth;
      n->CopyFrom(c, true);
      n->RecreatePhysicsBody(room);
      room->PlaceActive(n);
      Instance_AddId(n);
      n->m_roomStart = 1;
      PlaceCarried(room, n);
      firstOfId.emplace(n->m_id, n);
    }
    delete c;
    c = nullptr;
  }
  Run_FreePersistentCarry();
}
}  // namespace

void Run_SetCurrentRoom(CGameRoom* room) { Run_Room = room; }

CGameRoom* Run_RunningRoom(int32_t index) {
  return index >= 0 && size_t(index) < Copies().size() ? Copies()[size_t(index)] : nullptr;
}

void StartRoom(int32_t index, bool gameStart) {
  Run_PendingRoom = -1;
  if (gameStart) IO_Clear();
  Particle_ClearEffects();
  CGameRoom* room = Room_Get(index);
  if (!room) {
    Error_ShowRuntime(("Unexisting room number: " + std::to_string(index)).c_str(), true);
    Run_PendingRoom = -400;
    return;
  }
  if (Copies().size() <= size_t(index)) Copies().resize(size_t(index) + 1, nullptr);
  Run_CurrentRoom = index;
  CGameRoom* stray = Run_Room;
  CGameRoom* copy = Copies()[size_t(index)];
  const bool fresh = copy == nullptr;
  if (!fresh) {
    // What EndRoom took out of the id hash comes back (its type lists below,
    // once the room runs).
    for (CGameInstance* i = copy->m_pFirstActive; i; i = i->m_pNext)
      if (!i->m_deactivated && Instance_Find(i->m_id) != i) Instance_AddId(i);
  } else {
    copy = new CGameRoom();
    Copies()[size_t(index)] = copy;
    copy->CopyFrom(room, true);
  }
  Run_SetCurrentRoom(copy);
  if (!fresh)
    for (CGameInstance* i = copy->m_pFirstActive; i; i = i->m_pNext) i->SyncTypeLists();
  AdoptStrayRoom(stray, copy);
  copy->StartLayers();
  Particle_StartRoom();
  Camera_CreateScriptInstance();
  Room_UpdateWindowSize();
  MergeCarried(copy);
  if (fresh) {
    std::vector<SRoomCreated> created;
    created.swap(copy->m_createdIds);
    for (const SRoomCreated& entry : created) {
      CGameInstance* i = Instance_Find(entry.id);
      if (!i) continue;
      if (i->m_roomStart) {
        i->m_roomStart = 0;
        continue;
      }
      if (i->m_marked) continue;
      PerformEvent(i, i, i->m_objectIndex, EVENT_PRECREATE, 0);
      RunInstanceCode(i, entry.preCreateCode, EVENT_INSTANCE_PRECREATE_CODE);
      PerformEvent(i, i, i->m_objectIndex, EVENT_CREATE, 0);
      RunInstanceCode(i, entry.creationCode, EVENT_INSTANCE_CREATION_CODE);
      i->m_created = 1;
    }
  }
  // A kept room may hold instances marked before it was left or read
  // marked from a saved game: its first pass looks at every instance.
  if (fresh) RemoveMarked(copy);
  else copy->RemoveMarkedInstances(true);
  if (gameStart) {
    PerformEventAll(EVENT_OTHER, 2);
    RemoveMarked(copy);
  }
  if (fresh && copy->m_pCreationCode) {
    CEventContextScope context(index, EVENT_ROOM_CREATION_CODE, 0);
    if (Game_ObjectRuntime && GlobalObject) {
      // The object runtime runs room code on the global object.
      SValue result = SValue_MakeUndefined();
      VMErrorRaised = false;
      VM_ExecuteCode(copy->m_pCreationCode, GlobalObject, GlobalObject, &result, nullptr, 0, nullptr, 0, nullptr);
      SValue_Clear(result);
    } else {
      auto* temporary = new CGameInstance(0, 0, false, 0, 0);
      RunCode(temporary, copy->m_pCreationCode);
      delete temporary;
    }
    if (Run_CommandLineFlags.headless) {
      // A fatal error before this point has ended the game (or one of the
      // chain that started it): a failure.
      RunnerExitProcess(Run_Failed() ? 1 : 0);
    }
  }
  PerformEventAll(EVENT_OTHER, 4);
  RemoveMarked(copy);
  if constexpr (kTestSettings) Object_TypesCheckSettled("a room started");
}

void EndRoom(bool gameEnd) {
  CGameRoom* room = Run_Room;
  if (!room) return;
  RemoveMarked(room);
  const int32_t pending = Run_PendingRoom;
  Run_PendingRoom = -1;
  PerformEventAll(EVENT_OTHER, 5);
  RemoveMarked(room);
  if (gameEnd) {
    room->CleanUpPersistentInstances();
    PerformEventAll(EVENT_OTHER, 3);
    RemoveMarked(room);
  }
  // A fatal error in these events ends the game, whatever was pending.
  Run_PendingRoom = ErrorFatalShown ? -400 : pending;
  Particle_EndRoom();
  IO_ClearVirtualKeys();
  Run_FreePersistentCarry();
  // While no instance is persistent there is nothing to carry.
  for (CGameInstance* i = Instance_PersistentCount > 0 ? room->m_pFirstActive : nullptr; i;) {
    CGameInstance* next = i->m_pNext;
    if (!i->m_marked && !i->m_deactivated && i->m_persistent) {
      auto* c = new CGameInstance(i->m_id, i->m_objectIndex, false, i->m_x, i->m_y);
      c->CopyFrom(i, false);
      Carry().push_back(c);
      Instance_MarkRemoved(i);
    }
    i = next;
  }
  RemoveMarked(room);
  const bool kept = room->m_persistent && IsCopy(room);
  // A kept room is kept settled: what its last events changed (activation,
  // object changes, depths) is applied while it still runs, and below no
  // instance of it stays in a type's lists while another room runs.
  if (kept) UpdateActiveLists();
  // A room that goes with no clean-up event to run deletes its instances'
  // elements with its layers.
  room->ReleaseLayerTileChunks(!kept && Object_EventCounts[EVENT_CLEANUP][0] == 0);
  Camera_FreeScriptInstance();
  if (kept) {
    for (CGameInstance* i = room->m_pFirstActive; i; i = i->m_pNext) {
      i->LeaveTypeLists();
      if (i->m_marked || i->m_deactivated || i->m_persistent) continue;
      Instance_RemoveId(i);
    }
  } else {
    for (CGameRoom*& copy : Copies())
      if (copy == room) copy = nullptr;
    delete room;
    if (Run_Room == room) Run_Room = nullptr;
  }
  PendingActivationList.clear();
}

void SwitchRoom(int32_t index) {
  if (Run_Version2 && !Game_DebuggerDisabled) {
    const char* from = Room_Exists(Run_CurrentRoom) ? Room_GetName(Run_CurrentRoom) : nullptr;
    const char* to = Room_Exists(index) ? Room_GetName(index) : nullptr;
    const std::string text = std::string("Room switch from ") + (from ? from : "<undefined>") + " to " +
                             (to ? to : "<undefined>");
    Debug_PostEvent(2, text.c_str());
  }
  EndRoom(false);
  // A fatal error in the room's end events ends the game here.
  if (ErrorFatalShown) return;
  StartRoom(index, false);
}

void Run_StartFirstRoom() {
  DeleteCopies();
  // A new game starts with nothing carried: persistent instances of a game
  // that ended do not join its first room.
  Run_FreePersistentCarry();
  Copies().assign(size_t(Room_Count() > 0 ? Room_Count() : 0), nullptr);
  StartRoom(Room_First(), true);
  if (Run_PendingRoom >= 0) SwitchRoom(Run_PendingRoom);
}

namespace {
void DeleteCopies() {
  for (CGameRoom*& copy : Copies()) {
    if (!copy) continue;
    if (Run_Room == copy) Run_Room = nullptr;
    // A kept copy holds instances that left the id hash and object lists;
    // they go with it.
    delete copy;
    copy = nullptr;
  }
  Copies().clear();
}
}  // namespace

void Run_DeleteRunningRooms() {
  DeleteCopies();
  if (Run_Room) {
    delete Run_Room;
    Run_Room = nullptr;
  }
  Run_CurrentRoom = -1;
}

void Run_FreePersistentCarry() {
  for (CGameInstance* c : Carry()) delete c;
  Carry().clear();
}

int32_t Run_RunningRoomSlots() { return int32_t(Copies().size()); }

void Run_ReplaceRunningRooms(std::vector<CGameRoom*>& rooms, int32_t current) {
  CGameRoom* stray = Run_Room && !IsCopy(Run_Room) ? Run_Room : nullptr;
  for (CGameRoom*& copy : Copies()) {
    Room_DeleteQuietly(copy);
    copy = nullptr;
  }
  Room_DeleteQuietly(stray);
  Run_Room = nullptr;
  Copies() = rooms;
  rooms.clear();
  Run_CurrentRoom = current;
  Run_SetCurrentRoom(Run_RunningRoom(current));
  Room_UpdateWindowSize();
}
