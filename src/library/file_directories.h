// Directory helpers of the file built-ins used by the file layer.
#pragma once

#include <string_view>

// Creates the directory that holds the path (cut at its last '\\', or when
// there is none at its last '/') with its parents; no separator: nothing.
void File_CreateParentDirectory(std::string_view path);
