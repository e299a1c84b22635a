// What a failed file call leaves behind: read errors while loading and streaming, and saves
// by rename and in place whose read, write, flush, cut or reservation fails, through
// SaveLinesToFile and through vellumtrim-batch. The calls fail by the fault injection library
// (support/fault_injection.h): linked in here, put in front of the batch command.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/file_save.h"
#include "files/ini_file.h"
#include "files/line_file.h"
#include "support/fault_injection.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

extern char** environ;

using namespace vellumtrim;
using namespace std::string_literals;

namespace {

// Disarms the library after each test, whatever it armed.
class FaultTest : public testing::Test {
 protected:
  void TearDown() override { VellumtrimArmFaults(nullptr); }
};

std::string Arming(const char* call, const char* at, int error, const std::string& pattern) {
  return std::string(call) + " " + at + " " + (error == 0 ? "short" : std::to_string(error)) + " " +
         pattern;
}

// Lines enough for several reads and writes of the batch command's 1 MiB blocks, and for
// two writes of a save of the list's 8 MiB.
std::string ManyLines() {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{10} << 20); ++i) {
    text +=
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 61), 'x') + "\r\n";
  }
  return text;
}

// The lines of a text whose every line ends with CR LF, as a list holds them.
void ReplaceWithLines(TLineList& list, const std::string& text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.emplace_back(text.data() + at, end - at);
    at = end + 2;
  }
  list.ReplaceAll(lines);
}

std::string Prepended(const std::string& text) {
  std::string result;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at) + 2;
    result += "#" + text.substr(at, end - at);
    at = end;
  }
  return result;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Reading ----

struct TLoadCase {
  const char* name;
  const char* arming;
  bool fails;
};

class LoadFaultTest : public FaultTest, public testing::WithParamInterface<TLoadCase> {};

TEST_P(LoadFaultTest, AFailedReadIsAnErrorAShortOneIsNot) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, "first\r\nsecond\r\nthird\r\n");
  TLineList list;
  list.ReplaceAll({"kept"});
  VellumtrimArmFaults(GetParam().arming);
  if (!GetParam().fails) {
    LoadLinesFromFile(list, path);
    // Half of the 22 bytes, then the end, as a file that shrank while it was read.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"first", "seco"}));
    return;
  }
  try {
    LoadLinesFromFile(list, path);
    ADD_FAILURE() << "no error";
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    EXPECT_EQ(error.Detail(), std::strerror(EIO));
  }
  EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFaultTest,
    testing::Values(TLoadCase{"shrank", "read 1 short */in.txt;read 2+ end */in.txt", false},
                    TLoadCase{"first_read_fails", "read 1 5 */in.txt", true},
                    TLoadCase{"fails_after_a_short_read", "read 1 short */in.txt;read 2 5 */in.txt",
                              true}),
    [](const auto& info) { return std::string(info.param.name); });

// A load splits the lines of each piece it has read while it reads on: reads that stop
// anywhere (each moves half of what it asked for) must split the same lines and find the same
// form as one read of the whole file, whatever a piece ends in: half of a CR LF, of the byte
// order mark, or a 0 byte.
class LoadPiecesTest : public FaultTest, public testing::WithParamInterface<std::string> {};

TEST_P(LoadPiecesTest, ReadsThatStopAnywhereSplitTheSameLines) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  WriteBytes(path, GetParam());
  const TLoadOptions options{std::nullopt, {}};
  std::vector<std::vector<std::string>> told;
  const TFirstLinesSeen tell = [&](const std::vector<std::string_view>& lines,
                                   const TLoadedForm& /*form*/) {
    told.emplace_back(lines.begin(), lines.end());
  };
  TLineList whole;
  TLoadedForm wholeForm;
  LoadLinesAndForm(whole, path, options, wholeForm, tell);
  EXPECT_TRUE(told.empty()) << "a file read at once has nothing to show early";
  TLineList pieces;
  TLoadedForm piecesForm;
  VellumtrimArmFaults("read 1+ short */in.txt");
  LoadLinesAndForm(pieces, path, options, piecesForm, tell);
  VellumtrimArmFaults(nullptr);
  EXPECT_EQ(Lines(pieces), Lines(whole));
  EXPECT_EQ(piecesForm.lineBreak, wholeForm.lineBreak);
  EXPECT_EQ(piecesForm.byteOrderMark, wholeForm.byteOrderMark);
  EXPECT_EQ(piecesForm.form, wholeForm.form);
  EXPECT_EQ(piecesForm.zeroAt, wholeForm.zeroAt);
  ASSERT_LE(told.size(), 1U);
  if (!told.empty()) {
    const std::vector<std::string> all = Lines(whole);
    ASSERT_LE(told.front().size(), all.size());
    EXPECT_EQ(told.front(),
              std::vector<std::string>(all.begin(), all.begin() + told.front().size()))
        << "the first lines, as the finished load splits them";
  }
}

// A file bigger than one read shows its first lines once, while the rest is still to come; a
// load that then fails leaves the list as it was.
TEST_F(FaultTest, TheFirstLinesAreToldBeforeTheLoadEnds) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("in.txt");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\r\n";
  WriteBytes(path, text);
  TLineList list;
  list.ReplaceAll({"before"});
  std::vector<std::string> told;
  TLoadedForm toldForm;
  toldForm.lineBreak = TLineBreak::Cr;
  toldForm.form = TByteForm::Utf8;
  VellumtrimArmFaults("read 1 short */in.txt;read 2 5 */in.txt");
  TLoadedForm form;
  EXPECT_THROW(
      LoadLinesAndForm(list, path, {}, form,
                       [&](const std::vector<std::string_view>& lines, const TLoadedForm& seen) {
                         told.assign(lines.begin(), lines.end());
                         toldForm = seen;
                       }),
      EFOpenError);
  VellumtrimArmFaults(nullptr);
  ASSERT_EQ(told.size(), 512U) << "up to a few hundred lines, whole ones only";
  EXPECT_EQ(told.front(), "line 0");
  EXPECT_EQ(told.back(), "line 511");
  EXPECT_EQ(toldForm.lineBreak, TLineBreak::CrLf);
  EXPECT_EQ(toldForm.form, TByteForm::SingleByte) << "not asked for";
  EXPECT_EQ(Lines(list), std::vector<std::string>{"before"});
}

