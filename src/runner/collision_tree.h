// The collision tree's bookkeeping lives with the game world; this header
// keeps the runner's name for it.
#pragma once

#include "world/collision_tracking.h"
