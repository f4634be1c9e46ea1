#include "foundation/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "foundation/area_walk.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"

namespace {

// Constant-initialised, so hooks registered during static start-up stay.
constinit TSaveDirectoryHook g_defaultSaveDirectory = nullptr;
constinit TResolvePathHook g_resolvePath = nullptr;
constinit TUnzipHook g_unzip = nullptr;

struct Areas {
  std::string configuredBundle;  // empty: the executable's folder
  std::string configuredSave;    // empty: the default save folder
  std::string gameFileName = "game.ios";
  bool computed = false;
  std::string bundlePrefix;  // absolute, normalised, ends with '/'
  std::string savePrefix;    // absolute, normalised, ends with '/'
  std::string executable;
};

Areas& State() {
  static Areas areas;
  return areas;
}

std::string CurrentDirectory() {
  std::string buffer(kMaxPathLength + 1, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(std::strlen(buffer.c_str()));
  return buffer;
}

// An absolute, normalised directory with a trailing '/'; empty when refused.
std::string AbsoluteDirectory(std::string_view directory) {
  std::string joined;
  if (directory.empty() || (directory[0] != '/' && directory[0] != '\\')) {
    joined = CurrentDirectory();
    joined += '/';
  }
  joined += directory;
  std::string out;
  if (!Path_Normalise(joined, out)) return {};
  if (out.back() != '/') out += '/';
  return out.size() <= kMaxPathLength ? out : std::string();
}

void ComputePrefixes() {
  Areas& areas = State();
  if (Run_PendingGamePath != nullptr) {
    if (std::strlen(Run_PendingGamePath) > kMaxPathLength - 10) {
      Console_Log("Path error attempting to set save pre pend.");
      return;
    }
    std::string_view pending = Run_PendingGamePath;
    size_t slash = pending.find_last_of("/\\");
    std::string directory = AbsoluteDirectory(slash == std::string_view::npos ? "" : pending.substr(0, slash + 1));
    areas.bundlePrefix = directory;
    areas.savePrefix = directory;
  } else {
    std::string bundle = areas.configuredBundle;
    if (bundle.empty()) bundle = File_ExtractDir(Platform_GetExecutablePath());
    areas.bundlePrefix = AbsoluteDirectory(bundle);
    std::string save = areas.configuredSave;
    if (save.empty() && g_defaultSaveDirectory) save = g_defaultSaveDirectory(areas.gameFileName);
    // Neither a configured nor a default folder: there is no save area.
    areas.savePrefix = save.empty() ? std::string() : AbsoluteDirectory(save);
  }
  areas.computed = true;
}

// True when the normalised path is the root directory itself or lies below it.
bool IsUnder(std::string_view path, std::string_view root) {
  if (root.empty()) return false;
  if (path.starts_with(root)) return true;
  return path.size() + 1 == root.size() && root.starts_with(path);
}

std::string WorkingDirectory() {
  if (Run_WorkingDirectory == nullptr || Run_WorkingDirectory[0] == '\0') return {};
  return AbsoluteDirectory(Run_WorkingDirectory);
}

// True when a read of the path goes by name, following links, as the bundle
// is read: the path lies outside the save area, or in the bundle's (or the
// game's) folder where that folder lies in the save area (--save-dir . or
// .., a downloaded game). Where the save area lies inside the bundle's
// folder (--save-dir save) its paths are the area's, walked.
bool ReadsAsBundle(std::string_view path) {
  if (!Area_Holds(path)) return true;
  const std::string_view save = Platform_GetSavePrefix();
  const char* bundle = Platform_GetBundlePrefix();
  if (bundle != nullptr && IsUnder(path, bundle) && IsUnder(bundle, save)) return true;
  const std::string working = WorkingDirectory();
  return !working.empty() && IsUnder(path, working) && IsUnder(working, save);
}

std::string LowerUnderscored(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ' ') c = '_';
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

std::string Confined(std::string path) { return path.size() <= kMaxPathLength ? path : std::string(); }

// The save-area path of a normalised path, or empty when it lies outside the
// area, is too long or leads out through a link.
std::string InSaveArea(std::string normalised, const std::string& save) {
  if (normalised.size() > kMaxPathLength || !Path_StaysInside(normalised, save)) return {};
  return normalised;
}

bool IsDirectory(const char* path) {
  struct stat info;
  return path != nullptr && Area_Stat(path, &info, true) == 0 && S_ISDIR(info.st_mode);
}

// Opens a path for reading without waiting: a fifo with no writer (or a
// device) would hold a plain open for ever. -1 with errno set when it cannot
// be opened; the caller looks at what it opened with fstat. A read of the
// bundle follows links (LoadSave_OpenForReading).
int OpenWithoutWaiting(const char* path) {
  const int fd = LoadSave_OpenForReading(path, O_RDONLY | O_NONBLOCK);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A file or a folder that opens for reading; a fifo, a device or a socket
// never counts, so no caller goes on to open one.
bool CanOpen(const std::string& path, bool folders = true) {
  if (path.empty()) return false;
  const int fd = OpenWithoutWaiting(path.c_str());
  if (fd < 0) return false;
  struct stat info;
  const bool usable = fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || (folders && S_ISDIR(info.st_mode)));
  close(fd);
  return usable;
}

// True when nothing at all lies at the path (not even a dangling link).
bool NothingAt(const std::string& path) {
  struct stat info;
  return Area_Stat(path.c_str(), &info, false) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

std::string Path_Real(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out = real;
  std::free(real);
  return out;
}

void Platform_SetBundleDirectory(std::string_view directory) {
  State().configuredBundle = directory;
  Platform_ResetPrefixes();
}

void Platform_SetSaveDirectory(std::string_view directory) {
  State().configuredSave = directory;
  Platform_ResetPrefixes();
}

void Platform_SetGameFileName(std::string_view name) {
  State().gameFileName = name.empty() ? std::string("game.ios") : std::string(name);
  Platform_ResetPrefixes();
}

void Platform_ResetPrefixes() { State().computed = false; }

void Platform_SetDefaultSaveDirectoryHook(TSaveDirectoryHook hook) {
  g_defaultSaveDirectory = hook;
  Platform_ResetPrefixes();
}

void Platform_SetResolvePathHook(TResolvePathHook hook) { g_resolvePath = hook; }

void LoadSave_SetUnzipHook(TUnzipHook hook) { g_unzip = hook; }

const char* Platform_GetExecutablePath() {
  Areas& areas = State();
  if (areas.executable.empty()) {
    std::string buffer(kMaxPathLength + 1, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    areas.executable = length > 0 ? buffer.substr(0, size_t(length)) : CurrentDirectory() + "/vantor";
  }
  return areas.executable.c_str();
}

const char* Platform_GetBundlePrefix() {
  if (!State().computed) ComputePrefixes();
  return State().computed ? State().bundlePrefix.c_str() : nullptr;
}

const char* Platform_GetSavePrefix() {
  if (!State().computed) ComputePrefixes();
  return State().computed ? State().savePrefix.c_str() : "";
}

bool Path_Normalise(std::string_view path, std::string& out) {
  out.clear();
  if (path.empty() || (path[0] != '/' && path[0] != '\\')) return false;
  // Not out = "/": GCC 12 inlines that assignment of a literal and reports
  // an overlap of the copy (-Wrestrict) that cannot happen.
  out.push_back('/');
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.size() == 1) {
        out.clear();
        return false;
      }
      out.resize(out.rfind('/', out.size() - 2) + 1);
      continue;
    }
    out += part;
    out += '/';
  }
  if (out.size() > 1) out.pop_back();
  return true;
}

std::vector<std::string_view> Path_Parts(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

bool Path_StaysInside(std::string_view path, std::string_view root) {
  if (root.empty() || root.back() != '/' || !IsUnder(path, root)) return false;
  if (Area_ResolvesInside(path, root)) return true;
  // Each existing part below the root is looked at without following it; the
  // root's own real path is needed only once a link turns up.
  std::string at(root), realRoot;
  size_t start = root.size();
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    at.append(path.substr(start, end - start));
    start = end + 1;
    struct stat info;
    if (lstat(at.c_str(), &info) != 0) return true;  // nothing there yet: nothing below it either
    if (S_ISLNK(info.st_mode)) {
      if (realRoot.empty()) {
        realRoot = Path_Real(std::string(root));
        if (realRoot.empty()) return false;
        if (realRoot.back() != '/') realRoot += '/';
      }
      const std::string target = Path_Real(at);
      if (target.empty() || !IsUnder(target, realRoot)) return false;
    }
    at += '/';
  }
  return true;
}

namespace {

// The save-area path of a name; with inWorkingFirst, an absolute name in the
// game's folder maps into the area before one already in the area stays, as
// the runner's earlier versions mapped every name.
std::string SaveAreaPath(const char* name, bool inWorkingFirst) {
  if (name == nullptr || std::strlen(name) > kMaxPathLength) return {};
  std::string save = Platform_GetSavePrefix();
  if (save.empty()) return {};
  std::string normalised;
  if (name[0] == '/' || name[0] == '\\') {
    std::string absolute = name;
    for (char& c : absolute) if (c == '\\') c = '/';
    // A name already in the save area stays where it is, so a save-area path
    // mapped again (game_save_id + name, a path one writer hands another) is
    // the same file, also where the save area lies inside the working
    // directory or holds it.
    if (!Path_Normalise(absolute, normalised)) return {};
    const bool inSave = IsUnder(normalised, save);
    if (inSave && !inWorkingFirst) return InSaveArea(std::move(normalised), save);
    std::string working = WorkingDirectory();
    if (!working.empty() && absolute.starts_with(working)) {
      if (!Path_Normalise(save + absolute.substr(working.size()), normalised)) return {};
      return InSaveArea(std::move(normalised), save);
    }
    // The bundle is read-only: an absolute name is kept only inside the save area.
    return inSave ? InSaveArea(std::move(normalised), save) : std::string();
  }
  if (!Path_Normalise(save + name, normalised)) return {};
  return InSaveArea(std::move(normalised), save);
}

}  // namespace

std::string LoadSave_GetSavePath(const char* name) { return SaveAreaPath(name, false); }

namespace {

// The name's earlier place when it differs from its own place (a name both
// in the game's folder and in the save area, one folder inside the other)
// and a regular file lies there, reached without a link leading out of the
// area; else empty text.
std::string EarlierFile(const char* name, const std::string& own) {
  if (own.empty()) return {};
  std::string earlier = SaveAreaPath(name, true);
  return !earlier.empty() && earlier != own && CanOpen(earlier, false) ? earlier : std::string();
}

// Copies the rest of an open file (from its start) to a path; O_EXCL
// (nothing may lie there) or O_TRUNC (what lies there is replaced). A copy
// that fails leaves nothing at the path.
bool CopyOpenFile(int from, const std::string& to, int how) {
  const int out = LoadSave_OpenRegularDescriptor(to.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | how, 0666);
  if (out < 0) return false;
  bool good = lseek(from, 0, SEEK_SET) == 0;
  uint8_t chunk[65536];
  while (good) {
    const ssize_t got = read(from, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      good = got == 0;
      break;
    }
    good = LoadSave_WriteAll(out, chunk, got) == got;
  }
  good = close(out) == 0 && good;
  if (!good) Area_Remove(to.c_str());
  return good;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// An entry of the save area opened as it lies, for a move: `fd` the regular
// file reached (through a link inside the area when `link`), `info` its
// look; -1 when no regular file is reached.
struct SOpenedEntry {
  int fd = -1;
  struct stat info {};
  bool link = false;
  SOpenedEntry(const SOpenedEntry&) = delete;
  SOpenedEntry& operator=(const SOpenedEntry&) = delete;
  explicit SOpenedEntry(const std::string& path) {
    fd = Area_Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0 && errno == ELOOP) {
      link = true;
      fd = Area_Open(path.c_str(), O_RDONLY | O_NONBLOCK);
    }
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      close(fd);
      fd = -1;
    }
  }
  ~SOpenedEntry() {
    if (fd >= 0) close(fd);
  }
  // Removes the entry at the path when it still is this one (the file, or a link).
  void RemoveAt(const std::string& path) const {
    struct stat now;
    if (Area_Stat(path.c_str(), &now, false) == 0 && (link ? S_ISLNK(now.st_mode) : SameFile(now, info)))
      Area_Remove(path.c_str());
  }
};

// Renames the opened entry's name (a plain file, not a link) to `to`, and
// checks that what moved is the file opened: something put at `from` since
// the look that moved in its place is removed again (a link leading out is
// never left in the area) and the answer is false.
bool RenameOpened(const SOpenedEntry& entry, const std::string& from, const std::string& to) {
  if (Area_Rename(from.c_str(), to.c_str()) != 0) return false;
  struct stat moved;
  if (Area_Stat(to.c_str(), &moved, false) != 0) return false;
  if (SameFile(moved, entry.info)) return true;
  if (!S_ISDIR(moved.st_mode)) Area_Remove(to.c_str());
  return false;
}

// Moves the file at an earlier place to the own one (with its folder). A
// plain file is renamed; a link (inside the area, maybe named relative to
// its folder), a file with other names or one on another file system is
// copied and then that entry removed, so nothing it shares is ever written
// through the own place. A move that fails leaves the file where it was;
// one whose old entry cannot be removed (its folder is not the player's)
// leaves both, the own file answering for the name.
void MoveToOwnPlace(const std::string& from, const std::string& to) {
  File_CreateParentDirectory(to);
  const SOpenedEntry entry(from);
  if (entry.fd < 0) return;
  if (!entry.link && entry.info.st_nlink == 1) {
    if (RenameOpened(entry, from, to)) return;
    // Something else moved (and went again): the move is not made.
    if (NothingAt(from) || !NothingAt(to)) return;
  }
  if (CopyOpenFile(entry.fd, to, O_EXCL)) entry.RemoveAt(from);
}

}  // namespace

