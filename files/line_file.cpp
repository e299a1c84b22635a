#include "line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

[[noreturn]] void ThrowCannotCreate(const std::string& fileName) {
  throw EFCreateError("Cannot create file " + fileName, TMessageEncoding::FileName);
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

// Where the bytes written so far stand, and whether to start writing them to disk at once.
class TWriteTarget final : public TByteWriter {
 public:
  TWriteTarget(int fd, bool startWriteback) : m_fd(fd), m_startWriteback(startWriteback) {}

  bool Write(std::string_view bytes) override {
    const std::size_t size = bytes.size();
    if (!WriteAll(m_fd, bytes)) return false;
    if (m_startWriteback) {
      // The disk takes the text while the next part is made, so that the closing fsync has
      // little left to wait for. A failure here only loses that overlap.
      sync_file_range(m_fd, static_cast<off_t>(m_written), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
    }
    m_written += size;
    return true;
  }

 private:
  int m_fd;
  bool m_startWriteback;
  std::size_t m_written = 0;
};

// Writes the lines with CR LF through a bounded buffer; false when the write falls short.
bool WriteLines(const TLineList& list, TByteWriter& target) {
  struct TBuffer {
    char* data = static_cast<char*>(MapHugeMemory(kWriteBufferBytes));
    ~TBuffer() { UnmapHugeMemory(data, kWriteBufferBytes); }
  } buffer;
  if (buffer.data == nullptr) throw EOutOfResources("Out of memory");
  std::size_t used = 0;
  for (int32_t i = 0; i < list.LineCount(); ++i) {
    const std::string_view line = list.LineAt(i);
    if (line.size() + 2 > kWriteBufferBytes - used) {
      if (!target.Write({buffer.data, used})) return false;
      used = 0;
      if (line.size() + 2 > kWriteBufferBytes) {
        if (!target.Write(line) || !target.Write("\r\n")) return false;
        continue;
      }
    }
    if (!line.empty()) std::memcpy(buffer.data + used, line.data(), line.size());
    used += line.size();
    buffer.data[used++] = '\r';
    buffer.data[used++] = '\n';
  }
  return target.Write({buffer.data, used});
}

class TListText final : public TSaveText {
 public:
  explicit TListText(const TLineList& list) : m_list(list) {}
  bool WriteTo(TByteWriter& out) override { return WriteLines(m_list, out); }

 private:
  const TLineList& m_list;
};

bool WriteText(TSaveText& text, TWriteTarget target) { return text.WriteTo(target); }

void SaveDirectly(TSaveText& text, const std::string& fileName) {
  // Non-blocking open, so that a FIFO without a reader fails instead of hanging.
  TFileDescriptor file(open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK |
                                                  O_CLOEXEC, 0666));
  if (file.Get() < 0) ThrowCannotCreate(fileName);
  fcntl(file.Get(), F_SETFL, fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  if (!WriteText(text, TWriteTarget(file.Get(), false)) || !file.Close()) ThrowWriteError();
}

// Gives back the memory that caches a file's content; the file itself is not touched.
void DropCachedContent(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

void SaveAtomically(TSaveText& text, const std::string& fileName, const std::string& target,
                    const struct stat* existing) {
  TFileReplacement replacement(target, existing);
  if (!replacement.IsOpen()) ThrowCannotCreate(fileName);
  // The old content is of no more use once it is replaced: giving its cached pages back
  // first lets the new text reuse that memory. On these virtual machines memory that no
  // page has used lately costs several times more to fill than memory just given back.
  if (existing && !text.ReadsTheFileItReplaces()) DropCachedContent(target);
  if (!WriteText(text, TWriteTarget(replacement.Descriptor(), true)) || !replacement.Flush()) {
    ThrowWriteError();
  }
  if (!replacement.Commit()) ThrowCannotCreate(fileName);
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

void SaveLinesToFile(const TLineList& list, const std::string& fileName) {
  TListText text(list);
  SaveTextToFile(text, fileName);
}

void SaveTextToFile(TSaveText& text, const std::string& fileName) {
  if (fileName.empty()) ThrowCannotCreate(fileName);
  struct stat status {};
  const std::string target = ResolveLinkTarget(fileName);
  if (target == fileName && lstat(fileName.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // A link to a file that does not exist yet: create that file through the link.
    SaveDirectly(text, fileName);
    return;
  }
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    SaveDirectly(text, fileName);
    return;
  }
  // A file the user may not write is refused as a plain truncation would refuse it, even
  // though replacing it by a rename would be allowed.
  if (exists && access(target.c_str(), W_OK) != 0) ThrowCannotCreate(fileName);
  SaveAtomically(text, fileName, target, exists ? &status : nullptr);
}

bool SaveReplacesByRename(const std::string& fileName) {
  struct stat status {};
  return stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void WriteLinesToDescriptor(const TLineList& list, int fd) {
  TListText text(list);
  WriteTextToDescriptor(text, fd);
}

void WriteTextToDescriptor(TSaveText& text, int fd) {
  if (!WriteText(text, TWriteTarget(fd, false))) ThrowWriteError();
}

}  // namespace vellumtrim
