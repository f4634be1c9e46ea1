// The global variables of a saved game: their count, every slot of the
// global object, then the global set map. Numbers go through the buffer's
// scratch value as buffer_s32.
#include "foundation/args.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/value_stream.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"

namespace {

void WriteInt(IValueStream* buffer, int32_t v) {
  buffer->Scratch().val = v;
  buffer->Scratch().flags = 0;
  buffer->Scratch().kind = VALUE_REAL;
  buffer->Write(BUFFER_S32, buffer->Scratch());
}

int32_t ReadInt(IValueStream* buffer) {
  buffer->Read(BUFFER_S32, buffer->Scratch());
  return static_cast<int32_t>(SValue_ToReal(buffer->Scratch()));
}

// Older game data numbers every variable in one flat list: its globals are
// the global object's cells for that whole list.
int32_t GlobalCount() { return Code_Variable_CellCount(Code_Variable_GlobalNames.used); }

}  // namespace

bool Variable_SaveAll(IValueStream* buffer) {
  int32_t count = GlobalCount();
  WriteInt(buffer, count);
  for (int32_t i = 0; i < count; ++i) {
    SValue* cell = Variable_Cell(GlobalObject, i);
    SValue unset{};
    unset.kind = VALUE_UNSET;
    SValue_Serialise(cell ? *cell : unset, buffer);
  }
  WriteInt(buffer, Variable_GlobalSetMapLength);
  for (int32_t i = 0; i < Variable_GlobalSetMapLength; ++i) WriteInt(buffer, Variable_GlobalSetMap[i] ? 1 : 0);
  return true;
}

bool Variable_LoadAll(IValueStream* buffer) {
  int32_t stored = ReadInt(buffer);
  int32_t count = GlobalCount();
  if (stored != count) VM_Error("Save game format has changed");
  for (int32_t i = 0; i < count; ++i) {
    SValue* cell = Variable_Cell(GlobalObject, i);
    SValue value{};
    SValue_Deserialise(value, buffer);
    if (cell) Variable_TakeSaved(*cell, value);
    SValue_Clear(value);
  }
  int32_t length = ReadInt(buffer);
  MemoryManager::Free(Variable_GlobalSetMap);
  Variable_GlobalSetMap = nullptr;
  Variable_GlobalSetMapLength = 0;
  if (length > 0) {
    Variable_GlobalSetMap = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(length), __FILE__, __LINE__, true));
    Variable_GlobalSetMapLength = length;
    for (int32_t i = 0; i < length; ++i) {
      buffer->Read(BUFFER_S32, buffer->Scratch());
      Variable_GlobalSetMap[i] = SValue_ToReal(buffer->Scratch()) > 0.5 ? 1 : 0;
    }
  }
  return true;
}
