#include "foundation/builtins.h"

#include <cstring>
#include <new>
#include <utility>

#include "foundation/builtin_call.h"
#include "foundation/memory.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "foundation/string_hash.h"

const SBuiltinEntry** Code_Function_Table = nullptr;
int32_t Code_Function_Count = 0;
int32_t Code_Function_Capacity = 0;
const SBuiltinEntry* VMCurrentBuiltin = nullptr;

namespace {
constexpr int32_t kGrowth = 500;
constexpr int32_t kFirstReservation = 4096;
int32_t g_reserved = 0;  // entries the table's block has room for
constexpr const char* kFunctionTag = "Files/Code/Code_Function";
constinit TExtensionFunctionFinder g_extensionFinder = nullptr;
constinit uint64_t g_generation = 0;

// Name -> the first entry of that name. Every entry carries its name's hash
// (a row's was computed when the program was compiled), so a lookup can walk
// the entries comparing hashes; the first kLookupsBeforeIndex lookups do so,
// which is all a small game asks, and later ones use an index: open
// addressing over entry indexes, a slot holding the entry's index + 1 (0:
// empty) and its name's hash, with room for a third more than the entries,
// built in one pass over the table whenever a lookup finds it out of date
// (after a registration; the table may move as it grows).
constexpr int32_t kLookupsBeforeIndex = 4;
struct SNameSlot {
  int32_t entryPlusOne;
  uint32_t hash;
};
SNameSlot* g_slots = nullptr;
uint32_t g_slotMask = 0;
const SBuiltinEntry* const* g_namesTable = nullptr;
int32_t g_namesCount = -1;
int32_t g_lookups = 0;  // lookups of the current table, up to kLookupsBeforeIndex

void ForgetNames() {
  MemoryManager::Free(g_slots);
  g_slots = nullptr;
  g_slotMask = 0;
  g_namesTable = nullptr;
  g_namesCount = -1;
}

bool SameName(const SBuiltinEntry& entry, const char* name, uint32_t hash) {
  return entry.nameHash == hash && std::strcmp(entry.name, name) == 0;
}

// The slot of the name: the one holding it, or the empty one where it would go.
SNameSlot& SlotOf(const char* name, uint32_t hash) {
  for (uint32_t at = hash & g_slotMask;; at = (at + 1) & g_slotMask) {
    SNameSlot& slot = g_slots[at];
    if (slot.entryPlusOne == 0) return slot;
    if (slot.hash == hash && std::strcmp(Code_Function_Table[slot.entryPlusOne - 1]->name, name) == 0) return slot;
  }
}

void BuildNames() {
  ForgetNames();
  uint32_t capacity = 16;
  while (capacity < uint32_t(Code_Function_Count) + uint32_t(Code_Function_Count) / 3) capacity *= 2;
  g_slots = static_cast<SNameSlot*>(MemoryManager::Alloc(uint64_t(capacity) * sizeof(SNameSlot), kFunctionTag, __LINE__, true));
  g_slotMask = capacity - 1;
  for (int32_t i = 0; i < Code_Function_Count; ++i) {
    const SBuiltinEntry& entry = *Code_Function_Table[i];
    SNameSlot& slot = SlotOf(entry.name, entry.nameHash);
    if (slot.entryPlusOne == 0) slot = {i + 1, entry.nameHash};
  }
  g_namesTable = Code_Function_Table;
  g_namesCount = Code_Function_Count;
}

// The index of the first entry of that name, or -1.
int32_t FindEntry(const char* name) {
  if (Code_Function_Count <= 0 || !Code_Function_Table) return -1;
  const uint32_t hash = Builtin_NameHash(name);
  if (g_slots && g_namesTable == Code_Function_Table && g_namesCount == Code_Function_Count)
    return SlotOf(name, hash).entryPlusOne - 1;
  if (g_lookups < kLookupsBeforeIndex) {
    ++g_lookups;
    for (int32_t i = 0; i < Code_Function_Count; ++i)
      if (SameName(*Code_Function_Table[i], name, hash)) return i;
    return -1;
  }
  BuildNames();
  return SlotOf(name, hash).entryPlusOne - 1;
}

// The registry's own entries, listed for freeing (the table also points at
// rows, which it never frees nor reads to free).
struct SOwnedEntry {
  SBuiltinEntry entry;
  SOwnedEntry* next;
};
SOwnedEntry* g_owned = nullptr;

// The registry holds a table for each kind of run the rows tell apart
// (version-2 content or not, Steam mode or not); the globals above are the
// current kind's, the others wait here with their name indexes.
struct SKindTable {
  const SBuiltinEntry** table = nullptr;
  SOwnedEntry* owned = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  SNameSlot* slots = nullptr;
  uint32_t slotMask = 0;
  int32_t reserved = 0;
  const SBuiltinEntry* const* namesTable = nullptr;
  int32_t namesCount = -1;
  int32_t lookups = 0;
  bool filled = false;
};
constexpr int32_t kKindCount = 4;
constinit SKindTable g_kinds[kKindCount];
constinit int32_t g_kind = 0;

void StoreCurrent() {
  SKindTable& k = g_kinds[g_kind];
  k.table = Code_Function_Table;
  k.owned = g_owned;
  k.count = Code_Function_Count;
  k.capacity = Code_Function_Capacity;
  k.slots = g_slots;
  k.slotMask = g_slotMask;
  k.reserved = g_reserved;
  k.namesTable = g_namesTable;
  k.namesCount = g_namesCount;
  k.lookups = g_lookups;
}

void MakeCurrent(int32_t kind) {
  const SKindTable& k = g_kinds[kind];
  Code_Function_Table = k.table;
  g_owned = k.owned;
  Code_Function_Count = k.count;
  Code_Function_Capacity = k.capacity;
  g_slots = k.slots;
  g_slotMask = k.slotMask;
  g_reserved = k.reserved;
  g_namesTable = k.namesTable;
  g_namesCount = k.namesCount;
  g_lookups = k.lookups;
  g_kind = kind;
}

// Grows the capacity by kGrowth entries.
void Grow() {
  Code_Function_Capacity += kGrowth;
  if (Code_Function_Capacity > g_reserved) {
    // The table's block holds room well past the capacity (doubling from
    // kFirstReservation entries) and is not cleared: the registrations of a
    // run fill it without moving it, and only the pages entries reach are
    // ever touched.
    while (g_reserved < Code_Function_Capacity) g_reserved = g_reserved ? g_reserved * 2 : kFirstReservation;
    auto* table = static_cast<const SBuiltinEntry**>(
        MemoryManager::Alloc(uint64_t(g_reserved) * sizeof(SBuiltinEntry*), kFunctionTag, __LINE__, false));
    if (Code_Function_Count > 0)
      std::memcpy(table, Code_Function_Table, size_t(Code_Function_Count) * sizeof(SBuiltinEntry*));
    MemoryManager::Free(Code_Function_Table);
    Code_Function_Table = table;
  }
  // The entries up to the new capacity are about to be written.
  Memory_Prefault(Code_Function_Table + Code_Function_Count,
                  uint64_t(Code_Function_Capacity - Code_Function_Count) * sizeof(SBuiltinEntry*));
}

void PushEntry(const SBuiltinEntry* entry) {
  ++g_generation;
  if (Code_Function_Count >= Code_Function_Capacity) Grow();
  Code_Function_Table[Code_Function_Count++] = entry;
  g_namesCount = -1;
}

// An entry of the registry's own, a copy of from.
SBuiltinEntry* NewEntry(const SBuiltinEntry& from) {
  auto* owned = new (MemoryManager::Alloc(sizeof(SOwnedEntry), kFunctionTag, __LINE__, false)) SOwnedEntry{from, g_owned};
  g_owned = owned;
  owned->entry.runs = BUILTIN_ALL_RUNS;
  owned->entry.ownsName = false;
  owned->entry.ownsEntry = true;
  return &owned->entry;
}

// A copy of the name's first BUILTIN_NAME_LIMIT bytes; "" for null.
char* CopyLimitedName(const char* name) {
  const size_t length = name ? strnlen(name, BUILTIN_NAME_LIMIT) : 0;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, kFunctionTag, __LINE__, false));
  if (length) std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}
}  // namespace

