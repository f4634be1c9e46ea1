/*
 * Defines the shared id of the asynchronous event's map, initially -1.
 */
#include "library/library_services.h"

#include "foundation/builtins.h"
int32_t Async_LoadMap = -1;