std::string LoadSave_GetSaveReadPath(const char* name) {
  std::string path = SaveAreaPath(name, false);
  if (path.empty() || !NothingAt(path)) return path;
  std::string earlier = EarlierFile(name, path);
  return earlier.empty() ? path : earlier;
}

std::string LoadSave_GetEarlierSavePath(const char* name) {
  const std::string own = SaveAreaPath(name, false);
  std::string earlier = SaveAreaPath(name, true);
  return own.empty() || earlier == own ? std::string() : earlier;
}

std::string LoadSave_GetSaveWritePath(const char* name) {
  std::string path = SaveAreaPath(name, false);
  if (path.empty() || !NothingAt(path)) return path;
  const std::string earlier = EarlierFile(name, path);
  if (!earlier.empty()) MoveToOwnPlace(earlier, path);
  return path;
}

std::string LoadSave_FindFile(const char* name) {
  std::string path = LoadSave_GetSaveReadPath(name);
  if (CanOpen(path)) return path;
  path = LoadSave_GetBundlePath(name);
  return CanOpen(path) ? path : std::string();
}

std::string LoadSave_FindRegularFile(const char* name, EFileAreas areas) {
  if (areas == EFileAreas::kSaveThenBundle) {
    std::string path = LoadSave_GetSaveReadPath(name);
    if (CanOpen(path, false)) return path;
  }
  std::string path = LoadSave_GetBundlePath(name);
  return CanOpen(path, false) ? path : std::string();
}

