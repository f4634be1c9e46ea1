#include "world/object_types.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory.h"

int32_t Object_Count = 0;

namespace {
std::vector<CGameObject*> g_objects;
}

CGameObject::CGameObject(int32_t index) : m_index(index) {}

CGameObject::~CGameObject() { MemoryManager::Free(m_pName); }

void CGameObject::SetName(const char* text) {
  MemoryManager::Free(m_pName);
  m_pName = nullptr;
  if (!text || !*text) return;
  size_t n = std::strlen(text) + 1;
  m_pName = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(m_pName, text, n);
}

void CGameObject::AddInstance(CGameInstance* instance) {
  m_Instances.Append(instance);
  for (CGameObject* o = this; o; o = o->m_pParent) o->m_InstancesRecursive.Append(instance);
}

void CGameObject::RemoveInstance(CGameInstance* instance) {
  m_Instances.Remove(instance);
  for (CGameObject* o = this; o; o = o->m_pParent) o->m_InstancesRecursive.Remove(instance);
}

bool CGameObject::IsDescendantOf(int32_t index) const {
  int32_t guard = 0;
  for (int32_t p = m_parentIndex; p >= 0 && guard <= Object_Count; ++guard) {
    if (p == index) return true;
    CGameObject* parent = Object_Get(p);
    if (!parent) return false;
    p = parent->m_parentIndex;
  }
  return false;
}

void Object_Init() {
  Object_FreeAll();
}

CGameObject* Object_Get(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_objects.size()) return nullptr;
  return g_objects[static_cast<size_t>(index)];
}

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

const char* Object_GetName(int32_t index) {
  CGameObject* o = Object_Get(index);
  return o && o->m_pName ? o->m_pName : "<undefined>";
}

int32_t Object_Find(const char* name) {
  if (!name) return -1;
  for (CGameObject* o : g_objects)
    if (o && o->m_pName && std::strcmp(o->m_pName, name) == 0) return o->m_index;
  return -1;
}

int32_t Object_Add() {
  int32_t index = Object_Count++;
  if (g_objects.size() < static_cast<size_t>(Object_Count)) g_objects.resize(static_cast<size_t>(Object_Count));
  auto* o = new CGameObject(index);
  std::string name = "__newobject" + std::to_string(index);
  o->SetName(name.c_str());
  g_objects[static_cast<size_t>(index)] = o;
  return index;
}

void Object_LinkParents() {
  for (CGameObject* o : g_objects) {
    if (!o || o->m_parentIndex < 0 || o->m_parentIndex > 99999) continue;
    if (CGameObject* p = Object_Get(o->m_parentIndex)) o->m_pParent = p;
  }
}

void Object_FreeAll() {
  for (CGameObject* o : g_objects) delete o;
  g_objects.clear();
  Object_Count = 0;
}