void Code_Function_Register(const char* name, TBuiltinHandler handler, int32_t argumentCount, uint8_t flag) {
  const char* copy = CopyLimitedName(name);
  SBuiltinEntry* entry = NewEntry(SBuiltinEntry(copy, handler, argumentCount, flag));
  entry->ownsName = true;
  PushEntry(entry);
}

void Code_Function_RegisterRows(const SBuiltinRow* rows, size_t count) {
  const bool version2 = Run_Version2;
  const bool steam = Run_CommandLineFlags.steam;
  for (size_t i = 0; i < count; ++i) {
    const SBuiltinRow& row = rows[i];
    if (!Builtin_RunsNow(row.runs, version2, steam)) continue;
    if (row.nameFits)
      PushEntry(&row);
    else
      Code_Function_Register(row.name, row.handler, row.argumentCount, row.flag);
  }
}

void Code_Function_ReplaceHandler(const char* name, TBuiltinHandler handler) {
  if (!name) return;
  const int32_t at = FindEntry(name);
  if (at < 0) return;
  // A row stays as the program holds it: the registry takes a copy.
  const SBuiltinEntry* entry = Code_Function_Table[at];
  SBuiltinEntry* own = entry->ownsEntry ? const_cast<SBuiltinEntry*>(entry) : NewEntry(*entry);
  own->handler = handler;
  Code_Function_Table[at] = own;
  ++g_generation;
}