uint8_t* LoadSave_ReadFoundFile(const char* name, int64_t* length, EFileAreas areas) {
  const std::string path = LoadSave_FindRegularFile(name, areas);
  return path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), length);
}

namespace {

// The bundle-area path of a name; the part of it below the working directory
// or the bundle goes through `below` (the bundle's own files: lower-cased).
std::string BundleAreaPath(const char* name, std::string (*below)(std::string_view)) {
  if (name == nullptr) return {};
  std::string resolved;
  if (!g_resolvePath || !g_resolvePath(name, resolved)) return {};
  const char* bundlePrefix = Platform_GetBundlePrefix();
  if (bundlePrefix == nullptr) return {};
  std::string_view bundle = bundlePrefix;
  std::string working = WorkingDirectory();
  std::string_view path = resolved;
  if (path.starts_with(bundle)) {
    if (!working.empty() && path.starts_with(working)) return Confined(working + below(path.substr(working.size())));
    if (!working.empty()) return Confined(working + below(path.substr(bundle.size())));
    return Confined(std::string(bundle) + below(path.substr(bundle.size())));
  }
  if (!working.empty() && path.starts_with(working)) return Confined(working + below(path.substr(working.size())));
  return {};
}

std::string AsGiven(std::string_view text) { return std::string(text); }

}  // namespace

