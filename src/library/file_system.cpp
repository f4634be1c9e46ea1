#include "library/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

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
  return !path.empty() && LoadSave_StatForReading(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HasWildcard(std::string_view part) { return part.find_first_of("*?[") != std::string_view::npos; }

// One listing of a mapped pattern below an area's root. Each folder is
// opened as the save area's walk opens it (a folder of the save area
// beneath the area's folder, a link leading out refused; the bundle's
// elsewhere by name) and listed from that descriptor, never by name again,
// so no name from outside the save area is listed, also where the bundle
// lies in it (--save-dir . or ..: the bundle's files are read through links,
// but a folder reached through a link leading out is not listed). The names
// already listed are kept in a hash set: a listing costs in proportion to the
// entries looked at.
class CLister {
 public:
  CLister(std::vector<std::string>& names, std::unordered_set<std::string>& listed) : m_names(names), m_listed(listed) {}

  // filesOnly: only regular files are listed.
  void List(const std::string& pattern, const std::string& root, bool filesOnly) {
    if (pattern.size() <= root.size() || root.empty() || !pattern.starts_with(root)) return;
    m_filesOnly = filesOnly;
    std::vector<std::string> parts;
    for (const std::string_view part : Path_Parts(std::string_view(pattern).substr(root.size()))) parts.emplace_back(part);
    if (parts.empty()) return;
    std::vector<std::string> found;
    Descend(root.substr(0, root.size() - 1), parts, 0, found);
    // In the order of the platform's wildcard expansion (sorted by collation).
    std::sort(found.begin(), found.end(),
              [](const std::string& a, const std::string& b) { return std::strcoll(a.c_str(), b.c_str()) < 0; });
    for (std::string& path : found) {
      std::string name = path.substr(path.rfind('/') + 1);
      if (name.empty() || name == "." || name == "..") continue;
      if (m_listed.insert(name).second) m_names.push_back(std::move(name));
    }
  }

 private:
  // An entry of a listed folder: what a link leads to must be reached by
  // the area's rule (a link leading out of the save area is left out).
  bool Keep(const std::string& path, unsigned char type) const {
    if (type == DT_REG) return true;
    if (type == DT_DIR) return !m_filesOnly;
    struct stat info;
    if (Area_Stat(path.c_str(), &info, true) != 0) return false;
    return m_filesOnly ? S_ISREG(info.st_mode) && LoadSave_IsRegularFile(path) : true;
  }

  void Descend(const std::string& folder, const std::vector<std::string>& parts, size_t at,
               std::vector<std::string>& found) const {
    const std::string& part = parts[at];
    const bool last = at + 1 == parts.size();
    if (!HasWildcard(part)) {
      std::string path = folder + '/' + part;
      if (!last) Descend(path, parts, at + 1, found);
      else if (Keep(path, DT_UNKNOWN)) found.push_back(std::move(path));
      return;
    }
    const int fd = Area_Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (fd < 0) return;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) {
      close(fd);
      return;
    }
    while (const dirent* entry = readdir(listing)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == ".." || fnmatch(part.c_str(), entry->d_name, FNM_PERIOD) != 0) continue;
      std::string path = folder + '/' + entry->d_name;
      if (!last) {
        if (entry->d_type == DT_DIR || entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
          Descend(path, parts, at + 1, found);
      } else if (Keep(path, entry->d_type)) {
        found.push_back(std::move(path));
      }
    }
    closedir(listing);
  }

  std::vector<std::string>& m_names;
  std::unordered_set<std::string>& m_listed;
  bool m_filesOnly = false;
};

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
  std::unordered_set<std::string> listed;
  CLister lister(names, listed);
  lister.List(LoadSave_GetSavePath(pattern), saveRoot, false);
  // A file an earlier runner put at another place of the save area is read
  // by its name (LoadSave_GetSaveReadPath), so it is listed too.
  lister.List(LoadSave_GetEarlierSavePath(pattern), saveRoot, true);
  lister.List(LoadSave_GetBundlePath(pattern), bundleRoot, false);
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
