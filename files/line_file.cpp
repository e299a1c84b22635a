#include "files/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/line_block_loader.h"
#include "core/line_list_limits.h"
#include "core/text_primitives.h"
#include "core/work_progress.h"
#include "files/block_reader.h"
#include "files/huge_buffer.h"
#include "files/line_break_judge.h"
#include "files/line_breaks.h"
#include "files/line_stream.h"
#include "files/posix_file.h"
#include "files/text_reader.h"
#include "files/transcoding_writer.h"

namespace vellumtrim {
namespace {

// More than any screen shows at once.
constexpr std::size_t kFirstLinesTold = 512;
constexpr std::size_t kWriteBufferBytes = std::size_t{8} << 20;

// `error` is the errno of the failed call.
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
  throw failure;
}

// A read that failed, told as the window tells a file it cannot open.
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, const EReadError& error) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(error.Detail());
  throw failure;
}

[[noreturn]] void ThrowNotUtf16(const std::string& fileName) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail("not UTF-16 text (a lone surrogate or half a code unit)");
  throw failure;
}

// The whole of a file whose size is not known, read to its end.
std::string ReadToEnd(int fd, const std::string& fileName) {
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return text;
    if (n < 0) ThrowCannotOpen(fileName, errno);
    if (n == 0) return text;
    text.append(block, static_cast<std::size_t>(n));
  }
}

// The judge of the whole file, its `size` bytes: read once more where it is a regular file,
// or the text read already of a file of the kernel's.
TEncodingJudge JudgeWhole(int fd, std::size_t size, std::string_view readAlready, bool zerosOnly,
                          const std::string& fileName) {
  if (!readAlready.empty()) {
    TEncodingJudge judge(size, zerosOnly);
    judge.Take(readAlready);
    return judge;
  }
  try {
    return JudgeFile(fd, 0, size, zerosOnly);
  } catch (const EReadError& error) {
    ThrowCannotOpen(fileName, error);
  }
}

// The window's own part of a load: the text that the reader gives goes into the list's block
// (where the reader has not read it there already), its lines are told to the loader as they
// are split, the first few hundred to the window as soon as more is still to come, and the
// progress is reported in bytes of a total of twice the file: those read, plus those split.
class TListFiller final {
 public:
  TListFiller(TLineList::TBlockLoader& loader, std::size_t capacity, std::size_t fileBytes,
              const TFirstLinesSeen& firstLinesSeen)
      : m_loader(loader),
        m_block(loader.Data()),
        m_capacity(capacity),
        m_fileBytes(fileBytes),
        m_firstLinesSeen(firstLinesSeen),
        m_collectFirstLines(static_cast<bool>(firstLinesSeen)) {
    // Splitting must not fail for their sake.
    if (m_collectFirstLines) m_firstLines.reserve(kFirstLinesTold);
  }

  // The next text, and how far the file is read. Splits the lines whose end is sure (a CR at
  // the end of the text may be the first half of a CR LF); false once a 0 byte has ended the
  // text. A text that the reader read into the block lies there after the one before.
  bool Take(std::string_view text, std::uint64_t bytesRead) {
    if (m_atZero || text.empty()) return !m_atZero;
    if (m_end == nullptr) {
      m_end = IsInBlock(text.data()) ? const_cast<char*>(text.data()) : m_block;
      m_split = m_end;
    }
    if (text.data() != m_end) {
      if (text.size() > m_capacity - static_cast<std::size_t>(m_end - m_block)) {
        ThrowUnableToInsert();
      }
      std::memcpy(m_end, text.data(), text.size());
    }
    m_end += text.size();
    m_read = bytesRead;
    Split(false);
    return !m_atZero;
  }

  // The input has ended: the text after the last line end is a last line.
  void Finish() { Split(true); }

  // Once, as soon as lines are split while more of the file is still to be read.
  void TellFirstLines(const TLoadedForm& form) {
    if (!m_collectFirstLines || m_firstLines.empty()) return;
    m_collectFirstLines = false;
    m_firstLinesSeen(m_firstLines, form);
    m_firstLines = {};
  }

  // Whether the failure came from splitting, after which the lines split before it stay; a
  // failed read leaves none.
  bool SplitFailed() const noexcept { return m_splitFailed; }
  TLineBreak LineBreak() const noexcept { return m_breaks.Verdict(); }
  std::size_t Read() const noexcept { return m_read; }

