// Extension functions known by name: none until extension packages load.
#include "extensions/extension_services.h"

int Extension_FindFunction(const char* name) { return -1; }

void Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result) {}
