// Built-ins that call native library functions and write debug output.
#pragma once

#include "foundation/builtins.h"

void F_EXTERNAL_Define(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_EXTERNAL_Call(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_EXTERNAL_Free(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_SHOW_Debug_Message(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_SHOW_Debug_Overlay(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DEBUG_Event(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// Registers external_define, external_call, external_free and their numbered
// forms, with flag 1 (the misc area calls it only outside Steam mode).
void Register_ExternalFunctions();
// Registers show_debug_message, show_debug_overlay and debug_event.
void Register_DebugOutputFunctions();