 private:
  bool IsInBlock(const char* at) const noexcept {
    return std::less_equal<const char*>()(m_block, at) &&
           std::less<const char*>()(at, m_block + m_capacity);
  }

  void Split(bool atEnd) {
    try {
      SplitLines(atEnd);
    } catch (...) {
      m_splitFailed = true;
      throw;
    }
  }

  // A 0 byte ends the text; what stands before it on its line is a last line.
  void SplitLines(bool atEnd) {
    const char* p = m_split;
    const char* const end = m_end;
    while (p < end && !m_atZero) {
      if (++m_lines % kUnitsPerReport == 0) {
        const auto split = static_cast<std::size_t>(p - m_block);
        ReportWorkProgress(m_read + std::min(split, m_read), 2 * m_fileBytes);
      }
      const char* lineEnd = FindLineBreak(p, end);
      if (!atEnd && (lineEnd == end || (*lineEnd == '\r' && lineEnd + 1 == end))) break;
      const std::string_view line(p, static_cast<std::size_t>(lineEnd - p));
      if (lineEnd < end && *lineEnd == '\0') {
        if (!line.empty()) m_loader.Append(line);
        m_atZero = true;
        break;
      }
      m_loader.Append(line);
      if (m_collectFirstLines && m_firstLines.size() < kFirstLinesTold)
        m_firstLines.push_back(line);
      m_breaks.Count(lineEnd, end);
      p = lineEnd;
      if (p < end && *p == '\r') ++p;
      if (p < end && *p == '\n') ++p;
    }
    m_split = const_cast<char*>(p);
  }

  TLineList::TBlockLoader& m_loader;
  char* const m_block;
  const std::size_t m_capacity;
  const std::size_t m_fileBytes;
  const TFirstLinesSeen& m_firstLinesSeen;
  bool m_collectFirstLines;
  std::vector<std::string_view> m_firstLines;
  char* m_split = nullptr;  // the text not split yet starts here
  char* m_end = nullptr;    // and ends here
  std::size_t m_read = 0;   // bytes of the file
  std::size_t m_lines = 0;
  bool m_atZero = false;
  bool m_splitFailed = false;
  TLineBreakJudge m_breaks;
};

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
    } catch (const EFileChangedError&) {
      return false;
    }
  }
  bool DropsAllOnFailure() const noexcept override {
    return m_save.Method() == TSaveMethod::ReplaceByRename;
  }

 private:
  TFileSave& m_save;
};

// Writes the byte order mark when asked and there is a line, then the lines, each followed by
// the break, through a bounded buffer; false when the write falls short. An empty list is a
// file of no bytes, whatever the file it came from began with.
bool WriteLines(const TLineList& list, const TSaveForm& form, TByteWriter& out) {
  std::optional<TTranscodingWriter> transcoding;
  if (IsUtf16(form.form)) transcoding.emplace(out, form.transcoder(form.form));
  TByteWriter& target = transcoding ? static_cast<TByteWriter&>(*transcoding) : out;
  const std::string_view lineBreak = LineBreakBytes(form.lineBreak);
  const THugeBuffer buffer(kWriteBufferBytes);
  std::size_t used = 0;
  if (form.byteOrderMark && list.LineCount() > 0) {
    std::memcpy(buffer.Data(), kUtf8ByteOrderMark.data(), kUtf8ByteOrderMark.size());
    used = kUtf8ByteOrderMark.size();
  }
  const auto count = static_cast<std::size_t>(list.LineCount());
  for (std::size_t i = 0; i < count; ++i) {
    if (i % kUnitsPerReport == 0) ReportWorkProgress(i, count);
    const std::string_view line = list.LineAt(static_cast<int32_t>(i));
    if (line.size() + lineBreak.size() > kWriteBufferBytes - used) {
      if (!target.Write({buffer.Data(), used})) return false;
      used = 0;
      if (line.size() + lineBreak.size() > kWriteBufferBytes) {
        if (!target.Write(line) || !target.Write(lineBreak)) return false;
        continue;
      }
    }
    if (!line.empty()) std::memcpy(buffer.Data() + used, line.data(), line.size());
    used += line.size();
    for (const char c : lineBreak) buffer.Data()[used++] = c;
  }
  const bool written = target.Write({buffer.Data(), used});
  return transcoding ? transcoding->Finish() : written;
}

