// Extension functions known by name.
#include "extensions/extension_services.h"

// The id of the extension function of that name, or -1.
int Extension_FindFunction(const char* name) { return -1; }
int32_t Extension_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
bool Extension_Prepare() { return true; }
void SetupExtensions() {}
