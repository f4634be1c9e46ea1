// The ds area's registration routine (InitDSFunctions) and release-mode
// switch (DS_SetReleaseMode) are declared in library/library_services.h.
#pragma once

#include "foundation/builtins.h"

// ds_exists(id, type): 1 when the id names a live container of the kind
// (1 map, 2 list, 3 stack, 4 queue, 5 grid, 6 priority), else 0; no message.
void F_DS_Exists(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
