// Makes chosen file calls fail, for tests of what a failure leaves behind. Loaded into a
// program with LD_PRELOAD, or linked into a test, it stands in front of the C library's
// read, write, fsync, syncfs, ftruncate and fallocate (and their variants) and fails the N-th call
// made on a file whose path matches a pattern, as VELLUMTRIM_FAULT says (see
// fault_injection.h). Calls on other files, and every call while nothing is armed, go
// straight through.
#include "support/fault_injection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum TCall {
  kRead,
  kWrite,
  kFsync,
  kFtruncate,
  kFallocate,
  kCopy,
  kClose,
  kRename,
  kSyncfs,
  kCalls
};
constexpr const char* kCallNames[kCalls] = {"read", "write", "fsync",  "ftruncate", "fallocate",
                                            "copy", "close", "rename", "syncfs"};

// What happens to the chosen call: it fails with `error`; or (error 0) it moves only half
// of its bytes, or, for a read with `end`, none, as at the end of the file; or, with `swap`,
// it goes through, and then the file's name is given to another file, as another user with
// the right to change the folder could do.
struct TRule {
  TCall call = kCalls;
  long at = 0;           // the N-th matching call, from 1
  bool lasting = false;  // ... and every one after it
  int error = 0;
  bool end = false;
  bool swap = false;
  bool append = false;
  bool kill = false;
  char pattern[512] = {};
};

constexpr int kMaxRules = 4;
TRule g_rules[kMaxRules];
std::atomic<int> g_ruleCount{0};
std::atomic<long> g_counts[kCalls];

void Arm(const char* faults) {
  g_ruleCount = 0;
  for (auto& count : g_counts) count = 0;
  if (faults == nullptr) return;
  int rules = 0;
  for (const char* p = faults; *p != '\0' && rules < kMaxRules;) {
    char call[16] = {}, at[32] = {}, action[16] = {};
    TRule& rule = g_rules[rules];
    int used = 0;
    if (std::sscanf(p, " %15s %31s %15s %511[^;]%n", call, at, action, rule.pattern, &used) < 4) {
      break;
    }
    p += used;
    if (*p == ';') ++p;
    for (int c = 0; c < kCalls; ++c) {
      if (std::strcmp(call, kCallNames[c]) == 0) rule.call = static_cast<TCall>(c);
    }
    rule.at = std::strtol(at, nullptr, 10);
    rule.lasting = std::strchr(at, '+') != nullptr;
    rule.end = std::strcmp(action, "end") == 0;
    rule.swap = std::strcmp(action, "swap") == 0;
    rule.append = std::strcmp(action, "append") == 0;
    rule.kill = std::strcmp(action, "kill") == 0;
    const bool passes = rule.end || rule.swap || rule.append || rule.kill;
    rule.error = passes || std::strcmp(action, "short") == 0 ? 0 : std::atoi(action);
    if (rule.call != kCalls) ++rules;
  }
  g_ruleCount = rules;
}

__attribute__((constructor)) void ArmFromEnvironment() { Arm(std::getenv("VELLUMTRIM_FAULT")); }

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The path of the file of the last chosen call.
thread_local char g_chosenPath[4096];

bool Wanted(TCall call) {
  const int rules = g_ruleCount.load();
  bool wanted = false;
  for (int i = 0; i < rules; ++i) wanted = wanted || g_rules[i].call == call;
  return wanted;
}

const TRule* ChosenFor(TCall call, const char* path);

// The rule for this call on fd, or nullptr to let it through.
const TRule* Chosen(TCall call, int fd) {
  if (!Wanted(call)) return nullptr;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char* const path = g_chosenPath;
  const ssize_t length = readlink(link, path, sizeof g_chosenPath - 1);
  if (length <= 0) return nullptr;
  path[length] = '\0';
  return ChosenFor(call, path);
}

// What another writer appends to a file.
constexpr char kAnotherWritersLine[] = "another writer's line\r\n";

// Appends kAnotherWritersLine to the file at `path`, as another program would.
void AppendAnotherWritersLine(const char* path) {
  static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const int fd = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  if (realWrite(fd, kAnotherWritersLine, sizeof kAnotherWritersLine - 1) < 0) {
    // The test sees the file without the line.
  }
  close(fd);
}

// The rule for this call on the file at `path` (the chosen path), or nullptr; a rule that
// kills the process does so here, and one that appends to an open file appends here.
const TRule* ChosenFor(TCall call, const char* path) {
  const TRule* rule = nullptr;
  if (path != g_chosenPath) {
    std::snprintf(g_chosenPath, sizeof g_chosenPath, "%s", path);
    path = g_chosenPath;
  }
  const int rules = g_ruleCount.load();
  bool matched = false;
  for (int i = 0; i < rules; ++i) {
    matched = matched || (g_rules[i].call == call && fnmatch(g_rules[i].pattern, path, 0) == 0);
  }
  if (!matched) return nullptr;
  const long count = ++g_counts[call];
  for (int i = 0; i < rules && rule == nullptr; ++i) {
    const TRule& candidate = g_rules[i];
    if (candidate.call == call &&
        (count == candidate.at || (candidate.lasting && count > candidate.at))) {
      rule = &candidate;
    }
  }
  if (rule != nullptr && rule->kill) raise(SIGKILL);
  if (rule != nullptr && rule->append && call != kRename) AppendAnotherWritersLine(path);
  return rule;
}

