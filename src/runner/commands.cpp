#include "runner/commands.h"

void Command_GameEnd() {}
