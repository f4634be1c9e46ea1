// The health bar of the rendering core (with the other flat shapes).
#pragma once

#include "rendering/primitives.h"
