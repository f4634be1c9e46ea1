// Runs a command under a seccomp filter that answers every openat2 call
// with an error, as an older kernel (ENOSYS) or a container's filter
// (EPERM) does: refuse_openat2 ENOSYS|EPERM PROGRAM [ARGUMENTS...]. The
// filter (no new privileges, then a raw BPF program) is kept across the
// exec and by every process the command starts; every other call is let
// through. The tests run vantor under it to show the save area's paths
// walked part by part where the kernel refuses to resolve them.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "refuse_openat2: no audit architecture for this machine"
#endif

int main(int argc, char** argv) {
  const int error = argc >= 3 && std::strcmp(argv[1], "ENOSYS") == 0 ? ENOSYS
                    : argc >= 3 && std::strcmp(argv[1], "EPERM") == 0 ? EPERM
                                                                     : 0;
  if (error == 0) {
    std::fprintf(stderr, "usage: refuse_openat2 ENOSYS|EPERM PROGRAM [ARGUMENTS...]\n");
    return 127;
  }
  // A call of another architecture than this program's is let through: it
  // is none of the runner's.
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (unsigned(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter = {static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    std::fprintf(stderr, "refuse_openat2: cannot set the filter: %s\n", std::strerror(errno));
    return 127;
  }
  execvp(argv[2], argv + 2);
  std::fprintf(stderr, "refuse_openat2: cannot run %s: %s\n", argv[2], std::strerror(errno));
  return 127;
}
