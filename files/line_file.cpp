#include "files/line_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/prefault_thread.h"
#include "core/text_primitives.h"
#include "core/work_progress.h"
#include "files/huge_buffer.h"
#include "files/line_break_judge.h"
#include "files/line_breaks.h"
#include "files/posix_file.h"
#include "files/transcoding_writer.h"

namespace vellumtrim {
namespace {

// Reading a big file into fresh memory takes a while: in pieces, it can report its progress,
// tell the thread that faults the memory in from the other end how far it has come, and show
// the first lines long before the last are read.
constexpr std::size_t kMaxReadRequest = std::size_t{16} << 20;
// What follows a 0 byte that ends the text early is only looked through.
constexpr std::size_t kPastTheTextBlockBytes = std::size_t{1} << 20;
// More than any screen shows at once.
constexpr std::size_t kFirstLinesTold = 512;
constexpr std::size_t kWriteBufferBytes = std::size_t{8} << 20;

// `error` is the errno of the failed call.
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, int error) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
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

// A load reads the file in pieces and splits each piece's lines while the memory of the
// pieces to come is faulted in from the other end (prefault_thread.h). Progress is told in
// bytes of a total of twice the size: those read, plus those split.
class TPieceLoader final {
 public:
  TPieceLoader(TLineList::TBlockLoader& loader, std::size_t size, const TLoadOptions& options,
               const TFirstLinesSeen& firstLinesSeen)
      : m_loader(loader),
        m_text(loader.Data()),
        m_size(size),
        m_options(options),
        m_firstLinesSeen(firstLinesSeen),
        m_collectFirstLines(static_cast<bool>(firstLinesSeen)),
        m_judge(size, options.form.has_value()) {
    // Splitting must not fail for their sake.
    if (m_collectFirstLines) m_firstLines.reserve(kFirstLinesTold);
  }

  // Reads the whole file and splits its lines. A file that delivers fewer bytes than its size
  // (one that shrank, or a file of the kernel's) gives what it delivered; a failed read is the
  // file that cannot be read, never its end.
  void Load(int fd, const std::string& fileName) {
    Load([fd, &fileName](char* into, std::size_t most) {
      const ssize_t n = read(fd, into, most);
      if (n < 0 && errno != EINTR) ThrowCannotOpen(fileName, errno);
      return n;
    });
  }

  // The same from any source: read(into, most) gives the bytes it put there, 0 at the end,
  // below 0 to be asked again.
  template <typename Read>
  void Load(Read read) {
    {
      // Started once the first read has shown no 0 byte: the memory after the byte that ends
      // the text would hold nothing of it.
      std::optional<TPrefaultThread> prefault;
      while (m_read < m_size && !m_atZero) {
        if (prefault) prefault->Reached(m_read);
        ReportWorkProgress(m_read + m_split, 2 * m_size);
        const std::size_t request =
            m_size - m_read < kMaxReadRequest ? m_size - m_read : kMaxReadRequest;
        const ssize_t n = read(m_text + m_read, request);
        if (n < 0) continue;
        if (n == 0) break;
        m_judge.Take({m_text + m_read, static_cast<std::size_t>(n)});
        m_read += static_cast<std::size_t>(n);
        if (m_read < m_size) {
          Split(false);
          TellFirstLines();
        }
        if (!prefault && !m_atZero) prefault.emplace(m_text, m_size);
      }
    }
    ReadPastTheText(read);
    Split(true);
    m_done = true;
  }

  // Load for a text read already.
  void LoadRead(std::string_view text) {
    std::memcpy(m_text, text.data(), text.size());
    m_read = text.size();
    Split(true);
    m_done = true;
  }

  // Whether the failure that ended Load came from splitting, after which the lines split
  // before it stay; a failed read leaves none.
  bool SplitFailed() const noexcept { return m_splitFailed; }

  // The text split is the UTF-8 of a file of another form, whose mark was set aside.
  void ConvertedFrom(TByteForm form, bool byteOrderMark) noexcept {
    m_convertedFrom = form;
    m_convertedMark = byteOrderMark;
  }

  // The form of what is read so far: of the whole file once Load has ended. Before that the
  // text may end inside a character, which does not count against UTF-8.
  TLoadedForm Form() const noexcept {
    TLoadedForm form;
    form.byteOrderMark = m_byteOrderMark;
    form.form = m_options.form ? *m_options.form : m_judge.Verdict(m_done).form;
    form.lineBreak = m_breaks.Verdict();
    if (const std::optional<std::uint64_t> zero = m_judge.FirstZero(); zero && m_done) {
      form.zeroAt = zero;
      form.bytesAfterZero = m_read + m_readPastTheText - *zero - 1;
    }
    form.zerosLookLikeUtf16 = m_judge.ZerosLookLikeUtf16();
    if (m_convertedFrom) {
      form.form = *m_convertedFrom;
      form.byteOrderMark = m_convertedMark;
    }
    return form;
  }

