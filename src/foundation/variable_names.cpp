/*
 * Translates between variable names and the ids used by game code. Names live in tables by slot:
 * global and instance names share one pool that owns their text, while the flat list and the
 * locals table own theirs. Hash indexes beside the tables answer lookups by name and must change
 * together with them. Code_Variable_Init sizes the lists and drops earlier global and instance
 * names, so it has to run before names are set by slot; the locals are loaded separately and
 * replaced as a whole.
 */
#include "foundation/variable_names.h"

#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "foundation/run_globals.h"

namespace {

constexpr const char* kVariableTag = "Files/Code/Code_Variable";
constexpr const char* kUnknown = "<unknown variable>";
// Constant-initialised, so hooks registered during static start-up stay.
constinit SVariableNameHooks g_hooks = {};

int32_t BuiltinFind(const char* name) { return g_hooks.builtinFind ? g_hooks.builtinFind(name) : -1; }

// A null name stays null, so table entries can be null and the searches test for that before
// comparing.
char* NewNameCopy(const char* name) {
  if (!name) return nullptr;
  size_t n = std::strlen(name) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, kVariableTag, __LINE__, false));
  std::memcpy(copy, name, n);
  return copy;
}

// Every name held by the global and instance lists and the instance name map;
// a name can be in a list and the map at once, so they are released together.
struct SScopedNames {
  std::vector<char*> owned;

  // The pool keeps the pointer and frees it in FreeAll; a caller may store it in a list or map but
  // must not free it. A replaced name also stays in the pool until then.
  char* Copy(const char* name) {
    char* copy = NewNameCopy(name);
    owned.push_back(copy);
    return copy;
  }
  void FreeAll() {
    for (char* name : owned) MemoryManager::Free(name);
    owned.clear();
  }
  ~SScopedNames() { FreeAll(); }
};
SScopedNames g_scopedNames;

void ResetList(cARRAY_CLASS<char*>& list, int32_t count) {
  if (list.items) list.FreeItems();
  if (count > 0) list.SetCapacity(count);
}

// Name -> slot indexes beside the lists, so that loading and resolving the
// names of a large game takes time linear in their number: the lowest global
// slot of a name, the flat slot of a name, the first locals entry of a code name.
struct SNameIndexes {
  CStringHashMap* globals = nullptr;
  CStringHashMap* flat = nullptr;
  CStringHashMap* locals = nullptr;
  int32_t flatCapacity = 0;  // items of Code_Variable_FlatNames

  static void Forget(CStringHashMap*& map) {
    delete map;
    map = nullptr;
  }
  // Creates the index on first use, so a null pointer means that nothing has been indexed since
  // the last Forget.
  static CStringHashMap& Of(CStringHashMap*& map) {
    if (!map) map = new CStringHashMap(128);
    return *map;
  }
  ~SNameIndexes() {
    Forget(globals);
    Forget(flat);
    Forget(locals);
  }
};
SNameIndexes g_index;

int32_t ScanGlobalSlot(const char* name) {
  for (int32_t i = 0; i < Code_Variable_GlobalNames.used; ++i) {
    const char* n = Code_Variable_GlobalNames.items[i];
    if (n && std::strcmp(n, name) == 0) return i;
  }
  return -1;
}

// Records that a global slot now holds name (which was previous before).
void IndexGlobalSlot(int32_t slot, const char* name, const char* previous) {
  CStringHashMap& map = SNameIndexes::Of(g_index.globals);
  if (previous) {
    int32_t* at = map.Find(previous);
    // Only the slot the index points at needs repair. If slots 2 and 5 both hold "hp" and slot 2
    // is renamed, the scan finds 5 and the entry moves there; renaming slot 5 leaves the entry at
    // 2. The list must already hold the new name, or the scan would find the old one in this slot
    // again.
    if (at && *at == slot) {
      int32_t other = ScanGlobalSlot(previous);  // a slot loses its name only when it is set again
      if (other >= 0) *at = other;
      else map.Remove(previous);
    }
  }
  if (int32_t* at = map.Find(name)) {
    // Keeps the lowest slot when several hold the same name, which is what a scan from the start
    // would answer.
    if (slot < *at) *at = slot;
  } else {
    map.Insert(name, slot);
  }
}

