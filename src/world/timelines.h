// The timeline table.
#pragma once

#include <cstdint>

// The timeline's name; "<undefined>" for an empty or invalid slot.
const char* TimeLine_GetName(int32_t index);
