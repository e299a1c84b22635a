#include "files/line_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_primitives.h"
#include "files/held_text.h"
#include "files/huge_buffer.h"
#include "files/line_break_judge.h"
#include "files/line_breaks.h"
#include "files/line_splitter.h"
#include "files/memory_left.h"
#include "files/open_line.h"
#include "files/text_count.h"
#include "files/text_form.h"
#include "files/text_reader.h"
#include "files/transcoding_writer.h"
#include "files/write_behind.h"

namespace vellumtrim {
namespace {

constexpr std::size_t kOutputBytes = std::size_t{1} << 20;

// Writes the lines that come out of a chain, each followed by its break, through two buffers:
// one is written behind while the other fills. Until it is given somewhere to write, and
// while a stage may still fail, the buffer grows instead, so that a failed run writes
// nothing; past kHeldInMemoryBytes what is held goes on into a temporary file. A line longer
// than a buffer is not copied into one: it goes on from where it is held (TakeLong).
class TLineWriter final : public TLineSink {
 public:
  // The break after each line, and bytes that go before the first line: none when no line
  // comes, as a save of an empty list writes no byte order mark.
  void SetForm(std::string_view lineBreak, std::string_view front) {
    m_lineBreak = lineBreak;
    m_front = front;
  }
  void HoldWhileMayFail(const TLineChain& chain) noexcept { m_chain = &chain; }
  void WriteTo(TByteWriter& out) { m_behind.emplace(out); }

  bool HasLines() const noexcept { return m_hasLines; }
  bool Failed() { return m_behind && m_behind->Failed(); }

  void Take(const TLinePieces& line) override {
    if (!m_hasLines) TakeBytes(m_front);
    std::size_t length = m_lineBreak.size();
    for (int i = 0; i < line.count; ++i) length += line.part[i].size();
    if (length > Filling().Size()) {
      TakeLong(line, m_lineBreak);
      m_hasLines = true;
      return;
    }
    if (length > Filling().Size() - m_used) MakeRoom(length);
    char* out = Filling().Data() + m_used;
    for (int i = 0; i < line.count; ++i) {
      if (line.part[i].empty()) continue;  // an empty view may have no data at all
      std::memcpy(out, line.part[i].data(), line.part[i].size());
      out += line.part[i].size();
    }
    std::memcpy(out, m_lineBreak.data(), m_lineBreak.size());
    m_used += length;
    m_hasLines = true;
  }

  void TakeCrLfLines(std::string_view lines) override {
    if (m_lineBreak == "\r\n") {
      if (!m_hasLines) TakeBytes(m_front);
      TakeBytes(lines);
    } else {
      // The lines hold no CR but those of their CR LF ends.
      while (!lines.empty()) {
        const std::size_t cr = lines.find('\r');
        Take(Join(lines.substr(0, cr)));
        lines.remove_prefix(cr + 2);
      }
    }
    m_hasLines = true;
  }

  // Waits for the piece being written and writes no more: what is written to must not be
  // written to once an error leaves the text.
  void StopWriting() noexcept { m_behind.reset(); }

  void TakeBytes(std::string_view bytes) {
    // An empty view may have no bytes behind it at all, which memcpy may not be given.
    if (bytes.empty()) return;
    if (bytes.size() > Filling().Size()) {
      TakeLong(Join(bytes), {});
      return;
    }
    if (bytes.size() > Filling().Size() - m_used) MakeRoom(bytes.size());
    std::memcpy(Filling().Data() + m_used, bytes.data(), bytes.size());
    m_used += bytes.size();
  }

  static TLinePieces Join(std::string_view line) {
    TLinePieces pieces;
    if (!line.empty()) pieces.part[pieces.count++] = line;
    return pieces;
  }

  // Writes what is held and waits for it; false when any write fell short.
  bool Flush() {
    Write();
    return m_behind->Wait();
  }

 private:
  THugeBuffer& Filling() noexcept { return m_buffers[m_filling]; }

  bool MayWrite() const noexcept { return m_behind && !m_chain->MayStillFail(); }