void FreeLocals() {
  // The index holds positions in the table freed below, so it goes first.
  SNameIndexes::Forget(g_index.locals);
  for (int32_t i = 0; i < Code_Variable_LocalsCount; ++i) {
    SCodeLocals& entry = Code_Variable_Locals[i];
    MemoryManager::Free(entry.codeName);
    for (int32_t j = 0; j < entry.count; ++j) MemoryManager::Free(entry.names[j]);
    MemoryManager::Free(entry.names);
  }
  MemoryManager::Free(Code_Variable_Locals);
  Code_Variable_Locals = nullptr;
  Code_Variable_LocalsCount = 0;
}

void FreeFlatNames() {
  SNameIndexes::Forget(g_index.flat);
  // Reset with the list, so that the next name added allocates a new block instead of writing by
  // the old capacity.
  g_index.flatCapacity = 0;
  for (int32_t i = 0; i < Code_Variable_FlatCount; ++i) MemoryManager::Free(Code_Variable_FlatNames[i]);
  MemoryManager::Free(Code_Variable_FlatNames);
  Code_Variable_FlatNames = nullptr;
  Code_Variable_FlatCount = 0;
}

struct SReleaseAtExit {
  ~SReleaseAtExit() {
    Code_Variable_GlobalNames.FreeItems();
    Code_Variable_InstanceNames.FreeItems();
    delete Code_Variable_InstanceMap;
    Code_Variable_InstanceMap = nullptr;
    FreeLocals();
    FreeFlatNames();
  }
};

// The lowest slot below the used count that holds the name, or -1.
int32_t FindGlobalSlot(const char* name) {
  // Without an index the list is not searched: names count as known only when they came in through
  // Code_Variable_SetName or Code_Variable_FindOrAddSlot.
  if (!g_index.globals) return -1;
  const int32_t* at = g_index.globals->Find(name);
  if (!at) return -1;
  const cARRAY_CLASS<char*>& list = Code_Variable_GlobalNames;
  // The list is a public global whose used count can change without the index, so a hit is checked
  // against the list before it is trusted.
  if (*at < list.used && list.items[*at] && std::strcmp(list.items[*at], name) == 0) return *at;
  return ScanGlobalSlot(name);  // the used count was lowered below the slot
}

int32_t FindInstanceValue(const char* name) {
  if (!Code_Variable_InstanceMap) return -1;
  int32_t* value = Code_Variable_InstanceMap->Find(name);
  return value ? *value : -1;
}

const SCodeLocals* FindLocals(const char* codeName) {
  if (!codeName || !g_index.locals) return nullptr;
  const int32_t* at = g_index.locals->Find(codeName);
  return at && *at < Code_Variable_LocalsCount ? &Code_Variable_Locals[*at] : nullptr;
}

// Little-endian reads and NUL-terminated texts, all checked against the data.
struct SReader {
  // Numbers are read in sequence from the record, while text offsets count from the start of the
  // whole game data, hence two spans.
  std::span<const uint8_t> record;
  std::span<const uint8_t> data;
  size_t pos = 0;

  bool U32(uint32_t& out) {
    // The size is tested first because the subtraction is unsigned and would wrap for a record
    // under 4 bytes.
    if (record.size() < 4 || pos > record.size() - 4) return false;
    // Built byte by byte, so the result does not depend on the machine's byte order or alignment:
    // 01 02 00 00 gives 513.
    out = uint32_t(record[pos]) | uint32_t(record[pos + 1]) << 8 | uint32_t(record[pos + 2]) << 16 |
          uint32_t(record[pos + 3]) << 24;
    pos += 4;
    return true;
  }
  // Offset 0 is no text (null).
  bool Text(uint32_t offset, const char*& out) {
    out = nullptr;
    if (offset == 0) return true;
    if (offset >= data.size()) return false;
    // The terminator must lie within the data, so later string calls on the result cannot run past
    // its end.
    const void* end = std::memchr(data.data() + offset, 0, data.size() - offset);
    if (!end) return false;
    out = reinterpret_cast<const char*>(data.data() + offset);
    return true;
  }
};

}  // namespace