 private:
  std::string_view Text() const noexcept { return {m_text, m_read}; }

  // What follows the 0 byte that ended the text is read through a small block, for the judge
  // alone (the form of the whole file) and for the count of the bytes the lines do not hold:
  // a file of gibibytes whose text ends early takes the memory of its text.
  template <typename Read>
  void ReadPastTheText(Read read) {
    if (!m_atZero) return;
    std::vector<char> block(std::min(kPastTheTextBlockBytes, m_size - m_read));
    while (m_read + m_readPastTheText < m_size) {
      ReportWorkProgress(2 * (m_read + m_readPastTheText), 2 * m_size);
      const std::size_t left = m_size - m_read - m_readPastTheText;
      const ssize_t n = read(block.data(), std::min(left, block.size()));
      if (n < 0) continue;
      if (n == 0) break;
      m_judge.Take({block.data(), static_cast<std::size_t>(n)});
      m_readPastTheText += static_cast<std::size_t>(n);
    }
  }

  // Once, as soon as lines are split while more of the file is still to be read.
  void TellFirstLines() {
    if (!m_collectFirstLines || m_firstLines.empty()) return;
    m_collectFirstLines = false;
    m_firstLinesSeen(m_firstLines, Form());
    m_firstLines = {};
  }

  void Split(bool atEnd) {
    try {
      SplitLines(atEnd);
    } catch (...) {
      m_splitFailed = true;
      throw;
    }
  }

