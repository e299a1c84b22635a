#include "batch/streamed_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/errors.h"
#include "files/line_file.h"
#include "files/line_stream.h"
#include "files/posix_file.h"

namespace vellumtrim {
namespace {

// A text held whole in memory: written to first, then saved.
class THeldText final : public TByteWriter, public TSaveText {
 public:
  bool Write(std::string_view bytes) override {
    m_bytes.append(bytes);
    return true;
  }
  bool WriteTo(TByteWriter& out) override { return out.Write(m_bytes); }
  std::optional<std::uint64_t> Size() const override { return m_bytes.size(); }

 private:
  std::string m_bytes;
};

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsSameFile(const struct stat& input, const std::string& path) {
  struct stat output {};
  return stat(path.c_str(), &output) == 0 && output.st_dev == input.st_dev &&
         output.st_ino == input.st_ino;
}

}  // namespace

void RunStreamed(const std::string& input, const std::string& output,
                 const std::function<void(TLineChain&)>& addOperations) {
  RunStreamed(
      input, output,
      [&addOperations](TLineChain& chain, const TLoadedForm&) { addOperations(chain); },
      TStreamedLines::TForm{});
}

void RunStreamed(const std::string& input, const std::string& output,
                 const TStreamedLines::TAddOperations& addOperations,
                 const TStreamedLines::TForm& form) {
  const bool fromStandardInput = input == "-";
  // Opened without waiting, as the window opens a file: a FIFO that nobody writes to gives
  // no lines instead of a wait. What a FIFO or a device holds is then read as it comes.
  TFileDescriptor opened(
      fromStandardInput ? -1 : open(input.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  const int fd = fromStandardInput ? STDIN_FILENO : opened.Get();
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    throw EFOpenError("Cannot open file " + input, TMessageEncoding::FileName);
  }
  if (!fromStandardInput) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  const bool sameFile = output != "-" && IsSameFile(status, output);
  TStreamedLines text(fd, addOperations, form, sameFile);
  // The list is run before it is saved: an operation's error comes before the output is
  // opened, and before a save's own error.
  text.Start();
  if (output == "-") {
    // A pipe that holds a whole written block wakes its reader once per block, not per 64 KiB.
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kStreamBlockBytes));
    WriteTextToDescriptor(text, STDOUT_FILENO);
  } else if (IsRegularFile(output) && !SaveReplacesByRename(output)) {
    // Written in place: the room for the text is secured before the file changes, which
    // needs its length; and the file may be the one being read.
    THeldText held;
    text.WriteTo(held);
    SaveTextToFile(held, output);
  } else {
    SaveTextToFile(text, output);
  }
}

}  // namespace vellumtrim
