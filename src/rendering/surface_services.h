// Surfaces as the rest of the engine sees them.
#pragma once

#include "rendering/surfaces.h"
