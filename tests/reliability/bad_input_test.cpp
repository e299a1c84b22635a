// Bad input through both doors, the batch command and the window's load and save handlers:
// each case gives the exact message, and every file that was there before is unchanged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>

#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "ui/window/main_form.h"

namespace {

using TFiles = std::map<std::string, std::string>;  // path -> bytes

struct TPaths {
  std::string input;
  std::string output;
};

struct TBadInputCase {
  const char* name;
  // Runs before the snapshot is taken, so the files it creates count as having been there before.
  std::function<TPaths(const TTemporaryFolder&)> setUp;
  std::string message;  // as the error box shows it; "{in}" and "{out}" stand for the paths
  bool load;            // the case fails on loading (else on saving)
  bool limitFileSize = false;
};

// Replaces the first occurrence of each placeholder; a message without one comes back unchanged.
std::string SetLines(std::string text, const TPaths& paths) {
  for (const auto& [key, value] : {std::pair{std::string("{in}"), paths.input},
                                   std::pair{std::string("{out}"), paths.output}}) {
    const std::size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, key.size(), value);
  }
  return text;
}

// The batch command's message: the error box's, with the file where the message does not
// name it and the system's reason, for the case's errno.
std::string BatchMessage(const TBadInputCase& row, const TPaths& paths);

// The window's: the error box's first line, and for a save, why on a second line.
std::string WindowMessage(const TBadInputCase& row, const TPaths& paths) {
  const std::string message = SetLines(row.message, paths);
  if (row.load) return message;
  const std::string batch = BatchMessage(row, paths);
  // The batch command's text goes on after the message's own with ": ".
  const std::size_t own = message.size() - (message.back() == '.' ? 1 : 0);
  return message + "\n" + batch.substr(own + 2);
}

// The batch command's message: the error box's, with the file where the message does not
// name it and the system's reason, for the case's errno.
std::string BatchMessage(const TBadInputCase& row, const TPaths& paths) {
  // Keyed by the case's name and read with at(), which throws for an unknown name, so a new row in
  // kCases needs its errno here as well.
  const std::map<std::string, int> reasons = {{"missing_file", ENOENT},
                                              {"folder", EISDIR},
                                              {"empty_name", ENOENT},
                                              {"save_onto_a_full_device", ENOSPC},
                                              {"save_into_a_missing_folder", ENOENT},
                                              {"save_onto_a_folder", EISDIR},
                                              {"save_running_out_of_space", EFBIG}};
  std::string message = SetLines(row.message, paths);
  // The final period moves behind the reason: "Cannot open file /t/a." becomes "Cannot open file
  // /t/a: No such file or directory." The empty-name message has no period to drop. A write error
  // names no file, so the output path goes in between, as in "Stream write error: /dev/full: No
  // space left on device."
  if (!message.empty() && message.back() == '.') message.pop_back();
  if (message == "Stream write error") message += ": " + paths.output;
  return message + ": " + std::strerror(reasons.at(row.name)) + ".";
}

// Maps each regular file below the folder to its bytes, so comparing two snapshots shows changed,
// removed and newly left files alike. Folders and special files are not listed.
TFiles Snapshot(const TTemporaryFolder& folder) {
  TFiles files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Root())) {
    if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path().string());
  }
  return files;
}

// Runs the batch command; with limitFileSize, no file it writes may grow past 4 KiB.
std::pair<int, std::string> RunBatch(const TTemporaryFolder& folder, const TPaths& paths,
                                     bool limitFileSize) {
  // Kept outside the test's folder, where it would show up in the snapshot; the process id keeps
  // test programs running side by side apart.
  const std::string errors = "/dev/shm/vellumtrim-bad-input-" + std::to_string(getpid());
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    if (limitFileSize) {
      // By default this signal ends a process that writes past its file size limit. Ignored, it
      // lets the write fail with EFBIG instead. Both the ignored signal and the limit survive
      // execl, so they hold for the batch program, while the test process itself stays unlimited.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execl(VELLUMTRIM_BATCH_PROGRAM, VELLUMTRIM_BATCH_PROGRAM, paths.input.c_str(), "-o",
          paths.output.c_str(), "--append", ";", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit keeps the forked copy from going on with the tests or
    // flushing output buffered by the parent; 127 differs from the 0 and 1 the tests expect.
    _exit(127);
  }
  int status = 0;
  // The message is complete only once the child has ended, so the wait comes before the read.
  waitpid(child, &status, 0);
  std::string message = ReadBytes(errors);
  unlink(errors.c_str());
  (void)folder;
  // A batch program ended by a signal gives -1, which matches no expected status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, message};
}

