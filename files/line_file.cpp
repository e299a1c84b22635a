#include "line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>

#include "errors.h"
#include "huge_memory.h"
#include "line_breaks.h"
#include "posix_file.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kMaxReadRequest = std::size_t{1} << 30;
constexpr std::size_t kWriteBufferBytes = std::size_t{8} << 20;

[[noreturn]] void ThrowCannotOpen(const std::string& fileName) {
  throw EFOpenError("Cannot open file " + fileName, TMessageEncoding::FileName);
}

[[noreturn]] void ThrowWriteError() { throw EWriteError("Stream write error"); }

std::size_t ReadUpTo(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const std::size_t request = size - got < kMaxReadRequest ? size - got : kMaxReadRequest;
    const ssize_t n = read(fd, buffer + got, request);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void SplitIntoLines(const char* text, std::size_t length, TLineList::TBlockLoader& loader) {
  const char* p = text;
  const char* const end = text + length;
  while (p < end) {
    const char* lineEnd = FindLineBreak(p, end);
    // A 0 byte ends the text; what stands before it on its line is a last line.
    if (lineEnd < end && *lineEnd == '\0') {
      if (lineEnd > p) loader.Append(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
      return;
    }
    loader.Append(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
    p = lineEnd;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
}

// Writes the lines with CR LF through a bounded buffer, a part at a time.
void WriteLines(const TLineList& list, const std::function<void(std::string_view)>& write) {
  struct TBuffer {
    char* data = static_cast<char*>(MapHugeMemory(kWriteBufferBytes));
    ~TBuffer() { UnmapHugeMemory(data, kWriteBufferBytes); }
  } buffer;
  if (buffer.data == nullptr) throw EOutOfResources("Out of memory");
  std::size_t used = 0;
  for (int32_t i = 0; i < list.LineCount(); ++i) {
    const std::string_view line = list.LineAt(i);
    if (line.size() + 2 > kWriteBufferBytes - used) {
      write(std::string_view(buffer.data, used));
      used = 0;
      if (line.size() + 2 > kWriteBufferBytes) {
        write(line);
        write("\r\n");
        continue;
      }
    }
    if (!line.empty()) std::memcpy(buffer.data + used, line.data(), line.size());
    used += line.size();
    buffer.data[used++] = '\r';
    buffer.data[used++] = '\n';
  }
  write(std::string_view(buffer.data, used));
}

std::uint64_t TextSize(const TLineList& list) {
  std::uint64_t size = 0;
  for (int32_t i = 0; i < list.LineCount(); ++i) size += list.LineAt(i).size() + 2;
  return size;
}

}  // namespace

void LoadLinesFromFile(TLineList& list, const std::string& fileName) {
  TFileDescriptor file(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) ThrowCannotOpen(fileName);
  struct stat status {};
  if (fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode)) ThrowCannotOpen(fileName);
  const std::size_t size = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
  if (size == 0) {
    list.ReplaceAll({});
    return;
  }
  TLineList::TBlockLoader loader = list.BeginReplaceAll(size);
  const std::size_t length = ReadUpTo(file.Get(), loader.Data(), size);
  SplitIntoLines(loader.Data(), length, loader);
}

void SaveLinesToFile(const TLineList& list, const std::string& fileName,
                     const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  TFileSave save(fileName, TextSize(list), beforeFirstChange);
  WriteLines(list, [&save](std::string_view part) { save.Write(part); });
  save.Commit();
}

void WriteLinesToDescriptor(const TLineList& list, int fd) {
  WriteLines(list, [fd](std::string_view part) {
    if (!WriteAll(fd, part)) ThrowWriteError();
  });
}

}  // namespace vellumtrim
