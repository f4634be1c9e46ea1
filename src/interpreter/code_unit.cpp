// Code units, the code-unit table and the run entry.
#include "interpreter/code_unit.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_stack_check.h"
#include "foundation/game_file.h"

// Wraps the game's code entries in units and runs them through the interpreter. Code_AddCodeUnit
// stores each unit in a growing table and returns its slot, while the unit links itself into
// Code_UnitList. Code_PrepareUnit readies a unit's code and reports failure; Code_Run executes it.
// Units point into the entries' bytes and the debug side file instead of copying them, so both
// must outlive the units.
CCodeUnit* Code_UnitList = nullptr;
uint32_t Code_Generation = 1;
int32_t Code_UnitCount = 0;

namespace {
// The table owns its units; a slot may hold null.
CCodeUnit** g_table = nullptr;
int32_t g_tableCapacity = 0;
int32_t g_tableCount = 0;

// Copies the bytes because an offset in the side file need not be aligned for a direct 32-bit
// read.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
}  // namespace

VMBuffer::~VMBuffer() {
  MemoryManager::Free(handlers);
  MemoryManager::Free(indexOf);
  MemoryManager::Free(endOf);
  MemoryManager::Free(resultBytes);
  VM_FreeHandlerShapes(handlerShapes);
  delete leftItems;
  MemoryManager::Free(forms);
  MemoryManager::Free(callSites);
  MemoryManager::Free(loopSteps);
  Code_CalleesChanged();
  // Code bytes are often borrowed, from a code entry or the debug side file, and only an owning
  // buffer may free them.
  if (ownsCode) MemoryManager::Free(const_cast<uint8_t*>(code));
}

// An index outside the entries leaves the unit without code, which Code_Run and Code_PrepareUnit
// both accept.
CCodeUnit::CCodeUnit(int32_t entryIndex, bool flag) : index(entryIndex) {
  if (entryIndex >= 0 && static_cast<uint32_t>(entryIndex) < Code_Entries.size()) {
    const SCodeEntry& entry = Code_Entries[entryIndex];
    code = new VMBuffer();
    code->size = static_cast<int32_t>(entry.length);
    code->code = entry.code;
    // Old-layout entries hold no locals, arguments or entry offset (all 0).
    code->localsCount = entry.localsCount;
    code->argumentWord = entry.argumentWord;
    entryOffset = static_cast<int32_t>(entry.entryOffset);
    code->entryOffset = entryOffset;
    localsCount = entry.localsCount;
    // The low 13 bits count the arguments and the bits above them are the call flags: 0x2003 gives
    // 3 arguments and flags 1.
    argumentCount = entry.argumentWord & 0x1FFF;
    callFlags = static_cast<uint16_t>(entry.argumentWord >> 13);
    name = entry.name;
    code->name = name;
    ReadDebugData(entryIndex);
  }
  // Has to follow ReadDebugData, which may have set source.
  sourceText = source;
  kind = flag ? 2 : 1;
  // New units go in at the head. A negative index stays out of both the list and the count.
  if (entryIndex >= 0) {
    next = Code_UnitList;
    if (next) next->prev = this;
    Code_UnitList = this;
    ++Code_UnitCount;
  }
}

// The unit's source text (SCPT) and line table (DBGI) from the debug side
// file; entries that point outside the side file are ignored.
void CCodeUnit::ReadDebugData(int32_t entryIndex) {
  if (!DebugSide_Data) return;
  uint32_t e = static_cast<uint32_t>(entryIndex);
  if (DebugSide_Sources && e < DebugSide_SourceCount) {
    uint32_t at = ReadU32(DebugSide_Sources + 4 * e);
    // Widened to 64 bits so that an offset near the 32-bit limit can't wrap round and pass the
    // check.
    if (at != 0 && uint64_t(at) + 4 <= DebugSide_Size) {
      uint32_t textOffset = ReadU32(DebugSide_Data + at);
      // The text must end in a zero byte inside the side file, or reading it as a C string would
      // run past the end.
      if (textOffset < DebugSide_Size && std::memchr(DebugSide_Data + textOffset, 0, DebugSide_Size - textOffset))
        source = reinterpret_cast<const char*>(DebugSide_Data + textOffset);
    }
  }
  if (DebugSide_LineTables && e < DebugSide_LineTableCount) {
    uint32_t at = ReadU32(DebugSide_LineTables + 4 * e);
    if (at != 0 && uint64_t(at) + 4 <= DebugSide_Size) {
      uint32_t words = ReadU32(DebugSide_Data + at);
      if (uint64_t(at) + 4 + uint64_t(words) * 4 <= DebugSide_Size) {
        lineTable = new VMBuffer();
        lineTable->code = DebugSide_Data + at + 4;
        // Counts whole pairs of 4-byte words: 5 words give 2 pairs, 16 bytes, and the odd word is
        // left out.
        lineTable->size = static_cast<int32_t>(words / 2 * 8);
      }
    }
  }
}

