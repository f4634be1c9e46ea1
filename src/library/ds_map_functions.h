// Built-in handlers of ds_map (registered by the ds area's registration routine).
// Every one holds "DsMutex" for its whole run.
#pragma once

#include "foundation/builtins.h"

VANTOR_BUILTIN(F_DS_Map_Create);
VANTOR_BUILTIN(F_DS_Map_Destroy);
VANTOR_BUILTIN(F_DS_Map_Clear);
VANTOR_BUILTIN(F_DS_Map_Copy);
VANTOR_BUILTIN(F_DS_Map_Size);
VANTOR_BUILTIN(F_DS_Map_Empty);
VANTOR_BUILTIN(F_DS_Map_Add);
VANTOR_BUILTIN(F_DS_Map_Set);
VANTOR_BUILTIN(F_DS_Map_SetPre);
VANTOR_BUILTIN(F_DS_Map_SetPost);
VANTOR_BUILTIN(F_DS_Map_AddList);
VANTOR_BUILTIN(F_DS_Map_AddMap);
VANTOR_BUILTIN(F_DS_Map_Replace);
VANTOR_BUILTIN(F_DS_Map_ReplaceList);
VANTOR_BUILTIN(F_DS_Map_ReplaceMap);
VANTOR_BUILTIN(F_DS_Map_Delete);
VANTOR_BUILTIN(F_DS_Map_Exists);
VANTOR_BUILTIN(F_DS_Map_FindValue);
VANTOR_BUILTIN(F_DS_Map_FindPrevious);
VANTOR_BUILTIN(F_DS_Map_FindNext);
VANTOR_BUILTIN(F_DS_Map_FindFirst);
VANTOR_BUILTIN(F_DS_Map_FindLast);
VANTOR_BUILTIN(F_DS_Map_Write);
VANTOR_BUILTIN(F_DS_Map_Read);
// Secure map files (ds_map_secure.cpp).
VANTOR_BUILTIN(F_DS_Map_Secure_Save);
VANTOR_BUILTIN(F_DS_Map_Secure_Load);
VANTOR_BUILTIN(F_DS_Map_Secure_Save_Buffer);
VANTOR_BUILTIN(F_DS_Map_Secure_Load_Buffer);
