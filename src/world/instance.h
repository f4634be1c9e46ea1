// Instances: live copies of object types in the running room.
#pragma once

#include <cstdint>

#include "foundation/object.h"

class CGameObject;

class CGameInstance : public CObjectBase {
 public:
  // Slot count = the game's instance-variable count; enters the object table
  // and, with the link flag, its object type's instance lists.
  CGameInstance(int32_t id, int32_t objectIndex, bool link, float x, float y);
  ~CGameInstance() override;

  void SetObjectIndex(int32_t index, bool link);
  void SetDeactivated(bool flag) { m_deactivated = flag; }

  uint8_t m_marked = 0;
  uint8_t m_deactivated = 0;
  int64_t m_creationStamp = 0;
  int32_t m_id = 0;
  int32_t m_objectIndex = 0;
  CGameObject* m_pObject = nullptr;
  float m_x = 0, m_y = 0;
  // Links of the running room's active or deactivated list.
  CGameInstance* m_pNext = nullptr;
  CGameInstance* m_pPrev = nullptr;
  float m_depth = 0;
  float m_sortedDepth = 0;
};

// The id hash: instance id -> instance (512 chained buckets).
CGameInstance* Instance_Find(int32_t id);
void Instance_AddId(CGameInstance* instance);
void Instance_RemoveId(CGameInstance* instance);
// Deletes every instance held by the id hash and empties it.
void Instance_DeleteAll();

extern int64_t Event_Pass_Counter;
