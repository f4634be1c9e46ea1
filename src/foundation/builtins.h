// The built-in function registry: every name scripts can call, in registration order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/value.h"

class CGameInstance;

// Handler convention: the caller presets result to the real 0.0; the handler
// overwrites it. argc is the number of values actually passed.
using TBuiltinHandler = void (*)(SValue& result, CGameInstance* self, CGameInstance* other,
                                 int argc, SValue* args);

// Declares or defines a built-in handler of that signature.
#define VANTOR_BUILTIN(name) \
  void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

constexpr size_t BUILTIN_NAME_LIMIT = 63;

// The hash a registered name is found by (FNV-1a over its bytes). The rows of
// the registration tables are constants, so their names' hashes are computed
// when the program is compiled and registering a row hashes nothing.
constexpr uint32_t Builtin_NameHash(const char* name) {
  uint32_t hash = 2166136261u;
  if (name)
    for (; *name; ++name) hash = (hash ^ uint8_t(*name)) * 16777619u;
  return hash;
}

// Whether a row's name can be kept where it lies (named, at most
// BUILTIN_NAME_LIMIT bytes). Like the hash, computed when the program is
// compiled, so that registering a row does not read its name: the names lie
// among the program's other texts, and reading them at start would touch
// tens of pages of them.
constexpr bool Builtin_NameFits(const char* name) {
  if (!name) return false;
  size_t length = 0;
  while (length <= BUILTIN_NAME_LIMIT && name[length]) ++length;
  return length <= BUILTIN_NAME_LIMIT;
}

// Function index ranges carried by call instructions.
constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;        // 100000 + script index
constexpr int32_t FUNCTION_SCRIPT_EXECUTE = 499999;     // script_execute
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;     // 500000 + extension function id

// Registers a copy of the name (its first BUILTIN_NAME_LIMIT bytes).
void Code_Function_Register(const char* name, TBuiltinHandler handler, int32_t argumentCount, uint8_t flag);

// Which runs register a row's name (read when the rows are registered).
enum EBuiltinRuns : uint8_t {
  BUILTIN_ALL_RUNS,       // every run
  BUILTIN_VERSION1_ONLY,  // games without version-2 content
  BUILTIN_VERSION2_ONLY,  // games with version-2 content
  BUILTIN_NOT_STEAM,      // every run outside Steam mode
};

// Whether a run with (or without) version-2 content, in (or out of) Steam
// mode, is among the runs.
constexpr bool Builtin_RunsNow(EBuiltinRuns runs, bool version2, bool steam) {
  switch (runs) {
    case BUILTIN_VERSION1_ONLY: return !version2;
    case BUILTIN_VERSION2_ONLY: return version2;
    case BUILTIN_NOT_STEAM: return !steam;
    default: return true;
  }
}

// One name of the registry, 32 bytes. An area's registration table is an
// array of them, its rows, written {name, handler, argument count[, flag[,
// runs]]}: the registry points at the rows themselves (so registering a row
// writes one pointer). Names registered one at a time, rows whose names do
// not fit and rows given another handler get entries of the registry's own.
struct SBuiltinEntry {
  constexpr SBuiltinEntry() = default;
  constexpr SBuiltinEntry(const char* rowName, TBuiltinHandler rowHandler, int32_t rowArgumentCount,
                          uint8_t rowFlag = 0, EBuiltinRuns rowRuns = BUILTIN_ALL_RUNS)
      : name(rowName), handler(rowHandler), argumentCount(rowArgumentCount), flag(rowFlag ? 1 : 0), runs(rowRuns),
        nameFits(Builtin_NameFits(rowName)), nameHash(Builtin_NameHash(rowName)) {}
  const char* name = nullptr;  // at most BUILTIN_NAME_LIMIT bytes once registered
  TBuiltinHandler handler = nullptr;
  int32_t argumentCount = 0;  // -1: any number
  uint8_t flag = 0;           // 0 or 1
  EBuiltinRuns runs = BUILTIN_ALL_RUNS;
  bool nameFits = false;  // Builtin_NameFits(name): a row registered where it lies, its name unread
  bool ownsName = false;  // name is the registry's own copy
  bool ownsEntry = false;  // the entry is the registry's own (not a row)
  uint32_t nameHash = 0;  // Builtin_NameHash(name)
};
using SBuiltinRow = SBuiltinEntry;

// Registers the rows in their order, skipping those whose runs leave out this
// one. The rows' names are kept where they are: rows live as long as the program.
void Code_Function_RegisterRows(const SBuiltinRow* rows, size_t count);
template <size_t N>
void Code_Function_RegisterRows(const SBuiltinRow (&rows)[N]) {
  Code_Function_RegisterRows(rows, N);
}

void Code_Function_ReplaceHandler(const char* name, TBuiltinHandler handler);
// The call index of a name: a script (its resource), an extension function,
// script_execute, else the first built-in of that name.
bool Code_Function_Find(const char* name, int32_t& index);
// The table entry of a built-in of that name (not a script or extension
// function, and script_execute's own entry rather than its call form), or -1.
int32_t Code_Function_FindEntry(const char* name);
// The id of an extension function of that name for Code_Function_Find; unset: none (-1).
using TExtensionFunctionFinder = int (*)(const char* name);
void Code_Function_SetExtensionFinder(TExtensionFunctionFinder finder);
void Code_Function_GetInfo(int32_t index, const char*& name, TBuiltinHandler& handler,
                           int32_t& argumentCount, int32_t& flag);
// The registry keeps one table for each kind of run its rows tell apart
// (version-2 content or not, Steam mode or not), so a process that loads many
// games fills each kind once. Code_Function_SelectForRun makes the table of
// the current run's kind the registry and answers whether it was filled whole
// before (Code_Function_MarkFilled, said by whoever registered every area).
// Names registered while no kind was filled go with the kind selected next.
bool Code_Function_SelectForRun();
void Code_Function_MarkFilled();
// Frees the tables of every kind.
void Code_Function_Free();

// The registry table, read whole by the debugger, the profiler and the
// object runtime: entry i is *Code_Function_Table[i].
extern const SBuiltinEntry** Code_Function_Table;
extern int32_t Code_Function_Count;
extern int32_t Code_Function_Capacity;

// The built-in being called (set by the interpreter around every built-in call).
extern const SBuiltinEntry* VMCurrentBuiltin;
