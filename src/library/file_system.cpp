#include "library/file_system.h"

#include <glob.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/area_walk.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"

namespace {

struct SFindList {
  std::vector<std::string> names;
  size_t index = 0;
  bool active = false;
};
SFindList g_find;

size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

// The text before the last separator, with the area fallback of filename_path and filename_dir.
std::string DirectoryPart(const char* path) {
  std::string_view text = path;
  size_t slash = LastSeparator(text);
  std::string part = slash == std::string_view::npos ? std::string() : std::string(text.substr(0, slash));
  if (!part.empty()) return part;
  const std::string full = LoadSave_FindFile(path);
  slash = LastSeparator(full);
  return slash == std::string::npos ? std::string() : full.substr(0, slash);
}

bool IsDirectoryPath(const std::string& path) {
  struct stat info;
  return !path.empty() && Area_Stat(path.c_str(), &info, true) == 0 && S_ISDIR(info.st_mode);
}

// linksInside: a match that is, or lies behind, a link leading out of the root is left out.
// filesOnly: only regular files are matched.
void Expand(const std::string& pattern, const std::string& root, bool linksInside, std::vector<std::string>& names,
            bool filesOnly = false) {
  if (pattern.empty() || root.empty()) return;
  glob_t found{};
  if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
    for (size_t i = 0; i < found.gl_pathc; ++i) {
      std::string normalised;
      // A match reached through ".." may lie outside the area: only entries below its root count.
      if (!Path_Normalise(found.gl_pathv[i], normalised) || !normalised.starts_with(root)) continue;
      if (linksInside && !Path_StaysInside(normalised, root)) continue;
      if (filesOnly && !LoadSave_IsRegularFile(normalised)) continue;
      std::string_view match = found.gl_pathv[i];
      std::string name(match.substr(match.rfind('/') + 1));
      if (name == "." || name == ".." || name.empty()) continue;
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  globfree(&found);
}

}  // namespace

bool File_ExistsInAreas(const char* name) {
  return LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name);
}

bool File_Delete(const char* name) { return LoadSave_SaveFileExists(name) && LoadSave_DeleteSaveFile(name); }

bool File_Rename(const char* oldName, const char* newName) {
  return LoadSave_SaveFileExists(oldName) && LoadSave_RenameSaveFile(oldName, newName);
}

int32_t File_Copy(const char* source, const char* destination) {
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadFoundFile(source, &length);
  if (bytes == nullptr) {
    DebugConsole->Output("Unable to open source file %s\n", source != nullptr ? source : "");
    return -1;
  }
  const std::string target = LoadSave_GetSavePath(destination);
  bool written = false;
  if (!target.empty()) {
    File_CreateParentDirectory(target);
    written = LoadSave_WriteFile(destination, bytes, length);
  }
  MemoryManager::Free(bytes);
  if (!written) {
    DebugConsole->Output("Unable to open destination file %s\n", destination != nullptr ? destination : "");
    return -1;
  }
  return 0;
}

bool Directory_Exists(const char* name) {
  return IsDirectoryPath(LoadSave_GetSavePath(name)) || IsDirectoryPath(LoadSave_GetBundlePath(name));
}

bool Directory_Create(const char* name) {
  const std::string path = LoadSave_GetSavePath(name);
  return !path.empty() && File_CreateDirectory(path);
}

std::vector<std::string> File_FindMatches(const char* pattern) {
  std::vector<std::string> names;
  if (pattern == nullptr) return names;
  std::string saveRoot = Platform_GetSavePrefix();
  const char* bundlePrefix = Platform_GetBundlePrefix();
  std::string bundleRoot = bundlePrefix != nullptr ? bundlePrefix : "";
  Expand(LoadSave_GetSavePath(pattern), saveRoot, true, names);
  // A file an earlier runner put at another place of the save area is read
  // by its name (LoadSave_GetSaveReadPath), so it is listed too.
  Expand(LoadSave_GetEarlierSavePath(pattern), saveRoot, true, names, true);
  Expand(LoadSave_GetBundlePath(pattern), bundleRoot, false, names);
  return names;
}

std::optional<std::string> FileFind_First(const char* pattern) {
  FileFind_Close();
  g_find.names = File_FindMatches(pattern);
  if (g_find.names.empty()) return std::nullopt;
  g_find.active = true;
  return g_find.names[0];
}

std::optional<std::string> FileFind_Next() {
  if (!g_find.active) return std::nullopt;
  ++g_find.index;
  if (g_find.index < g_find.names.size()) return g_find.names[g_find.index];
  return std::nullopt;
}

void FileFind_Close() { g_find = SFindList(); }

std::optional<std::string> Filename_Name(const char* path) {
  if (path == nullptr) return std::nullopt;
  std::string_view text = path;
  size_t slash = LastSeparator(text);
  return std::string(slash == std::string_view::npos ? text : text.substr(slash + 1));
}

std::optional<std::string> Filename_Path(const char* path) {
  std::string part = DirectoryPart(path);
  if (part.empty()) return std::nullopt;
  return part + "/";
}

std::optional<std::string> Filename_Dir(const char* path) {
  std::string part = DirectoryPart(path);
  if (!part.empty() && (part.back() == '/' || part.back() == '\\')) part.pop_back();
  if (part.empty()) return std::nullopt;
  return part;
}

std::string Filename_Ext(const char* path) { return path != nullptr ? File_ExtractExt(path) : std::string(); }

std::optional<std::string> Filename_ChangeExt(const char* path, const char* extension) {
  if (path == nullptr) return std::nullopt;
  std::string text = path;
  const std::string ext = extension != nullptr ? extension : "";
  size_t dot = text.rfind('.');
  if (dot != std::string::npos) return text.substr(0, dot) + ext;
  if (!ext.empty() && ext[0] != '.') text += '.';
  return text + ext;
}