// The window's handlers with an edit box as the sender; with limitFileSize in a child.
std::string RunWindow(const TPaths& paths, bool load, bool limitFileSize) {
  // A lowered hard limit cannot be raised again by an ordinary process, so the limited run happens
  // in a forked child. The child calls this function again without the flag and passes the message
  // back through a file.
  if (limitFileSize) {
    const std::string errors = "/dev/shm/vellumtrim-bad-input-window-" + std::to_string(getpid());
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string message = RunWindow(paths, load, false);
      // The limit applies to this file too; a message fits as long as it stays under 4096 bytes.
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      (void)!write(fd, message.data(), message.size());
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    std::string message = ReadBytes(errors);
    unlink(errors.c_str());
    return message;
  }
  TFakeDialogs dialogs;
  vellumtrim::TForm1 form(dialogs);
  QLineEdit input(QString::fromUtf8(paths.input.c_str()));
  QLineEdit output(QString::fromUtf8(paths.output.c_str()));
  const bool loaded = form.RunGuarded([&] { form.SpeedButton1Click(&input); });
  // Saving is tried only after a successful load. If a save case fails on loading already, the
  // load's message is returned and the comparison fails.
  if (loaded && !load) form.RunGuarded([&] { form.SpeedButton2Click(&output); });
  const std::vector<QString> errors = dialogs.Errors();
  return errors.empty() ? std::string() : errors.back().toStdString();
}

// The input is 10002 bytes, well over the 4096 the limited case may write, so that save breaks off
// partway. old.txt gives every save case an existing file to keep, and is itself the target in the
// limited one.
TPaths GoodInputTo(const TTemporaryFolder& folder, const std::string& output) {
  WriteBytes(folder.Path("good.txt"), std::string(10000, 'g') + "\r\n");
  WriteBytes(folder.Path("old.txt"), "old content\r\n");
  return {folder.Path("good.txt"), output};
}

const TBadInputCase kCases[] = {
    {"missing_file",
     [](const TTemporaryFolder& f) {
       return TPaths{f.Path("missing.txt"), f.Path("out.txt")};
     },
     "Cannot open file {in}.", true},
    {"folder",
     [](const TTemporaryFolder& f) {
       return TPaths{f.Root(), f.Path("out.txt")};
     },
     "Cannot open file {in}.", true},
    {"empty_name",
     [](const TTemporaryFolder& f) {
       return TPaths{"", f.Path("out.txt")};
     },
     "Cannot open file ", true},
    {"save_onto_a_full_device",
     [](const TTemporaryFolder& f) { return GoodInputTo(f, "/dev/full"); }, "Stream write error.",
     false},
    {"save_into_a_missing_folder",
     [](const TTemporaryFolder& f) { return GoodInputTo(f, f.Path("none/out.txt")); },
     "Cannot create file {out}.", false},
    {"save_onto_a_folder",
     [](const TTemporaryFolder& f) {
       // Snapshot lists regular files only, so this folder does not appear in the comparison.
       std::filesystem::create_directory(f.Path("taken"));
       return GoodInputTo(f, f.Path("taken"));
     },
     "Cannot create file {out}.", false},
    {"save_running_out_of_space",
     [](const TTemporaryFolder& f) { return GoodInputTo(f, f.Path("old.txt")); },
     "Stream write error.", false, true},
};

class BadInputTest : public testing::TestWithParam<TBadInputCase> {};

TEST_P(BadInputTest, TheBatchCommandReportsAndChangesNothing) {
  TTemporaryFolder folder;
  const TPaths paths = GetParam().setUp(folder);
  const TFiles before = Snapshot(folder);
  const auto [status, message] = RunBatch(folder, paths, GetParam().limitFileSize);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "vellumtrim-batch: " + BatchMessage(GetParam(), paths) + "\n");
  EXPECT_EQ(Snapshot(folder), before);
}