  // Room for `length` bytes, which a buffer holds.
  void MakeRoom(std::size_t length) {
    if (MayWrite()) {
      Write();
    } else if (m_used + length > kHeldInMemoryBytes) {
      m_held.Append({Filling().Data(), m_used});
      m_used = 0;
    } else {
      Filling().Grow(m_used + length);
    }
  }

  // Pieces longer than a buffer, and then `end`, go on as they are, which are held already
  // (a line that crossed blocks, once): written and waited for where they may be written,
  // else into the temporary file after what is held before them.
  void TakeLong(const TLinePieces& pieces, std::string_view end) {
    if (MayWrite()) {
      Write();
      for (int i = 0; i < pieces.count; ++i) {
        if (!pieces.part[i].empty()) m_behind->Write(pieces.part[i]);
      }
      if (!end.empty()) m_behind->Write(end);
      m_behind->Wait();  // the pieces are gone after the call
      return;
    }
    m_held.Append({Filling().Data(), m_used});
    m_used = 0;
    for (int i = 0; i < pieces.count; ++i) m_held.Append(pieces.part[i]);
    m_held.Append(end);
  }

  void Write() {
    if (!m_held.Empty()) WriteHeld();
    if (m_used == 0) return;
    HandOver();
  }

  void HandOver() {
    m_behind->Write({Filling().Data(), m_used});
    m_filling ^= 1;
    m_used = 0;
  }

  // What went into the temporary file comes first, in pieces of the buffers' first size.
  void WriteHeld() {
    m_held.Append({Filling().Data(), m_used});
    m_used = 0;
    while ((m_used = m_held.ReadBack(Filling().Data(), kOutputBytes)) != 0) HandOver();
    m_held.Clear();
  }

  THugeBuffer m_buffers[2]{THugeBuffer(kOutputBytes), THugeBuffer(kOutputBytes)};
  std::size_t m_filling = 0;
  std::size_t m_used = 0;
  bool m_hasLines = false;
  const TLineChain* m_chain = nullptr;
  std::string_view m_lineBreak = "\r\n";
  std::string_view m_front;
  THeldText m_held;
  std::optional<TWriteBehind> m_behind;  // after the buffers: it stops writing before they go
};

}  // namespace

namespace {

// The facts of a 0 byte, in the terminal's words.
std::string ZeroByteFacts(std::uint64_t offset, std::optional<std::uint64_t> bytesAfter,
                          bool looksLikeUtf16) {
  std::string facts = "the text ends at a 0 byte at offset " + std::to_string(offset) + ": ";
  facts += bytesAfter ? "the " + std::to_string(*bytesAfter) + " bytes after it would be lost"
                      : "what follows it would be lost, and is not read from a pipe or device";
  if (looksLikeUtf16) {
    facts += "; the 0 bytes fall on every other byte, as in UTF-16 (--encoding auto reads it so)";
  }
  return facts + " (--stop-at-0 writes the lines before it)";
}

// A regular file judged whole from `from`: in the page cache that costs a read of memory.
// Nothing for anything else.
std::optional<TEncodingJudge> JudgeRegularFile(int fd, std::uint64_t from, bool zerosOnly) {
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      from > static_cast<std::uint64_t>(status.st_size)) {
    return std::nullopt;
  }
  return JudgeFile(fd, from, static_cast<std::uint64_t>(status.st_size) - from, zerosOnly);
}

}  // namespace

// The facts of a line too long to hold, in the terminal's words.
std::string LongLineFacts(std::uint64_t line, std::uint64_t offset, std::uint64_t memoryLeft) {
  return "line " + std::to_string(line) + " at offset " + std::to_string(offset) +
         " is longer than this run can hold: " + std::to_string(memoryLeft >> 20) +
         " MiB of memory are left to it";
}

EZeroByteError::EZeroByteError(std::uint64_t offset, std::optional<std::uint64_t> bytesAfter,
                               bool looksLikeUtf16)
    : Exception(ZeroByteFacts(offset, bytesAfter, looksLikeUtf16), TMessageEncoding::Utf8) {}

// The parts of a stream, in the order they are made and the reverse of their ending.
struct TStreamedLines::TFlow {
  TFlow(int input, std::size_t bytesOfABlock, const TBlockReadOptions& options)
      : fd(input), source(input, bytesOfABlock, options) {}

