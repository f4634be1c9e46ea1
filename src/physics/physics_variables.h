// The phy_ built-in variables of instances, read from and written to their bodies.
#pragma once

#include "interpreter/builtin_variables.h"

void Physics_BindVariables();
// The accessors in the order of physics_variable_list.h (a read-only
// variable's setter is null).
const TBuiltinGetter* Physics_VariableGetters();
const TBuiltinSetter* Physics_VariableSetters();
