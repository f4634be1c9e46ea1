#include "extensions/extension_frame.h"

bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
