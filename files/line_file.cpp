#include "files/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/huge_memory.h"
#include "core/text_primitives.h"
#include "core/work_progress.h"
#include "files/line_breaks.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// Reading a big file into fresh memory takes seconds: in pieces, it can report its progress.
constexpr std::size_t kMaxReadRequest = std::size_t{64} << 20;
constexpr std::size_t kWriteBufferBytes = std::size_t{8} << 20;

// `error` is the errno of the failed call.
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
  throw failure;
}

// Reading is the first half of a load's work, splitting the second: both report in bytes of
// a total of twice the size. A file that delivers fewer bytes than its size (one that shrank,
// or a file of the kernel's) gives what it delivered; a failed read is the file that cannot be
// read, never its end.
std::size_t ReadUpTo(int fd, char* buffer, std::size_t size, const std::string& fileName) {
  std::size_t got = 0;
  while (got < size) {
    ReportWorkProgress(got, 2 * size);
    const std::size_t request = size - got < kMaxReadRequest ? size - got : kMaxReadRequest;
    const ssize_t n = read(fd, buffer + got, request);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotOpen(fileName, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

TLineBreakCounts SplitIntoLines(const char* text, std::size_t from, std::size_t length,
                                std::size_t size, TLineList::TBlockLoader& loader) {
  TLineBreakCounts breaks;
  const char* p = text + from;
  const char* const end = text + length;
  for (std::size_t lines = 0; p < end; ++lines) {
    if (lines % kUnitsPerReport == 0) {
      ReportWorkProgress(size + static_cast<std::size_t>(p - text), 2 * size);
    }
    const char* lineEnd = FindLineBreak(p, end);
    // A 0 byte ends the text; what stands before it on its line is a last line.
    if (lineEnd < end && *lineEnd == '\0') {
      if (lineEnd > p) loader.Append(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
      return breaks;
    }
    loader.Append(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
    breaks.Count(lineEnd, end);
    p = lineEnd;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;
  }
  return breaks;
}

// A save's bytes go to an open descriptor (standard output, say) as they come.
class TDescriptorWriter final : public TByteWriter {
 public:
  explicit TDescriptorWriter(int fd) : m_fd(fd) {}
  // May run on a thread of its own, whose errno the caller does not see.
  bool Write(std::string_view bytes) override {
    if (WriteAll(m_fd, bytes)) return true;
    m_error = errno;
    return false;
  }
  int Error() const noexcept { return m_error; }

 private:
  int m_fd;
  int m_error = EIO;
};

// A save's bytes go into the file by the method its TFileSave chose.
class TFileSaveWriter final : public TByteWriter {
 public:
  explicit TFileSaveWriter(TFileSave& save) : m_save(save) {}
  // A short write is told as the writers tell it; the text may be written from a thread of
  // its own, which must not throw.
  bool Write(std::string_view bytes) override {
    try {
      m_save.Write(bytes);
      return true;
    } catch (const EWriteError&) {
      return false;
    }
  }

 private:
  TFileSave& m_save;
};

// Writes the byte order mark when asked, then the lines, each followed by the break, through a
// bounded buffer; false when the write falls short.
bool WriteLines(const TLineList& list, const TSaveForm& form, TByteWriter& target) {
  const std::string_view lineBreak = LineBreakBytes(form.lineBreak);
  struct TBuffer {
    char* data = static_cast<char*>(MapHugeMemory(kWriteBufferBytes));
    ~TBuffer() { UnmapHugeMemory(data, kWriteBufferBytes); }
  } buffer;
  if (buffer.data == nullptr) throw EOutOfResources("Out of memory");
  std::size_t used = 0;
  if (form.byteOrderMark) {
    std::memcpy(buffer.data, kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size());
    used = kUtf8ByteOrderMark.size();
  }
  const auto count = static_cast<std::size_t>(list.LineCount());
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kUnitsPerReport == 0) ReportWorkProgress(i, count);
    const std::string_view line = list.LineAt(static_cast<int32_t>(i));
    if (line.size() + lineBreak.size() > kWriteBufferBytes - used) {
      if (!target.Write({buffer.data, used})) return false;
      used = 0;
      if (line.size() + lineBreak.size() > kWriteBufferBytes) {
        if (!target.Write(line) || !target.Write(lineBreak)) return false;
        continue;
      }
    }
    if (!line.empty()) std::memcpy(buffer.data + used, line.data(), line.size());
    used += line.size();
    for (const char c : lineBreak) buffer.data[used++] = c;
  }
  return target.Write({buffer.data, used});
}

class TListText final : public TSaveText {
 public:
  TListText(const TLineList& list, const TSaveForm& form) : m_list(list), m_form(form) {}
  bool WriteTo(TByteWriter& out) override { return WriteLines(m_list, m_form, out); }
  std::optional<std::uint64_t> Size() const override {
    const std::size_t lineBreak = LineBreakBytes(m_form.lineBreak).size();
    std::uint64_t size = m_form.byteOrderMark ? kUtf8ByteOrderMark.size() : 0;
    for (int32_t i = 0; i < m_list.LineCount(); ++i) size += m_list.LineAt(i).size() + lineBreak;
    return size;
  }

 private:
  const TLineList& m_list;
  TSaveForm m_form;
};

}  // namespace

void LoadLinesFromFile(TLineList& list, const std::string& fileName) {
  LoadLinesAndForm(list, fileName, {});
}

TLoadedForm LoadLinesAndForm(TLineList& list, const std::string& fileName,
                             const TLoadOptions& options) {
  TLoadedForm form;
  LoadLinesAndForm(list, fileName, options, form);
  return form;
}

void LoadLinesAndForm(TLineList& list, const std::string& fileName, const TLoadOptions& options,
                      TLoadedForm& form) {
  form = TLoadedForm{};
  TFileDescriptor file(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) ThrowCannotOpen(fileName, errno);
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) ThrowCannotOpen(fileName, errno);
  if (S_ISDIR(status.st_mode)) ThrowCannotOpen(fileName, EISDIR);
  const std::size_t size = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
  if (size == 0) {
    list.ReplaceAll({});
    return;
  }
  // Read into a version of its own, which the list takes once the bytes are in: a file that
  // cannot be read leaves the list as it was. From then on, as the list would have, the
  // version keeps the lines stored before an error.
  const std::unique_ptr<TLineList> loaded = list.NewVersion();
  {
    TLineList::TBlockLoader loader = loaded->BeginReplaceAll(size);
    const std::size_t length = ReadUpTo(file.Get(), loader.Data(), size, fileName);
    const std::string_view text(loader.Data(), length);
    form.byteOrderMark = options.setByteOrderMarkAside && text.starts_with(kUtf8ByteOrderMark);
    form.utf8 = options.judgeEncoding && LooksLikeUtf8(UpToZero(text));
    const std::size_t from = form.byteOrderMark ? kUtf8ByteOrderMark.size() : 0;
    try {
      form.lineBreak = SplitIntoLines(loader.Data(), from, length, size, loader).Most();
    } catch (...) {
      loader.Finish();
      list.SwapLines(*loaded);
      throw;
    }
  }
  list.SwapLines(*loaded);
}

void SaveLinesToFile(const TLineList& list, const std::string& fileName,
                     const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  SaveLinesToFile(list, fileName, TSaveForm{}, beforeFirstChange);
}

void SaveLinesToFile(const TLineList& list, const std::string& fileName, const TSaveForm& form,
                     const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  TListText text(list, form);
  SaveTextToFile(text, fileName, beforeFirstChange);
}

void SaveTextToFile(TSaveText& text, const std::string& fileName,
                    const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  const auto firstChange = [&beforeFirstChange] {
    PassPointOfNoReturn();
    if (beforeFirstChange) beforeFirstChange();
  };
  TFileSave save(fileName, text.Size(), firstChange, text.ReadsTheFileItReplaces());
  SaveTextTo(save, text);
}

void SaveTextTo(TFileSave& save, TSaveText& text) {
  TFileSaveWriter writer(save);
  try {
    if (!text.WriteTo(writer)) save.ThrowWriteFailure();
    save.Commit();
  } catch (Exception& error) {
    // The text's own errors (a read that failed) leave the file as a failed write does.
    const std::string kept = save.Abandon();
    if (error.KeptBackup().empty()) error.SetKeptBackup(kept);
    throw;
  }
}

void WriteTextToDescriptor(TSaveText& text, int fd) {
  TDescriptorWriter writer(fd);
  if (!text.WriteTo(writer)) {
    EWriteError failure("Stream write error");
    failure.SetDetail(std::strerror(writer.Error()));
    throw failure;
  }
}

}  // namespace vellumtrim
