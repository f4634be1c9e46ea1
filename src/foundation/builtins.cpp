#include "foundation/builtins.h"

#include <cstring>
#include <utility>

#include "foundation/hash_map.h"
#include "foundation/memory.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"

SBuiltinEntry* Code_Function_Table = nullptr;
int32_t Code_Function_Count = 0;
int32_t Code_Function_Capacity = 0;
SBuiltinEntry* VMCurrentBuiltin = nullptr;

namespace {
constexpr int32_t kGrowth = 500;
constexpr const char* kTag = "Files/Code/Code_Function";
constinit TExtensionFunctionFinder g_extensionFinder = nullptr;

// Name -> the first entry of that name, rebuilt on the first lookup after a
// registration (the keys are the names inside the table, which moves as it grows).
CStringHashMap* g_names = nullptr;
const SBuiltinEntry* g_namesTable = nullptr;
int32_t g_namesCount = -1;

const int32_t* FindEntry(const char* name) {
  if (Code_Function_Count <= 0 || !Code_Function_Table) return nullptr;
  if (!g_names || g_namesTable != Code_Function_Table || g_namesCount != Code_Function_Count) {
    if (g_names) g_names->Clear();
    else g_names = new CStringHashMap(1024);
    for (int32_t i = 0; i < Code_Function_Count; ++i) {
      if (!g_names->Find(Code_Function_Table[i].name)) g_names->Insert(Code_Function_Table[i].name, i);
    }
    g_namesTable = Code_Function_Table;
    g_namesCount = Code_Function_Count;
  }
  return g_names->Find(name);
}

// The registry holds a table for each kind of run the rows tell apart
// (version-2 content or not, Steam mode or not); the globals above are the
// current kind's, the others wait here with their name indexes.
struct SKindTable {
  SBuiltinEntry* table = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  CStringHashMap* names = nullptr;
  const SBuiltinEntry* namesTable = nullptr;
  int32_t namesCount = -1;
  bool filled = false;
};
constexpr int32_t kKindCount = 4;
constinit SKindTable g_kinds[kKindCount];
constinit int32_t g_kind = 0;

void StoreCurrent() {
  SKindTable& k = g_kinds[g_kind];
  k.table = Code_Function_Table;
  k.count = Code_Function_Count;
  k.capacity = Code_Function_Capacity;
  k.names = g_names;
  k.namesTable = g_namesTable;
  k.namesCount = g_namesCount;
}

void MakeCurrent(int32_t kind) {
  const SKindTable& k = g_kinds[kind];
  Code_Function_Table = k.table;
  Code_Function_Count = k.count;
  Code_Function_Capacity = k.capacity;
  g_names = k.names;
  g_namesTable = k.namesTable;
  g_namesCount = k.namesCount;
  g_kind = kind;
}
}  // namespace

void Code_Function_Register(const char* name, TBuiltinHandler handler, int32_t argumentCount, uint8_t flag) {
  if (Code_Function_Count >= Code_Function_Capacity) {
    Code_Function_Capacity += kGrowth;
    MemoryManager::ReAllocRef(Code_Function_Table,
                              uint64_t(Code_Function_Capacity) * sizeof(SBuiltinEntry), kTag, __LINE__);
  }
  SBuiltinEntry& entry = Code_Function_Table[Code_Function_Count++];
  std::memset(entry.name, 0, sizeof(entry.name));
  if (name) std::strncpy(entry.name, name, sizeof(entry.name) - 1);
  entry.handler = handler;
  entry.argumentCount = argumentCount;
  entry.flag = flag ? 1 : 0;
  entry.reserved = -1;
  g_namesCount = -1;
}

void Code_Function_RegisterRows(const SBuiltinRow* rows, size_t count) {
  const bool version2 = Run_Version2;
  const bool steam = Run_CommandLineFlags.steam;
  for (size_t i = 0; i < count; ++i) {
    const SBuiltinRow& row = rows[i];
    switch (row.runs) {
      case BUILTIN_ALL_RUNS: break;
      case BUILTIN_VERSION1_ONLY:
        if (version2) continue;
        break;
      case BUILTIN_VERSION2_ONLY:
        if (!version2) continue;
        break;
      case BUILTIN_NOT_STEAM:
        if (steam) continue;
        break;
    }
    Code_Function_Register(row.name, row.handler, row.argumentCount, row.flag);
  }
}

void Code_Function_ReplaceHandler(const char* name, TBuiltinHandler handler) {
  if (!name) return;
  if (const int32_t* at = FindEntry(name)) Code_Function_Table[*at].handler = handler;
}

bool Code_Function_Find(const char* name, int32_t& index) {
  index = -1;
  if (!name || !*name) return false;
  // Scripts and extension functions shadow built-ins of the same name.
  int script = Resource_Find(RESOURCE_SCRIPT, name);
  if (script >= 0) {
    index = FUNCTION_SCRIPT_BASE + script;
    return true;
  }
  int extension = g_extensionFinder ? g_extensionFinder(name) : -1;
  if (extension >= 0) {
    index = FUNCTION_EXTENSION_BASE + extension;
    return true;
  }
  if (std::strcmp(name, "script_execute") == 0) {
    index = FUNCTION_SCRIPT_EXECUTE;
    return true;
  }
  if (const int32_t* at = FindEntry(name)) {
    index = *at;
    return true;
  }
  return false;
}

void Code_Function_SetExtensionFinder(TExtensionFunctionFinder finder) { g_extensionFinder = finder; }

void Code_Function_GetInfo(int32_t index, const char*& name, TBuiltinHandler& handler,
                           int32_t& argumentCount, int32_t& flag) {
  if (index < 0 || index >= Code_Function_Count) return;
  const SBuiltinEntry& entry = Code_Function_Table[index];
  name = entry.name;
  handler = entry.handler;
  argumentCount = entry.argumentCount;
  flag = entry.flag;
}

bool Code_Function_SelectForRun() {
  const int32_t kind = (Run_Version2 ? 1 : 0) | (Run_CommandLineFlags.steam ? 2 : 0);
  if (kind != g_kind) {
    StoreCurrent();
    // Names registered before any run filled the registry (the host's own)
    // go with the run that fills it next.
    SKindTable& from = g_kinds[g_kind];
    SKindTable& to = g_kinds[kind];
    if (!from.filled && !to.filled && !to.table) std::swap(from, to);
    MakeCurrent(kind);
  }
  return g_kinds[kind].filled;
}

void Code_Function_MarkFilled() { g_kinds[g_kind].filled = true; }

void Code_Function_Free() {
  StoreCurrent();
  for (SKindTable& k : g_kinds) {
    MemoryManager::Free(k.table);
    delete k.names;
    k = SKindTable{};
  }
  MakeCurrent(0);
}
