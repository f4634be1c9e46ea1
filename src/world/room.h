// The running room: its depth-ordered active list and its deactivated list,
// instance creation into it and the removal of destroyed instances. (The
// room table, room records, layers and the room start come with the rooms.)
#pragma once

#include <cstdint>

class CGameInstance;

class CGameRoom {
 public:
  CGameRoom() = default;
  CGameRoom(const CGameRoom&) = delete;
  CGameRoom& operator=(const CGameRoom&) = delete;

  // Places an instance in the active list by its depth (after the instances
  // of equal sorted depth).
  void PlaceActive(CGameInstance* instance);
  void UnlinkActive(CGameInstance* instance);
  // Whether the instance is linked into the active list.
  bool HoldsActive(const CGameInstance* instance) const;
  void AppendDeactivated(CGameInstance* instance);
  // A new instance with id Room_LastInstanceId + 1, linked into its object's
  // lists, placed by depth and entered in the id hash. No event runs here.
  CGameInstance* CreateInstance(int32_t objectIndex, float x, float y);
  CGameInstance* CreateInstanceDepth(int32_t depth, int32_t objectIndex, float x, float y);
  // Deletes the marked instances of both lists (off the id hash and the
  // runner's pending lists first).
  void RemoveMarkedInstances();
  void UnlinkDeactivated(CGameInstance* instance);

  CGameInstance* m_pFirstActive = nullptr;
  CGameInstance* m_pLastActive = nullptr;
  int32_t m_activeCount = 0;
  CGameInstance* m_pFirstDeactivated = nullptr;
  CGameInstance* m_pLastDeactivated = nullptr;
  int32_t m_deactivatedCount = 0;
  bool m_persistent = false;
};

// The running room (null while none runs).
extern CGameRoom* Run_Room;
// The id of the last instance made; new ids count on from it.
extern int32_t Room_LastInstanceId;
// The running room, made empty on first need while rooms do not start yet.
CGameRoom* Room_Running();
