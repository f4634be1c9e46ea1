#include "library/library_hooks.h"

void Library_RegisterHooks() {}
