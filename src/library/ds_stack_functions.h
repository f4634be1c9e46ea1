// Built-in handlers of ds_stack and ds_queue.
#pragma once

#include "foundation/builtins.h"

// Declares the script-facing handlers of two containers, all sharing one signature so that they
// can be called in the same way. Answers go out through result, while args holds the argc inputs.
// Create hands back a numeric id, and the other handlers of that container take it as their first
// argument. Destroy ends the use of an id.
void F_DS_Stack_Create(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Destroy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Clear(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// The destination id comes first and the source id second; the destination's former contents are
// dropped.
void F_DS_Stack_Copy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Size(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Empty(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// Takes one or more values after the id, pushed left to right: 1, 2, 3 leaves 3 on top.
void F_DS_Stack_Push(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Pop(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Top(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Stack_Write(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// A third argument above 0 selects the oldest record layout, and only when exactly three arguments
// are given.
void F_DS_Stack_Read(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Create(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Destroy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Clear(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Copy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Size(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Empty(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// Values join in argument order, so the first one given is the first to leave.
void F_DS_Queue_Enqueue(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Dequeue(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Head(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Tail(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Write(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Queue_Read(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
