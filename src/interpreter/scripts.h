// The script table: script index -> script (function index 100000 + index),
// the SCPT reader, the linking of scripts to their code with the run of the
// global initialisation code, and Script_Perform, the native way to run a
// script with arguments.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CCodeUnit;
class CObjectBase;

class CScript {
 public:
  CScript() = default;
  explicit CScript(const char* scriptName) : name(scriptName) {}
  CScript(const CScript&) = delete;
  CScript& operator=(const CScript&) = delete;
  virtual ~CScript();

  // Reads an SCPT entry (name offset, then the CODE entry index, or without
  // a CODE chunk the offset of the source text) of the loaded game data.
  void Load(const uint8_t* entry);
  // Makes the code unit of the CODE entry; false without a CODE chunk.
  bool LinkCode();
  CCodeUnit* GetCode() const { return codeUnit; }
  // The source text (a new copy, freed by the caller with VM_Free): the
  // text without a CODE chunk, else the empty text.
  char* GetText() const;

  CCodeUnit* codeUnit = nullptr;  // owned
  int32_t codeIndex = 0;          // with a CODE chunk
  char* text = nullptr;           // without one: an owned copy of the source
  const char* name = nullptr;     // inside the loaded game data
};

extern int32_t Script_Count;
extern int32_t Script_Capacity;
extern CScript** Script_Items;  // null entries are empty slots
extern char** Script_Names;     // owned copies of the names, parallel to Script_Items

// Reads the SCPT chunk (chunk data, its size, the loaded file); answers 1.
int32_t Script_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void Script_FreeTable();
void Script_FreeAll();
void Script_Free();
// Links every script to its code and runs the global initialisation code;
// in the object runtime also runs every script's top level once.
bool Script_Prepare();

int32_t Script_Number();
// The script of an index, or null.
CScript* Script_Data(int32_t index);
bool Script_Exists(int32_t index);
// The name copy; "<undefined>" when the script does not exist.
const char* Script_GetName(int32_t index);
// The last script of that name, or -1.
int Script_Find(const char* name);
// The script whose code unit owns the bytecode in which the named script's
// code lies (nested functions share their owner's bytecode), or null.
CScript* Script_FindSharedOwner(const char* name);

// A row of values: only the items are read.
struct SScriptArguments {
  int32_t length;
  SValue* items;
};
// Runs a script with self, other and the given arguments (consumed: each
// is released and left undefined). False for a missing script or after a
// runtime error, whose text then reads "In script <name>:\n<error>".
bool Script_Perform(int32_t index, CObjectBase* self, CObjectBase* other, int32_t argc, SValue* result,
                    SScriptArguments* arguments);
