// The script constants: the built-in constants, the platform's and the
// extensions' constants and the game's option constants, looked up by name.
//
// The built-in and the platform's constants are rows the program holds in its
// read-only data (each with its name's hash, made when the program is
// compiled): starting a run selects them and writes nothing for each. Only
// entries added later are copies the table owns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/builtins.h"
#include "foundation/value.h"

// The hash a constant is found by: FNV-1a over its name's bytes with ASCII
// capitals taken as small letters, so names equal but for case hash alike.
constexpr uint32_t Constant_NameHash(const char* name) {
  uint32_t hash = 2166136261u;
  if (name)
    for (; *name; ++name) {
      uint8_t c = uint8_t(*name);
      if (c >= 'A' && c <= 'Z') c = uint8_t(c + ('a' - 'A'));
      hash = (hash ^ c) * 16777619u;
    }
  return hash;
}

// One constant of a table the program holds, written {name, value}.
struct SConstantRow {
  constexpr SConstantRow(const char* rowName, double rowValue)
      : value{{rowValue}, 0, VALUE_REAL}, name(rowName), nameHash(Constant_NameHash(rowName)) {}
  SValue value;  // a real
  const char* name;
  uint32_t nameHash;  // Constant_NameHash(name)
};

// A table of rows and the runs that have it (version-2 content or not, Steam
// mode or not, read when Code_Constant_Init runs).
struct SConstantRows {
  constexpr SConstantRows() = default;
  template <size_t N>
  constexpr SConstantRows(const SConstantRow (&tableRows)[N], EBuiltinRuns tableRuns = BUILTIN_ALL_RUNS)
      : rows(tableRows), count(uint32_t(N)), runs(tableRuns) {}
  const SConstantRow* rows = nullptr;
  uint32_t count = 0;
  EBuiltinRuns runs = BUILTIN_ALL_RUNS;
};

// Selects the built-in constants of this run's kind (reading the version-2
// and Steam flags as they stand), then the platform's, as the table's oldest
// entries; entries added before stay, after them.
void Code_Constant_Init();
// The platform's constants, selected after the built-in ones by
// Code_Constant_Init; the rows must live as long as the program. Unset: none.
void Code_Constant_SetPlatformRows(const SConstantRows& rows);
// Frees every added name and value; the table becomes empty.
void Code_Constant_Free();
// Appends an entry (a later entry of the same name shadows an earlier one).
void Code_Constant_Add(const char* name, const SValue& value);
void Code_Constant_AddReal(const char* name, double value);
// The newest entry whose name equals name ignoring case, or null.
const SValue* Code_Constant_Find(const char* name);
// An identifier: the index of the first asset of that exact name (sprites,
// legacy sounds, objects, sounds, backgrounds, paths, fonts, timelines,
// scripts, rooms, shaders), else the newest constant of that exact name.
// False with the real -1 when nothing has the name.
bool Code_Constant_Resolve(const char* name, SValue& result);
// Defines name (trimmed) with the value 0 when it is a valid identifier;
// otherwise shows "Constant name %s  is not valid." and answers false.
bool Code_Constant_AddChecked(const char* name);
// Entries of the table, oldest first (the object runtime copies them).
int32_t Code_Constant_Count();
const char* Code_Constant_Name(int32_t index);
const SValue* Code_Constant_Value(int32_t index);

// Frees the text held in out, then stores a copy of text without the leading
// and trailing bytes whose signed value is at most 32; null text gives null.
void Support_TrimString(char*& out, const char* text);
