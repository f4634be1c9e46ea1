// Extension functions known by name: none until extension packages load.
#include "extensions/extension_services.h"

int Extension_FindFunction(const char* name) { return -1; }
void Extension_Call(int32_t id, int32_t argc, SValue* args, SValue* result) {}
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
bool Extension_Prepare() { return true; }
void SetupExtensions() {}
