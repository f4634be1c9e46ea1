// Least bodies until the constants registry lands.
#include "foundation/constants.h"

void Code_Constant_Init() {}
void Code_Constant_Free() {}
bool Code_Constant_Prepare() { return true; }
