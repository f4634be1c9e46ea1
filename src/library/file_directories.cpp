/*
 * Creates the directory part of a path, cut at the last backslash or, without one, the last slash;
 * a bare name creates nothing.
 */
#include "library/file_directories.h"

#include <string>

#include "foundation/file_layer.h"

void File_CreateParentDirectory(std::string_view path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) cut = path.rfind('/');
  if (cut == std::string_view::npos) return;
  File_CreateDirectory(std::string(path.substr(0, cut)));
}