INSTANTIATE_TEST_SUITE_P(Texts, LoadPiecesTest,
                         testing::Values("a\r\nb\r\nc"s, "one\rtwo\r\rthree\n\r\nfour\r"s,
                                         "\xEF\xBB\xBFx"s,
                                         "\xEF\xBB\xBF\xD0\xA2\xD0\xBE\r\n\xD0\xB2"s,
                                         "first\r\nsec\0ond\r\nthird\r\n"s,
                                         "\r\n\r\n\r\n\n\n\r\r"s));

// The settings file is read before a value is written into it: a read that fails refuses the
// write, which would otherwise replace the file by the one value.
TEST_F(FaultTest, ASettingsFileThatFailsToReadIsNotWritten) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("settings.INI");
  const std::string text = "[Paths]\r\nOpenDialog=/a.txt\r\n[Form1_poz]\r\nLeft=10\r\n";
  WriteBytes(path, text);
  TIniFile ini(path);
  VellumtrimArmFaults("read 1+ 5 */settings.INI");
  EXPECT_FALSE(ini.WriteString("Paths", "SaveDialog", "/b.txt"));
  EXPECT_EQ(ini.ReadString("Paths", "OpenDialog", "none"), "none") << "read as absent";
  VellumtrimArmFaults(nullptr);
  EXPECT_EQ(ReadBytes(path), text);
}

// ---- Saving ----

enum class TKind { Rename, InPlace };
// What the file holds afterwards: the old text, the new one, or anything, with the old text
// kept in a backup that the message names.
enum class TLeft { Old, New, Backup };

struct TSaveFault {
  const char* name;
  const char* call;
  const char* at;
  int error;  // 0 for a short call
  // Which file's calls fail, by rename and in place: the input, the output (by rename the
  // temporary file), or the backup.
  const char* renamePattern;
  const char* inPlacePattern;
  TLeft renameLeft;
  TLeft inPlaceLeft;
  const char* message;  // the batch command's, before its ": <file>: <reason>."
};

constexpr const char* kTemporary = "*/.vellumtrim-\?\?\?\?\?\?";
constexpr const char* kTarget = "*/a.txt";
constexpr const char* kBackup = "*.vellumtrim-backup-*";

const TSaveFault kSaveFaults[] = {
    {"read_fails", "read", "2", EIO, kTarget, kBackup, TLeft::Old, TLeft::Old, "Cannot open file"},
    {"write_fails_part_way", "write", "2", EIO, kTemporary, kTarget, TLeft::Old, TLeft::Old,
     "Stream write error"},
    {"flush_fails", "fsync", "1", EIO, kTemporary, kTarget, TLeft::Old, TLeft::Old,
     "Stream write error"},
    // By rename the file is never cut.
    {"cut_fails", "ftruncate", "1", EIO, kTemporary, kTarget, TLeft::New, TLeft::Old,
     "Stream write error"},
    {"no_room", "write", "2", ENOSPC, kTemporary, kTarget, TLeft::Old, TLeft::Old,
     "Stream write error"},
    {"no_room_to_reserve", "fallocate", "1", ENOSPC, kTemporary, kTarget, TLeft::New, TLeft::Old,
     "Stream write error"},
    // The write that puts the old text back fails too.
    {"write_and_restore_fail", "write", "2+", EIO, kTemporary, kTarget, TLeft::Old, TLeft::Backup,
     "Stream write error"},
};

struct TBatchRun {
  int status = -1;
  std::string err;
};

// Who runs the batch command: this user, or (when running as root) a made-up user who owns
// the files, with `state` as $XDG_STATE_HOME.
struct TRunner {
  bool asSaver = false;
  std::string state;
  std::string appendTo;  // standard output: this file opened for appending, as ">>" does
};

constexpr uid_t kSaver = 61003;

bool RunningAsRoot() { return geteuid() == 0; }

// A copy of `file` that any user may read and run: the build tree may sit in a folder that
// only its owner may enter.
std::string Reachable(const std::string& file) {
  static const TTemporaryFolder folder;
  chmod(folder.Root().c_str(), 0755);
  const std::string copy = folder.Path(std::filesystem::path(file).filename());
  if (!std::filesystem::exists(copy)) std::filesystem::copy_file(file, copy);
  chmod(copy.c_str(), 0755);
  return copy;
}

