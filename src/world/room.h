// The running room: its depth-ordered active list and its deactivated list.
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
