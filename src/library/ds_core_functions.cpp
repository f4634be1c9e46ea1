/*
 * Passes one script number to the precision shared by container comparisons.
 */
#include "library/ds_core_functions.h"

#include "foundation/args.h"
#include "library/ds_core.h"

void F_DS_Set_Precision(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args) {
  DS_SetPrecision(Arg_GetReal(args, 0));
}
