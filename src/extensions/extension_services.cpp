// Extension functions known by name: none until extension packages load.
#include "extensions/extension_services.h"

#include "foundation/value.h"

int Extension_FindFunction(const char* name) { return -1; }
void Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result) {}
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
bool Extension_Prepare() { return true; }
void SetupExtensions() {}

int32_t External_LoadFunction(const char* library, const char* name, int32_t callType, int32_t argumentCount,
                              const int32_t* argumentTypes, bool stringResult) {
  return -1;
}

void External_Call(int32_t id, int32_t count, SValue* arguments, SValue& result) { SValue_SetReal(result, 0.0); }

void External_Free(const char* library) {}
