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

// Whether the address sanitizer runs in the tests, whose own memory then counts in every
// measure and limit of a process's memory.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitized = false;
#endif
// The sanitizer's shadow memory needs all of the address space.
inline constexpr bool kAddressSpaceIsLimitable = !kAddressSanitized;
