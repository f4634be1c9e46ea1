#include "world/timelines.h"

// No timelines are loaded yet.
const char* TimeLine_GetName(int32_t index) { return "<undefined>"; }