// Sized by Code_Variable_Init; grow by 8 when names are added before it.
cARRAY_CLASS<char*> Code_Variable_GlobalNames;
cARRAY_CLASS<char*> Code_Variable_InstanceNames;
CStringHashMap* Code_Variable_InstanceMap = nullptr;
char** Code_Variable_FlatNames = nullptr;
int32_t Code_Variable_FlatCount = 0;
SCodeLocals* Code_Variable_Locals = nullptr;
int32_t Code_Variable_LocalsCount = 0;

namespace {
// Defined after the tables and indexes of this file, so it is destroyed before them and its
// destructor can still use them.
SReleaseAtExit g_releaseAtExit;
}

void VarNameMap_Insert(CStringHashMap* map, const char* key, int32_t value) { map->Insert(key, value); }
void VarNameMap_Grow(CStringHashMap* map) { map->Grow(); }

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount) {
  ResetList(Code_Variable_GlobalNames, globalCount);
  ResetList(Code_Variable_InstanceNames, instanceCount);
  // The index and the map are dropped before the pool frees the names they were filled with.
  SNameIndexes::Forget(g_index.globals);
  delete Code_Variable_InstanceMap;
  Code_Variable_InstanceMap = new CStringHashMap(128);
  g_scopedNames.FreeAll();
}

int32_t Code_Variable_CellCount(int32_t recorded) {
  // At level 14 with 3 recorded and 40 flat names the answer is 40; at level 15 it is 3. A
  // negative count becomes 0.
  int32_t count = Game_FormatLevel > 14 || recorded > Code_Variable_FlatCount ? recorded : Code_Variable_FlatCount;
  return count > 0 ? count : 0;
}

int32_t Code_Variable_SetName(const char* name, int32_t scope, int32_t slot) {
  switch (scope) {
    case VARIABLE_SCOPE_SELF: {
      cARRAY_CLASS<char*>& list = Code_Variable_InstanceNames;
      char* copy = g_scopedNames.Copy(name);
      // A slot beyond the list's capacity is not stored in the list, but the map below still
      // records it, and Code_Variable_GetName can find it there.
      if (slot >= 0 && slot < list.capacity) {
        list.items[slot] = copy;
        if (list.used < slot + 1) list.used = slot + 1;
      }
      if (!Code_Variable_InstanceMap) Code_Variable_InstanceMap = new CStringHashMap(128);
      VarNameMap_Insert(Code_Variable_InstanceMap, copy, slot);
      return VARIABLE_ID_BASE + slot;
    }
    case VARIABLE_SCOPE_GLOBAL: {
      cARRAY_CLASS<char*>& list = Code_Variable_GlobalNames;
      // Here a slot beyond the capacity leaves the name unrecorded, though the id is still
      // returned.
      if (slot >= 0 && slot < list.capacity) {
        // Taken before the slot is overwritten, because the index must know which name the slot
        // loses.
        const char* previous = list.items[slot];
        list.items[slot] = g_scopedNames.Copy(name);
        if (list.used < slot + 1) list.used = slot + 1;
        IndexGlobalSlot(slot, list.items[slot], previous);
      }
      return VARIABLE_ID_BASE + slot;
    }
    // The slot argument is ignored: the name is looked up among globals, then instance names, then
    // built-ins, and the result is -1 when none has it.
    case VARIABLE_SCOPE_REFERENCE: {
      int32_t global = FindGlobalSlot(name);
      if (global >= 0) return VARIABLE_ID_BASE + global;
      int32_t instance = FindInstanceValue(name);
      if (instance >= 0) return VARIABLE_ID_BASE + instance;
      return BuiltinFind(name);
    }
    // Other scopes, locals among them, only get an id; no name is recorded.
    default:
      return VARIABLE_ID_BASE + slot;
  }
}

void Code_Variable_SetHooks(const SVariableNameHooks& hooks) { g_hooks = hooks; }