TBatchRun RunBatch(const TTemporaryFolder& folder, const std::vector<std::string>& arguments,
                   const std::string& arming, const TRunner& runner = {}) {
  const bool dropToSaver = runner.asSaver && RunningAsRoot();
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  environment.push_back("LD_PRELOAD=" + (dropToSaver ? Reachable(VELLUMTRIM_FAULT_LIBRARY)
                                                     : std::string(VELLUMTRIM_FAULT_LIBRARY)));
  environment.push_back("VELLUMTRIM_FAULT=" + arming);
  // The library comes before a sanitizer's runtime, which would refuse that.
  environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  if (!runner.state.empty()) environment.push_back("XDG_STATE_HOME=" + runner.state);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies{dropToSaver ? Reachable(VELLUMTRIM_BATCH_PROGRAM)
                                              : std::string(VELLUMTRIM_BATCH_PROGRAM)};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string errPath = folder.Path("stderr");
  TBatchRun run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    if (!runner.appendTo.empty()) dup2(open(runner.appendTo.c_str(), O_WRONLY | O_APPEND), 1);
    if (dropToSaver) {
      const gid_t groups[] = {kSaver};
      if (setgroups(1, groups) != 0 || setgid(kSaver) != 0 || setuid(kSaver) != 0) _exit(120);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadBytes(errPath);
  std::filesystem::remove(errPath);
  return run;
}

// A read that fails while the text streams to another file: nothing is written.
TEST_F(FaultTest, TheBatchCommandWritesNothingWhenItsInputFailsToRead) {
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  WriteBytes(input, ManyLines());
  const std::vector<std::string> entries = Entries(folder.Root());
  const TBatchRun run = RunBatch(folder, {input, "-o", folder.Path("out.txt"), "--prepend", "#"},
                                 Arming("read", "3", EIO, "*/in.txt"));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vellumtrim-batch: Cannot open file " + input + ": " + std::strerror(EIO) + ".\n");
  EXPECT_EQ(Entries(folder.Root()), entries);
}

// A read that fails while the text streams into a descriptor: what is written there cannot
// be taken back. An input that fits in the memory of a stream is read whole first, and
// nothing is written; a bigger one leaves what was written before the error, and exits 1.
struct TDescriptorReadCase {
  const char* name;
  std::size_t inputBytes;
  const char* failingRead;
  bool writesNothing;
};

class DescriptorReadFaultTest : public FaultTest,
                                public testing::WithParamInterface<TDescriptorReadCase> {};

TEST_P(DescriptorReadFaultTest, TheOutputHoldsNothingOrWhatCameBeforeTheError) {
  const TDescriptorReadCase& row = GetParam();
  TTemporaryFolder folder;
  const std::string input = folder.Path("in.txt");
  std::string text = ManyLines();
  while (text.size() < row.inputBytes) text += text;
  text.resize(text.rfind("\r\n", row.inputBytes) + 2);
  WriteBytes(input, text);
  const std::string appended = folder.Path("appended.txt");
  WriteBytes(appended, "before\n");
  const TBatchRun run = RunBatch(folder, {input, "-o", "-", "--prepend", "#"},
                                 Arming("read", row.failingRead, EIO, "*/in.txt"),
                                 TRunner{.asSaver = false, .state = {}, .appendTo = appended});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vellumtrim-batch: Cannot open file " + input + ": " + std::strerror(EIO) + ".\n");
  const std::string written = ReadBytes(appended);
  if (row.writesNothing) {
    EXPECT_EQ(written, "before\n");
  } else {
    EXPECT_GT(written.size(), std::string("before\n").size()) << "nothing was written";
    EXPECT_TRUE(("before\n" + Prepended(text)).starts_with(written)) << "not a start of the text";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptorReadFaultTest,
    // A regular input is first read once whole for its 0 bytes (40 reads of 1 MiB here): a read
    // that fails then fails before anything is written. The stream's own readers read ahead
    // meanwhile, so which read is the 30th depends on the threads: from it on, every read fails.
    testing::Values(TDescriptorReadCase{"fits_in_memory", std::size_t{10} << 20, "5", true},
                    TDescriptorReadCase{"bigger_than_memory_while_judged", std::size_t{40} << 20,
                                        "30+", true},
                    TDescriptorReadCase{"bigger_than_memory", std::size_t{40} << 20, "70", false}),
    [](const auto& info) { return std::string(info.param.name); });

enum class TWay { Batch, SaveLinesToFile };

class SaveFaultTest : public FaultTest,
                      public testing::WithParamInterface<std::tuple<TSaveFault, TKind, TWay>> {};

TEST_P(SaveFaultTest, LeavesTheOldTextOrNamesItsBackup) {
  const auto& [fault, kind, way] = GetParam();
  const bool inPlace = kind == TKind::InPlace;
  if (way == TWay::SaveLinesToFile && std::string(fault.call) == "read") {
    GTEST_SKIP() << "a save from the list reads nothing";
  }
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  const std::string newText = Prepended(oldText);
  WriteBytes(target, oldText);
  if (inPlace) {
    ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  }
  struct stat before {};
  stat(target.c_str(), &before);
  const std::vector<std::string> entries = Entries(folder.Root());
  const std::string arming = Arming(fault.call, fault.at, fault.error,
                                    inPlace ? fault.inPlacePattern : fault.renamePattern);
  TLeft left = inPlace ? fault.inPlaceLeft : fault.renameLeft;
  // The batch command does not know the new text's length ahead: it reserves nothing, and
  // its backup stands in for the reservation.
  if (way == TWay::Batch && std::string(fault.call) == "fallocate") left = TLeft::New;

  std::string keptBackup;
  if (way == TWay::Batch) {
    const TBatchRun run = RunBatch(folder, {target, "-o", target, "--prepend", "#"}, arming);
    if (left == TLeft::New) {
      EXPECT_EQ(run.status, 0) << run.err;
    } else {
      EXPECT_EQ(run.status, 1);
      const std::string reason = std::strerror(fault.error);
      const std::string expected =
          std::string("vellumtrim-batch: ") + fault.message +
          (std::string(fault.message) == "Cannot open file" ? " " + target + ": " + reason
                                                            : ": " + target + ": " + reason) +
          ".\n";
      EXPECT_EQ(run.err.substr(0, expected.size()), expected) << run.err;
      const std::string note =
          "vellumtrim-batch: the old text could not be put back; it is kept in ";
      const std::size_t at = run.err.find(note);
      if (left == TLeft::Backup && at != std::string::npos) {
        keptBackup = run.err.substr(at + note.size());
        keptBackup.pop_back();  // the line end
      }
      EXPECT_EQ(at != std::string::npos, left == TLeft::Backup) << run.err;
    }
  } else {
    TLineList list;
    ReplaceWithLines(list, newText);
    VellumtrimArmFaults(arming.c_str());
    try {
      SaveLinesToFile(list, target);
      EXPECT_EQ(left, TLeft::New) << "no error";
    } catch (const EWriteError& error) {
      VellumtrimArmFaults(nullptr);
      EXPECT_NE(left, TLeft::New) << error.what();
      EXPECT_EQ(std::string(error.what()), "Stream write error");
      EXPECT_EQ(error.Detail(), target + ": " + std::strerror(fault.error));
      keptBackup = error.KeptBackup();
      EXPECT_EQ(keptBackup.empty(), left != TLeft::Backup);
    }
    VellumtrimArmFaults(nullptr);
  }

  struct stat after {};
  stat(target.c_str(), &after);
  if (left == TLeft::Backup) {
    ASSERT_FALSE(keptBackup.empty());
    EXPECT_TRUE(ReadBytes(keptBackup) == oldText) << "the backup does not hold the old text";
    EXPECT_EQ(std::filesystem::path(keptBackup).parent_path(), folder.Root());
    std::filesystem::remove(keptBackup);
  } else {
    EXPECT_TRUE(ReadBytes(target) == (left == TLeft::New ? newText : oldText))
        << ReadBytes(target).size() << " bytes";
  }
  EXPECT_EQ(Entries(folder.Root()), entries) << "a temporary file or a backup stayed";
  EXPECT_EQ(after.st_ino == before.st_ino, inPlace || left != TLeft::New);
  EXPECT_EQ(after.st_nlink, before.st_nlink);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  if (inPlace && left == TLeft::Old) {
    // Nothing stays reserved past the end of the file.
    EXPECT_LE(after.st_blocks, before.st_blocks);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFaultTest,
    testing::Combine(testing::ValuesIn(kSaveFaults), testing::Values(TKind::Rename, TKind::InPlace),
                     testing::Values(TWay::Batch, TWay::SaveLinesToFile)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == TKind::InPlace ? "_in_place" : "_by_rename") +
             (std::get<2>(info.param) == TWay::Batch ? "_batch" : "_SaveLinesToFile");
    });

// ---- The backup of a save in place ----

// The old text cannot be read whole for its backup, or the backup cannot be made or read back
// whole: the save is refused with the file as it was, and no backup stays.
struct TBackupFault {
  const char* name;
  const char* arming;
  bool batchOnly;       // a save from the list reads no backup back
  const char* message;  // with "<file>" for the file's path
};

std::string WithFile(std::string text, const std::string& file) {
  const std::size_t at = text.find("<file>");
  if (at != std::string::npos) text.replace(at, 6, file);
  return text;
}

const TBackupFault kBackupFaults[] = {
    {"old_text_unreadable", "copy 1 5 */a.txt", false, "Cannot create file <file>: "},
    {"old_text_ends_early", "copy 1 end */a.txt", false,
     "Cannot create file <file>: its text ended after 0 of its "},
    {"backup_not_flushed", "fsync 1 5 *.vellumtrim-backup-*", false,
     "Stream write error: no backup of <file> could be made: "},
    {"backup_read_back_ends_early", "read 2+ end *.vellumtrim-backup-*", true,
     "Cannot open file <file>: its reads ended before its length"},
};

class BackupFaultTest : public FaultTest,
                        public testing::WithParamInterface<std::tuple<TBackupFault, TWay>> {};

TEST_P(BackupFaultTest, RefusesTheSaveWithTheFileAsItWas) {
  const auto& [fault, way] = GetParam();
  if (way == TWay::SaveLinesToFile && fault.batchOnly) GTEST_SKIP() << "reads no backup back";
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  WriteBytes(target, oldText);
  ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  const std::vector<std::string> entries = Entries(folder.Root());
  const std::string expected = WithFile(fault.message, target);
  if (way == TWay::Batch) {
    const TBatchRun run = RunBatch(folder, {target, "-o", target, "--prepend", "#"}, fault.arming);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.substr(0, expected.size() + 18), "vellumtrim-batch: " + expected) << run.err;
  } else {
    TLineList list;
    list.ReplaceAll({"new"});
    VellumtrimArmFaults(fault.arming);
    try {
      SaveLinesToFile(list, target);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      VellumtrimArmFaults(nullptr);
      const std::string shown = std::string(error.what()) + ": " + error.Detail();
      EXPECT_EQ(shown.substr(0, expected.size()), expected);
      EXPECT_TRUE(error.KeptBackup().empty());
    }
    VellumtrimArmFaults(nullptr);
  }
  EXPECT_TRUE(ReadBytes(target) == oldText) << ReadBytes(target).size() << " bytes";
  EXPECT_EQ(Entries(folder.Root()), entries) << "a backup stayed";
}

INSTANTIATE_TEST_SUITE_P(Table, BackupFaultTest,
                         testing::Combine(testing::ValuesIn(kBackupFaults),
                                          testing::Values(TWay::Batch, TWay::SaveLinesToFile)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == TWay::Batch ? "_batch"
                                                                          : "_SaveLinesToFile");
                         });

