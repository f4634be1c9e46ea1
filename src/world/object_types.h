// Object types: the templates of instances, with their instance lists.
#pragma once

#include <cstdint>

#include "world/linked_list.h"

class CGameInstance;

class CGameObject {
 public:
  explicit CGameObject(int32_t index);
  ~CGameObject();
  CGameObject(const CGameObject&) = delete;
  CGameObject& operator=(const CGameObject&) = delete;

  void SetName(const char* text);
  // Appends to the own list, then to the descendants list of this object and
  // of every ancestor.
  void AddInstance(CGameInstance* instance);
  void RemoveInstance(CGameInstance* instance);
  // Whether the parent chain (the object itself not included) reaches index.
  bool IsDescendantOf(int32_t index) const;

  uint32_t m_flags = 0x12;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  char* m_pName = nullptr;
  int32_t m_index = 0;
  CGameObject* m_pParent = nullptr;
  SLinkedList<CGameInstance> m_Instances;                  // own instances
  SLinkedList<CGameInstance> m_InstancesRecursive;         // own and descendants'
};

extern int32_t Object_Count;

void Object_Init();
// The object under an index, or null.
CGameObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
// A new empty object with index Object_Count; answers the index.
int32_t Object_Add();
void Object_LinkParents();
void Object_FreeAll();
