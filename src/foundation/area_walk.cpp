#include "foundation/area_walk.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/file_layer.h"
#include "foundation/test_settings.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own bound

std::string_view SaveRoot() {
  const char* prefix = Platform_GetSavePrefix();
  return prefix != nullptr ? std::string_view(prefix) : std::string_view();
}

bool Below(std::string_view path, std::string_view root) {
  if (root.empty() || root.back() != '/') return false;
  return path.starts_with(root) || (path.size() + 1 == root.size() && root.starts_with(path));
}

bool WalkRefused(int error) {
  errno = error;
  return false;
}

void AddParts(std::string_view text, std::deque<std::string>& parts) {
  const std::vector<std::string_view> found = Path_Parts(text);
  parts.insert(parts.begin(), found.begin(), found.end());
}

// The area's folder: the folder at the configured path when it was opened.
struct SAreaFolder {
  std::string path;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  SAreaFolder() = default;
  SAreaFolder(const SAreaFolder&) = delete;
  SAreaFolder& operator=(const SAreaFolder&) = delete;
  ~SAreaFolder() {
    if (fd >= 0) close(fd);
  }
};
using TAreaFolder = std::shared_ptr<const SAreaFolder>;

// The folder at the configured path now (a stat of the path at each use):
// the one kept while the path still names it (its device and inode), else
// the folder there opened and kept in its place. A folder renamed away stops
// being the area at the next use; null with errno set when nothing is there.
// Kept for whoever still walks in the old one.
TAreaFolder AreaFolder(std::string_view root) {
  static std::mutex guard;
  static TAreaFolder kept;
  const std::string path(root);
  struct stat there;
  if (path.empty() || stat(path.c_str(), &there) != 0) return nullptr;
  if (!S_ISDIR(there.st_mode)) {
    errno = ENOTDIR;
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(guard);
  if (kept == nullptr || kept->path != path || kept->device != there.st_dev || kept->inode != there.st_ino) {
    auto opened = std::make_shared<SAreaFolder>();
    opened->path = path;
    opened->fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat info;
    if (opened->fd < 0 || fstat(opened->fd, &info) != 0) return nullptr;
    // What was opened is what is kept, should the path have changed since the look.
    opened->device = info.st_dev;
    opened->inode = info.st_ino;
    kept = std::move(opened);
  }
  return kept;
}

// Asks the kernel to resolve a path beneath a folder (openat2 with
// RESOLVE_BENEATH): no part, link or ".." leads above the folder.
long OpenBeneath(int folder, const char* path, int flags, mode_t mode) {
  struct open_how how = {};
  how.flags = uint64_t(unsigned(flags | O_CLOEXEC));
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return syscall(SYS_openat2, folder, path, &how, sizeof how);
}

// Whether the test setting asks for the resolution to be said.
bool Reported() {
  static const bool reported = TestSetting_On(ETestSetting::kAreaReport);
  return reported;
}

// Whether the kernel resolves beneath a folder: looked at once. An older
// kernel, or a filter answering ENOSYS or EPERM, leaves the walk alone (so
// does the test setting that stands for them).
bool KernelResolves() {
  static const bool resolves = [] {
    if (TestSetting_On(ETestSetting::kAreaWalkOnly)) {
      if (Reported()) std::fprintf(stderr, "area: walked part by part (VANTOR_AREA_WALK_ONLY)\n");
      return false;
    }
    const long fd = OpenBeneath(AT_FDCWD, ".", O_PATH | O_DIRECTORY, 0);
    const int error = errno;
    if (fd >= 0) close(int(fd));
    // Any other answer (a working folder removed meanwhile) is the folder's, not the call's.
    const bool kernel = fd >= 0 || (error != ENOSYS && error != EPERM && error != EINVAL && error != E2BIG);
    if (Reported() && kernel) std::fprintf(stderr, "area: resolved by the kernel\n");
    if (Reported() && !kernel) {
      const char* name = error == ENOSYS ? "ENOSYS" : error == EPERM ? "EPERM" : error == EINVAL ? "EINVAL" : "E2BIG";
      std::fprintf(stderr, "area: walked part by part (openat2 answers %s)\n", name);
    }
    return kernel;
  }();
  return resolves;
}

// What the kernel refuses and the area's rule may allow (an absolute link,
// a link out of the area's folder and back, a rename meanwhile): walked.
constexpr int kWalk = -2;

// open(2) of a path below the area's folder resolved by the kernel; -1 with
// errno set, or kWalk.
int Resolved(const SAreaFolder& area, const char* below, int flags, mode_t mode) {
  if (!KernelResolves()) return kWalk;
  const long fd = OpenBeneath(area.fd, below, flags, mode);
  if (fd >= 0) return int(fd);
  return errno == EXDEV || errno == ELOOP || errno == EAGAIN || errno == ENOSYS ? kWalk : -1;
}

// The folder holding a save-area path's last part, reached from the area's
// folder, and that part's name (empty: the path is the area's folder).
struct SWalk {
  TAreaFolder area;
  int folder = -1;
  bool owned = false;  // folder is its own descriptor, not the area's
  std::string leaf;
  SWalk() = default;
  SWalk(const SWalk&) = delete;
  SWalk& operator=(const SWalk&) = delete;
  ~SWalk() {
    if (owned) close(folder);
  }
};

// The part-by-part walk beneath the area's folder, for what the kernel does
// not resolve. It holds two descriptors whatever the depth (the area's folder
// and the folder it stands in) and the identity of each folder it passed
// through: a ".." goes to the folder it came from, checked, or fails; one
// at the area's folder goes on outside, by name, until the path comes back.
class CWalker {
 public:
  explicit CWalker(TAreaFolder area) : m_area(std::move(area)) { m_ids.emplace_back(m_area->device, m_area->inode); }
  ~CWalker() { Leave(); }
  CWalker(const CWalker&) = delete;
  CWalker& operator=(const CWalker&) = delete;

  // Walks to the path's last part; false with errno set. followLast follows
  // a link as the last part; makeFolders makes the missing folders on the way.
  bool Walk(std::string_view below, bool followLast, bool makeFolders, SWalk& out) {
    std::deque<std::string> pending;
    AddParts(below, pending);
    m_followLast = followLast;
    int turns = 0;  // links followed and parts looked at again; folders made do not count
    while (!pending.empty()) {
      std::string part = std::move(pending.front());
      pending.pop_front();
      if (part == "..") {
        // Above the area's folder the path is read on outside until it comes back.
        if (!(m_names.empty() ? FromOutside(RealParent(), pending) : Up())) return false;
        continue;
      }
      const bool last = pending.empty();
      if (last && !followLast) return Done(std::move(part), out);
      if (last) {
        struct stat info;
        if (fstatat(Top(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
          return errno == ENOENT ? Done(std::move(part), out) : false;
        }
        if (!S_ISLNK(info.st_mode)) return Done(std::move(part), out);
        if (++turns > kMaxLinks) return WalkRefused(ELOOP);
        if (!FollowLink(Top(), part.c_str(), pending)) return false;
        continue;
      }
      int next = openat(Top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0 && errno == ENOENT && makeFolders) {
        if (mkdirat(Top(), part.c_str(), 0775) != 0 && errno != EEXIST) return false;
        next = openat(Top(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
      }
      if (next < 0) {
        // Removed again since it was made: looked at again.
        if (errno != ENOENT || !makeFolders || ++turns > kMaxLinks) return false;
        pending.push_front(std::move(part));
        continue;
      }
      struct stat info;
      if (fstat(next, &info) != 0) {
        const int error = errno;
        close(next);
        return WalkRefused(error);
      }
      if (S_ISLNK(info.st_mode)) {
        const bool followed = ++turns <= kMaxLinks ? FollowLink(next, "", pending) : WalkRefused(ELOOP);
        const int error = errno;
        close(next);
        if (!followed) return WalkRefused(error);
        continue;
      }
      if (!S_ISDIR(info.st_mode)) {
        close(next);
        return WalkRefused(ENOTDIR);
      }
      Enter(next, std::move(part), info);
    }
    return Done(std::string(), out);
  }

 private:
  int Top() const { return m_at >= 0 ? m_at : m_area->fd; }
  void Leave() {
    if (m_at >= 0) close(m_at);
    m_at = -1;
  }
  void Enter(int folder, std::string name, const struct stat& info) {
    Leave();
    m_at = folder;
    m_names.push_back(std::move(name));
    m_ids.emplace_back(info.st_dev, info.st_ino);
  }
  void ToArea() {
    Leave();
    m_names.clear();
    m_ids.resize(1);
  }
  // To the folder the walk came from (below the area's folder): the kernel's
  // ".." when it still is that folder (a folder moved meanwhile fails: it
  // may lead anywhere).
  bool Up() {
    if (m_names.size() == 1) {
      ToArea();
      return true;
    }
    const int parent = openat(Top(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return false;
    const std::pair<dev_t, ino_t> expected = m_ids[m_ids.size() - 2];
    struct stat info;
    if (fstat(parent, &info) != 0 || info.st_dev != expected.first || info.st_ino != expected.second) {
      close(parent);
      return WalkRefused(EXDEV);
    }
    Leave();
    m_at = parent;
    m_names.pop_back();
    m_ids.pop_back();
    return true;
  }
  bool Done(std::string leaf, SWalk& out) {
    out.area = m_area;
    out.folder = Top();
    out.owned = m_at >= 0;
    m_at = -1;
    out.leaf = std::move(leaf);
    return true;
  }

  const std::string& RealRoot() {
    if (m_realRoot.empty()) {
      m_realRoot = Path_Real(m_area->path);
      if (!m_realRoot.empty() && m_realRoot.back() != '/') m_realRoot += '/';
    }
    return m_realRoot;
  }
  // The real path of the folder above the area's; empty when the area's has none.
  std::string RealParent() {
    if (RealRoot().size() < 2) return {};
    return m_realRoot.substr(0, std::max<size_t>(m_realRoot.rfind('/', m_realRoot.size() - 2), 1));
  }

  // Puts a link's target (the link `name` in `folder`) before the parts
  // still to walk, to be read as the kernel reads it: a relative one from
  // the link's folder (its ".." parts through the folders the walk came
  // from, and past the area's folder outside), an absolute one from the
  // area's folder where it names it (by its configured or its real path),
  // else from the root, outside.
  bool FollowLink(int folder, const char* name, std::deque<std::string>& pending) {
    std::string target(kMaxPathLength + 1, '\0');
    const ssize_t length = readlinkat(folder, name, target.data(), target.size());
    if (length < 0) return false;
    if (size_t(length) >= target.size()) return WalkRefused(ENAMETOOLONG);
    target.resize(size_t(length));
    if (target.empty()) return WalkRefused(ENOENT);
    if (target[0] != '/') {
      AddParts(target, pending);
      return true;
    }
    std::string below;
    if (Inside(target, m_area->path, below) || (!RealRoot().empty() && Inside(target, m_realRoot, below))) {
      ToArea();
      AddParts(below, pending);
      return true;
    }
    AddParts(target, pending);
    return FromOutside("/", pending);
  }

  // Reads the parts still to walk on from a folder outside the area (`at`,
  // its real path) until the path comes back into the area, where the walk
  // goes on from the area's folder: a link's whole path is followed when it
  // comes back, however it is written (`par/save/slot.txt` with `par` a link
  // to the folder above the area's). Outside, each folder is named by its
  // real path (realpath: a ".." goes where the kernel takes it) and nothing
  // is opened. A path that ends outside leads out (EXDEV).
  bool FromOutside(std::string at, std::deque<std::string>& pending) {
    if (at.empty() || RealRoot().empty()) return WalkRefused(EXDEV);
    std::string below;
    while (!pending.empty()) {
      std::string part = std::move(pending.front());
      pending.pop_front();
      if (part == "..") {
        at.resize(std::max<size_t>(at.rfind('/'), 1));
      } else {
        if (at.back() != '/') at += '/';
        at += part;
        if (!Inside(at, m_realRoot, below)) {
          // The last part is named, not followed, where the use does not follow it.
          if (pending.empty() && !m_followLast) return WalkRefused(EXDEV);
          at = Path_Real(at);
          if (at.empty()) return WalkRefused(EXDEV);
        }
      }
      if (Inside(at, m_realRoot, below)) {
        ToArea();
        AddParts(below, pending);
        return true;
      }
    }
    return WalkRefused(EXDEV);
  }

  static bool Inside(const std::string& target, const std::string& root, std::string& below) {
    if (!Below(target, root)) return false;
    below = target.size() > root.size() ? target.substr(root.size()) : std::string();
    return true;
  }

  TAreaFolder m_area;
  int m_at = -1;  // the folder the walk stands in; -1: the area's folder
  std::vector<std::string> m_names;            // the folders below the area's, as walked
  std::vector<std::pair<dev_t, ino_t>> m_ids;  // the area's folder and each of them
  std::string m_realRoot;
  bool m_followLast = true;
};

// A save-area path's area folder (now) and the part below it.
struct SPlace {
  TAreaFolder area;
  const char* below = "";
  bool Find(const char* path) {
    area = AreaFolder(SaveRoot());
    if (area == nullptr) return false;
    below = std::string_view(path).size() > area->path.size() ? path + area->path.size() : "";
    return true;
  }
};

bool WalkTo(const SPlace& place, bool followLast, bool makeFolders, SWalk& out) {
  if (Reported()) std::fprintf(stderr, "area: walk of %s\n", place.below);
  CWalker walker(place.area);
  return walker.Walk(place.below, followLast, makeFolders, out);
}

// The folder holding the path's last part (links on the way followed while
// they stay inside): the kernel's resolution of the folder part, else the walk.
bool FolderOf(const SPlace& place, bool makeFolders, SWalk& out) {
  const std::string_view below = place.below;
  const size_t slash = below.rfind('/');
  const std::string_view leaf = slash == std::string_view::npos ? below : below.substr(slash + 1);
  if (!leaf.empty() && leaf != "." && leaf != "..") {
    if (slash == std::string_view::npos) {
      out.area = place.area;
      out.folder = place.area->fd;
      out.leaf = leaf;
      return true;
    }
    const int folder = Resolved(*place.area, std::string(below.substr(0, slash)).c_str(), O_PATH | O_DIRECTORY, 0);
    if (folder >= 0) {
      out.area = place.area;
      out.folder = folder;
      out.owned = true;
      out.leaf = leaf;
      return true;
    }
    if (folder != kWalk && !(makeFolders && errno == ENOENT)) return false;
  }
  return WalkTo(place, false, makeFolders, out);
}

int StatBelow(const SPlace& place, struct stat* info, bool followLast) {
  if (place.below[0] == '\0') return fstat(place.area->fd, info);
  // A name in the area's folder itself is looked at there, unless it is a link to follow.
  const std::string_view below = place.below;
  if (below.find('/') == std::string_view::npos && below != "." && below != ".." && KernelResolves()) {
    const int answer = fstatat(place.area->fd, place.below, info, AT_SYMLINK_NOFOLLOW);
    if (answer != 0 || !followLast || !S_ISLNK(info->st_mode)) return answer;
  }
  const int fd = Resolved(*place.area, place.below, O_PATH | (followLast ? 0 : O_NOFOLLOW), 0);
  if (fd >= 0) {
    const int answer = fstat(fd, info);
    close(fd);
    return answer;
  }
  if (fd != kWalk) return -1;
  for (int turn = 0; turn <= kMaxLinks; ++turn) {
    SWalk at;
    if (!WalkTo(place, followLast, false, at)) return -1;
    if (at.leaf.empty()) return fstat(at.folder, info);
    if (fstatat(at.folder, at.leaf.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!followLast || !S_ISLNK(info->st_mode)) return 0;
  }
  errno = ELOOP;
  return -1;
}

// mkdir -p by name: the area's own folder, trusted as configured.
bool MakeFoldersByName(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash != std::string::npos && slash > 0) MakeFoldersByName(path.substr(0, slash));
  return mkdir(path.c_str(), 0775) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

// A use of a save-area path, in the folder at the configured path now (-1
// with errno set when it fails).
template <typename TUse>
int InArea(const char* path, TUse use) {
  SPlace place;
  if (!place.Find(path)) return -1;
  return use(place);
}

}  // namespace

bool Area_Holds(std::string_view path) { return Below(path, SaveRoot()); }

int Area_Open(const char* path, int flags, mode_t mode) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return open(path, flags | O_CLOEXEC, mode);
  return InArea(path, [&](const SPlace& place) {
    if (place.below[0] == '\0') return openat(place.area->fd, ".", (flags & ~O_CREAT) | O_CLOEXEC);
    const int resolved = Resolved(*place.area, place.below, flags, mode);
    if (resolved != kWalk) return resolved;
    const bool follow = (flags & O_NOFOLLOW) == 0;
    for (int turn = 0; turn <= kMaxLinks; ++turn) {
      SWalk at;
      if (!WalkTo(place, follow, false, at)) return -1;
      const int fd = at.leaf.empty() ? openat(at.folder, ".", (flags & ~O_CREAT) | O_CLOEXEC)
                                     : openat(at.folder, at.leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
      // A link put at the last part since the walk: walked in turn.
      if (fd >= 0 || errno != ELOOP || !follow) return fd;
    }
    errno = ELOOP;
    return -1;
  });
}

int Area_Stat(const char* path, struct stat* info, bool followLast) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return followLast ? stat(path, info) : lstat(path, info);
  return InArea(path, [&](const SPlace& place) { return StatBelow(place, info, followLast); });
}

int Area_Remove(const char* path) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return std::remove(path);
  return InArea(path, [](const SPlace& place) {
    SWalk at;
    if (!FolderOf(place, false, at)) return -1;
    if (at.leaf.empty()) {
      errno = EBUSY;
      return -1;
    }
    if (unlinkat(at.folder, at.leaf.c_str(), 0) == 0) return 0;
    return errno == EISDIR ? unlinkat(at.folder, at.leaf.c_str(), AT_REMOVEDIR) : -1;
  });
}

int Area_Rename(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(from) && !Area_Holds(to)) return std::rename(from, to);
  if (!Area_Holds(from) || !Area_Holds(to)) {
    errno = EXDEV;
    return -1;
  }
  return InArea(from, [to](const SPlace& sourcePlace) {
    SPlace targetPlace;
    targetPlace.area = sourcePlace.area;
    targetPlace.below = std::string_view(to).size() > targetPlace.area->path.size() ? to + targetPlace.area->path.size() : "";
    SWalk source, target;
    if (!FolderOf(sourcePlace, false, source) || !FolderOf(targetPlace, false, target)) return -1;
    if (source.leaf.empty() || target.leaf.empty()) {
      errno = EBUSY;
      return -1;
    }
    return renameat(source.folder, source.leaf.c_str(), target.folder, target.leaf.c_str());
  });
}

bool Area_MakeFolders(const char* path) {
  if (path == nullptr || !Area_Holds(path)) return false;
  SPlace place;
  // The area's folder is made again when it is missing.
  if (!place.Find(path) && (errno != ENOENT || !MakeFoldersByName(std::string(SaveRoot())) || !place.Find(path)))
    return false;
  if (place.below[0] == '\0') return true;
  struct stat info;
  if (StatBelow(place, &info, true) == 0) return S_ISDIR(info.st_mode);
  SWalk at;
  if (!FolderOf(place, true, at)) return false;
  if (at.leaf.empty() || mkdirat(at.folder, at.leaf.c_str(), 0775) == 0) return true;
  return errno == EEXIST && StatBelow(place, &info, true) == 0 && S_ISDIR(info.st_mode);
}

bool Area_ResolvesInside(std::string_view path, std::string_view root) {
  if (!Below(path, root) || path.size() <= root.size() || !KernelResolves()) return false;
  const std::string below(path.substr(root.size()));
  // Three parts or fewer: a look at each by name costs no more.
  if (std::count(below.begin(), below.end(), '/') < 3) return false;
  TAreaFolder area;
  int folder = -1;
  if (root == SaveRoot()) {
    area = AreaFolder(root);
    if (area == nullptr) return false;
    folder = area->fd;
  } else {
    folder = open(std::string(root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
  }
  bool inside = false;
  const long fd = OpenBeneath(folder, below.c_str(), O_PATH, 0);
  if (fd >= 0) {
    close(int(fd));
    inside = true;
  } else if (errno == ENOENT) {
    // Nothing at the last part (not even a dangling link), its folder resolved beneath.
    const size_t slash = below.rfind('/');
    const long parent = OpenBeneath(folder, below.substr(0, slash).c_str(), O_PATH | O_DIRECTORY, 0);
    struct stat info;
    if (parent >= 0) {
      inside = fstatat(int(parent), below.c_str() + slash + 1, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
      close(int(parent));
    }
  }
  if (area == nullptr) close(folder);
  return inside;
}

int Area_OpenFolderOf(const char* path, bool makeFolders, std::string& leaf) {
  leaf.clear();
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) {
    const std::string_view text(path);
    const size_t slash = text.rfind('/');
    if (slash == std::string_view::npos || slash + 1 == text.size()) {
      errno = slash == std::string_view::npos ? ENOENT : EISDIR;
      return -1;
    }
    const std::string folder = slash == 0 ? std::string("/") : std::string(text.substr(0, slash));
    if (makeFolders) MakeFoldersByName(folder);
    const int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) leaf = text.substr(slash + 1);
    return fd;
  }
  SPlace place;
  // The area's folder is made again when it is missing.
  if (!place.Find(path) &&
      (!makeFolders || errno != ENOENT || !MakeFoldersByName(std::string(SaveRoot())) || !place.Find(path)))
    return -1;
  SWalk at;
  if (!FolderOf(place, makeFolders, at)) return -1;
  if (at.leaf.empty()) {
    errno = EISDIR;
    return -1;
  }
  int fd = at.folder;
  if (at.owned) at.owned = false;  // handed over
  else fd = fcntl(at.folder, F_DUPFD_CLOEXEC, 0);
  if (fd >= 0) leaf = std::move(at.leaf);
  return fd;
}