std::size_t Half(std::size_t bytes) { return bytes > 1 ? bytes / 2 : bytes; }

// Whether the chosen call goes through as asked, its rule having done what it does beside it.
bool GoesThrough(const TRule* rule) { return rule->append; }

// What another user puts in the place of a swapped file.
constexpr char kStrangersText[] = "a stranger's text\r\n";

// Moves the file of the last chosen call to its name with ".moved" added, and puts a new
// file holding kStrangersText at its name.
void SwapChosenFile() {
  static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
  const std::string path = g_chosenPath;
  if (rename(path.c_str(), (path + ".moved").c_str()) != 0) return;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  if (realWrite(fd, kStrangersText, sizeof kStrangersText - 1) < 0) {
    // The test sees the file short of the text.
  }
  close(fd);
}

}  // namespace

extern "C" {

void VellumtrimArmFaults(const char* faults) { Arm(faults); }

ssize_t read(int fd, void* buffer, size_t bytes) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (const TRule* rule = Chosen(kRead, fd); rule && !GoesThrough(rule)) {
    if (rule->end) return 0;
    if (rule->error != 0) return errno = rule->error, -1;
    bytes = Half(bytes);
  }
  return real(fd, buffer, bytes);
}

ssize_t __read_chk(int fd, void* buffer, size_t bytes, size_t) { return read(fd, buffer, bytes); }

ssize_t pread(int fd, void* buffer, size_t bytes, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (const TRule* rule = Chosen(kRead, fd); rule && !GoesThrough(rule)) {
    if (rule->end) return 0;
    if (rule->error != 0) return errno = rule->error, -1;
    bytes = Half(bytes);
  }
  return real(fd, buffer, bytes, offset);
}

ssize_t pread64(int fd, void* buffer, size_t bytes, off_t offset) {
  return pread(fd, buffer, bytes, offset);
}

ssize_t write(int fd, const void* buffer, size_t bytes) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (const TRule* rule = Chosen(kWrite, fd); rule && !GoesThrough(rule)) {
    if (rule->error != 0) return errno = rule->error, -1;
    bytes = Half(bytes);
  }
  return real(fd, buffer, bytes);
}

ssize_t pwrite(int fd, const void* buffer, size_t bytes, off_t offset) {
  static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (const TRule* rule = Chosen(kWrite, fd); rule && !GoesThrough(rule)) {
    if (rule->error != 0) return errno = rule->error, -1;
    bytes = Half(bytes);
  }
  return real(fd, buffer, bytes, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t bytes, off_t offset) {
  return pwrite(fd, buffer, bytes, offset);
}

int fsync(int fd) {
  static const auto real = Next<int (*)(int)>("fsync");
  if (const TRule* rule = Chosen(kFsync, fd); rule && !GoesThrough(rule)) {
    if (!rule->swap) return errno = rule->error ? rule->error : EIO, -1;
    const int result = real(fd);
    SwapChosenFile();
    return result;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static const auto real = Next<int (*)(int)>("fdatasync");
  if (const TRule* rule = Chosen(kFsync, fd)) return errno = rule->error ? rule->error : EIO, -1;
  return real(fd);
}

// Counted on the file whose descriptor names the file system.
int syncfs(int fd) {
  static const auto real = Next<int (*)(int)>("syncfs");
  if (const TRule* rule = Chosen(kSyncfs, fd)) return errno = rule->error ? rule->error : EIO, -1;
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  static const auto real = Next<int (*)(int, off_t)>("ftruncate");
  if (const TRule* rule = Chosen(kFtruncate, fd); rule && !GoesThrough(rule)) {
    return errno = rule->error ? rule->error : EIO, -1;
  }
  return real(fd, length);
}

int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
  if (const TRule* rule = Chosen(kFallocate, fd); rule && !GoesThrough(rule)) {
    return errno = rule->error ? rule->error : ENOSPC, -1;
  }
  return real(fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off_t offset, off_t length) {
  return fallocate(fd, mode, offset, length);
}

// The descriptor is closed all the same, as the kernel does with a close that reports an error.
int close(int fd) {
  static const auto real = Next<int (*)(int)>("close");
  const TRule* rule = Chosen(kClose, fd);
  const int result = real(fd);
  if (rule != nullptr && !GoesThrough(rule)) return errno = rule->error ? rule->error : EIO, -1;
  return result;
}

// Counted on the file renamed, by the path as given. A "swap" gives the name renamed from to
// another file first; an "append" adds a line to the file that the rename replaces first.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (Wanted(kRename)) {
    if (const TRule* rule = ChosenFor(kRename, from)) {
      if (rule->swap && fromFolder == AT_FDCWD) SwapChosenFile();
      if (rule->append && toFolder == AT_FDCWD) AppendAnotherWritersLine(to);
      if (rule->error != 0) return errno = rule->error, -1;
    }
  }
  return real(fromFolder, from, toFolder, to, flags);
}

// Counted on the file copied from.
ssize_t copy_file_range(int from, off64_t* fromOffset, int to, off64_t* toOffset, size_t bytes,
                        unsigned flags) {
  static const auto real =
      Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
  if (const TRule* rule = Chosen(kCopy, from); rule && !GoesThrough(rule)) {
    if (rule->end) return 0;
    if (rule->error != 0) return errno = rule->error, -1;
    bytes = Half(bytes);
  }
  return real(from, fromOffset, to, toOffset, bytes, flags);
}

}  // extern "C"
