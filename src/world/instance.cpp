#include "world/instance.h"


#include "foundation/variable_names.h"
#include "world/object_types.h"

int64_t Event_Pass_Counter = 0;

namespace {
// Chained buckets keyed by id & 511.
struct SIdNode {
  SIdNode* next;
  int32_t key;
  CGameInstance* value;
};
SIdNode* g_buckets[512];

int32_t InstanceVariableCount() { return Code_Variable_CellCount(Code_Variable_InstanceNames.capacity); }
}  // namespace

CGameInstance::CGameInstance(int32_t id, int32_t objectIndex, bool link, float x, float y)
    : CObjectBase(static_cast<uint32_t>(InstanceVariableCount()), VALUE_UNSET) {
  m_kind = OBJECT_KIND_INSTANCE;
  if (m_slotCount > 0) {
    m_slots = static_cast<SValue*>(
        MemoryManager::Alloc(uint64_t(m_slotCount) * sizeof(SValue), __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < m_slotCount; ++i) m_slots[i].kind = VALUE_UNSET;
    m_slotCapacity = m_slotCount;
  }
  ObjectTable_Enter(this);
  m_creationStamp = Event_Pass_Counter;
  SetObjectIndex(objectIndex, link);
  m_id = id;
  m_x = x;
  m_y = y;
}

CGameInstance::~CGameInstance() {
  if (m_pObject) m_pObject->RemoveInstance(this);
  ObjectTable_Leave(this);
}

void CGameInstance::SetObjectIndex(int32_t index, bool link) {
  m_objectIndex = index == -1 ? 0 : index;
  if (m_pObject) m_pObject->RemoveInstance(this);
  m_pObject = Object_Get(m_objectIndex);
  if (!m_pObject) return;
  if (link) m_pObject->AddInstance(this);
  m_depth = static_cast<float>(m_pObject->m_depth);
}

CGameInstance* Instance_Find(int32_t id) {
  for (SIdNode* n = g_buckets[id & 511]; n; n = n->next)
    if (n->key == id) return n->value;
  return nullptr;
}

void Instance_AddId(CGameInstance* instance) {
  SIdNode** link = &g_buckets[instance->m_id & 511];
  while (*link) link = &(*link)->next;
  *link = new SIdNode{nullptr, instance->m_id, instance};
}

void Instance_RemoveId(CGameInstance* instance) {
  for (SIdNode** link = &g_buckets[instance->m_id & 511]; *link; link = &(*link)->next) {
    if ((*link)->value == instance) {
      SIdNode* dead = *link;
      *link = dead->next;
      delete dead;
      return;
    }
  }
}

void Instance_DeleteAll() {
  for (SIdNode*& head : g_buckets) {
    while (head) {
      SIdNode* n = head;
      head = n->next;
      delete n->value;
      delete n;
    }
  }
}
