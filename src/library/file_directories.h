// Directory helpers of the file built-ins: the file layer's
// (File_CreateDirectory, File_CreateParentDirectory).
#pragma once

#include "foundation/file_layer.h"
