/*
 * An empty start-up step: calling it binds nothing and changes nothing.
 */
#include "platform/os_variables.h"

void InitOSVariables() {}