// The backup is flushed just before the file first changes: a save in place that leaves the
// file as it was (a copy over itself) never waits for that flush, and does not fail on it.
TEST_F(FaultTest, ASaveInPlaceThatChangesNothingNeedsNoFlushOfItsBackup) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  WriteBytes(target, oldText);
  ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  const std::vector<std::string> entries = Entries(folder.Root());
  const TBatchRun run = RunBatch(folder, {target, "-o", target}, "fsync 1 5 *.vellumtrim-backup-*");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(target) == oldText);
  EXPECT_EQ(Entries(folder.Root()), entries) << "a backup stayed";
}

// Another user who may change the backup's folder swaps its name for a file of their own
// between the copy and the first read of it back. The save still reads its own backup: the
// file gets the new text made from its old one, and the stranger's file stays as it is,
// named in the warning about the backup that could not be removed.
enum class TBackupPlace { BesideTheFile, StateFolder };

class BackupSwapTest : public FaultTest, public testing::WithParamInterface<TBackupPlace> {};

TEST_P(BackupSwapTest, TheFileGetsTheNewTextOfItsOwnOldOne) {
  const bool inStateFolder = GetParam() == TBackupPlace::StateFolder;
  TTemporaryFolder folder;
  TTemporaryFolder stateParent;
  TRunner runner{.asSaver = inStateFolder, .state = stateParent.Path("state"), .appendTo = {}};
  std::filesystem::create_directory(runner.state);
  chmod(stateParent.Root().c_str(), 0755);
  chmod(runner.state.c_str(), 0700);
  const std::string locked = folder.Path("locked");
  std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  if (inStateFolder) {
    // A folder the saver may not write: the backup goes to the saver's state folder.
    std::filesystem::create_directory(locked);
    target = locked + "/a.txt";
    WriteBytes(target, oldText);
    if (RunningAsRoot()) {
      ASSERT_EQ(chown(runner.state.c_str(), kSaver, kSaver), 0);
      ASSERT_EQ(chown(target.c_str(), kSaver, kSaver), 0);
    }
    chmod(folder.Root().c_str(), 0755);
    chmod(locked.c_str(), 0555);
  } else {
    WriteBytes(target, oldText);
    ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  }
  const std::string backups = inStateFolder ? runner.state + "/vellumtrim/backups"
                                            : std::filesystem::path(target).parent_path().string();

  const TBatchRun run = RunBatch(folder, {target, "-o", target, "--prepend", "#"},
                                 "fsync 1 swap *.vellumtrim-backup-*", runner);
  chmod(locked.c_str(), 0755);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(target) == Prepended(oldText)) << ReadBytes(target).substr(0, 40);
  if (!inStateFolder) {
    EXPECT_TRUE(ReadBytes(folder.Path("b.txt")) == Prepended(oldText));
  }
  std::string named, moved;
  for (const std::string& entry : Entries(backups)) {
    if (entry.find(".vellumtrim-backup-") == std::string::npos) continue;
    (entry.ends_with(".moved") ? moved : named) = backups + "/" + entry;
  }
  ASSERT_FALSE(named.empty());
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(ReadBytes(named), "a stranger's text\r\n") << "the stranger's file is not ours";
  EXPECT_TRUE(ReadBytes(moved) == oldText);
  EXPECT_EQ(run.err, "vellumtrim-batch: warning: the backup " + named +
                         " could not be removed: somebody else has moved it; the new text is "
                         "in place, and the backup may be removed\n");
}

