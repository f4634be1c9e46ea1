// Code units, the code-unit table and the run entry.
#include "interpreter/code_unit.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/console.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_error.h"
#include "runner/game_globals.h"

CCodeUnit* Code_UnitList = nullptr;
int32_t Code_UnitCount = 0;
const uint8_t* const* Code_Strings = nullptr;
int32_t Code_StringCount = 0;

namespace {
CCodeUnit** g_table = nullptr;
int32_t g_tableCapacity = 0;
int32_t g_tableCount = 0;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

void Code_SetStringTable(const uint8_t* const* records, int32_t count) {
  Code_Strings = records;
  Code_StringCount = count;
}

VMBuffer::~VMBuffer() {
  MemoryManager::Free(handlers);
  MemoryManager::Free(indexOf);
  if (ownsCode) MemoryManager::Free(const_cast<uint8_t*>(code));
}

CCodeUnit::CCodeUnit(int32_t entryIndex, bool flag) : index(entryIndex) {
  if (entryIndex >= 0 && entryIndex < Code_EntryCount && Game_Data) {
    const uint8_t* entry = Game_Data + Code_EntryOffsets[entryIndex];
    uint32_t nameOffset = ReadU32(entry);
    code = new VMBuffer();
    code->size = static_cast<int32_t>(ReadU32(entry + 4));
    if (Game_FormatLevel > 14) {
      uint16_t locals, argWord;
      std::memcpy(&locals, entry + 8, 2);
      std::memcpy(&argWord, entry + 10, 2);
      int32_t relative;
      std::memcpy(&relative, entry + 12, 4);
      code->localsCount = locals;
      code->argumentWord = argWord;
      code->code = entry + 12 + relative;
      entryOffset = static_cast<int32_t>(ReadU32(entry + 16));
      localsCount = locals;
      argumentCount = argWord & 0x1FFF;
      callFlags = static_cast<uint16_t>(argWord >> 13);
    } else {
      code->code = entry + 8;
    }
    name = nameOffset ? reinterpret_cast<const char*>(Game_Data + nameOffset) : nullptr;
    code->name = name;
    if (DebugSide_Sources && DebugSide_Data && DebugSide_Sources[entryIndex]) {
      uint32_t textOffset = ReadU32(DebugSide_Data + DebugSide_Sources[entryIndex]);
      source = reinterpret_cast<const char*>(DebugSide_Data + textOffset);
    }
    if (DebugSide_LineTables && DebugSide_Data && DebugSide_LineTables[entryIndex]) {
      const uint8_t* record = DebugSide_Data + DebugSide_LineTables[entryIndex];
      lineTable = new VMBuffer();
      lineTable->code = record + 4;
      lineTable->size = static_cast<int32_t>(ReadU32(record)) * 4;
    }
  }
  sourceText = source;
  kind = flag ? 2 : 1;
  if (entryIndex >= 0) {
    next = Code_UnitList;
    Code_UnitList = this;
    ++Code_UnitCount;
  }
}

CCodeUnit::~CCodeUnit() {
  if (!unlisted) {
    for (CCodeUnit** link = &Code_UnitList; *link; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        --Code_UnitCount;
        break;
      }
    }
  }
  delete code;
}

int32_t Code_AddCodeUnit(int32_t index, bool flag) {
  if (g_tableCount >= g_tableCapacity) {
    int32_t capacity = g_tableCapacity == 0 ? (Code_EntryCount > 0 ? Code_EntryCount : 1)
                                            : (3 * g_tableCapacity + 1) / 2;
    auto* grown = static_cast<CCodeUnit**>(
        MemoryManager::ReAlloc(g_table, uint64_t(capacity) * sizeof(CCodeUnit*), __FILE__, __LINE__));
    if (!grown) return 0;
    g_table = grown;
    g_tableCapacity = capacity;
  }
  CCodeUnit* unit = (index == -1 || !Code_HasChunk) ? nullptr : new CCodeUnit(index, flag);
  g_table[g_tableCount] = unit;
  return g_tableCount++;
}

CCodeUnit* Code_GetCodeUnit(int32_t slot) {
  if (slot < 0 || slot >= g_tableCount) return nullptr;
  return g_table[slot];
}

void Code_FreeCodeUnits() {
  for (int32_t i = 0; i < g_tableCount; ++i) delete g_table[i];
  MemoryManager::Free(g_table);
  g_table = nullptr;
  g_tableCapacity = 0;
  g_tableCount = 0;
}

void Code_Run(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  VMErrorRaised = false;
  if (!unit || !unit->code || unit->code->size <= 0) return;
  VM_ExecuteCode(unit, reinterpret_cast<CObjectBase*>(self), reinterpret_cast<CObjectBase*>(other), result,
                 nullptr, 0, nullptr, 0, nullptr);
}

bool Code_Execute(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  Code_Run(self, other, unit, result, flag);
  return true;
}

bool Code_ExecuteScript(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  Code_Run(self, other, unit, result, flag);
  return true;
}

bool Code_PrepareUnit(CCodeUnit* unit) {
  if (!unit || !unit->code || unit->code->Prepare()) return true;
  char text[1024];
  std::snprintf(text, sizeof text, "Error on load\n%s\n", unit->code->PrepareError().c_str());
  Error_Show(text, true);
  return false;
}
