// Built-in handlers of ds_priority.
#pragma once

#include "foundation/builtins.h"

// Declares the script-facing handlers of one container kind, all with the same five parameters and
// no return value, so a single function pointer type fits each of them. An answer can leave a
// handler only through result, which is passed by reference; inputs arrive as args, with argc
// giving their number. The self and other instances are part of the shared shape whether or not a
// handler needs them. A change to the parameter list has to be made to the whole group together
// with its definitions, since a lone odd signature would no longer fit that shape.
void F_DS_Priority_Create(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Destroy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Clear(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Copy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Size(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Empty(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Add(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Change_Priority(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Find_Priority(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Delete_Value(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Delete_Min(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Find_Min(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Delete_Max(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Find_Max(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Write(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Priority_Read(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
