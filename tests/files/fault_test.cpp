// What a failed file call leaves behind: read errors while loading and streaming, and saves
// by rename and in place whose read, write, flush, cut or reservation fails, through
// SaveLinesToFile and through vellumtrim-batch. The calls fail by the fault injection library
// (support/fault_injection.h): linked in here, put in front of the batch command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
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

TBatchRun RunBatch(const TTemporaryFolder& folder, const std::vector<std::string>& arguments,
                   const std::string& arming) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    environment.emplace_back(*variable);
  }
  environment.push_back("LD_PRELOAD=" VELLUMTRIM_FAULT_LIBRARY);
  environment.push_back("VELLUMTRIM_FAULT=" + arming);
  // The library comes before a sanitizer's runtime, which would refuse that.
  environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> copies{VELLUMTRIM_BATCH_PROGRAM};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string errPath = folder.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  TBatchRun run;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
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
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < newText.size();) {
      const std::size_t end = newText.find("\r\n", at);
      lines.emplace_back(newText.data() + at, end - at);
      at = end + 2;
    }
    list.ReplaceAll(lines);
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

}  // namespace
