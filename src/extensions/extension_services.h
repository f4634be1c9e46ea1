// Services of the extensions subsystem that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

// The id of the extension function of that name, or -1.
int Extension_FindFunction(const char* name);
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool Extension_Prepare();
void SetupExtensions();
