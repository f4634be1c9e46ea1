// The script table: script index -> script (function index 100000 + index).
#pragma once

#include <cstdint>

class CCodeUnit;

class CScript {
 public:
  virtual ~CScript();
  CCodeUnit* codeUnit = nullptr;  // owned
  int32_t codeIndex = 0;
  const char* name = nullptr;
};

extern int32_t Script_Count;
extern CScript** Script_Items;  // null entries are empty slots

// The script of an index, or null.
CScript* Script_Data(int32_t index);
// The last script of that name, or -1.
int Script_Find(const char* name);
