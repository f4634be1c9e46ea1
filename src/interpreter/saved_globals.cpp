#include "interpreter/saved_globals.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/value_saved.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "library/saved_records.h"

SSavedGlobals::~SSavedGlobals() {
  for (SValue& value : values) SValue_Clear(value);
}

bool Variable_ReadSaved(IBuffer* buffer, SSavedGlobals& saved, std::string& reason) {
  SSavedReader r{buffer};
  const int32_t count = r.Count(4);
  if (!r.ok) {
    reason = "the global variables are damaged";
    return false;
  }
  // The count Variable_SaveAll writes.
  if (count != Code_Variable_CellCount(Code_Variable_GlobalNames.used)) {
    reason = "Save game format has changed";
    return false;
  }
  // Sized first: values are read in place, so arrays own their cells.
  saved.values.assign(size_t(count), SValue_MakeUndefined());
  for (int32_t i = 0; i < count && r.ok; ++i) r.Value(saved.values[size_t(i)]);
  const int32_t flags = r.Count(4);
  r.Flags(flags, saved.setMap);
  if (!r.ok) reason = "the global variables are damaged";
  return r.ok;
}

void Variable_ApplySaved(SSavedGlobals& saved) {
  for (size_t i = 0; i < saved.values.size(); ++i) {
    SValue* cell = Variable_Cell(GlobalObject, int32_t(i));
    if (cell) SValue_MoveInto(*cell, saved.values[i]);
  }
  MemoryManager::Free(Variable_GlobalSetMap);
  Variable_GlobalSetMap = nullptr;
  Variable_GlobalSetMapLength = 0;
  if (saved.setMap.empty()) return;
  const auto length = int32_t(saved.setMap.size());
  Variable_GlobalSetMap = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(length), __FILE__, __LINE__, true));
  Variable_GlobalSetMapLength = length;
  std::memcpy(Variable_GlobalSetMap, saved.setMap.data(), saved.setMap.size());
}
