/*
 * Reads a count, that many values and then a set of flags into a staging copy, refusing a count
 * that differs from the running game's.
 */
#include "world/saved_globals_reader.h"

#include "foundation/value.h"
#include "foundation/variable_names.h"
#include "library/saved_records.h"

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
  // A failure after the count check leaves saved partly filled, so the caller must discard it on
  // false.
  return r.ok;
}