  int fd;
  TLineWriter writer;
  TLineChain chain{writer};
  TLineSplitter splitter{chain};
  bool ended = false;
  // Where the text ended at a 0 byte before the input's end, once that is known.
  bool stopAtZero = false;
  std::uint64_t textFrom = 0;   // the offset of a regular file that the reading started at
  std::uint64_t markBytes = 0;  // of the byte order mark set aside
  // The text the splitter has taken, and what it holds where it cannot be read again (from a
  // pipe): for telling where a line too long to hold stands.
  std::uint64_t textTaken = 0;
  std::optional<TTextCount> counted;
  // Of UTF-16, for decoding a regular file again up to such a line.
  std::function<std::unique_ptr<TTranscoder>()> freshDecoder;
  bool zerosLookLikeUtf16 = false;  // of input not read as UTF-16
  // Where a regular file's text starts, while it has not been looked through for a 0 byte
  // that ends it early: it is, as it streams.
  std::optional<std::uint64_t> uncheckedFrom;
  // The input's text, UTF-16 going on as UTF-8; last, so that a thread that decodes ahead
  // stops before what it works on goes.
  TTextReader source;

  // The splitter takes the text of a block; false once it has ended at a 0 byte.
  bool Take(std::string_view text, bool holdsNoZero = false) {
    try {
      const bool goesOn = splitter.Take(text, holdsNoZero);
      if (counted) counted->Take(text);
      textTaken += text.size();
      return goesOn;
    } catch (const ELongLineError& error) {
      ThrowLongLine(error, text);
    }
  }

  // Tells the line too long to hold by its number and the offset of its start in the input.
  [[noreturn]] void ThrowLongLine(const ELongLineError& error, std::string_view text) {
    const std::uint64_t at = error.TextOffset();
    const bool utf16 = source.DecodesUtf16();
    TTextCount before = counted ? *counted : TTextCount(utf16);
    if (counted) {
      if (at > textTaken) before.Take(text.substr(0, at - textTaken));
    } else {
      // A regular file, read as it stands or decoded again: counted again, up to the line.
      const std::unique_ptr<TTranscoder> again = utf16 ? freshDecoder() : nullptr;
      // On the stack: the memory left may be too little for more.
      char piece[65536];
      char utf8[TTranscoder::DecodedBytesMost(sizeof piece)];
      const std::uint64_t from = textFrom + markBytes;
      for (std::uint64_t done = 0, taken = 0; taken < at;) {
        const std::uint64_t wanted =
            again ? sizeof piece : std::min<std::uint64_t>(sizeof piece, at - taken);
        const ssize_t n = pread(fd, piece, wanted, static_cast<off_t>(from + done));
        if (n <= 0) break;
        done += static_cast<std::uint64_t>(n);
        std::string_view part(piece, static_cast<std::size_t>(n));
        if (again) part = {utf8, again->Decode(part, utf8)};
        part = part.substr(0, std::min<std::uint64_t>(part.size(), at - taken));
        before.Take(part);
        taken += part.size();
      }
    }
    std::uint64_t units = before.Utf16Units();
    if (counted && utf16 && at < textTaken) {
      // The blocks counted hold the start of the line too, which the splitter holds.
      TTextCount open(true);
      open.Take(splitter.OpenLine());
      units -= open.Utf16Units();
    }
    const std::uint64_t offset = markBytes + (source.DecodesUtf16() ? 2 * units : at);
    throw ELongLineError(LongLineFacts(before.LineEnds() + 1, offset, error.MemoryLeft()), at,
                         error.MemoryLeft());
  }

  // Reads on until done() or the end of the input.
  template <typename Done>
  void Pump(Done done) {
    while (!ended && !done()) {
      const std::optional<std::string_view> text = source.Next();
      if (!text) {
        End();
        break;
      }
      if (!text->empty() && !Take(*text, source.HoldsNoZero())) End();
    }
  }

