#include "batch/streamed_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "files/file_save.h"
#include "files/line_file.h"
#include "files/line_stream.h"
#include "files/open_line.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

bool IsSameFile(const struct stat& input, const std::string& path) {
  struct stat output {};
  return stat(path.c_str(), &output) == 0 && output.st_dev == input.st_dev &&
         output.st_ino == input.st_ino;
}

[[noreturn]] void ThrowCannotOpen(const std::string& input, int error) {
  EFOpenError failure("Cannot open file " + input, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
  throw failure;
}

[[noreturn]] void ThrowCannotCreateDescriptor(const std::string& output, int error) {
  EFCreateError failure("Cannot create file " + output, TMessageEncoding::FileName);
  failure.SetDetail(std::strerror(error));
  throw failure;
}

[[noreturn]] void ThrowInputIsOutput(const std::string& input) {
  throw EFCreateError(input + ": input file is output file", TMessageEncoding::FileName);
}

// Runs the stream to its end, telling a read that failed as the file that cannot be read, and
// a text cut short by a 0 byte with the file's name.
template <typename Body>
void TellingReadErrors(const std::string& input, Body body) {
  try {
    body();
  } catch (const EZeroByteError& error) {
    EFOpenError failure(input + ": " + error.what(), TMessageEncoding::FileName);
    failure.SetKeptBackup(error.KeptBackup());
    throw failure;
  } catch (const ELongLineError& error) {
    EFOpenError failure(input + ": " + error.what(), TMessageEncoding::FileName);
    failure.SetKeptBackup(error.KeptBackup());
    throw failure;
  } catch (const EReadError& error) {
    EFOpenError failure("Cannot open file " + input, TMessageEncoding::FileName);
    failure.SetDetail(error.Detail());
    failure.SetKeptBackup(error.KeptBackup());
    throw failure;
  }
}

}  // namespace

std::optional<int> OutputDescriptor(const std::string& output) {
  if (output == "-" || output == "/dev/stdout") return STDOUT_FILENO;
  if (output == "/dev/stderr") return STDERR_FILENO;
  constexpr std::string_view kNumbered = "/dev/fd/";
  if (!output.starts_with(kNumbered) || output.size() == kNumbered.size() ||
      output.size() > kNumbered.size() + 9) {
    return std::nullopt;
  }
  int fd = 0;
  for (const char c : std::string_view(output).substr(kNumbered.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

std::string RunStreamed(const std::string& input, const std::string& output,
                        const std::function<void(TLineChain&)>& addOperations) {
  return RunStreamed(
      input, output,
      [&addOperations](TLineChain& chain, const TLoadedForm&) { addOperations(chain); },
      TStreamedLines::TForm{});
}

std::string RunStreamed(const std::string& input, const std::string& output,
                        const TStreamedLines::TAddOperations& addOperations,
                        const TStreamedLines::TForm& form, const TReadingFrom& readingFrom,
                        TSaveGroup* group) {
  const auto tell = [&readingFrom](int readFd) {
    if (readingFrom) readingFrom(readFd);
  };
  const bool fromStandardInput = input == "-";
  // Opened without waiting, as the window opens a file: a FIFO that nobody writes to gives
  // no lines instead of a wait. What a FIFO or a device holds is then read as it comes.
  TFileDescriptor opened(
      fromStandardInput ? -1 : open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = fromStandardInput ? STDIN_FILENO : opened.Get();
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) ThrowCannotOpen(input, errno);
  if (S_ISDIR(status.st_mode)) ThrowCannotOpen(input, EISDIR);
  // A regular file's reads never wait, whatever the flag says.
  if (!fromStandardInput && !S_ISREG(status.st_mode)) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  const bool regularInput = S_ISREG(status.st_mode);

  if (const std::optional<int> outputFd = OutputDescriptor(output)) {
    struct stat written {};
    if (fstat(*outputFd, &written) != 0) ThrowCannotCreateDescriptor(output, errno);
    // Appending a file to itself would never end; replacing it would lose it.
    if (regularInput && S_ISREG(written.st_mode) && written.st_dev == status.st_dev &&
        written.st_ino == status.st_ino) {
      ThrowInputIsOutput(input);
    }
    // What is written to a descriptor cannot be taken back: an input known to fit in memory is
    // read to its end first, so that a read error leaves nothing written. A bigger one, or one
    // of unknown length, streams: a read error part way leaves what was written before it.
    TStreamedLines::TForm holding = form;
    holding.holdToTheEnd =
        regularInput && static_cast<std::uint64_t>(status.st_size) <= kHeldInMemoryBytes;
    TStreamedLines text(fd, addOperations, holding);
    tell(fd);
    TellingReadErrors(input, [&] {
      // The list is run before it is written: an operation's error comes first.
      text.Start();
      // A pipe that holds a whole written block wakes its reader once per block, not per
      // 64 KiB.
      fcntl(*outputFd, F_SETPIPE_SZ, static_cast<int>(kStreamBlockBytes));
      try {
        WriteTextToDescriptor(text, *outputFd);
      } catch (EWriteError& error) {
        error.SetDetail(output + ": " + error.Detail());
        throw;
      }
    });
    return {};
  }

  // The same name shows the file opened: were it another now, the save finds it changed.
  if (regularInput && (output == input || IsSameFile(status, output))) {
    // The save is made first, so that written in place it can hand over the old text from
    // its backup: the file itself changes while it is read.
    // Another writer's change to the file since it was opened fails the save.
    auto save = std::make_unique<TFileSave>(output, std::nullopt, TFileSave::TBeforeFirstChange{},
                                            /*oldTextStillRead=*/true, &status, fd);
    const bool fromBackup = save->WritesInPlaceInto(status) && save->OldText() >= 0;
    TStreamedLines text(fromBackup ? save->OldText() : fd, addOperations, form, !fromBackup);
    tell(fromBackup ? save->OldText() : fd);
    std::string warning;
    TellingReadErrors(input, [&] {
      text.Start();
      if (group != nullptr && save->Method() == TSaveMethod::ReplaceByRename) {
        WriteTextForGroup(*save, text);
        group->Add(std::move(save));
      } else {
        warning = SaveTextTo(*save, text);
      }
    });
    return warning;
  }

  TStreamedLines text(fd, addOperations, form);
  tell(fd);
  std::string warning;
  TellingReadErrors(input, [&] {
    // The list is run before it is saved: an operation's error comes before the output is
    // opened, and before a save's own error.
    text.Start();
    TFileSave save(output, std::nullopt);
    // A name that has come to show the input since it was looked at.
    if (regularInput && save.WritesInPlaceInto(status)) ThrowInputIsOutput(input);
    warning = SaveTextTo(save, text);
  });
  return warning;
}

}  // namespace vellumtrim
