/*
 * Moves a saved game's staged globals into the running game, first the values cell by cell, then
 * the set map as a whole.
 */
#include "interpreter/saved_globals.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/builtin_variables.h"

SSavedGlobals::~SSavedGlobals() {
  for (SValue& value : values) SValue_Clear(value);
}

void Variable_ApplySaved(SSavedGlobals& saved) {
  for (size_t i = 0; i < saved.values.size(); ++i) {
    SValue* cell = Variable_Cell(GlobalObject, int32_t(i));
    // The position in the list is the variable id. A value without a cell is skipped and left for
    // the destructor to clear.
    if (cell) Variable_TakeSaved(*cell, saved.values[i]);
  }
  MemoryManager::Free(Variable_GlobalSetMap);
  Variable_GlobalSetMap = nullptr;
  Variable_GlobalSetMapLength = 0;
  // An empty saved map leaves no map at all: null with length 0.
  if (saved.setMap.empty()) return;
  const auto length = int32_t(saved.setMap.size());
  Variable_GlobalSetMap = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(length), __FILE__, __LINE__, true));
  Variable_GlobalSetMapLength = length;
  std::memcpy(Variable_GlobalSetMap, saved.setMap.data(), saved.setMap.size());
}
