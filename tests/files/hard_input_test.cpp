// Inputs at the edges of what the machine offers: little memory, huge and sparse files, a
// file that delivers fewer bytes than its size.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "core/errors.h"
#include "files/line_file.h"
#include "support/little_memory.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

TEST(HardInputTest, ATextTooBigForMemoryFailsAndKeepsTheList) {
  if (!kAddressSpaceIsLimitable) GTEST_SKIP() << "address space cannot be limited here";
  TTemporaryFolder folder;
  const std::string path = folder.Path("big.txt");
  ASSERT_EQ(truncate((WriteBytes(path, "x\r\n"), path.c_str()), 512 << 20), 0);
  const int status = RunWithLittleMemory(64 << 20, [&] {
    TLineList list;
    list.ReplaceAll({"kept"});
    try {
      LoadLinesFromFile(list, path);
    } catch (const EOutOfResources& error) {
      if (std::string(error.what()) != "Unable to insert a line") return 2;
      return list.LineCount() == 1 && list.GetLine(0) == "kept" ? 0 : 3;
    }
    return 4;
  });
  EXPECT_EQ(status, 0);
}

TEST(HardInputTest, ALineTableTooBigForMemoryKeepsTheLinesStoredBefore) {
  if (!kAddressSpaceIsLimitable) GTEST_SKIP() << "address space cannot be limited here";
  TTemporaryFolder folder;
  const std::string path = folder.Path("many.txt");
  WriteBytes(path, std::string(48 << 20, '\n'));  // 48 Mi empty lines need 768 MiB of table
  const int status = RunWithLittleMemory(256 << 20, [&] {
    TLineList list;
    try {
      LoadLinesFromFile(list, path);
    } catch (const EOutOfResources& error) {
      if (std::string(error.what()) != "Unable to insert a line") return 2;
      if (list.LineCount() == 0 || list.GetLine(list.LineCount() - 1) != "") return 3;
      list.Clear();  // the list goes on working
      list.ReplaceAll({"after"});
      return list.GetLine(0) == "after" ? 0 : 5;
    }
    return 4;
  });
  EXPECT_EQ(status, 0);
}

// Runs `body` in a child process; its exit status, and its peak resident memory in KiB.
int RunMeasured(const std::function<int()>& body, long& peakKiB) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return -1;
  peakKiB = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Its text ends at its first 0 byte, after "head": the rest is read through for the count of
// the bytes the lines do not hold, and not held. The load takes the memory of its text, not
// of the file, so that a busy machine has no reason to stop it.
TEST(HardInputTest, AFileOfMoreThanTwoGibibytesLoadsWhole) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("sparse.txt");
  WriteBytes(path, "head\r\n");
  const off_t size = (off_t{5} << 29) - 4;  // 2.5 GiB, mostly a hole read as 0 bytes
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "tail", 4, size), 4);
    close(fd);
  }
  long peakKiB = 0;
  const int status = RunMeasured(
      [&] {
        TLineList list;
        const TLoadedForm form = LoadLinesAndForm(list, path, {});
        if (list.LineCount() != 1 || list.GetLine(0) != "head") return 2;
        if (form.zeroAt != 6u || form.bytesAfterZero != static_cast<std::uint64_t>(size) - 3) {
          return 3;
        }
        return 0;
      },
      peakKiB);
  EXPECT_EQ(status, 0) << "2: the lines, 3: where the 0 byte is and the bytes after it";
  EXPECT_LT(peakKiB, 1024 * 1024) << "the memory of the file's size, 2.5 GiB";
}

TEST(HardInputTest, AHundredMegabyteLineSurvivesARoundTrip) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("long.txt");
  std::string line(100 << 20, 'w');
  line[12345] = '\xE9';
  WriteBytes(path, "first\n" + line + "\nlast");
  TLineList list;
  LoadLinesFromFile(list, path);
  ASSERT_EQ(list.LineCount(), 3);
  EXPECT_TRUE(list.LineAt(1) == line);
  SaveLinesToFile(list, path);
  EXPECT_TRUE(ReadBytes(path) == "first\r\n" + line + "\r\nlast\r\n");
}

// sysfs files report a size of a page and deliver only their short text, without an error.
// A read that fails is an error, never the end of the text: fault_test.cpp shows both.
TEST(HardInputTest, AShortReadWithoutAnErrorUsesTheBytesDelivered) {
  const std::string path = "/sys/devices/system/cpu/online";
  const std::string text = ReadBytes(path);
  struct stat status {};
  if (text.empty() || stat(path.c_str(), &status) != 0 ||
      static_cast<std::size_t>(status.st_size) <= text.size()) {
    GTEST_SKIP() << "no file here that reports more than it delivers";
  }
  TLineList list;
  LoadLinesFromFile(list, path);
  ASSERT_EQ(list.LineCount(), 1);
  EXPECT_EQ(list.GetLine(0) + "\n", text);
}

}  // namespace