// Built-in names win, so such a name never gets a flat slot through this call.
int32_t Code_Variable_FindOrAdd(const char* name) {
  int32_t builtin = BuiltinFind(name);
  if (builtin >= 0) return builtin;
  return VARIABLE_ID_BASE + Code_Variable_FindOrAddFlatSlot(name);
}

int32_t Code_Variable_FindOrAddFlatSlot(const char* name) {
  CStringHashMap& index = SNameIndexes::Of(g_index.flat);
  if (const int32_t* at = index.Find(name)) return *at;
  int32_t slot = Code_Variable_FlatCount;
  // The list grows by half its size, so adding names takes linear time.
  if (!Code_Variable_FlatNames || slot >= g_index.flatCapacity) {
    // Capacities run 16, 24, 36, 54. The block may move when it grows, so a pointer to the list
    // must not be kept across an addition; the name texts stay where they are.
    int32_t capacity = slot < 16 ? 16 : slot + slot / 2;
    Code_Variable_FlatNames = static_cast<char**>(
        MemoryManager::ReAlloc(Code_Variable_FlatNames, uint64_t(capacity) * sizeof(char*), kVariableTag, __LINE__));
    g_index.flatCapacity = capacity;
  }
  Code_Variable_FlatNames[slot] = NewNameCopy(name);
  Code_Variable_FlatCount = slot + 1;
  index.Insert(Code_Variable_FlatNames[slot], slot);
  return slot;
}

// Built-ins come first in every mode. In mode 3 instance names precede globals, the reverse of the
// reference scope in Code_Variable_SetName, and locals come last. An instance, global or local
// match at slot 3 gives 100003 alike, so the id does not tell which table matched.
int32_t Code_Variable_FindId(const char* name, int32_t mode) {
  int32_t builtin = BuiltinFind(name);
  if (builtin >= 0) return builtin;
  if (mode == 1 || mode == 3) {
    int32_t instance = FindInstanceValue(name);
    if (instance >= 0) return VARIABLE_ID_BASE + instance;
  }
  if (mode == 0 || mode == 3) {
    int32_t global = FindGlobalSlot(name);
    if (global >= 0) return VARIABLE_ID_BASE + global;
  }
  if ((mode == 2 || mode == 3) && g_hooks.runningCodeName) {
    if (const SCodeLocals* locals = FindLocals(g_hooks.runningCodeName())) {
      for (int32_t i = 0; i < locals->count; ++i) {
        if (locals->names[i] && std::strcmp(locals->names[i], name) == 0) return VARIABLE_ID_BASE + i;
      }
    }
  }
  return -1;
}

int32_t Code_Variable_FindInstanceSlot(const char* name) { return FindInstanceValue(name); }

int32_t Code_Variable_FindSlot(CObjectBase* object, const char* name) {
  // Only the global object without an object runtime uses the global list; any other object shares
  // the one instance name table, whatever the object is.
  if (object == GlobalObject && !Game_ObjectRuntime) return FindGlobalSlot(name);
  return FindInstanceValue(name);
}

int32_t Code_Variable_FindOrAddSlot(CObjectBase* object, const char* name) {
  int32_t slot = Code_Variable_FindSlot(object, name);
  if (slot >= 0) return slot;
  // Copied only once the lookup has failed, so repeated calls for a known name add nothing to the
  // pool.
  char* copy = g_scopedNames.Copy(name);
  if (object == GlobalObject && !Game_ObjectRuntime) {
    slot = Code_Variable_GlobalNames.Add(copy);
    IndexGlobalSlot(slot, copy, nullptr);
    return slot;
  }
  slot = Code_Variable_InstanceNames.Add(copy);
  if (!Code_Variable_InstanceMap) Code_Variable_InstanceMap = new CStringHashMap(128);
  VarNameMap_Insert(Code_Variable_InstanceMap, copy, slot);
  return slot;
}