std::string LoadSave_GetBundlePath(const char* name) { return BundleAreaPath(name, LowerUnderscored); }

std::string LoadSave_GetGameFilePath(const char* name) {
  std::string path = BundleAreaPath(name, AsGiven);
  struct stat info;
  return !path.empty() && LoadSave_StatForReading(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) ? path
                                                                                                    : std::string();
}

std::string LoadSave_GetSaveAppendPath(const char* name, std::string* readFrom) {
  if (readFrom != nullptr) readFrom->clear();
  const std::string own = SaveAreaPath(name, false);
  if (own.empty() || !NothingAt(own)) {
    // A fifo, a device or a socket there is never read (nor written: the
    // appending writer's open is refused).
    if (readFrom != nullptr && CanOpen(own)) *readFrom = own;
    return own;
  }
  const std::string earlier = EarlierFile(name, own);
  bool copied = true;
  if (!earlier.empty()) {
    MoveToOwnPlace(earlier, own);
  } else {
    // The bundle's file of the name is where the appending goes on from.
    const std::string bundle = LoadSave_GetBundlePath(name);
    const int fd = bundle.empty() ? -1 : OpenWithoutWaiting(bundle.c_str());
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      File_CreateParentDirectory(own);
      copied = CopyOpenFile(fd, own, O_EXCL);
    }
    if (fd >= 0) close(fd);
  }
  // A move that failed leaves the earlier file, and a copy that failed (a
  // full disk) nothing, which the read then misses: the append fails rather
  // than hide that file behind a new one or go on without those bytes.
  if (readFrom != nullptr && (!copied || !NothingAt(own) || (!earlier.empty() && CanOpen(earlier, false))))
    *readFrom = own;
  return own;
}

