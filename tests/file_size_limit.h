// A full disk in-process: the file size limit (RLIMIT_FSIZE, its signal
// ignored) makes every write past the bytes fail with EFBIG, as a disk that
// runs out of room fails a write.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <utility>

// Runs what with files limited to the bytes, then puts the limit and the
// signal's handling back; answers what what answers.
template <typename Call>
auto WithFileSizeLimit(rlim_t bytes, Call&& what) {
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = bytes;
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  auto answer = std::forward<Call>(what)();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  return answer;
}
