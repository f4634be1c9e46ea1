// The script table.
#include "interpreter/scripts.h"

#include <cstring>

#include "interpreter/code_unit.h"

int32_t Script_Count = 0;
CScript** Script_Items = nullptr;

CScript::~CScript() { delete codeUnit; }

CScript* Script_Data(int32_t index) {
  if (index < 0 || index >= Script_Count || !Script_Items) return nullptr;
  return Script_Items[index];
}

int Script_Find(const char* name) {
  if (!name) return -1;
  for (int32_t i = Script_Count - 1; i >= 0; --i)
    if (Script_Items[i] && Script_Items[i]->name && std::strcmp(Script_Items[i]->name, name) == 0) return i;
  return -1;
}
