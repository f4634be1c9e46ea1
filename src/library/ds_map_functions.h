// Built-in handlers of ds_map (registered by the ds area's registration routine).
// Every one holds "DsMutex" for its whole run.
#pragma once

#include "foundation/builtins.h"

#define DS_MAP_HANDLER(name) void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)
DS_MAP_HANDLER(F_DS_Map_Create);
DS_MAP_HANDLER(F_DS_Map_Destroy);
DS_MAP_HANDLER(F_DS_Map_Clear);
DS_MAP_HANDLER(F_DS_Map_Copy);
DS_MAP_HANDLER(F_DS_Map_Size);
DS_MAP_HANDLER(F_DS_Map_Empty);
DS_MAP_HANDLER(F_DS_Map_Add);
DS_MAP_HANDLER(F_DS_Map_Set);
DS_MAP_HANDLER(F_DS_Map_SetPre);
DS_MAP_HANDLER(F_DS_Map_SetPost);
DS_MAP_HANDLER(F_DS_Map_AddList);
DS_MAP_HANDLER(F_DS_Map_AddMap);
DS_MAP_HANDLER(F_DS_Map_Replace);
DS_MAP_HANDLER(F_DS_Map_ReplaceList);
DS_MAP_HANDLER(F_DS_Map_ReplaceMap);
DS_MAP_HANDLER(F_DS_Map_Delete);
DS_MAP_HANDLER(F_DS_Map_Exists);
DS_MAP_HANDLER(F_DS_Map_FindValue);
DS_MAP_HANDLER(F_DS_Map_FindPrevious);
DS_MAP_HANDLER(F_DS_Map_FindNext);
DS_MAP_HANDLER(F_DS_Map_FindFirst);
DS_MAP_HANDLER(F_DS_Map_FindLast);
DS_MAP_HANDLER(F_DS_Map_Write);
DS_MAP_HANDLER(F_DS_Map_Read);
// Secure map files (ds_map_secure.cpp).
DS_MAP_HANDLER(F_DS_Map_Secure_Save);
DS_MAP_HANDLER(F_DS_Map_Secure_Load);
DS_MAP_HANDLER(F_DS_Map_Secure_Save_Buffer);
DS_MAP_HANDLER(F_DS_Map_Secure_Load_Buffer);
#undef DS_MAP_HANDLER