INSTANTIATE_TEST_SUITE_P(Places, BackupSwapTest,
                         testing::Values(TBackupPlace::BesideTheFile, TBackupPlace::StateFolder),
                         [](const auto& info) {
                           return std::string(info.param == TBackupPlace::StateFolder
                                                  ? "in_the_state_folder"
                                                  : "beside_the_file");
                         });

// A save in place killed part way leaves the file half old, half new, and its backup, beside
// the file or in the state folder. The next run over that file names the backup and how to
// put it back, and leaves it as it is, whether it saves in place (making a backup of its own)
// or by rename.
enum class TNextRun { OutputIsInput, InPlace };

class LeftoverBackupTest : public FaultTest,
                           public testing::WithParamInterface<std::tuple<TBackupPlace, TNextRun>> {
};

TEST_P(LeftoverBackupTest, TheNextRunNamesTheBackupAndKeepsIt) {
  const auto [where, next] = GetParam();
  const bool inStateFolder = where == TBackupPlace::StateFolder;
  TTemporaryFolder folder;
  TTemporaryFolder stateParent;
  TRunner runner{.asSaver = inStateFolder, .state = stateParent.Path("state"), .appendTo = {}};
  std::filesystem::create_directory(runner.state);
  chmod(stateParent.Root().c_str(), 0755);
  chmod(runner.state.c_str(), 0700);
  const std::string locked = folder.Path("locked");
  std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  if (inStateFolder) {
    std::filesystem::create_directory(locked);
    target = locked + "/a.txt";
    WriteBytes(target, oldText);
    if (RunningAsRoot()) {
      ASSERT_EQ(chown(runner.state.c_str(), kSaver, kSaver), 0);
      ASSERT_EQ(chown(target.c_str(), kSaver, kSaver), 0);
    }
    chmod(folder.Root().c_str(), 0755);
    chmod(locked.c_str(), 0555);
  } else {
    WriteBytes(target, oldText);
    ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  }
  const std::string backups = inStateFolder ? runner.state + "/vellumtrim/backups"
                                            : std::filesystem::path(target).parent_path().string();
  const std::vector<std::string> arguments =
      next == TNextRun::InPlace
          ? std::vector<std::string>{"--in-place", "--prepend", "#", "--", target}
          : std::vector<std::string>{target, "-o", target, "--prepend", "#"};

  // Killed at its second write into the file: the first megabyte is new, the rest old.
  const TBatchRun killed = RunBatch(folder, arguments, "write 2 kill */a.txt", runner);
  ASSERT_EQ(killed.status, -1) << killed.err;
  const std::string mixed = ReadBytes(target);
  ASSERT_TRUE(mixed != oldText && mixed != Prepended(oldText));
  std::string backup;
  for (const std::string& entry : Entries(backups)) {
    if (entry.find(".vellumtrim-backup-") != std::string::npos) backup = backups + "/" + entry;
  }
  ASSERT_FALSE(backup.empty()) << "the killed run left no backup";
  ASSERT_TRUE(ReadBytes(backup) == oldText);

  const TBatchRun run = RunBatch(folder, arguments, "", runner);
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "vellumtrim-batch: warning: " + target +
                         ": a save that was stopped left the backup " + backup +
                         " of its old text, which stays: if " + target +
                         " holds neither its old nor its new text, copy the backup over it (cat "
                         "BACKUP > FILE), then delete the backup\n");
  EXPECT_TRUE(ReadBytes(target) == Prepended(mixed));
  EXPECT_TRUE(ReadBytes(backup) == oldText) << "the backup changed";
  std::size_t kept = 0;
  for (const std::string& entry : Entries(backups)) {
    kept += entry.find(".vellumtrim-backup-") != std::string::npos;
  }
  EXPECT_EQ(kept, 1u) << "the run's own backup stayed, or the old one went";
}

