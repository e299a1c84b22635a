#include "text/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/work_progress.h"
#include "files/line_stream.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// Lines held as UTF-8 (those of UTF-16 files too) or as the bytes of one single-byte row.
const TEncoding& HeldAs(const TEncoding& encoding) {
  return IsOneBytePerCharacter(encoding) ? encoding : *FindEncoding("utf-8");
}

[[noreturn]] void ThrowCannotOpen(const std::string& file, int error) {
  EFOpenError failure("Cannot open file " + file, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
  throw failure;
}

// Takes no byte: the lines go to the reader's own stage, and none comes out.
class TNoBytes final : public TByteWriter {
 public:
  bool Write(std::string_view) override { return true; }
};

}  // namespace

TListReader ListReaderFor(const TEncoding& chosen, const TEncoding& fallback,
                          const TEncoding& lines) {
  return [&chosen, &fallback, &lines](const std::string& file,
                                      const std::function<void(std::string_view)>& take) {
    // Opened as INPUT is: a FIFO that nobody writes to gives no lines instead of a wait.
    const TFileDescriptor opened(open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (opened.Get() < 0 || fstat(opened.Get(), &status) != 0) ThrowCannotOpen(file, errno);
    if (S_ISDIR(status.st_mode)) ThrowCannotOpen(file, EISDIR);
    fcntl(opened.Get(), F_SETFL, fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);
    TStreamedLines::TForm form;
    form.form = chosen.form;
    form.transcoder = QtTranscoders();
    form.stopAtZero = true;  // the lines before a 0 byte, as a load takes them
    const TEncoding& wanted = HeldAs(lines);
    std::string converted;
    // A regular file's share read, by the lines' bytes and a break each, so that the window's
    // Cancel stops a long read too.
    const auto size = static_cast<std::size_t>(S_ISREG(status.st_mode) ? status.st_size : 0);
    std::size_t lineCount = 0;
    std::size_t bytes = 0;
    // The lines stream by as INPUT's do, each handed to take by the one stage, which keeps none.
    TStreamedLines stream(
        opened.Get(),
        [&](TLineChain& chain, const TLoadedForm& found) {
          const TEncoding* const read = &HeldAs(EncodingOfFile(chosen, found.form, fallback));
          chain.Add(KeepStage([&, read](std::string_view line) {
            bytes += line.size() + 1;
            if (++lineCount % kUnitsPerReport == 0) ReportWorkProgress(std::min(bytes, size), size);
            if (read == &wanted) {
              take(line);
              return false;
            }
            try {
              converted = TypedBytes(wanted, DecodeLine(*read, line));
            } catch (const EConvertError&) {
              return false;  // a character the lines cannot hold: no line is equal to this one
            }
            take(converted);
            return false;
          }));
        },
        form);
    try {
      TNoBytes none;
      stream.WriteTo(none);
    } catch (const EReadError& error) {
      EFOpenError failure("Cannot open file " + file, TMessageEncoding::FileName);
      failure.SetDetail(error.Detail().empty() ? error.what() : error.Detail());
      throw failure;
    }
  };
}

}  // namespace vellumtrim
