// Services of the script object runtime that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

void JS_InitGlobalObjects();
void JS_CreateResourceObject();