INSTANTIATE_TEST_SUITE_P(
    Places, LeftoverBackupTest,
    testing::Combine(testing::Values(TBackupPlace::BesideTheFile, TBackupPlace::StateFolder),
                     testing::Values(TNextRun::OutputIsInput, TNextRun::InPlace)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == TBackupPlace::StateFolder
                             ? "in_the_state_folder"
                             : "beside_the_file") +
             (std::get<1>(info.param) == TNextRun::InPlace ? "_in_place" : "_output_is_input");
    });

// A close that fails once the new text is flushed: the text is in place, and the backup stays
// for the user, who is told so rather than that the old text is kept.
class FailedCloseTest : public FaultTest, public testing::WithParamInterface<TWay> {};

TEST_P(FailedCloseTest, LeavesTheNewTextAndSaysTheBackupMayGo) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  WriteBytes(target, oldText);
  ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  // The first close on the file is that of the copy into the backup, the second the save's.
  const std::string arming = "close 2 5 */a.txt";
  std::string warning;
  if (GetParam() == TWay::Batch) {
    const TBatchRun run = RunBatch(folder, {target, "-o", target, "--prepend", "#"}, arming);
    EXPECT_EQ(run.status, 0) << run.err;
    warning = run.err;
  } else {
    TLineList list;
    ReplaceWithLines(list, Prepended(oldText));
    VellumtrimArmFaults(arming.c_str());
    warning = "vellumtrim-batch: warning: " + SaveLinesToFile(list, target) + "\n";
    VellumtrimArmFaults(nullptr);
  }
  EXPECT_TRUE(ReadBytes(target) == Prepended(oldText));
  std::string backup;
  for (const std::string& entry : Entries(folder.Root())) {
    if (entry.starts_with(".a.txt.vellumtrim-backup-")) backup = folder.Path(entry);
  }
  ASSERT_FALSE(backup.empty()) << "the backup went";
  EXPECT_TRUE(ReadBytes(backup) == oldText);
  EXPECT_EQ(warning, "vellumtrim-batch: warning: closing " + target +
                         " failed after its new text was flushed to disk: " + std::strerror(EIO) +
                         "; its backup " + backup + " may be removed\n");
}

INSTANTIATE_TEST_SUITE_P(Ways, FailedCloseTest, testing::Values(TWay::Batch, TWay::SaveLinesToFile),
                         [](const auto& info) {
                           return std::string(info.param == TWay::Batch ? "batch"
                                                                        : "SaveLinesToFile");
                         });

// Another user who may change the folder gives the temporary name of the new version to a
// file of their own: before the save looks at it, or at the very rename, on a file system
// that exchanges names or on one that cannot (the new version then goes through a folder of
// the saver's alone). The rename would give the file the stranger's text, so the save is
// refused with the old text in place (or a new file still absent), and the stranger's file
// is neither renamed nor removed.
struct TStolenRename {
  const char* name;
  const char* arming;
  bool newFile;
};

#define VELLUMTRIM_TEMPORARY "*/.vellumtrim-\?\?\?\?\?\?"
const TStolenRename kStolenRenames[] = {
    {"before_the_look", "fsync 1 swap " VELLUMTRIM_TEMPORARY, false},
    {"at_the_exchange", "rename 1 swap " VELLUMTRIM_TEMPORARY, false},
    {"at_the_rename_of_a_new_file", "rename 1 swap " VELLUMTRIM_TEMPORARY, true},
    {"on_the_way_to_a_private_folder",
     "rename 1 22 " VELLUMTRIM_TEMPORARY ";rename 2 swap " VELLUMTRIM_TEMPORARY, false},
};

class StolenRenameTest : public FaultTest,
                         public testing::WithParamInterface<std::tuple<TStolenRename, TWay>> {};

TEST_P(StolenRenameTest, RefusesTheSaveAndLeavesTheStrangersFile) {
  const auto& [stolen, way] = GetParam();
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string input = folder.Path("in.txt");
  const std::string oldText = ManyLines();
  WriteBytes(stolen.newFile ? input : target, oldText);
  const std::string expected =
      "Cannot create file " + target + ": another file took the place of its new text";
  if (way == TWay::Batch) {
    const TBatchRun run = RunBatch(
        folder, {stolen.newFile ? input : target, "-o", target, "--prepend", "#"}, stolen.arming);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vellumtrim-batch: " + expected + ".\n");
  } else {
    TLineList list;
    ReplaceWithLines(list, Prepended(oldText));
    VellumtrimArmFaults(stolen.arming);
    try {
      SaveLinesToFile(list, target);
      ADD_FAILURE() << "no error";
    } catch (const EFCreateError& error) {
      EXPECT_EQ(std::string(error.what()) + ": " + error.Detail(), expected);
    }
    VellumtrimArmFaults(nullptr);
  }
  if (stolen.newFile) {
    EXPECT_FALSE(std::filesystem::exists(target));
  } else {
    EXPECT_TRUE(ReadBytes(target) == oldText);
  }
  std::vector<std::string> left;
  for (const std::string& entry : Entries(folder.Root())) {
    if (entry.starts_with(".vellumtrim-")) left.push_back(ReadBytes(folder.Path(entry)));
  }
  ASSERT_EQ(left.size(), 2u) << "the stranger's file and the moved new text";
  EXPECT_EQ(left[0], "a stranger's text\r\n");
  EXPECT_TRUE(left[1] == Prepended(oldText));
}

