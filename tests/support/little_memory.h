#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Runs `body` in a child process whose address space is limited to `extraBytes` above what
// it uses already, and returns the child's exit status.
inline int RunWithLittleMemory(std::size_t extraBytes, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    std::size_t used = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      unsigned long pages = 0;
      if (std::fscanf(statm, "%lu", &pages) == 1) used = pages * 4096UL;
      std::fclose(statm);
    }
    const rlimit limit{used + extraBytes, used + extraBytes};
    setrlimit(RLIMIT_AS, &limit);
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory needs all of it.
inline constexpr bool kAddressSpaceIsLimitable = false;
#else
inline constexpr bool kAddressSpaceIsLimitable = true;
#endif