class TListText final : public TSaveText {
 public:
  TListText(const TLineList& list, const TSaveForm& form) : m_list(list), m_form(form) {}
  bool WriteTo(TByteWriter& out) override { return WriteLines(m_list, m_form, out); }
  std::optional<std::uint64_t> Size() const override {
    // A conversion's length is known once it is made.
    if (IsUtf16(m_form.form)) return std::nullopt;
    const std::size_t lineBreak = LineBreakBytes(m_form.lineBreak).size();
    std::uint64_t size =
        m_form.byteOrderMark && m_list.LineCount() > 0 ? kUtf8ByteOrderMark.size() : 0;
    for (int32_t i = 0; i < m_list.LineCount(); ++i) size += m_list.LineAt(i).size() + lineBreak;
    return size;
  }

 private:
  const TLineList& m_list;
  TSaveForm m_form;
};

// Loads the lines of a regular file of `size` bytes, read as `byteForm`, into a version of the
// list of its own, which the list takes once the bytes are in: a file that cannot be read
// leaves the list as it was. From then on, as the list would have, the version keeps the lines
// stored before an error. The text is read by the reader the stream reads with, straight into
// the version's block where it is the file's bytes; UTF-16 is converted ahead on a thread of
// its own and its UTF-8 copied in. `judged` is the judge of the whole file, when it was asked.
void LoadText(TLineList& list, int fd, const std::string& fileName, std::size_t size,
              TByteForm byteForm, const TMakeTranscoder& makeTranscoder,
              const std::optional<TEncodingJudge>& judged, std::string_view readAlready,
              TLoadedForm& form, const TFirstLinesSeen& firstLinesSeen) {
  const bool utf16 = IsUtf16(byteForm);
  // Each code unit of two bytes is at most three of UTF-8, a pair of four at most four.
  const std::size_t capacity = utf16 ? size / 2 * 3 + 1 : size;
  form.form = byteForm;
  const std::unique_ptr<TLineList> loaded = list.NewVersion();
  TLineList::TBlockLoader loader = loaded->BeginReplaceAll(capacity);
  TBlockReadOptions reading;
  reading.endWhereReadsEnd = true;
  if (!utf16) {
    reading.into = loader.Data();
    reading.capacity = size;
  }
  TListFiller filler(loader, capacity, size, firstLinesSeen);
  std::size_t blocks = 0;  // of the file's bytes, each a text
  const auto told = [&] {
    TLoadedForm seen = form;
    seen.lineBreak = filler.LineBreak();
    return seen;
  };
  try {
    TTextReader source(fd, kStreamBlockBytes, reading);
    std::string_view text;
    bool ended = false;
    try {
      ReportWorkProgress(0, 2 * size);
      // The byte order mark is set aside, however many reads its bytes take.
      const std::string_view mark = ByteOrderMarkOf(byteForm);
      // A file of the kernel's is read once, as it stood: its text may change from read to read.
      std::string_view first = readAlready.empty() ? source.Bytes().Next() : readAlready;
      ended = !readAlready.empty() || first.empty();
      std::string gathered;
      if (!ended && first.size() < mark.size()) {
        gathered.assign(first);
        while (gathered.size() < mark.size()) {
          const std::string_view more = source.Bytes().Next();
          if (more.empty()) break;
          gathered.append(more);
        }
        // Read into the block, the pieces lie one after another there too.
        first = reading.into != nullptr ? std::string_view(first.data(), gathered.size())
                                        : std::string_view(gathered);
      }
      form.byteOrderMark = !mark.empty() && first.starts_with(mark);
      if (form.byteOrderMark) {
        first.remove_prefix(mark.size());
        source.SetAsideMark(mark.size());
      }
      if (utf16) source.DecodeUtf16(makeTranscoder(byteForm));
      text = first.empty() ? first : source.Text(first);
      blocks = 1;
    } catch (const EReadError& error) {
      ThrowCannotOpen(fileName, error);
    }
    bool goesOn = filler.Take(text, std::min(size, blocks * kStreamBlockBytes));
    source.DecodeAhead(ended || !goesOn);
    while (goesOn && !ended) {
      // Blocks decoded ahead are whole but for the last.
      const std::uint64_t read =
          source.DecodesAhead() ? blocks * kStreamBlockBytes : source.BytesRead();
      if (read < size) filler.TellFirstLines(told());
      ReportWorkProgress(2 * std::min<std::uint64_t>(size, read), 2 * size);
      std::optional<std::string_view> next;
      try {
        next = source.Next();
      } catch (const EReadError& error) {
        ThrowCannotOpen(fileName, error);
      }
      if (!next) break;
      ++blocks;
      goesOn = filler.Take(*next, std::min(size, blocks * kStreamBlockBytes));
    }
    filler.Finish();
    if (source.NotUtf16()) ThrowNotUtf16(fileName);
    form.lineBreak = filler.LineBreak();
    if (const std::optional<std::uint64_t> zero = source.ZeroAt()) {
      // What follows is read through for the count of the bytes the lines do not hold, and
      // for the judge of what its 0 bytes look like; not held.
      const TEncodingJudge whole =
          judged ? *judged : JudgeWhole(fd, size, readAlready, true, fileName);
      form.zeroAt = zero;
      const std::uint64_t after = *zero + (utf16 ? 2 : 1);
      form.bytesAfterZero = whole.BytesTaken() > after ? whole.BytesTaken() - after : 0;
      form.zerosLookLikeUtf16 = whole.ZerosLookLikeUtf16();
    }
  } catch (...) {
    if (filler.SplitFailed()) {
      // The list takes the lines split so far: the form goes with them as far as it is known.
      form.lineBreak = filler.LineBreak();
      loader.Finish();
      list.SwapLines(*loaded);
    }
    throw;
  }
  loader.Finish();
  list.SwapLines(*loaded);
}