INSTANTIATE_TEST_SUITE_P(Table, StolenRenameTest,
                         testing::Combine(testing::ValuesIn(kStolenRenames),
                                          testing::Values(TWay::Batch, TWay::SaveLinesToFile)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == TWay::Batch ? "_batch"
                                                                          : "_SaveLinesToFile");
                         });

// A file system that cannot exchange names: the new version is renamed from a folder of the
// saver's alone, which goes afterwards.
TEST_F(FaultTest, ASaveByRenameWithoutExchangeGoesThroughAPrivateFolder) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  WriteBytes(target, oldText);
  struct stat before {};
  stat(target.c_str(), &before);
  const TBatchRun run = RunBatch(folder, {target, "-o", target, "--prepend", "#"},
                                 "rename 1 22 " VELLUMTRIM_TEMPORARY);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(ReadBytes(target) == Prepended(oldText));
  struct stat after {};
  stat(target.c_str(), &after);
  EXPECT_NE(after.st_ino, before.st_ino) << "not saved by rename";
  EXPECT_EQ(Entries(folder.Root()), std::vector<std::string>{"a.txt"});
}

// ---- What a save in place writes ----

// In place, the start of the text that the file holds already is not written again: a write
// into it would fail these saves. What follows the first change is written whole, and the
// file ends where the new text does.
struct TUnchangedStart {
  const char* name;
  std::string (*newText)(const std::string& old);
  const char* arming;  // fails any write where none should be made
};

const TUnchangedStart kUnchangedStarts[] = {
    {"the_same_text", [](const std::string& old) { return old; }, "write 1+ 5 */a.txt"},
    {"one_line_longer", [](const std::string& old) { return old + "more\r\n"; }, ""},
    {"one_line_shorter",
     [](const std::string& old) { return old.substr(0, old.rfind("\r\n", old.size() - 3) + 2); },
     ""},
    {"changed_after_a_mebibyte_and_a_half",
     [](const std::string& old) {
       std::string text = old;
       const std::size_t at = text.find("\r\n", std::size_t{3} << 19) + 2;
       text.insert(at, "#");
       return text;
     },
     ""},
};

class UnchangedStartTest : public FaultTest, public testing::WithParamInterface<TUnchangedStart> {};

TEST_P(UnchangedStartTest, IsNotWrittenAgainInPlace) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  const std::string newText = GetParam().newText(oldText);
  WriteBytes(target, oldText);
  ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  const std::vector<std::string> entries = Entries(folder.Root());
  TLineList list;
  ReplaceWithLines(list, newText);
  VellumtrimArmFaults(GetParam().arming);
  EXPECT_EQ(SaveLinesToFile(list, target), "");
  VellumtrimArmFaults(nullptr);
  EXPECT_TRUE(ReadBytes(target) == newText) << ReadBytes(target).size() << " bytes";
  EXPECT_TRUE(ReadBytes(folder.Path("b.txt")) == newText);
  EXPECT_EQ(Entries(folder.Root()), entries) << "a backup stayed";
}

INSTANTIATE_TEST_SUITE_P(Texts, UnchangedStartTest, testing::ValuesIn(kUnchangedStarts),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Another writer ----

// Another program appends a line to the file while it is saved: at the rename (after the
// save last looked at the file), or in place once the backup is made, or once the room for
// the new text is reserved, before the first byte is written. The save fails and the other
// writer's text stays whole; nothing of the save is left.
struct TOtherWriter {
  const char* name;
  TKind kind;
  const char* arming;
  bool listOnly;  // the batch command reserves no room: it does not know the text's length
};

const TOtherWriter kOtherWriters[] = {
    {"at_the_rename", TKind::Rename, "rename 1 append " VELLUMTRIM_TEMPORARY, false},
    {"after_the_backup", TKind::InPlace, "close 1 append */a.txt", false},
    {"at_the_reservation", TKind::InPlace, "fallocate 1 append */a.txt", true},
};
#undef VELLUMTRIM_TEMPORARY

enum class TSaver { Batch, BatchInPlace, SaveLinesToFile };

class OtherWriterTest : public FaultTest,
                        public testing::WithParamInterface<std::tuple<TOtherWriter, TSaver>> {};

TEST_P(OtherWriterTest, KeepsTheOtherWritersTextAndFails) {
  const auto& [writer, saver] = GetParam();
  if (writer.listOnly && saver != TSaver::SaveLinesToFile) GTEST_SKIP() << "reserves no room";
  TTemporaryFolder folder;
  const std::string target = folder.Path("a.txt");
  const std::string oldText = ManyLines();
  WriteBytes(target, oldText);
  if (writer.kind == TKind::InPlace) {
    ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  }
  const std::vector<std::string> entries = Entries(folder.Root());
  const std::string expected =
      "Cannot create file " + target + ": the file changed while it was edited";
  if (saver == TSaver::SaveLinesToFile) {
    TLineList list;
    ReplaceWithLines(list, Prepended(oldText));
    VellumtrimArmFaults(writer.arming);
    try {
      SaveLinesToFile(list, target);
      ADD_FAILURE() << "no error";
    } catch (const EFileChangedError& error) {
      EXPECT_EQ(std::string(error.what()) + ": " + error.Detail(), expected);
      EXPECT_TRUE(error.KeptBackup().empty());
    }
    VellumtrimArmFaults(nullptr);
  } else {
    const std::vector<std::string> arguments =
        saver == TSaver::Batch
            ? std::vector<std::string>{target, "-o", target, "--prepend", "#"}
            : std::vector<std::string>{"--in-place", "--prepend", "#", "--", target};
    const TBatchRun run = RunBatch(folder, arguments, writer.arming);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "vellumtrim-batch: " + expected + ".\n");
  }
  EXPECT_TRUE(ReadBytes(target) == oldText + "another writer's line\r\n")
      << ReadBytes(target).size() << " bytes";
  EXPECT_EQ(Entries(folder.Root()), entries) << "a temporary file or a backup stayed";
}

