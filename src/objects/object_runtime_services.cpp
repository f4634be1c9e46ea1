#include "objects/object_runtime_services.h"

void JS_InitGlobalObjects() {}
void JS_CreateResourceObject() {}
