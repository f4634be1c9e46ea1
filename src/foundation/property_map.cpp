#include "foundation/property_map.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/object.h"
#include "foundation/variable_names.h"

namespace {
// The process's slab is never destroyed: a process that ends by exit() from
// inside a run (a fatal error) still has objects holding its cells, and
// what those cells own (a String object's UTF-16 copy) stays reachable, not
// freed half-way by the static destructors. Constant-initialised, so it is
// ready for any code that runs during static start-up.
union UProcessSlab {
  constexpr UProcessSlab() : slab() {}
  ~UProcessSlab() {}
  CValueSlab slab;
};
constinit UProcessSlab g_processSlab;
}  // namespace

constinit CValueSlab& ValueSlab = g_processSlab.slab;

void PropertyMap_Insert(CPropertyMap* map, int32_t key, SValue* cell) { map->Insert(key, cell); }
void PropertyMap_Grow(CPropertyMap* map) { map->Grow(); }

namespace {
// The first 8 bytes of a chunk and of a free cell link the next one.
void* ReadMapLink(const void* at) {
  void* next;
  std::memcpy(&next, at, sizeof(next));
  return next;
}
void WriteMapLink(void* at, void* next) { std::memcpy(at, &next, sizeof(next)); }
}  // namespace

CValueSlab::~CValueSlab() {
  while (m_pChunks) {
    void* next = ReadMapLink(m_pChunks);
    ::operator delete(m_pChunks);
    m_pChunks = next;
  }
}

// The chunk's cells become the fresh part; its bytes past the link are not
// written here (each cell gets its fill when it is first taken).
void CValueSlab::AddChunk() {
  auto* chunk = static_cast<uint8_t*>(::operator new(kChunkBytes));
  WriteMapLink(chunk, m_pChunks);
  m_pChunks = chunk;
  m_pFreshEnd = reinterpret_cast<SValue*>(chunk + kFirstCell);
  m_pFresh = m_pFreshEnd + (kCellsPerChunk - 1);
  m_FreeCount += kCellsPerChunk;
}

SValue* CValueSlab::Take() {
  if (!m_pFreeList && !m_pFresh) AddChunk();
  --m_FreeCount;
  ++m_UsedCount;
  if (!m_pFreeList) {
    // A fresh cell as the chunk's fill (0x78) and link would have left it.
    SValue* cell = m_pFresh;
    SValue* next = cell == m_pFreshEnd ? nullptr : cell - 1;
    m_pFresh = next;
    std::memset(static_cast<void*>(cell), 0x78, sizeof(SValue));
    WriteMapLink(cell, next);
    return cell;
  }
  auto* cell = static_cast<SValue*>(m_pFreeList);
  m_pFreeList = ReadMapLink(cell);
  return cell;
}

bool CValueSlab::Owns(const void* cell) const {
  auto address = reinterpret_cast<uintptr_t>(cell);
  for (const void* chunk = m_pChunks; chunk; chunk = ReadMapLink(chunk)) {
    auto base = reinterpret_cast<uintptr_t>(chunk);
    if (address >= base + 16 && address < base + kCellsEnd) return true;
  }
  return false;
}

bool CValueSlab::Release(void* cell) {
  if (!cell || !Owns(cell)) return false;
  return CMemoryPool::Release(cell);
}

void CValueSlab::CheckConsistency() {
  for (void* cell = m_pFreeList; cell; cell = ReadMapLink(cell)) {
    if (!Owns(cell)) {
      std::fprintf(stderr, "value slab: free cell %p lies in none of its chunks\n", cell);
      std::abort();
    }
  }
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