uint64_t Code_Function_Generation() { return g_generation; }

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
  if (int32_t at = FindEntry(name); at >= 0) {
    index = at;
    return true;
  }
  return false;
}

int32_t Code_Function_FindEntry(const char* name) { return name && *name ? FindEntry(name) : -1; }

void Code_Function_SetExtensionFinder(TExtensionFunctionFinder finder) { g_extensionFinder = finder; }

void Code_Function_GetInfo(int32_t index, const char*& name, TBuiltinHandler& handler,
                           int32_t& argumentCount, int32_t& flag) {
  if (index < 0 || index >= Code_Function_Count) return;
  const SBuiltinEntry& entry = *Code_Function_Table[index];
  name = entry.name;
  handler = entry.handler;
  argumentCount = entry.argumentCount;
  flag = entry.flag;
}

bool Code_Function_SelectForRun() {
  ++g_generation;
  const int32_t kind = (Run_Version2 ? 1 : 0) | (Run_CommandLineFlags.steam ? 2 : 0);
  if (kind != g_kind) {
    StoreCurrent();
    // Names registered before any run filled the registry (the host's own)
    // go with the run that fills it next.
    SKindTable& from = g_kinds[g_kind];
    SKindTable& to = g_kinds[kind];
    if (!from.filled && !to.filled && to.count == 0) std::swap(from, to);
    MakeCurrent(kind);
  }
  return g_kinds[kind].filled;
}

void Code_Function_MarkFilled() { g_kinds[g_kind].filled = true; }

// The entries go; each table's block stays for the next run, whose
// registrations fill it again in place. (Giving a block this size back to the
// system unmaps it, which costs a process that is about to end more than
// everything else its end does.)
void Code_Function_Free() {
  ++g_generation;
  StoreCurrent();
  for (SKindTable& k : g_kinds) {
    for (SOwnedEntry* owned = k.owned; owned;) {
      SOwnedEntry* next = owned->next;
      if (owned->entry.ownsName) MemoryManager::Free(const_cast<char*>(owned->entry.name));
      MemoryManager::Free(owned);
      owned = next;
    }
    MemoryManager::Free(k.slots);
    k = SKindTable{.table = k.table, .reserved = k.reserved};
  }
  MakeCurrent(0);
}