TFileState StateOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
          status.st_mtim.tv_nsec};
}

// Tells the file's state on every way out of a load: the form is filled in anew on several.
class TStateTeller final {
 public:
  TStateTeller(TLoadedForm& form, const TFileState& state) : m_form(form), m_state(state) {}
  TStateTeller(const TStateTeller&) = delete;
  TStateTeller& operator=(const TStateTeller&) = delete;
  ~TStateTeller() { m_form.state = m_state; }

 private:
  TLoadedForm& m_form;
  TFileState m_state;
};

}  // namespace

std::optional<TFileState> FileStateOf(const std::string& fileName) {
  struct stat status {};
  if (stat(fileName.c_str(), &status) != 0) return std::nullopt;
  return StateOf(status);
}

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
                      TLoadedForm& form, const TFirstLinesSeen& firstLinesSeen) {
  form = TLoadedForm{};
  TFileDescriptor file(open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.Get() < 0) ThrowCannotOpen(fileName, errno);
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) ThrowCannotOpen(fileName, errno);
  if (S_ISDIR(status.st_mode)) ThrowCannotOpen(fileName, EISDIR);
  const TStateTeller teller(form, StateOf(status));
  std::size_t size = S_ISREG(status.st_mode) ? static_cast<std::size_t>(status.st_size) : 0;
  // A file of the kernel's (/proc, /sys) says 0 whatever it holds: it is read to its end first.
  const std::string unsized =
      S_ISREG(status.st_mode) && size == 0 ? ReadToEnd(file.Get(), fileName) : std::string();
  if (!unsized.empty()) size = unsized.size();
  if (size == 0) {
    list.ReplaceAll({});
    return;
  }
  std::optional<TEncodingJudge> judged;
  if (!options.form) judged = JudgeWhole(file.Get(), size, unsized, false, fileName);
  const TByteForm byteForm = options.form ? *options.form : judged->Verdict(true).form;
  LoadText(list, file.Get(), fileName, size, byteForm, options.transcoder, judged, unsized, form,
           firstLinesSeen);
}

std::string SaveLinesToFile(const TLineList& list, const std::string& fileName,
                            const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  return SaveLinesToFile(list, fileName, TSaveForm{}, beforeFirstChange);
}

std::string SaveLinesToFile(const TLineList& list, const std::string& fileName,
                            const TSaveForm& form,
                            const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  TListText text(list, form);
  return SaveTextToFile(text, fileName, beforeFirstChange);
}

std::string SaveTextToFile(TSaveText& text, const std::string& fileName,
                           const TFileSave::TBeforeFirstChange& beforeFirstChange) {
  const auto firstChange = [&beforeFirstChange] {
    PassPointOfNoReturn();
    if (beforeFirstChange) beforeFirstChange();
  };
  TFileSave save(fileName, text.Size(), firstChange, text.ReadsTheFileItReplaces());
  return SaveTextTo(save, text);
}

std::string SaveTextTo(TFileSave& save, TSaveText& text) {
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
  return save.Warning();
}

void WriteTextForGroup(TFileSave& save, TSaveText& text) {
  TFileSaveWriter writer(save);
  try {
    if (!text.WriteTo(writer)) save.ThrowWriteFailure();
    save.CloseForGroup();
  } catch (Exception& error) {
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
