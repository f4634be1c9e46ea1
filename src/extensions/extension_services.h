// Services of the extensions subsystem that the runner and the interpreter
// call (least bodies until it lands).
#pragma once

#include <cstdint>

#include "foundation/value.h"

// The id of the extension function of that name, or -1.
int Extension_FindFunction(const char* name);
// Calls extension function id with the argument values; writes its result.
void Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result);
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool Extension_Prepare();
void SetupExtensions();

// The external (native) function table. No native function can be looked up
// on this platform: the table stays empty.
int32_t External_LoadFunction(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                              const int32_t* argumentTypes, bool stringResult);
// Calls external function id with count arguments; result real 0 when id names
// no function or the count is not its count.
struct SValue;
void External_Call(int32_t id, int32_t count, SValue* arguments, SValue& result);
void External_Free(const char* library);