uint8_t* LoadSave_ReadFile(const char* path, int64_t* length) {
  // Only a regular file is read: what was opened is checked, not the name,
  // so a file swapped for a fifo after an earlier look is refused too.
  const int fd = OpenWithoutWaiting(path != nullptr ? path : "");
  const char* why = nullptr;
  struct stat info;
  if (fd < 0) why = std::strerror(errno);
  else if (fstat(fd, &info) != 0) why = std::strerror(errno);
  else if (S_ISDIR(info.st_mode)) why = std::strerror(EISDIR);
  else if (!S_ISREG(info.st_mode)) why = "not a regular file";
  FILE* file = why == nullptr ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr && why == nullptr) why = std::strerror(errno);
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    DebugConsole->Output("Unable to open file %s (%s)\n", path != nullptr ? path : "", why);
    return nullptr;
  }
  std::setvbuf(file, nullptr, _IOFBF, 32768);
  std::fseek(file, 0, SEEK_END);
  int64_t size = std::ftell(file);
  if (size < 0) size = 0;
  std::fseek(file, 0, SEEK_SET);
  if (length != nullptr) *length = size;
  // One NUL byte past the end: a text read in place always ends inside the block.
  // Not cleared first: the read fills the block, and only what it leaves is zeroed
  // (clearing a large game's block first would touch all of its memory twice).
  uint8_t* data;
  try {
    data = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(size) + 1, "Files/IO/iPad/LoadSave", __LINE__, false));
  } catch (...) {
    std::fclose(file);  // a refused block leaves no file open behind it
    throw;
  }
  int64_t done = 0;
  while (done < size) {
    size_t got = std::fread(data + done, 1, size_t(size - done), file);
    if (got == 0) break;
    if (int64_t(got) < size - done) std::printf("read underflow detected\n");
    done += int64_t(got);
  }
  std::memset(data + done, 0, size_t(size - done) + 1);
  std::fclose(file);
  return data;
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int64_t* length) {
  return LoadSave_ReadFile(LoadSave_GetSaveReadPath(name).c_str(), length);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int64_t* length) {
  return LoadSave_ReadFile(LoadSave_GetBundlePath(name).c_str(), length);
}

