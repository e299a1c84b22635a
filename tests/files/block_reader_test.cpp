// A file read ahead by several threads at once comes out in order, whole and in blocks of
// the size asked, with the file's offset where a read in order would leave it: at the end of
// the blocks handed out.

#include "files/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/posix_file.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

TEST(BlockReaderTest, ReadsAFileInOrderFromItsOffsetWithTheOffsetFollowing) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  constexpr std::size_t kBlock = 4096;
  for (const std::size_t size : {std::size_t{1}, kBlock - 1, kBlock, kBlock + 1, 9 * kBlock,
                                 9 * kBlock + 7, 40 * kBlock + 1}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    WriteBytes(path, bytes);
    for (const std::size_t from : {std::size_t{0}, std::size_t{1}, size / 2}) {
      SCOPED_TRACE(std::to_string(size) + " bytes from " + std::to_string(from));
      TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
      lseek(file.Get(), static_cast<off_t>(from), SEEK_SET);
      TBlockReader reader(file.Get(), kBlock);
      std::string read;
      for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
        EXPECT_LE(block.size(), kBlock);
        if (read.size() + block.size() < size - from) {
          EXPECT_EQ(block.size(), kBlock) << "a short block before the end";
        }
        read.append(block);
        EXPECT_EQ(lseek(file.Get(), 0, SEEK_CUR), static_cast<off_t>(from + read.size()));
      }
      EXPECT_EQ(read, bytes.substr(from));
      EXPECT_TRUE(reader.Next().empty()) << "the end stays the end";
    }
  }
}

// Read into the caller's memory, each block lies right after the one before, where it stays,
// on the threads as when asked; nothing is read past the memory's end, as of a file that grew
// after its size was asked.
TEST(BlockReaderTest, ReadsIntoTheCallersMemoryUpToItsEnd) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  constexpr std::size_t kBlock = 4096;
  for (const std::size_t size : {std::size_t{1}, kBlock, kBlock + 1, 9 * kBlock + 7}) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
    WriteBytes(path, bytes);
    for (const std::size_t capacity : {size, size - size / 3}) {
      SCOPED_TRACE(std::to_string(size) + " bytes into " + std::to_string(capacity));
      TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
      std::string memory(capacity + 1, '#');
      TBlockReadOptions options;
      options.into = memory.data();
      options.capacity = capacity;
      TBlockReader reader(file.Get(), kBlock, options);
      std::size_t read = 0;
      for (std::string_view block = reader.Next(); !block.empty(); block = reader.Next()) {
        EXPECT_EQ(block.data(), memory.data() + read);
        read += block.size();
      }
      EXPECT_EQ(read, capacity);
      EXPECT_EQ(memory, bytes.substr(0, capacity) + "#");
    }
  }
}

// Given up part way, as a stream that fails does: the threads reading ahead end with it.
TEST(BlockReaderTest, StopsWhenGivenUpPartWay) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, std::string(100 * 512, 'x'));
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  for (int round = 0; round < 20; ++round) {
    lseek(file.Get(), 0, SEEK_SET);
    TBlockReader reader(file.Get(), 512);
    for (int i = 0; i < round; ++i) EXPECT_EQ(reader.Next().size(), 512U);
  }
}

// The first 0 byte of each block is found with it, by the thread that read it or when asked
// (a pipe), so that the taker of the blocks need not look again.
TEST(BlockReaderTest, TellsWhereEachBlockHoldsItsFirstZero) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  std::string bytes(10 * 512, 'x');
  bytes[3 * 512 + 17] = '\0';
  bytes[3 * 512 + 40] = '\0';
  bytes[7 * 512] = '\0';
  WriteBytes(path, bytes);
  const auto zeros = [](int fd) {
    TBlockReader reader(fd, 512);
    std::vector<std::size_t> found;
    while (!reader.Next().empty()) found.push_back(reader.FirstZero());
    return found;
  };
  constexpr std::size_t kNone = std::string_view::npos;
  const std::vector<std::size_t> expected{kNone, kNone, kNone, 17,    kNone,
                                          kNone, kNone, 0,     kNone, kNone};
  TFileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(zeros(file.Get()), expected);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  TFileDescriptor readEnd(ends[0]);
  {
    TFileDescriptor writeEnd(ends[1]);
    // The pipe holds it all; each read of it takes a block.
    ASSERT_TRUE(WriteAll(writeEnd.Get(), bytes));
  }
  EXPECT_EQ(zeros(readEnd.Get()), expected);
}

}  // namespace
