// Services of the extensions subsystem that the runner and the interpreter
// call: the package tables by function id, calls of extension functions,
// name lookups, and the native function table.
#pragma once

#include <cstdint>

#include "extensions/extension_packages.h"
#include "foundation/value.h"

// Ids above this are skipped at preparation, so that a file cannot size the
// tables at will; negative ids are skipped too.
constexpr int32_t kExtensionMaxId = 65535;
// Calls with more arguments than the marshalling slots are refused.
constexpr int32_t kExtensionMaxArguments = 17;

// Dispatch kinds of the id table.
constexpr int32_t kExtensionDispatchNone = -1;
constexpr int32_t kExtensionDispatchNative = 0;
constexpr int32_t kExtensionDispatchBridge = 2;

// The id of the first extension function of that name (id 0 or more), or -1.
int Extension_FindFunction(const char* name);
// Calls extension function id with the argument values; the result (real 0
// at first) stays real 0 and the answer is false when no function has the id.
bool Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result);
// The bridge call of function id.
void Extension_CallObjC(int32_t id, int32_t argc, SValue* args, SValue* result);
// Drops the built-in package, defines the packages' constants and builds the
// id tables. Answers true.
bool Extension_Prepare();

// The id tables after preparation (tests and the init and final runs).
int32_t Extension_HighestId();
int32_t Extension_DispatchKind(int32_t id);  // -1 outside the table
int32_t Extension_NativeIndex(int32_t id);   // -1 outside the table
CExtensionFunction* Extension_FunctionOfId(int32_t id);

// The external (native) function table. No native function can be looked up
// on this platform: the table stays empty.
int32_t External_LoadFunction(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                              const int32_t* argumentTypes, bool stringResult);
// Calls external function id with count arguments; result real 0 when id names
// no function or the count is not its count.
void External_Call(int32_t id, int32_t count, SValue* arguments, SValue& result);
void External_Free(const char* library);