TEST_P(BadInputTest, TheWindowShowsTheErrorBoxAndChangesNothing) {
  TTemporaryFolder folder;
  const TPaths paths = GetParam().setUp(folder);
  const TFiles before = Snapshot(folder);
  EXPECT_EQ(RunWindow(paths, GetParam().load, GetParam().limitFileSize),
            WindowMessage(GetParam(), paths));
  EXPECT_EQ(Snapshot(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Special files and odd contents are no error: they load as what they hold. A text that ends at
// a 0 byte before the file does loads in the window, which says so (not as an error); the batch
// refuses it and writes nothing, as it would lose the bytes after it.
struct TOddInputCase {
  const char* name;
  std::function<std::string(const TTemporaryFolder&)> setUp;
  std::string saved;              // what a save of the loaded lines writes
  std::string batchRefusal = {};  // what the batch says instead of writing, if it refuses
};

// A file's text as a save writes it, with CR LF.
std::string WithCrLf(const std::string& text) {
  std::string saved;
  for (const char c : text) {
    if (c == '\n') saved += '\r';
    saved += c;
  }
  return saved;
}

// A file of the kernel's says its size is 0 but holds a line; one of sysfs says a page and
// holds a few bytes ("0-14\n"). Both are read as what they deliver.
const char* const kKernelFile = "/proc/version";
const char* const kPageSizedKernelFile = "/sys/devices/system/cpu/online";

const TOddInputCase kOddCases[] = {
    {"kernel_file_of_size_0", [](const TTemporaryFolder&) { return std::string(kKernelFile); },
     WithCrLf(ReadBytes(kKernelFile))},
    {"kernel_file_of_a_page",
     [](const TTemporaryFolder&) {
       return std::filesystem::exists(kPageSizedKernelFile) ? std::string(kPageSizedKernelFile)
                                                            : std::string();
     },
     std::filesystem::exists(kPageSizedKernelFile) ? WithCrLf(ReadBytes(kPageSizedKernelFile))
                                                   : std::string()},
    {"null_device", [](const TTemporaryFolder&) { return std::string("/dev/null"); }, ""},
    {"fifo_nobody_writes",
     [](const TTemporaryFolder& f) {
       mkfifo(f.Path("fifo").c_str(), 0600);
       return f.Path("fifo");
     },
     ""},
    {"empty_file",
     [](const TTemporaryFolder& f) {
       WriteBytes(f.Path("empty.txt"), "");
       return f.Path("empty.txt");
     },
     ""},
    {"binary_with_zero_bytes",
     [](const TTemporaryFolder& f) {
       WriteBytes(f.Path("binary.bin"), std::string("\x7f"
                                                    "ELF\x01\r\x02\0\0\x03",
                                                    10));
       return f.Path("binary.bin");
     },
     "\x7f"
     "ELF\x01\r\n\x02\r\n",
     "the text ends at a 0 byte at offset 7: the 2 bytes after it would be lost"},
};

class OddInputTest : public testing::TestWithParam<TOddInputCase> {};

TEST_P(OddInputTest, LoadsThroughBothDoorsWithoutAnError) {
  TTemporaryFolder folder;
  const std::string input = GetParam().setUp(folder);
  if (input.empty()) GTEST_SKIP() << "no such file here";
  const auto [status, message] = RunBatch(folder, {input, folder.Path("batch.txt")}, false);
  if (!GetParam().batchRefusal.empty()) {
    EXPECT_EQ(status, 1);
    EXPECT_NE(message.find(input + ": " + GetParam().batchRefusal), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(folder.Path("batch.txt")));
  } else {
    EXPECT_EQ(status, 0) << message;
  }
  std::string expected = GetParam().saved;
  for (std::size_t at = 0; (at = expected.find("\r\n", at)) != std::string::npos; at += 3) {
    expected.insert(at, ";");  // the batch run appends ";" to every line
  }
  if (GetParam().batchRefusal.empty()) {
    EXPECT_EQ(ReadBytes(folder.Path("batch.txt")), expected);
  }
  EXPECT_EQ(RunWindow({input, folder.Path("window.txt")}, false, false), "");
  EXPECT_EQ(ReadBytes(folder.Path("window.txt")), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, OddInputTest, testing::ValuesIn(kOddCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
