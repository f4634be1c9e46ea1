// The registration lists of the built-in variables: the instance list
// (builtin_instance_variables.cpp), then the global list
// (builtin_global_variables.cpp), which records where it starts and ends with
// the operating-system variables.
#include "interpreter/builtin_variables.h"
