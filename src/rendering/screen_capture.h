// Reading the frame buffer back for the screen save, which ends in the PNG
// writer.
#pragma once

#include "rendering/pixel_readback.h"
#include "rendering/png_writer.h"
#include "rendering/window_mapping.h"
