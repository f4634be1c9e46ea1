#include "foundation/area_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

#include "foundation/file_layer.h"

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

void AddParts(std::string_view text, std::deque<std::string>& parts) {
  std::vector<std::string> found;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") found.emplace_back(part);
    start = end + 1;
  }
  parts.insert(parts.begin(), found.begin(), found.end());
}

// The folder holding a save-area path's last part, reached from the area's
// folder, and that part's name (empty: the path is the area's folder).
struct SWalk {
  int folder = -1;
  std::string leaf;
  SWalk() = default;
  SWalk(const SWalk&) = delete;
  SWalk& operator=(const SWalk&) = delete;
  ~SWalk() {
    if (folder >= 0) close(folder);
  }
};

// The area's folder, opened once and kept (a copy of the descriptor for
// each walk); opened again when the prefix changes or the folder was
// removed (a new one made in its place is the area).
int OpenRoot(const std::string& root) {
  static std::mutex guard;
  static std::string opened;
  static int descriptor = -1;
  const std::lock_guard<std::mutex> lock(guard);
  struct stat info;
  if (descriptor >= 0 && (opened != root || fstat(descriptor, &info) != 0 || info.st_nlink == 0)) {
    close(descriptor);
    descriptor = -1;
  }
  if (descriptor < 0) {
    descriptor = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    opened = root;
  }
  return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

class CWalker {
 public:
  explicit CWalker(std::string_view root) : m_root(root) {}
  ~CWalker() { Release(0); }

  // Walks to the path's last part; false with errno set. followLast follows
  // a link as the last part; makeFolders makes the missing folders on the way.
  bool Walk(std::string_view path, bool followLast, bool makeFolders, SWalk& out) {
    const int root = OpenRoot(m_root);
    if (root < 0) return false;
    m_stack.push_back(root);
    std::deque<std::string> pending;
    if (path.size() > m_root.size()) AddParts(path.substr(m_root.size()), pending);
    int turns = 0;  // links followed and parts looked at again
    while (!pending.empty()) {
      std::string part = std::move(pending.front());
      pending.pop_front();
      if (part == "..") {
        if (m_stack.size() == 1) return Fail(EXDEV);
        Release(m_stack.size() - 1);
        continue;
      }
      const bool last = pending.empty();
      struct stat info;
      if (fstatat(Top(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT && last) return Done(std::move(part), out);
        if (errno != ENOENT || !makeFolders) return false;
        if (mkdirat(Top(), part.c_str(), 0775) != 0 && errno != EEXIST) return false;
        if (++turns > kMaxLinks) return Fail(ELOOP);
        pending.push_front(std::move(part));
        continue;
      }
      if (S_ISLNK(info.st_mode) && (!last || followLast)) {
        if (++turns > kMaxLinks) return Fail(ELOOP);
        if (!FollowLink(part, pending)) return false;
        continue;
      }
      if (last) return Done(std::move(part), out);
      if (!S_ISDIR(info.st_mode)) return Fail(ENOTDIR);
      const int next = openat(Top(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        // Changed since it was looked at: looked at again.
        if ((errno != ELOOP && errno != ENOTDIR && errno != ENOENT) || ++turns > kMaxLinks) return false;
        pending.push_front(std::move(part));
        continue;
      }
      m_stack.push_back(next);
    }
    return Done(std::string(), out);
  }

 private:
  int Top() const { return m_stack.back(); }
  void Release(size_t keep) {
    while (m_stack.size() > keep) {
      close(m_stack.back());
      m_stack.pop_back();
    }
  }
  bool Fail(int error) {
    errno = error;
    return false;
  }
  bool Done(std::string leaf, SWalk& out) {
    out.folder = m_stack.back();
    m_stack.pop_back();
    out.leaf = std::move(leaf);
    return true;
  }

  // Puts a link's target before the parts still to walk: a relative one from
  // the link's folder, an absolute one from the area's folder when it lies in
  // the area (by name, or by its real path); anything else leads out.
  bool FollowLink(const std::string& part, std::deque<std::string>& pending) {
    std::string target(kMaxPathLength + 1, '\0');
    const ssize_t length = readlinkat(Top(), part.c_str(), target.data(), target.size());
    if (length < 0) return false;
    if (size_t(length) >= target.size()) return Fail(ENAMETOOLONG);
    target.resize(size_t(length));
    if (target.empty() || target[0] != '/') {
      AddParts(target, pending);
      return true;
    }
    std::string below;
    if (!Inside(target, m_root, below)) {
      if (m_realRoot.empty()) {
        m_realRoot = Path_Real(m_root);
        if (m_realRoot.empty()) return false;
        if (m_realRoot.back() != '/') m_realRoot += '/';
      }
      if (!Inside(target, m_realRoot, below)) {
        const std::string real = Path_Real(target);
        if (real.empty() || !Inside(real, m_realRoot, below)) return Fail(EXDEV);
      }
    }
    Release(1);
    AddParts(below, pending);
    return true;
  }

  static bool Inside(const std::string& target, const std::string& root, std::string& below) {
    if (!Below(target, root)) return false;
    below = target.size() > root.size() ? target.substr(root.size()) : std::string();
    return true;
  }

  std::string m_root;
  std::string m_realRoot;
  std::vector<int> m_stack;
};

bool WalkTo(const char* path, bool followLast, bool makeFolders, SWalk& out) {
  CWalker walker(SaveRoot());
  return walker.Walk(path, followLast, makeFolders, out);
}

// mkdir -p by name: the area's own folder, trusted as configured.
bool MakeFoldersByName(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
  if (slash != std::string::npos && slash > 0) MakeFoldersByName(path.substr(0, slash));
  return mkdir(path.c_str(), 0775) == 0 || (errno == EEXIST && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

}  // namespace

bool Area_Holds(std::string_view path) { return Below(path, SaveRoot()); }

int Area_Open(const char* path, int flags, mode_t mode) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return open(path, flags | O_CLOEXEC, mode);
  const bool follow = (flags & O_NOFOLLOW) == 0;
  for (int turn = 0; turn <= kMaxLinks; ++turn) {
    SWalk at;
    if (!WalkTo(path, follow, false, at)) return -1;
    const int fd = at.leaf.empty() ? openat(at.folder, ".", (flags & ~O_CREAT) | O_CLOEXEC)
                                   : openat(at.folder, at.leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // A link put at the last part since the walk: walked in turn.
    if (fd >= 0 || errno != ELOOP || !follow) return fd;
  }
  errno = ELOOP;
  return -1;
}

int Area_Stat(const char* path, struct stat* info, bool followLast) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return followLast ? stat(path, info) : lstat(path, info);
  for (int turn = 0; turn <= kMaxLinks; ++turn) {
    SWalk at;
    if (!WalkTo(path, followLast, false, at)) return -1;
    if (at.leaf.empty()) return fstat(at.folder, info);
    if (fstatat(at.folder, at.leaf.c_str(), info, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!followLast || !S_ISLNK(info->st_mode)) return 0;
  }
  errno = ELOOP;
  return -1;
}

int Area_Remove(const char* path) {
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (!Area_Holds(path)) return std::remove(path);
  SWalk at;
  if (!WalkTo(path, false, false, at)) return -1;
  if (at.leaf.empty()) {
    errno = EBUSY;
    return -1;
  }
  if (unlinkat(at.folder, at.leaf.c_str(), 0) == 0) return 0;
  return errno == EISDIR ? unlinkat(at.folder, at.leaf.c_str(), AT_REMOVEDIR) : -1;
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
  SWalk source, target;
  if (!WalkTo(from, false, false, source) || !WalkTo(to, false, false, target)) return -1;
  if (source.leaf.empty() || target.leaf.empty()) {
    errno = EBUSY;
    return -1;
  }
  return renameat(source.folder, source.leaf.c_str(), target.folder, target.leaf.c_str());
}

bool Area_MakeFolders(const char* path) {
  if (path == nullptr || !Area_Holds(path)) return false;
  struct stat info;
  if (Area_Stat(path, &info, true) == 0) return S_ISDIR(info.st_mode);
  std::string root(SaveRoot());
  if (!MakeFoldersByName(root)) return false;
  SWalk at;
  if (!WalkTo(path, false, true, at)) return false;
  if (!at.leaf.empty() && mkdirat(at.folder, at.leaf.c_str(), 0775) != 0 && errno != EEXIST) return false;
  return Area_Stat(path, &info, true) == 0 && S_ISDIR(info.st_mode);
}

int Area_MakeTemporary(std::string& pathTemplate) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (pathTemplate.size() < 6 || pathTemplate.compare(pathTemplate.size() - 6, 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  static std::minstd_rand random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = pathTemplate.size() - 6; i < pathTemplate.size(); ++i)
      pathTemplate[i] = kLetters[random() % (sizeof kLetters - 1)];
    const int fd = Area_Open(pathTemplate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}
