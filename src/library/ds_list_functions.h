// Built-in handlers of ds_list (registered by the ds area's registration routine).
#pragma once

#include "foundation/builtins.h"

// Declares the handlers through which scripts reach lists, all with the one signature that
// VANTOR_BUILTIN gives. Apart from creation, they take the list id as argument 0, so a script
// holds a number and not a pointer.
VANTOR_BUILTIN(F_DS_List_Create);
VANTOR_BUILTIN(F_DS_List_Destroy);
VANTOR_BUILTIN(F_DS_List_Clear);
VANTOR_BUILTIN(F_DS_List_Copy);
VANTOR_BUILTIN(F_DS_List_Size);
VANTOR_BUILTIN(F_DS_List_Empty);
VANTOR_BUILTIN(F_DS_List_Add);
VANTOR_BUILTIN(F_DS_List_Insert);
VANTOR_BUILTIN(F_DS_List_Replace);
VANTOR_BUILTIN(F_DS_List_Delete);
VANTOR_BUILTIN(F_DS_List_FindIndex);
VANTOR_BUILTIN(F_DS_List_FindValue);
VANTOR_BUILTIN(F_DS_List_MarkAsList);
VANTOR_BUILTIN(F_DS_List_MarkAsMap);
VANTOR_BUILTIN(F_DS_List_Sort);
VANTOR_BUILTIN(F_DS_List_Shuffle);
VANTOR_BUILTIN(F_DS_List_Write);
VANTOR_BUILTIN(F_DS_List_Read);
VANTOR_BUILTIN(F_DS_List_Set);
VANTOR_BUILTIN(F_DS_List_SetPost);
VANTOR_BUILTIN(F_DS_List_SetPre);