INSTANTIATE_TEST_SUITE_P(Table, OtherWriterTest,
                         testing::Combine(testing::ValuesIn(kOtherWriters),
                                          testing::Values(TSaver::Batch, TSaver::BatchInPlace,
                                                          TSaver::SaveLinesToFile)),
                         [](const auto& info) {
                           const TSaver saver = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (saver == TSaver::Batch          ? "_batch"
                                   : saver == TSaver::BatchInPlace ? "_batch_in_place"
                                                                   : "_SaveLinesToFile");
                         });

// A run over many files gathers their saves by rename into a group: every new text written,
// one syncfs, the renames, one flush of the folder. Killed at any of those calls, each file
// holds its old text or its new one, whole: the old ones up to the syncfs, then each file from
// its rename on the new one. The next run then edits them as any other.
struct TGroupKill {
  const char* name;
  const char* call;
  int at;
  std::size_t newFiles;  // the files before it that hold their new text
};

constexpr std::size_t kGroupedFiles = 4;

const TGroupKill kGroupKills[] = {
    {"first_write", "write", 1, 0},   {"last_write", "write", 4, 0},
    {"syncfs", "syncfs", 1, 0},       {"first_rename", "rename", 1, 0},
    {"third_rename", "rename", 3, 2}, {"last_rename", "rename", 4, 3},
    {"folder_flush", "fsync", 1, 4},
};

class GroupKillTest : public FaultTest, public testing::WithParamInterface<TGroupKill> {};

TEST_P(GroupKillTest, LeavesEachFileOldOrNewWhole) {
  const TGroupKill& kill = GetParam();
  TTemporaryFolder folder;
  const std::string files = folder.Path("files");
  std::filesystem::create_directory(files);
  std::vector<std::string> arguments = {"--in-place", "--jobs", "1", "--prepend", "#", "--"};
  std::vector<std::string> oldTexts;
  for (std::size_t i = 0; i < kGroupedFiles; ++i) {
    const std::string name = files + "/f" + std::to_string(i);
    oldTexts.push_back("line " + std::to_string(i) + "\r\nnext\r\n");
    WriteBytes(name, oldTexts.back());
    arguments.push_back(name);
  }
  const std::string calledOn = std::string(kill.call) == "fsync" ? files : files + "/.vellumtrim-*";
  const TBatchRun killed =
      RunBatch(folder, arguments,
               std::string(kill.call) + " " + std::to_string(kill.at) + " kill " + calledOn);
  ASSERT_EQ(killed.status, -1) << "not killed: " << killed.err;
  for (std::size_t i = 0; i < kGroupedFiles; ++i) {
    EXPECT_TRUE(ReadBytes(arguments[6 + i]) ==
                (i < kill.newFiles ? Prepended(oldTexts[i]) : oldTexts[i]))
        << "f" << i << " holds " << ReadBytes(arguments[6 + i]);
  }

  const TBatchRun next = RunBatch(folder, arguments, "");
  EXPECT_EQ(next.status, 0) << next.err;
  for (std::size_t i = 0; i < kGroupedFiles; ++i) {
    const std::string once = Prepended(oldTexts[i]);
    EXPECT_TRUE(ReadBytes(arguments[6 + i]) == (i < kill.newFiles ? Prepended(once) : once));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, GroupKillTest, testing::ValuesIn(kGroupKills),
                         [](const auto& info) { return std::string(info.param.name); });

// A syncfs that fails leaves each text of the group to be flushed on its own, and an fsync
// that fails then fails its file alone, with the file as it was.
TEST_F(FaultTest, AGroupWhoseSyncfsFailsFlushesEachFileOnItsOwn) {
  TTemporaryFolder folder;
  const std::string files = folder.Path("files");
  std::filesystem::create_directory(files);
  std::vector<std::string> arguments = {"--in-place", "--jobs", "1", "--prepend", "#", "--"};
  for (std::size_t i = 0; i < kGroupedFiles; ++i) {
    arguments.push_back(files + "/f" + std::to_string(i));
    WriteBytes(arguments.back(), "text " + std::to_string(i) + "\r\n");
  }
  const TBatchRun run =
      RunBatch(folder, arguments,
               "syncfs 1 5 " + files + "/.vellumtrim-*;fsync 2 28 " + files + "/.vellumtrim-*");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vellumtrim-batch: Stream write error: " + arguments[7] + ": " +
                         std::strerror(28) + ".\n");
  for (std::size_t i = 0; i < kGroupedFiles; ++i) {
    const std::string text = "text " + std::to_string(i) + "\r\n";
    EXPECT_TRUE(ReadBytes(arguments[6 + i]) == (i == 1 ? text : "#" + text)) << i;
  }
  EXPECT_EQ(Entries(files).size(), kGroupedFiles) << "a temporary file stayed";
}

}  // namespace
