// Built-in handlers of ds_list (registered by the ds area's registration routine).
#pragma once

#include "foundation/builtins.h"

#define DS_LIST_HANDLER(name) void name(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)
DS_LIST_HANDLER(F_DS_List_Create);
DS_LIST_HANDLER(F_DS_List_Destroy);
DS_LIST_HANDLER(F_DS_List_Clear);
DS_LIST_HANDLER(F_DS_List_Copy);
DS_LIST_HANDLER(F_DS_List_Size);
DS_LIST_HANDLER(F_DS_List_Empty);
DS_LIST_HANDLER(F_DS_List_Add);
DS_LIST_HANDLER(F_DS_List_Insert);
DS_LIST_HANDLER(F_DS_List_Replace);
DS_LIST_HANDLER(F_DS_List_Delete);
DS_LIST_HANDLER(F_DS_List_FindIndex);
DS_LIST_HANDLER(F_DS_List_FindValue);
DS_LIST_HANDLER(F_DS_List_MarkAsList);
DS_LIST_HANDLER(F_DS_List_MarkAsMap);
DS_LIST_HANDLER(F_DS_List_Sort);
DS_LIST_HANDLER(F_DS_List_Shuffle);
DS_LIST_HANDLER(F_DS_List_Write);
DS_LIST_HANDLER(F_DS_List_Read);
DS_LIST_HANDLER(F_DS_List_Set);
DS_LIST_HANDLER(F_DS_List_SetPost);
DS_LIST_HANDLER(F_DS_List_SetPre);
#undef DS_LIST_HANDLER
