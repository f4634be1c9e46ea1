// Least body until the table is filled: no built-in variables are registered.
#include "interpreter/builtin_variables.h"

int32_t Variable_BuiltIn_Find(const char*) { return -1; }
const char* Variable_BuiltIn_GetName(int32_t) { return "<unknown built-in variable>"; }
