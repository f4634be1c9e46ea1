// Calling a built-in's handler with the whole argument array it reads.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"

// Handlers read their arguments up to their registered count without testing
// argc (those that take fewer test argc themselves), so a handler's array
// holds at least that many values. A call with fewer (argc below registered)
// goes through a copy whose values past argc are undefined; argc stays the
// number passed, and the handler's changes to the passed values are kept.
void Code_Function_CallPadded(TBuiltinHandler handler, int32_t registered, SValue& result, CGameInstance* self,
                              CGameInstance* other, int argc, SValue* args);

// The most arguments any registry entry of the handler takes (0 for a handler
// the registry does not hold, and for those that take any number): what a
// call through a function value, which knows only the handler, pads to.
int32_t Code_Function_ArgumentsOf(TBuiltinHandler handler);

// Changes whenever the registry does (a registration, a handler replaced, a
// table selected or freed): what was read of it before may be out of date.
uint64_t Code_Function_Generation();
