// Built-ins that call native library functions and write debug output.
#pragma once

#include "foundation/builtins.h"

void F_EXTERNAL_Define(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_EXTERNAL_Call(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_EXTERNAL_Free(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_SHOW_Debug_Message(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_SHOW_Debug_Overlay(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DEBUG_Event(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// external_define0..4 (library, name, N type codes, result type),
// external_define5..8 (library, name, result type) and external_call0..8.
template <int N>
void F_EXTERNAL_DefineTyped(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
template <int N>
void F_EXTERNAL_DefineReals(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
template <int N>
void F_EXTERNAL_CallN(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