int LoadSave_OpenRegularDescriptor(const char* path, int flags, unsigned permissions) {
  if (path == nullptr || path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  // A look before opening keeps devices from being opened at all; the look
  // at what was opened catches one put there since. Truncation waits for both.
  // A read alone is a read (the bundle's files by name); anything that may
  // write goes beneath the save area's folder.
  const bool read = (flags & (O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND)) == O_RDONLY;
  const bool byName = read && ReadsAsBundle(path);
  const bool follow = (flags & O_NOFOLLOW) == 0;
  struct stat info;
  const int looked = byName ? (follow ? stat(path, &info) : lstat(path, &info)) : Area_Stat(path, &info, follow);
  if (looked == 0 && !S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : S_ISLNK(info.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  const int opening = (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY;
  const int fd = byName ? open(path, opening | O_CLOEXEC) : Area_Open(path, opening, mode_t(permissions));
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0)) {
    const int error = errno;
    close(fd);
    errno = error != 0 ? error : EINVAL;
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FILE* LoadSave_OpenRegular(const char* path, const char* mode) {
  if (mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const int access = std::strchr(mode, '+') != nullptr ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
  int flags;
  switch (mode[0]) {
    case 'r': flags = access; break;
    case 'w': flags = access | O_CREAT | O_TRUNC; break;
    case 'a': flags = access | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const int fd = LoadSave_OpenRegularDescriptor(path, flags);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

int LoadSave_OpenForReading(const char* path, int flags) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  return ReadsAsBundle(path) ? open(path, flags | O_CLOEXEC) : Area_Open(path, flags);
}

int LoadSave_StatForReading(const char* path, struct stat* info) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  return ReadsAsBundle(path) ? stat(path, info) : Area_Stat(path, info, true);
}

bool LoadSave_RemoveTree(const std::string& path) {
  struct stat info;
  if (Area_Stat(path.c_str(), &info, false) != 0) return errno == ENOENT;
  if (S_ISDIR(info.st_mode)) {
    const int fd = Area_Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr && fd >= 0) close(fd);
    std::vector<std::string> names;
    while (listing != nullptr) {
      const dirent* entry = readdir(listing);
      if (entry == nullptr) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (listing != nullptr) closedir(listing);
    for (const std::string& name : names) LoadSave_RemoveTree(path + '/' + name);
  }
  return Area_Remove(path.c_str()) == 0 || errno == ENOENT;
}

bool LoadSave_CanReplace(const std::string& path) {
  struct stat info;
  if (Area_Stat(path.c_str(), &info, true) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(info.st_mode);
}

int64_t LoadSave_WriteAll(int fd, const void* bytes, int64_t length) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  int64_t done = 0;
  while (at != nullptr && done < length) {
    const ssize_t wrote = write(fd, at + done, size_t(std::min<int64_t>(length - done, int64_t(1) << 30)));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += wrote;
  }
  return done;
}

bool LoadSave_WriteFile(const char* name, const void* data, int64_t length) {
  std::string path = LoadSave_GetSaveWritePath(name);
  if (path.empty()) return false;
  File_CreateParentDirectory(path);
  const int fd = LoadSave_OpenRegularDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  if (fd < 0) return false;
  // A short write (a full disk) or a failed close is a failed write.
  const bool written = LoadSave_WriteAll(fd, data, length) == length;
  return close(fd) == 0 && written;
}

bool LoadSave_IsRegularFile(const std::string& path) { return CanOpen(path, false); }

bool LoadSave_SaveFileExists(const char* name) { return CanOpen(LoadSave_GetSaveReadPath(name)); }

bool LoadSave_BundleFileExists(const char* name) { return CanOpen(LoadSave_GetBundlePath(name)); }

namespace {

// Removes a name's earlier file before its own place changes: left there, it
// would answer for the name again. False when it cannot go (its folder is
// not the player's): the caller then changes nothing.
bool EarlierGone(const std::string& earlier) {
  return earlier.empty() || Area_Remove(earlier.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

bool LoadSave_DeleteSaveFile(const char* name) {
  const std::string own = SaveAreaPath(name, false);
  if (own.empty()) return false;
  const std::string earlier = EarlierFile(name, own);
  const bool ownThere = !NothingAt(own);
  // An earlier file that cannot go keeps the name as it is: the delete answers 0.
  if (!EarlierGone(earlier)) return false;
  if (ownThere) return Area_Remove(own.c_str()) == 0;
  return !earlier.empty();
}

bool LoadSave_RenameSaveFile(const char* oldName, const char* newName) {
  const std::string from = LoadSave_GetSaveReadPath(oldName), to = SaveAreaPath(newName, false);
  if (from.empty() || to.empty()) return false;
  const std::string oldEarlier = EarlierFile(oldName, SaveAreaPath(oldName, false));
  const std::string newEarlier = EarlierFile(newName, to);
  // A folder the new name had only at its earlier place (an earlier runner
  // made it there) is made at its own place; other missing folders are not.
  const std::string earlierPlace = SaveAreaPath(newName, true);
  if (!earlierPlace.empty() && earlierPlace != to && IsDirectory(File_ExtractDir(earlierPlace).c_str()))
    File_CreateParentDirectory(to);
  if (!IsDirectory(File_ExtractDir(to).c_str())) return false;
  // An old earlier file beside the renamed one that cannot go would answer for the old name: nothing is renamed.
  if (oldEarlier != from && !EarlierGone(oldEarlier)) return false;
  // What the old name reads is what moves: a link (inside the area) is not
  // moved, as its target may be named from its folder; its file is copied
  // and the link alone removed.
  const SOpenedEntry entry(from);
  if (entry.fd < 0) {
    // A folder is renamed as it lies.
    struct stat info;
    return Area_Stat(from.c_str(), &info, false) == 0 && S_ISDIR(info.st_mode) &&
           Area_Rename(from.c_str(), to.c_str()) == 0;
  }
  if (entry.link) {
    if (!CopyOpenFile(entry.fd, to, O_TRUNC)) return false;
    entry.RemoveAt(from);
  } else if (!RenameOpened(entry, from, to)) {
    return false;
  }
  // The renamed file is the new name's one file.
  if (!newEarlier.empty() && newEarlier != from && newEarlier != to) Area_Remove(newEarlier.c_str());
  return true;
}

const char* LoadSave_NoteGameFile(const char* path) { return path; }

int32_t LoadSave_UnzipFile(const char* targetFolder, const char* zipFile, std::vector<std::string>* paths, int pathSize,
                           int pathCount) {
  return g_unzip ? g_unzip(zipFile, targetFolder, pathCount, pathSize, paths) : 0;
}

bool File_Exists(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

std::string File_ExtractDir(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string_view::npos || slash == 0) return {};
  return std::string(path.substr(0, slash));
}

std::string File_ExtractName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string File_ExtractExt(std::string_view path) {
  size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string File_ExtractDrive(std::string_view path) { return std::string(path); }

bool File_CreateDirectory(std::string path) {
  if (path.empty()) return false;
  if (path.back() == '/' || path.back() == '\\') path.pop_back();
  if (Area_Holds(path)) return Area_MakeFolders(path.c_str());
  if (IsDirectory(path.c_str())) return true;
  std::string parent = File_ExtractDir(path);
  if (parent == path) return true;
  bool parentMade = File_CreateDirectory(parent);
  if (IsDirectory(path.c_str())) return parentMade;
  return mkdir(path.c_str(), 0775) == 0;
}

void File_CreateParentDirectory(std::string_view path) {
  size_t cut = path.rfind('\\');
  if (cut == std::string_view::npos) cut = path.rfind('/');
  if (cut == std::string_view::npos) return;
  File_CreateDirectory(std::string(path.substr(0, cut)));
}

const char* File_GetTempDirectory() { return nullptr; }
int File_ShellExecute(const char*, const char*) { return 0; }
int File_ExecuteProgram(const char*, const char*, bool) { return 0; }
void File_RemoveDirectory(const char*) {}
void File_Startup() {}
void File_Shutdown() {}
