// Built-in handlers of the data-structure core.
#pragma once

#include "foundation/builtins.h"

// ds_set_precision(x): the precision of every container equality test becomes |x|.
void F_DS_Set_Precision(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