  // Splits the lines of what is read and not yet split: all of it once the file is read, and
  // before that the lines whose end is sure (a CR at the end of what is read may be the first
  // half of a CR LF). A 0 byte ends the text; what stands before it on its line is a last line.
  void SplitLines(bool atEnd) {
    const std::string_view mark = kUtf8ByteOrderMark;
    if (!m_started) {
      if (!atEnd && m_read < mark.size()) return;
      m_byteOrderMark = m_options.form != TByteForm::SingleByte && Text().starts_with(mark);
      m_split = m_byteOrderMark ? mark.size() : 0;
      m_started = true;
    }
    const char* p = m_text + m_split;
    const char* const end = m_text + m_read;
    while (p < end && !m_atZero) {
      if (++m_lines % kUnitsPerReport == 0) {
        ReportWorkProgress(m_read + static_cast<std::size_t>(p - m_text), 2 * m_size);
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
    m_split = static_cast<std::size_t>(p - m_text);
  }

  TLineList::TBlockLoader& m_loader;
  char* const m_text;
  const std::size_t m_size;
  const TLoadOptions m_options;
  const TFirstLinesSeen& m_firstLinesSeen;
  bool m_collectFirstLines;
  std::vector<std::string_view> m_firstLines;
  std::size_t m_read = 0;  // into the text
  std::size_t m_readPastTheText = 0;
  std::size_t m_split = 0;
  std::size_t m_lines = 0;
  bool m_started = false;
  bool m_byteOrderMark = false;
  bool m_atZero = false;
  bool m_splitFailed = false;
  bool m_done = false;  // Load has ended without a failure
  TLineBreakJudge m_breaks;
  TEncodingJudge m_judge;
  std::optional<TByteForm> m_convertedFrom;
  bool m_convertedMark = false;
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

// The UTF-16 form whose byte order mark the file starts with, if any.
std::optional<TByteForm> MarkedUtf16(int fd) {
  char start[2];
  if (pread(fd, start, 2, 0) != 2) return std::nullopt;
  const std::string_view text(start, 2);
  for (const TByteForm form : {TByteForm::Utf16Le, TByteForm::Utf16Be}) {
    if (text == ByteOrderMarkOf(form)) return form;
  }
  return std::nullopt;
}

[[noreturn]] void ThrowNotUtf16(const std::string& fileName) {
  EFOpenError failure("Cannot open file " + fileName, TMessageEncoding::FileName);
  failure.SetDetail("not UTF-16 text (a lone surrogate or half a code unit)");
  throw failure;
}

// Reads the whole file into the buffer; the bytes read.
std::size_t ReadWhole(int fd, const std::string& fileName, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ReportWorkProgress(done, 2 * size);
    const std::size_t request = size - done < kMaxReadRequest ? size - done : kMaxReadRequest;
    const ssize_t n = read(fd, into + done, request);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowCannotOpen(fileName, errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// UTF-16 lines are held as UTF-8: the file is read whole, its text up to its 0 code unit is
// converted, and the lines of the conversion are loaded as those of a UTF-8 file are.
void LoadUtf16(TLineList& list, int fd, const std::string& fileName, std::size_t size,
               TByteForm utf16, const TMakeTranscoder& makeTranscoder, TLoadedForm& form,
               const TFirstLinesSeen& firstLinesSeen) {
  std::string utf8;
  bool byteOrderMark = false;
  TEncodingJudge zeros(size, true);
  std::optional<std::uint64_t> zeroAt;
  std::size_t read = 0;
  {
    THugeBuffer raw(size);
    read = ReadWhole(fd, fileName, raw.Data(), size);
    zeros.Take({raw.Data(), read});
    const std::string_view mark = ByteOrderMarkOf(utf16);
    byteOrderMark = std::string_view(raw.Data(), read).starts_with(mark);
    const std::size_t start = byteOrderMark ? mark.size() : 0;
    const std::size_t unit = FindZeroUnit(std::string_view(raw.Data() + start, read - start));
    const std::size_t end = unit == std::string_view::npos ? read : start + unit;
    if (end < read) zeroAt = end;
    if ((end - start) % 2 != 0) ThrowNotUtf16(fileName);
    const std::unique_ptr<TTranscoder> transcoder = makeTranscoder(utf16);
    utf8.reserve((end - start) / 2 * 3);
    for (std::size_t at = start; at < end; at += kMaxReadRequest) {
      ReportWorkProgress(size + (at - start) / 2, 2 * size);
      transcoder->Decode({raw.Data() + at, std::min(kMaxReadRequest, end - at)}, utf8);
    }
    if (transcoder->Failed()) ThrowNotUtf16(fileName);
  }
  const auto fill = [&](TLoadedForm& told) {
    told.form = utf16;
    told.byteOrderMark = byteOrderMark;
    told.zeroAt = zeroAt;
    told.bytesAfterZero = zeroAt ? read - *zeroAt - 2 : 0;
    told.zerosLookLikeUtf16 = zeros.ZerosLookLikeUtf16();
  };
  if (utf8.empty()) {
    list.ReplaceAll({});
    fill(form);
    return;
  }
  TLoadOptions asUtf8;
  asUtf8.form = TByteForm::SingleByte;  // the mark is set aside already
  std::size_t given = 0;
  const std::unique_ptr<TLineList> loaded = list.NewVersion();
  {
    TLineList::TBlockLoader loader = loaded->BeginReplaceAll(utf8.size());
    TPieceLoader pieces(loader, utf8.size(), asUtf8, firstLinesSeen);
    pieces.ConvertedFrom(utf16, byteOrderMark);
    const auto told = [&](TLoadedForm& fromPieces) {
      fromPieces = pieces.Form();
      fill(fromPieces);
    };
    try {
      pieces.Load([&](char* into, std::size_t most) {
        const std::size_t n = std::min(most, utf8.size() - given);
        std::memcpy(into, utf8.data() + given, n);
        given += n;
        return static_cast<ssize_t>(n);
      });
    } catch (...) {
      if (pieces.SplitFailed()) {
        told(form);
        loader.Finish();
        list.SwapLines(*loaded);
      }
      throw;
    }
    told(form);
  }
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
  if (const std::optional<TByteForm> utf16 =
          options.form ? (IsUtf16(*options.form) ? options.form : std::nullopt)
                       : MarkedUtf16(file.Get())) {
    LoadUtf16(list, file.Get(), fileName, size, *utf16, options.transcoder, form, firstLinesSeen);
    return;
  }
  // Read into a version of its own, which the list takes once the bytes are in: a file that
  // cannot be read leaves the list as it was. From then on, as the list would have, the
  // version keeps the lines stored before an error.
  const std::unique_ptr<TLineList> loaded = list.NewVersion();
  {
    TLineList::TBlockLoader loader = loaded->BeginReplaceAll(size);
    TPieceLoader pieces(loader, size, options, firstLinesSeen);
    try {
      if (unsized.empty()) {
        pieces.Load(file.Get(), fileName);
      } else {
        pieces.LoadRead(unsized);
      }
    } catch (...) {
      if (pieces.SplitFailed()) {
        // The list takes the lines split so far: the form goes with them as far as it is known.
        form = pieces.Form();
        loader.Finish();
        list.SwapLines(*loaded);
      }
      throw;
    }
    form = pieces.Form();
  }
  if (IsUtf16(form.form)) {
    // Judged UTF-16 without a mark, which only the whole file shows: read anew as such.
    if (lseek(file.Get(), 0, SEEK_SET) != 0) ThrowCannotOpen(fileName, errno);
    LoadUtf16(list, file.Get(), fileName, size, form.form, options.transcoder, form,
              firstLinesSeen);
    return;
  }
  list.SwapLines(*loaded);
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

void WriteTextToDescriptor(TSaveText& text, int fd) {
  TDescriptorWriter writer(fd);
  if (!text.WriteTo(writer)) {
    EWriteError failure("Stream write error");
    failure.SetDetail(std::strerror(writer.Error()));
    throw failure;
  }
}

}  // namespace vellumtrim
