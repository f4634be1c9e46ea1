// The built-in variable table: the fixed rows with their bound accessors,
// rows added after them, lookup by name, the global set map. Ids are the
// rows' positions.
#include "interpreter/builtin_variables.h"

#include <cstring>
#include <string>

#include "foundation/console.h"
#include "foundation/hash_map.h"
#include "foundation/memory.h"
#include "foundation/value_helpers.h"

SBuiltinVariable Variable_BuiltIn_Table[BUILTIN_VARIABLE_CAPACITY];
int32_t Variable_BuiltIn_Count_ = 0;
int32_t Variable_FirstGlobalBuiltin = 0;
uint8_t* Variable_GlobalSetMap = nullptr;
int32_t Variable_GlobalSetMapLength = 0;
bool Variable_TargetMissing = false;

namespace {
CStringHashMap* g_nameMap = nullptr;

// The accessors bound to the fixed rows, by id; they outlive Free and Init.
struct SBinding {
  TBuiltinGetter getter;
  TBuiltinSetter setter;
  TBuiltinNumber number;
  TBuiltinSetNumber setNumber;
};
SBinding g_bindings[BUILTIN_VARIABLE_CAPACITY];

// The getter of a row left unbound: the read fails.
bool GetUnbound(CGameInstance*, int32_t, SValue*) { return false; }

void Fill(SBuiltinVariable& entry, const SBinding& binding) {
  entry.getter = binding.getter ? binding.getter : GetUnbound;
  entry.setter = binding.setter;
  entry.number = binding.number;
  entry.setNumber = binding.setter ? binding.setNumber : nullptr;
  entry.settable = binding.setter != nullptr;
}

struct SReleaseSetMap {
  ~SReleaseSetMap() {
    MemoryManager::Free(Variable_GlobalSetMap);
    Variable_GlobalSetMap = nullptr;
    Variable_GlobalSetMapLength = 0;
  }
} g_releaseSetMap;

// Rows at and past the count are always zero (the table starts zero, and Add
// writes only the row at the count), so clearing the rows below the count
// clears the table without touching the pages no row reached.
void ClearRows() {
  std::memset(Variable_BuiltIn_Table, 0, size_t(Variable_BuiltIn_Count_) * sizeof(SBuiltinVariable));
  Variable_BuiltIn_Count_ = 0;
}
}  // namespace

// The fixed rows keep the list's names and are found through the program's
// index of them (Variable_BuiltIn_FixedId): filling them copies and hashes nothing. Rows
// added after them own copies of their names and go in the name map, which
// a lookup asks first, so a later row of a fixed row's name wins.
void Variable_BuiltIn_Init() {
  ClearRows();
  if (g_nameMap) g_nameMap->Clear();
  Variable_BindArgumentBuiltins();
  Variable_BindPlainBuiltins();
  const SBuiltinVariableList& list = Variable_BuiltIn_List();
  const int32_t count = list.count < BUILTIN_VARIABLE_CAPACITY ? list.count : BUILTIN_VARIABLE_CAPACITY;
  for (int32_t id = 0; id < count; ++id) {
    SBuiltinVariable& entry = Variable_BuiltIn_Table[id];
    entry.name = const_cast<char*>(list.names[id]);
    entry.ownsName = 0;
    Fill(entry, g_bindings[id]);
  }
  Variable_BuiltIn_Count_ = count;
  Variable_FirstGlobalBuiltin = list.firstGlobal;
}

void Variable_BuiltIn_Add(const char* name, TBuiltinGetter getter, TBuiltinSetter setter) {
  if (Variable_BuiltIn_Count_ >= BUILTIN_VARIABLE_CAPACITY) {
    Trace_ShowMessage("INTERNAL ERROR: Adding too many variables");
    return;
  }
  if (!g_nameMap) g_nameMap = new CStringHashMap(512);
  SBuiltinVariable& entry = Variable_BuiltIn_Table[Variable_BuiltIn_Count_];
  if (entry.name && entry.ownsName) VM_Free(entry.name);
  entry.name = VM_StrDup(name);
  entry.ownsName = 1;
  entry.getter = getter;
  entry.setter = setter;
  entry.number = nullptr;
  entry.setNumber = nullptr;
  entry.settable = setter != nullptr;
  g_nameMap->Insert(entry.name, Variable_BuiltIn_Count_);
  ++Variable_BuiltIn_Count_;
}

void Variable_BuiltIn_Bind(const char* name, TBuiltinGetter getter, TBuiltinSetter setter, TBuiltinNumber number,
                           TBuiltinSetNumber setNumber) {
  const int32_t id = Variable_BuiltIn_FixedId(name);
  if (id < 0) {
    Trace_ShowMessage((std::string("INTERNAL ERROR: No built-in variable to bind: ") + name).c_str());
    return;
  }
  g_bindings[id] = {getter, setter, number, setNumber};
  // A table already filled takes the binding at once.
  if (id < Variable_BuiltIn_Count_) Fill(Variable_BuiltIn_Table[id], g_bindings[id]);
}

bool Variable_BuiltIn_IsBound(int32_t id) {
  return id >= 0 && id < Variable_BuiltIn_List().count && g_bindings[id].getter != nullptr;
}

// Names are compared, not only their hashes: a game variable whose hash
// equals a built-in's never resolves to the built-in.
int32_t Variable_BuiltIn_Find(const char* name) {
  if (!name) return -1;
  if (g_nameMap) {
    const int32_t* index = g_nameMap->Find(name);
    if (index && *index >= 0 && *index < Variable_BuiltIn_Count_) return *index;
  }
  // A fixed row, if the table holds it in its place.
  const int32_t id = Variable_BuiltIn_FixedId(name);
  if (id < 0 || id >= Variable_BuiltIn_Count_) return -1;
  const SBuiltinVariable& entry = Variable_BuiltIn_Table[id];
  return !entry.ownsName && entry.name == Variable_BuiltIn_List().names[id] ? id : -1;
}

const char* Variable_BuiltIn_GetName(int32_t index) {
  if (index < 0 || index >= Variable_BuiltIn_Count_) return "<unknown built-in variable>";
  return Variable_BuiltIn_Table[index].name;
}

void Variable_BuiltIn_Free() {
  for (int32_t i = 0; i < Variable_BuiltIn_Count_; ++i)
    if (Variable_BuiltIn_Table[i].ownsName) VM_Free(Variable_BuiltIn_Table[i].name);
  ClearRows();
  // The name map keeps pointers to the freed names; a fresh Init rebuilds it.
  if (g_nameMap) g_nameMap->Clear();
  MemoryManager::Free(Variable_GlobalSetMap);
  Variable_GlobalSetMap = nullptr;
  Variable_GlobalSetMapLength = 0;
}

void Variable_InitGlobalSetMap() {
  MemoryManager::Free(Variable_GlobalSetMap);
  Variable_GlobalSetMap = static_cast<uint8_t*>(MemoryManager::Alloc(10000, __FILE__, __LINE__, true));
  Variable_GlobalSetMapLength = 10000;
}

bool Variable_Global_IsSet(int32_t id) {
  if (id < 100000) return false;
  int32_t slot = id - 100000;
  return slot < Variable_GlobalSetMapLength && Variable_GlobalSetMap && Variable_GlobalSetMap[slot] != 0;
}
