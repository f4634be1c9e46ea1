// Runs a command and writes the largest resident size it reached, in KiB,
// to a file: peak_child [--stack BYTES] FILE PROGRAM [ARGUMENTS...], the
// command with its stack limited to BYTES when given. The tests' runs of
// vantor go through it (RunProgram, run_vantor.h): a process forked from a
// test program and then made another program by exec is charged, in the
// peak its parent's wait reports, the resident size of the test program it
// was forked from (Linux keeps the larger of the two), so a test program of
// a few hundred MiB hid every smaller peak of its children. This program is
// small and built without sanitizers: what it forks and runs starts from its
// size. It ends as the command ended, with its status or by its signal.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  rlim_t stackBytes = 0;
  if (argc >= 3 && std::strcmp(argv[1], "--stack") == 0) {
    stackBytes = std::strtoull(argv[2], nullptr, 10);
    argc -= 2;
    argv += 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: peak_child [--stack BYTES] FILE PROGRAM [ARGUMENTS...]\n");
    return 127;
  }
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    if (stackBytes > 0) {
      struct rlimit limit = {stackBytes, stackBytes};
      setrlimit(RLIMIT_STACK, &limit);
    }
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 127;
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
  }
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
