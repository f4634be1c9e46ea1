// A file or a folder the player cannot change, as one left by a run under
// another user is: without write permission, or (running as root, which
// permissions do not stop) with the immutable flag.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// Made unwritable for the object's life, given back at its end. Nothing is
// taken on trust: a write there (a file made in the folder, the file opened
// for writing) must fail, else the place is given back and Made() is false.
class CUnwritablePlace {
 public:
  explicit CUnwritablePlace(const std::string& path) : m_path(path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    const bool folder = S_ISDIR(info.st_mode);
    if (geteuid() != 0) {
      m_how = chmod(path.c_str(), folder ? 0555 : 0444) == 0 ? kMode : kNone;
      m_mode = info.st_mode & 07777;
    } else if (std::system(("chattr +i '" + path + "' 2>/dev/null").c_str()) == 0) {
      m_how = kImmutable;
    }
    if (m_how == kNone) return;
    const std::string probe = folder ? path + "/probe" : path;
    const int fd = open(probe.c_str(), folder ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY | O_APPEND, 0644);
    if (fd >= 0) {
      close(fd);
      if (folder) std::remove(probe.c_str());
      Restore();
    }
  }
  ~CUnwritablePlace() { Restore(); }
  CUnwritablePlace(const CUnwritablePlace&) = delete;
  CUnwritablePlace& operator=(const CUnwritablePlace&) = delete;
  bool Made() const { return m_how != kNone; }

 private:
  void Restore() {
    if (m_how == kMode) chmod(m_path.c_str(), m_mode);
    if (m_how == kImmutable && std::system(("chattr -i '" + m_path + "' 2>/dev/null").c_str()) != 0)
      ADD_FAILURE() << "could not clear the immutable flag of " << m_path;
    m_how = kNone;
  }
  enum { kNone, kMode, kImmutable } m_how = kNone;
  mode_t m_mode = 0755;
  std::string m_path;
};
