// The script constants: the built-in constants, the platform's and the
// extensions' constants and the game's option constants, looked up by name.
#pragma once

#include <cstdint>

struct SValue;

// Defines the built-in constants (reading the version-2 and Steam flags as
// they stand), then the platform's constants.
void Code_Constant_Init();
// Defines the platform's constants at the end of Code_Constant_Init; unset: none.
using TConstantDefiner = void (*)();
void Code_Constant_SetPlatformDefiner(TConstantDefiner definer);
// Frees every name and value; the table becomes empty.
void Code_Constant_Free();
// Appends an entry (a later entry of the same name shadows an earlier one).
void Code_Constant_Add(const char* name, const SValue& value);
void Code_Constant_AddReal(const char* name, double value);
// The newest entry whose name equals name ignoring case, or null.
SValue* Code_Constant_Find(const char* name);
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