CCodeUnit::~CCodeUnit() {
  Code_CalleesChanged();
  // Only listed units have a newer neighbour or head the list.
  if (!unlisted && (prev || Code_UnitList == this)) {
    // Without a newer neighbour the unit is the head, so the head moves on to the next one.
    if (prev) prev->next = next;
    else Code_UnitList = next;
    if (next) next->prev = prev;
    next = prev = nullptr;
    --Code_UnitCount;
  }
  delete code;
  delete lineTable;  // its words stay in the side file
}

int32_t Code_AddCodeUnit(int32_t index, bool flag) {
  if (g_tableCount >= g_tableCapacity) {
    // The first allocation has room for all the entries, or 1 if there are none. Later ones grow
    // by about half, rounded so that 1 still becomes 2, then 3, then 5.
    int32_t capacity = g_tableCapacity == 0 ? (Code_EntryCount > 0 ? static_cast<int32_t>(Code_EntryCount) : 1)
                                            : (3 * g_tableCapacity + 1) / 2;
    auto* grown = static_cast<CCodeUnit**>(
        MemoryManager::ReAlloc(g_table, uint64_t(capacity) * sizeof(CCodeUnit*), __FILE__, __LINE__));
    if (!grown) return 0;
    g_table = grown;
    g_tableCapacity = capacity;
  }
  // A null unit still takes a slot, so the slots after it keep their numbers.
  CCodeUnit* unit = (index == -1 || !Code_HasChunk) ? nullptr : new CCodeUnit(index, flag);
  g_table[g_tableCount] = unit;
  return g_tableCount++;
}

CCodeUnit* Code_GetCodeUnit(int32_t slot) {
  if (slot < 0 || slot >= g_tableCount) return nullptr;
  return g_table[slot];
}

void Code_FreeCodeUnits() {
  // Each unit unlinks itself from Code_UnitList as it is deleted.
  for (int32_t i = 0; i < g_tableCount; ++i) delete g_table[i];
  MemoryManager::Free(g_table);
  g_table = nullptr;
  g_tableCapacity = 0;
  g_tableCount = 0;
}

// An instance is its object base (single inheritance, the base first).
void Code_Run(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  // Cleared before the early return, so an empty unit doesn't leave an earlier run's error
  // standing.
  VMErrorRaised = false;
  if (!unit || !unit->code || unit->code->size <= 0) return;
  // Read once, so push and pop stay paired even if the profiler is switched while the code runs.
  bool profiling = Profiler_On != 0;
  if (profiling) Profiler_Push(1, unit->index);
  VM_ExecuteCode(unit, reinterpret_cast<CObjectBase*>(self), reinterpret_cast<CObjectBase*>(other), result, nullptr, 0,
                 nullptr, 0, nullptr);
  if (profiling) Profiler_Pop();
}

// The answer is true even if the unit was empty or its code raised an error.
bool Code_Execute(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  Code_Run(self, other, unit, result, flag);
  return true;
}

bool Code_ExecuteScript(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag) {
  Code_Run(self, other, unit, result, flag);
  return true;
}

bool Code_PrepareUnit(CCodeUnit* unit) {
  // A unit without code has nothing to prepare and counts as success.
  if (!unit || !unit->code || unit->code->Prepare()) return true;
  char text[1024];
  // A long message is cut to fit the buffer, including its closing zero.
  std::snprintf(text, sizeof text, "Error on load\n%s\n", unit->code->PrepareError().c_str());
  Error_Show(text, true);
  return false;
}
