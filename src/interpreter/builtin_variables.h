// The built-in variable table: ids 0..9999 name its entries.
#pragma once

#include <cstdint>

// Index of the built-in variable with that name, or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Name of entry index; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t index);
