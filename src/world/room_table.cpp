// The room table: templates by index with their names, the ROOM chunk, the
// run-time additions, and the room order.
#include "world/room_table.h"

#include "world/layers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/value_helpers.h"
#include "interpreter/code_unit.h"
#include "world/room.h"
#include "world/room_draw.h"
#include "world/runner_commands.h"

namespace {
// Held through a pointer that is never freed, so what it points to stays
// reachable after static destruction.
std::vector<CGameRoom*>& Rooms() {
  static auto* held = new std::vector<CGameRoom*>();
  return *held;
}
std::vector<char*>& RoomNames() {
  static auto* held = new std::vector<char*>();
  return *held;
}
std::vector<int32_t>& Order() {
  static auto* held = new std::vector<int32_t>();
  return *held;
}

void DestroyRooms() {
  for (CGameRoom*& room : Rooms()) {
    delete room;
    room = nullptr;
  }
  for (char*& name : RoomNames()) {
    VM_Free(name);
    name = nullptr;
  }
  Rooms().clear();
  RoomNames().clear();
}

// A new slot at the end with the name "__newroom<index>".
int32_t AppendRoomSlot(CGameRoom* room) {
  int32_t index = static_cast<int32_t>(RoomNames().size());
  char name[64];
  std::snprintf(name, sizeof name, "__newroom%d", index);
  RoomNames().push_back(VM_StrDup(name));
  Rooms().resize(RoomNames().size(), nullptr);
  Rooms()[size_t(index)] = room;
  VM_Free(room->m_pName);
  room->m_pName = VM_StrDup(name);
  return index;
}
}  // namespace

void Room_StaticInit() {
  Rooms().clear();
  RoomNames().clear();
  Order().clear();
}

void Room_FreeArray() { Room_ResizeArray(0); }

void Room_Init() {
  Room_FreeAll();
  Room_ResetDrawState();
}

int32_t Room_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "room", count)) return 1;
  World_RunnerCommands().deleteRunningRooms();
  DestroyRooms();
  Rooms().assign(count, nullptr);
  RoomNames().assign(count, nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    auto* room = new CGameRoom();
    Rooms()[i] = room;
    if (!room->LoadFromChunk(record)) return 1;
    RoomNames()[i] = room->m_pName ? VM_StrDup(room->m_pName) : nullptr;
  }
  return 1;
}

// The rooms' creation codes and their instances' codes are checked here like
// all other code, so bad code is a load error and never runs.
int32_t Room_Prepare() {
  for (CGameRoom* room : Rooms()) {
    if (!room) continue;
    if (!Code_PrepareUnit(room->m_pCreationCode)) return 0;
    for (const RoomInstanceRecord& r : room->m_instanceRecords)
      if (!Code_PrepareUnit(Code_GetCodeUnit(r.creationCode)) || !Code_PrepareUnit(Code_GetCodeUnit(r.preCreateCode)))
        return 0;
  }
  return 1;
}

void Room_ResizeArray(int32_t count) {
  if (count <= 0) {
    DestroyRooms();
    return;
  }
  if (size_t(count) > Rooms().size()) Rooms().resize(size_t(count), nullptr);
}

void Room_FreeAll() {
  World_RunnerCommands().deleteRunningRooms();
  Layer_DeleteScriptInstance();
  Camera_FreeScriptInstance();
  DestroyRooms();
  Order().clear();
  Code_FreeCodeUnits();
}

void Room_Shutdown() { Room_FreeAll(); }

void Room_SetInstanceIdCounter(int32_t last) { Room_LastInstanceId = last; }
void Room_SetTileIdCounter(int32_t last) { Room_LastTileId = last; }

int32_t Room_Count() { return static_cast<int32_t>(Rooms().size()); }

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

CGameRoom* Room_Get(int32_t index) {
  return index >= 0 && index < Room_Count() ? Rooms()[size_t(index)] : nullptr;
}

const char* Room_GetName(int32_t index) {
  if (!Room_Exists(index) || size_t(index) >= RoomNames().size() || !RoomNames()[size_t(index)]) return "<undefined>";
  return RoomNames()[size_t(index)];
}

int32_t Room_Find(const char* name) {
  if (!name) return -1;
  for (size_t i = 0; i < Rooms().size() && i < RoomNames().size(); ++i)
    if (Rooms()[i] && RoomNames()[i] && std::strcmp(RoomNames()[i], name) == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t Room_Add() {
  auto* room = new CGameRoom();
  room->CreateEmptySource();
  return AppendRoomSlot(room);
}

int32_t Room_Duplicate(int32_t index) {
  CGameRoom* source = Room_Get(index);
  if (!source) return -1;
  auto* room = new CGameRoom();
  room->m_madeAtRunTime = 1;
  room->CopyFrom(source, false);
  return AppendRoomSlot(room);
}

// The target takes a copy of the source's settings, records and tiles; it
// stays a template, so no live instances are made in it (its running copy
// makes them from the records when it starts).
bool Room_Assign(int32_t target, int32_t source) {
  CGameRoom* from = Room_Get(source);
  CGameRoom* old = Room_Get(target);
  if (!from || !old) return false;
  auto* room = new CGameRoom();
  room->CopyFrom(from, false);
  room->m_pName = old->m_pName ? VM_StrDup(old->m_pName) : nullptr;
  Rooms()[size_t(target)] = room;
  delete old;
  return true;
}

void Room_LoadOrder(const std::vector<int32_t>& order) { Order() = order; }

int32_t Room_OrderCount() { return static_cast<int32_t>(Order().size()); }

int32_t Room_OrderAt(int32_t position) {
  return position >= 0 && position < Room_OrderCount() ? Order()[size_t(position)] : -1;
}

int32_t Room_First() { return Order().empty() ? -1 : Order().front(); }

int32_t Room_Last() { return Order().empty() ? -1 : Order().back(); }

// A room that is not in the order has no previous or next room (-1).
int32_t Room_Previous(int32_t room) {
  const int32_t count = Room_OrderCount();
  if (count < 2) return -1;
  for (int32_t i = 1; i < count; ++i)
    if (Order()[size_t(i)] == room) return Order()[size_t(i - 1)];
  return -1;
}

int32_t Room_Next(int32_t room) {
  const int32_t count = Room_OrderCount();
  if (count < 2) return -1;
  for (int32_t i = count - 2; i >= 0; --i)
    if (Order()[size_t(i)] == room) return Order()[size_t(i + 1)];
  return -1;
}

bool IsInGameData(const void* pointer) {
  auto* p = static_cast<const uint8_t*>(pointer);
  return GameFile.data && p >= GameFile.data && p <= GameFile.end;
}
