#include "foundation/property_map.h"

#include <cstring>
#include <new>

#include "foundation/object.h"
#include "foundation/variable_names.h"

CValueSlab ValueSlab;

void PropertyMap_Insert(CPropertyMap* map, int32_t key, SValue* cell) { map->Insert(key, cell); }
void PropertyMap_Grow(CPropertyMap* map) { map->Grow(); }

CValueSlab::~CValueSlab() {
  while (m_chunks) {
    uint8_t* next;
    std::memcpy(&next, m_chunks, sizeof(next));
    ::operator delete(m_chunks);
    m_chunks = next;
  }
}

void CValueSlab::AddChunk() {
  auto* chunk = static_cast<uint8_t*>(::operator new(kChunkBytes));
  std::memset(chunk, 0, kChunkBytes);
  std::memcpy(chunk, &m_chunks, sizeof(m_chunks));
  std::memset(chunk + 16, 0x78, kChunkBytes - 16);
  m_chunks = chunk;
  // Linked so that the head is the highest cell.
  auto* cells = reinterpret_cast<SValue*>(chunk + kFirstCell);
  for (int32_t i = 0; i < kCellsPerChunk; ++i) {
    std::memcpy(&cells[i], &m_freeList, sizeof(m_freeList));
    m_freeList = &cells[i];
  }
  m_free += kCellsPerChunk;
}

SValue* CValueSlab::Take() {
  if (!m_freeList) AddChunk();
  SValue* cell = m_freeList;
  std::memcpy(&m_freeList, cell, sizeof(m_freeList));
  --m_free;
  ++m_used;
  return cell;
}

bool CValueSlab::Owns(const void* cell) const {
  auto address = reinterpret_cast<uintptr_t>(cell);
  for (uint8_t* chunk = m_chunks; chunk;) {
    auto base = reinterpret_cast<uintptr_t>(chunk);
    if (address >= base + 16 && address < base + kCellsEnd) return true;
    std::memcpy(&chunk, chunk, sizeof(chunk));
  }
  return false;
}

bool CValueSlab::Release(SValue* cell) {
  if (!cell || !Owns(cell)) return false;
  std::memcpy(cell, &m_freeList, sizeof(m_freeList));
  m_freeList = cell;
  --m_used;
  ++m_free;
  return true;
}

SValue* CObjectBase::GetOrAddMapValue(int32_t id) {
  if (!m_pPropertyMap) m_pPropertyMap = new CPropertyMap(8);
  if (SValue** found = m_pPropertyMap->Find(id)) return *found;
  SValue* cell = ValueSlab.Take();
  cell->ptr = nullptr;
  cell->flags = 0;
  cell->kind = m_defaultKind;
  PropertyMap_Insert(m_pPropertyMap, id, cell);
  return cell;
}

SValue* CObjectBase::GetVarRef(int32_t id) { return GetOrAddMapValue(id); }

void CObjectBase::CopyProperties(const CObjectBase* source) {
  if (!source->m_pPropertyMap) return;
  ReleasePropertyMap();
  m_pPropertyMap = new CPropertyMap(8);
  source->m_pPropertyMap->ForEach([this](const CPropertyMap::Element& e) {
    SValue* cell = ValueSlab.Take();
    cell->ptr = nullptr;
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
    SValue_Copy(*cell, *e.v);
    PropertyMap_Insert(m_pPropertyMap, e.k, cell);
  });
}

bool CObjectBase::HasProperty(const char* name) {
  if (!m_pPropertyMap) return false;
  int32_t id = Code_Variable_FindSlot(this, name);
  if (id < 0) return false;
  SValue** cell = m_pPropertyMap->Find(id);
  return cell && ((*cell)->kind & KIND_MASK) != VALUE_UNSET;
}

void CObjectBase::ReleasePropertyMap() {
  if (!m_pPropertyMap) return;
  m_pPropertyMap->ForEach([](const CPropertyMap::Element& e) {
    SValue* cell = e.v;
    if (SValue_NeedsRelease(*cell)) SValue_Free(*cell);
    cell->ptr = nullptr;
    cell->flags = 0;
    cell->kind = VALUE_UNDEFINED;
    ValueSlab.Release(cell);
  });
  delete m_pPropertyMap;
  m_pPropertyMap = nullptr;
}