  // The text has ended, at the input's end or at a 0 byte.
  void End() {
    ended = true;
    if (source.NotUtf16()) {
      EReadError failure("Stream read error");
      failure.SetDetail("not UTF-16 text (a lone surrogate or half a code unit)");
      throw failure;
    }
    if (source.ZeroAt() && !stopAtZero) {
      // The bytes after it are counted, for the message, where the input has an end.
      const std::optional<std::uint64_t> after = BytesAfterZero();
      bool looksLikeUtf16 = zerosLookLikeUtf16;
      if (uncheckedFrom) {
        // Only the start was judged: the message tells what the whole file shows, as the
        // window's does.
        const std::optional<TEncodingJudge> whole = JudgeRegularFile(fd, *uncheckedFrom, true);
        looksLikeUtf16 = whole && whole->ZerosLookLikeUtf16() && !source.DecodesUtf16();
      }
      throw EZeroByteError(*source.ZeroAt(), after, looksLikeUtf16);
    }
    splitter.Finish();
  }

  // Fails, before a line is written, when a line of the regular file ahead is longer than the
  // memory left to hold it (as TOpenLine would fail on it): found by reading the file through,
  // which only a file bigger than that memory needs. UTF-16 is held as UTF-8 of another
  // length, and is left to fail as it streams.
  void ThrowIfLineTooLongAhead() {
    struct stat status {};
    if (source.DecodesUtf16() || !source.RegularFile() || fstat(fd, &status) != 0) return;
    const std::uint64_t from = textFrom + markBytes;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t left = MemoryLeftToTake();
    const auto tooLong = [left](std::uint64_t length) { return length + kOpenLineReserve > left; };
    if (size <= from || !tooLong(size - from)) return;
    const THugeBuffer buffer(kStreamBlockBytes);
    std::uint64_t blockAt = 0;  // in the text, as the lines' offsets
    std::uint64_t lineStart = 0;
    std::uint64_t lineEnds = 0;
    bool skipLf = false;
    const auto fail = [&] {
      throw ELongLineError(LongLineFacts(lineEnds + 1, markBytes + lineStart, left), lineStart,
                           left);
    };
    for (;;) {
      const ssize_t n =
          pread(fd, buffer.Data(), kStreamBlockBytes, static_cast<off_t>(from + blockAt));
      if (n <= 0) return;  // a read that fails is told as the stream comes to it
      const char* p = buffer.Data();
      const char* const end = p + n;
      if (skipLf && *p == '\n') {
        ++p;
        ++lineStart;
      }
      skipLf = false;
      while (p < end) {
        const char* const lineEnd = FindLineBreak(p, end);
        if (lineEnd == end) break;
        if (tooLong(blockAt + static_cast<std::uint64_t>(lineEnd - buffer.Data()) - lineStart)) {
          fail();
        }
        if (*lineEnd == '\0') return;
        ++lineEnds;
        p = lineEnd + 1;
        if (*lineEnd == '\r') {
          if (p == end) {
            skipLf = true;
          } else if (*p == '\n') {
            ++p;
          }
        }
        lineStart = blockAt + static_cast<std::uint64_t>(p - buffer.Data());
      }
      blockAt += static_cast<std::uint64_t>(n);
      if (tooLong(blockAt - lineStart)) fail();
    }
  }

  // Fails, before a line is written, when the text ends at a 0 byte that the stream has not
  // come to yet.
  void ThrowIfZeroAhead() {
    const std::optional<TEncodingJudge> whole = JudgeRegularFile(fd, *uncheckedFrom, true);
    uncheckedFrom.reset();
    if (!whole) return;
    const bool utf16 = source.DecodesUtf16();
    const std::optional<std::uint64_t> zero = utf16 ? whole->FirstZeroUnit() : whole->FirstZero();
    if (zero) {
      throw EZeroByteError(*zero, whole->BytesTaken() - *zero - (utf16 ? 2 : 1),
                           whole->ZerosLookLikeUtf16() && !utf16);
    }
  }

  // The bytes after the 0 byte: by the size of a regular file, by reading on through one
  // whose size says 0 (a file of the kernel's), none for a pipe or device.
  std::optional<std::uint64_t> BytesAfterZero() {
    const std::uint64_t unit = source.DecodesUtf16() ? 2 : 1;
    const std::uint64_t zeroAt = *source.ZeroAt();
    struct stat status {};
    if (!source.RegularFile() || fstat(fd, &status) != 0) return std::nullopt;
    if (status.st_size > 0) {
      const std::uint64_t end = static_cast<std::uint64_t>(status.st_size) - textFrom;
      return end > zeroAt + unit ? end - zeroAt - unit : 0;
    }
    // The blocks decoded ahead count what they read.
    while (source.Next()) {
    }
    return source.BytesRead() - zeroAt - unit;
  }
};