const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id) {
  const int32_t slot = id - VARIABLE_ID_BASE;
  // Older formats have one flat list, so neither the scope nor the code name matters here.
  if (Game_FormatLevel <= 14) {
    if (id < VARIABLE_ID_BASE || slot >= Code_Variable_FlatCount) return kUnknown;
    return Code_Variable_FlatNames[slot];
  }
  if (id < VARIABLE_ID_BASE) return kUnknown;
  if (scope == VARIABLE_SCOPE_LOCAL || scope == -12) {
    const SCodeLocals* locals = FindLocals(codeName);
    if (locals && slot < locals->count) return locals->names[slot];
    return kUnknown;
  }
  if (scope == VARIABLE_SCOPE_GLOBAL) {
    const cARRAY_CLASS<char*>& list = Code_Variable_GlobalNames;
    // Can return null, for a slot without a name or one past the capacity, so callers must be
    // ready for null as well as for the unknown text.
    if (slot < list.used) return slot < list.capacity ? list.items[slot] : nullptr;
    return kUnknown;
  }
  if (scope == VARIABLE_SCOPE_SELF || scope == -9 || scope == -11 || scope > VARIABLE_ID_BASE) {
    const cARRAY_CLASS<char*>& list = Code_Variable_InstanceNames;
    if (slot < list.used) return slot < list.capacity ? list.items[slot] : nullptr;
    const char* found = nullptr;
    if (Code_Variable_InstanceMap) {
      // Walks the whole map, as it is keyed by name and not by slot; this is reached only for
      // slots past the list's used count. If several names share the slot, the first one visited
      // is returned.
      Code_Variable_InstanceMap->ForEach([&](const CStringHashMap::Element& e) {
        if (!found && e.v == slot) found = e.k;
      });
    }
    return found ? found : kUnknown;
  }
  return kUnknown;
}

const char* Code_Variable_GetNameById(const char* codeName, int32_t scope, int32_t id) {
  if (id < VARIABLE_ID_BASE)
    return g_hooks.builtinName ? g_hooks.builtinName(id) : "<unknown built-in variable>";
  return Code_Variable_GetName(codeName, scope, id);
}

// The old table is released before anything is read, so a failed load does not bring it back.
bool Code_Variable_LoadLocals(std::span<const uint8_t> record, std::span<const uint8_t> gameData) {
  FreeLocals();
  SReader reader{record, gameData};
  uint32_t n = 0;
  if (!reader.U32(n)) return false;
  // Each entry takes at least 8 bytes, which bounds a corrupt count.
  uint32_t room = uint32_t((record.size() - 4) / 8);
  Code_Variable_Locals = static_cast<SCodeLocals*>(
      MemoryManager::Alloc(uint64_t(n < room ? n : room) * sizeof(SCodeLocals), kVariableTag, __LINE__, true));
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t count = 0, nameOffset = 0;
    const char* codeName = nullptr;
    if (!reader.U32(count) || !reader.U32(nameOffset) || !reader.Text(nameOffset, codeName)) return false;
    // Each local takes 8 bytes, so with 20 bytes left a count above 2 is refused before its name
    // block is allocated.
    if (count > (record.size() - reader.pos) / 8) return false;
    SCodeLocals& entry = Code_Variable_Locals[Code_Variable_LocalsCount];
    entry.names = static_cast<char**>(MemoryManager::Alloc(uint64_t(count) * sizeof(char*), kVariableTag, __LINE__, true));
    entry.codeName = NewNameCopy(codeName);
    entry.count = int32_t(count);
    if (entry.codeName) {
      CStringHashMap& index = SNameIndexes::Of(g_index.locals);
      // When a code name occurs twice, the first entry stays the one found.
      if (!index.Find(entry.codeName)) index.Insert(entry.codeName, Code_Variable_LocalsCount);
    }
    // Counted before its names are read, so FreeLocals also releases an entry whose names break
    // off halfway.
    ++Code_Variable_LocalsCount;
    for (uint32_t j = 0; j < count; ++j) {
      uint32_t unused = 0, localOffset = 0;
      const char* localName = nullptr;
      if (!reader.U32(unused) || !reader.U32(localOffset) || !reader.Text(localOffset, localName)) return false;
      entry.names[j] = NewNameCopy(localName);
    }
  }
  return true;
}

// Nothing is released here: the tables go when g_releaseAtExit is destroyed, and the pooled names
// with g_scopedNames.
void Code_Variable_Shutdown() {}
