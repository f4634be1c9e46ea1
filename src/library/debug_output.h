// Built-ins that call native library functions and write debug output.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"

// Posts a text of a kind (1 debug output) to the debugger's event queue; the
// network registers it. Unset, nothing is posted.
using TDebuggerPostHook = void (*)(int32_t kind, const char* text);
void DebugOutput_SetDebuggerHook(TDebuggerPostHook hook);

// The external (native) function table of the external_* built-ins; the
// extensions register it. Unset, no function loads (-1), a call answers the
// real 0 and a free does nothing.
struct SExternalHooks {
  int32_t (*load)(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                  const int32_t* argumentTypes, bool stringResult);
  void (*call)(int32_t id, int32_t count, SValue* arguments, SValue& result);
  void (*free)(const char* library);
};
void ExternalBuiltins_SetHooks(const SExternalHooks& hooks);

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