TStreamedLines::TStreamedLines(int inputFd, std::function<void(TLineChain&)> addOperations,
                               bool readsTheFileItReplaces, std::size_t blockBytes)
    : TStreamedLines(
          inputFd,
          [add = std::move(addOperations)](TLineChain& chain, const TLoadedForm&) { add(chain); },
          TForm{}, readsTheFileItReplaces, blockBytes) {}

TStreamedLines::TStreamedLines(int inputFd, TAddOperations addOperations, const TForm& form,
                               bool readsTheFileItReplaces, std::size_t blockBytes)
    : m_inputFd(inputFd),
      m_addOperations(std::move(addOperations)),
      m_form(form),
      m_readsTheFileItReplaces(readsTheFileItReplaces),
      m_blockBytes(blockBytes) {}

TStreamedLines::~TStreamedLines() = default;

void TStreamedLines::Start() {
  if (m_flow) return;
  // What is left of a regular file, n bytes, holds at most n lines: a delete-every that could
  // only fail past them need not have its lines held. Asked before the reading starts; a file
  // of the kernel's, whose size says 0, tells nothing.
  std::optional<int64_t> mostLines;
  std::optional<std::uint64_t> regularFrom;  // where a regular file's text starts
  struct stat status {};
  const off_t at = lseek(m_inputFd, 0, SEEK_CUR);
  if (fstat(m_inputFd, &status) == 0 && S_ISREG(status.st_mode) && at >= 0 &&
      status.st_size >= at) {
    regularFrom = static_cast<std::uint64_t>(at);
    if (status.st_size > 0) mostLines = status.st_size - at;
  }
  // A regular file whose encoding is to be judged is judged whole before a line is read, and
  // looked through for a 0 byte with it. One read as named is looked through as it streams,
  // and once more before the first write only where the write would be seen (WriteTo).
  const std::optional<TEncodingJudge> wholeFile =
      !m_form.form && regularFrom ? JudgeRegularFile(m_inputFd, *regularFrom, false) : std::nullopt;
  TBlockReadOptions reading;
  if (regularFrom) reading.regular = {static_cast<std::uint64_t>(status.st_size), *regularFrom};
  m_flow = std::make_unique<TFlow>(m_inputFd, m_blockBytes, reading);
  TFlow& flow = *m_flow;
  flow.stopAtZero = m_form.stopAtZero;
  flow.textFrom = regularFrom.value_or(0);
  // The start of the input shows its form; the chain is made knowing it.
  std::string_view first = flow.source.Bytes().Next();
  bool ended = first.empty();
  // A pipe gives what its writer has written so far, a few bytes perhaps: the start is gathered
  // from as many reads as it takes.
  const bool breaksJudged = !m_form.lineBreak.has_value();
  const std::size_t wanted = (!m_form.form && !wholeFile) || (breaksJudged && !regularFrom)
                                 ? kJudgedBytes
                                 : ByteOrderMarkOf(m_form.form.value_or(TByteForm::Utf8)).size();
  std::string gathered;
  if (!ended && first.size() < wanted) {
    gathered.assign(first);
    while (gathered.size() < wanted) {
      const std::string_view block = flow.source.Bytes().Next();
      if (block.empty()) {
        ended = true;
        break;
      }
      gathered.append(block);
    }
    first = gathered;
  }
  TJudgement verdict;
  bool zerosLookLikeUtf16 = false;
  if (wholeFile) {
    verdict = wholeFile->Verdict(true);
    zerosLookLikeUtf16 = wholeFile->ZerosLookLikeUtf16();
  } else if (!m_form.form || !regularFrom) {
    // A regular file read as named needs no verdict, and the message of a 0 byte judges the
    // whole file (TFlow::End).
    TEncodingJudge judge;
    judge.Take(first.substr(0, kJudgedBytes));
    verdict = judge.Verdict(ended && first.size() <= kJudgedBytes);
    zerosLookLikeUtf16 = judge.ZerosLookLikeUtf16();
  }
  TLoadedForm form;
  form.form = m_form.form.value_or(verdict.form);
  const bool utf16 = IsUtf16(form.form);
  flow.zerosLookLikeUtf16 = zerosLookLikeUtf16 && !utf16;
  if (wholeFile && !m_form.stopAtZero) {
    // Known before a line is run, so nothing is written.
    const std::optional<std::uint64_t> zero =
        utf16 ? wholeFile->FirstZeroUnit() : wholeFile->FirstZero();
    if (zero) {
      throw EZeroByteError(*zero, wholeFile->BytesTaken() - *zero - (utf16 ? 2 : 1),
                           flow.zerosLookLikeUtf16);
    }
  }
  if (!wholeFile && regularFrom && !m_form.stopAtZero) flow.uncheckedFrom = regularFrom;
  const std::string_view mark = ByteOrderMarkOf(form.form);
  form.byteOrderMark = !mark.empty() && first.starts_with(mark);
  if (form.byteOrderMark) {
    first.remove_prefix(mark.size());
    flow.source.SetAsideMark(mark.size());
    flow.markBytes = mark.size();
  }
  if (utf16) {
    flow.source.DecodeUtf16(m_form.transcoder(form.form));
    flow.freshDecoder = [this, utf16Form = form.form] { return m_form.transcoder(utf16Form); };
  }
  const std::string_view text = first.empty() ? first : flow.source.Text(first);
  if (!breaksJudged) {
    form.lineBreak = *m_form.lineBreak;
  } else if (regularFrom) {
    form.lineBreak = JudgeLineBreaksOfFile(m_inputFd, *regularFrom, form.form);
  } else {
    TLineBreakJudge judge;
    judge.Take(text.substr(0, kJudgedBytes));
    // A CR LF may be cut where the judged part ends.
    form.lineBreak = judge.Verdict(ended && text.size() <= kJudgedBytes);
  }
  m_addOperations(flow.chain, form);
  if (mostLines) flow.chain.SetMostLines(*mostLines);
  flow.writer.SetForm(LineBreakBytes(form.lineBreak),
                      form.byteOrderMark ? kUtf8ByteOrderMark : std::string_view());
  flow.writer.HoldWhileMayFail(flow.chain);
  m_byteForm = form.form;
  // A regular file is counted again only where a line is too long: UTF-16's count costs a pass
  // over every block.
  if (!regularFrom) flow.counted.emplace(utf16);
  const bool zeroSeen = !text.empty() && !flow.Take(text);
  if (ended || zeroSeen) flow.End();
  flow.source.DecodeAhead(flow.ended);
  // Once a line has come out, every stage has had one: only "delete every N-th" may still
  // fail on a later one.
  flow.Pump([&flow, this] {
    return !m_form.holdToTheEnd && flow.writer.HasLines() && !flow.chain.MayStillFail();
  });
}

bool TStreamedLines::WriteTo(TByteWriter& out) {
  Start();
  TFlow& flow = *m_flow;
  if (flow.uncheckedFrom && !flow.ended && !out.DropsAllOnFailure()) flow.ThrowIfZeroAhead();
  if (!flow.ended && !out.DropsAllOnFailure()) flow.ThrowIfLineTooLongAhead();
  if (IsUtf16(m_byteForm)) {
    m_transcoding = std::make_unique<TTranscodingWriter>(out, m_form.transcoder(m_byteForm));
    flow.writer.WriteTo(*m_transcoding);
  } else {
    flow.writer.WriteTo(out);
  }
  try {
    // No operation can fail any more: after a write that fell short, the rest is of no use.
    flow.Pump([&flow] { return flow.writer.Failed(); });
    const bool written = flow.writer.Flush();
    flow.writer.StopWriting();
    return m_transcoding ? m_transcoding->Finish() : written;
  } catch (...) {
    flow.writer.StopWriting();
    m_transcoding.reset();  // waits for the piece it writes
    throw;
  }
}

}  // namespace vellumtrim
