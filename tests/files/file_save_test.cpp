// How a save treats the file it replaces: the rule between a rename and a write in place,
// then real files that a rename would change visibly, saved through SaveLinesToFile and
// through vellumtrim-batch, and saves killed at random moments.
#include "files/file_save.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "files/line_file.h"
#include "files/posix_file.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

// ---- The rule ----

struct TRuleCase {
  const char* name;
  TSaveConditions conditions;
  TSaveMethod method;
};

// A writable file with one link, whose replacement was made and keeps everything.
TSaveConditions Ordinary() {
  return {.exists = true,
          .regularFile = true,
          .singleLink = true,
          .writable = true,
          .mountedOnItsOwn = false,
          .replacementMade = true,
          .ownerKept = true,
          .modeKept = true,
          .attributesKept = true,
          .flagsKept = true};
}

TSaveConditions OrdinaryBut(bool TSaveConditions::*condition, bool value) {
  TSaveConditions conditions = Ordinary();
  conditions.*condition = value;
  return conditions;
}

class SaveRuleTest : public testing::TestWithParam<TRuleCase> {};

TEST_P(SaveRuleTest, RenamesOnlyWhenNobodyCouldTell) {
  EXPECT_EQ(ChooseSaveMethod(GetParam().conditions), GetParam().method);
}

constexpr TSaveMethod kRename = TSaveMethod::ReplaceByRename;
constexpr TSaveMethod kInPlace = TSaveMethod::WriteInPlace;

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRuleTest,
    testing::Values(
        TRuleCase{"ordinary_file", Ordinary(), kRename},
        TRuleCase{"hard_link", OrdinaryBut(&TSaveConditions::singleLink, false), kInPlace},
        TRuleCase{"owner_or_group_not_kept", OrdinaryBut(&TSaveConditions::ownerKept, false),
                  kInPlace},
        TRuleCase{"set_id_bits_not_kept", OrdinaryBut(&TSaveConditions::modeKept, false), kInPlace},
        TRuleCase{"attributes_not_kept", OrdinaryBut(&TSaveConditions::attributesKept, false),
                  kInPlace},
        TRuleCase{"inode_flags_not_kept", OrdinaryBut(&TSaveConditions::flagsKept, false),
                  kInPlace},
        TRuleCase{"folder_not_writable", OrdinaryBut(&TSaveConditions::replacementMade, false),
                  kInPlace},
        // Refused then by the write itself, as a rename would not refuse it.
        TRuleCase{"file_not_writable", OrdinaryBut(&TSaveConditions::writable, false), kInPlace},
        TRuleCase{"mount_point", OrdinaryBut(&TSaveConditions::mountedOnItsOwn, true), kInPlace},
        TRuleCase{"device_or_fifo", OrdinaryBut(&TSaveConditions::regularFile, false), kInPlace},
        TRuleCase{"new_file", TSaveConditions{.replacementMade = true}, kRename},
        TRuleCase{"new_file_without_a_replacement", TSaveConditions{}, kInPlace},
        // A link to nothing: the file is created through the link, which stays a link.
        TRuleCase{"link_to_nothing", TSaveConditions{.exists = true, .replacementMade = true},
                  kInPlace}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files that a rename would change visibly ----

// Made-up users for a save by someone other than root: the saver, and the owner of a file
// that the saver may write as a member of the owner's group.
constexpr uid_t kSaver = 61003;
constexpr uid_t kStranger = 61001;
constexpr gid_t kSharedGroup = 61002;

const std::string kOldText = "old\r\n";
// The new text as both ways make it: --delete-first 3 --prepend new (and --append).
const std::string kNewLine = "new";
// More than kFileSizeLimit, for a save that runs out of room.
const std::string kLongTail(10000, 'n');
constexpr rlim_t kFileSizeLimit = 4096;

// 255 bytes, the longest name a folder takes: 127 Cyrillic letters and one more byte.
std::string LongestName() {
  std::string name;
  for (int i = 0; i < 127; ++i) name += "\xD1\x8F";
  return name + "t";
}

bool RunningAsRoot() { return geteuid() == 0; }

// The folder and file of one case. As root, the save runs as kSaver, a user who owns the
// files unless a case gives one away; otherwise it runs as this user.
struct TScene {
  TTemporaryFolder folder;
  std::string source = folder.Path("source.txt");  // the batch command's input for a new file
  // $XDG_STATE_HOME of the save: the saver's own, in a folder that nobody else may change.
  TTemporaryFolder stateParent;
  std::string state = stateParent.Path("state");
  std::string target;
  std::vector<std::string> otherNames;     // hard links to the target
  std::vector<std::string> lockedFolders;  // opened again at the end, to be removed
  std::string skipReason;                  // set when the machine cannot show the case

  TScene() {
    if (RunningAsRoot()) chmod(folder.Root().c_str(), 0777);
    WriteBytes(source, kOldText);
    chmod(stateParent.Root().c_str(), 0755);
    std::filesystem::create_directory(state);
    if (RunningAsRoot() && chown(state.c_str(), kSaver, kSaver) != 0) skipReason = "chown failed";
    chmod(state.c_str(), 0700);
  }
  ~TScene() {
    for (const std::string& locked : lockedFolders) chmod(locked.c_str(), 0755);
  }
  // Writes a file with the old text, owned by the saver.
  std::string OldFile(const std::string& path) {
    WriteBytes(path, kOldText);
    if (RunningAsRoot() && chown(path.c_str(), kSaver, kSaver) != 0) skipReason = "chown failed";
    return path;
  }
};

enum class TOutcome { Saved, OutOfRoom };

struct TSceneCase {
  const char* name;
  void (*prepare)(TScene& scene);
  TSaveMethod method;  // seen from outside: a rename gives the name a new inode
  TOutcome outcome = TOutcome::Saved;
};

void PrepareHardLink(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path("a.txt"));
  scene.otherNames.push_back(scene.folder.Path("b.txt"));
  link(scene.target.c_str(), scene.otherNames.back().c_str());
}

void PrepareStrangersFile(TScene& scene) {
  if (!RunningAsRoot()) {
    scene.skipReason = "only root can make a file of another user to save as a group member";
    return;
  }
  scene.target = scene.OldFile(scene.folder.Path("shared.txt"));
  if (chown(scene.target.c_str(), kStranger, kSharedGroup) != 0 ||
      chmod(scene.target.c_str(), 0664) != 0) {
    scene.skipReason = "chown failed";
  }
}

void PrepareUserAttribute(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path("tagged.txt"));
  if (setxattr(scene.target.c_str(), "user.vellumtrim.note", "keep", 4, 0) != 0) {
    scene.skipReason = "the temporary folder has no user extended attributes";
  }
}

// An access ACL in the kernel's form: version 2, then tag, permissions and id per entry.
std::string AccessAcl() {
  struct TEntry {
    uint16_t tag;
    uint16_t permissions;
    uint32_t id;
  };
  const uint32_t version = 2;
  const uint32_t none = 0xFFFFFFFF;
  const TEntry entries[] = {
      {0x01, 6, none}, {0x02, 6, kStranger}, {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}};
  std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
  acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
  return acl;
}

void PreparePosixAcl(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path("acl.txt"));
  const std::string acl = AccessAcl();
  if (setxattr(scene.target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    scene.skipReason = "the temporary folder has no POSIX ACLs";
  }
}

constexpr int kChosenFlags = FS_NODUMP_FL | FS_NOATIME_FL;  // "chattr +d +A"

int FlagsOf(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  int flags = 0;
  if (fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = 0;
  if (fd >= 0) close(fd);
  return flags & kChosenFlags;
}

void PrepareInodeFlags(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path("flagged.txt"));
  const int fd = open(scene.target.c_str(), O_RDONLY);
  int flags = 0;
  const bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                   (flags |= kChosenFlags, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  close(fd);
  if (!set || FlagsOf(scene.target) != kChosenFlags) {
    scene.skipReason = "the temporary folder keeps no inode flags";
  }
}

void PrepareOrdinaryFile(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path("ordinary.txt"));
}

void PrepareReadOnlyFolder(TScene& scene) {
  const std::string locked = scene.folder.Path("locked");
  std::filesystem::create_directory(locked);
  scene.target = scene.OldFile(locked + "/writable.txt");
  chmod(scene.target.c_str(), 0666);
  chmod(locked.c_str(), 0555);
  scene.lockedFolders.push_back(locked);
}

void PrepareLongExistingName(TScene& scene) {
  scene.target = scene.OldFile(scene.folder.Path(LongestName()));
}

void PrepareLongNewName(TScene& scene) { scene.target = scene.folder.Path(LongestName()); }

using TAttributes = std::map<std::string, std::string>;

TAttributes AttributesOf(const std::string& path) {
  TAttributes attributes;
  std::string names(65536, '\0');
  const ssize_t size = listxattr(path.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    std::string value(65536, '\0');
    const ssize_t length = getxattr(path.c_str(), &names[at], value.data(), value.size());
    value.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    attributes[&names[at]] = value;
  }
  return attributes;
}

// What anyone could see of a file but its content.
struct TLook {
  ino_t inode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  TAttributes attributes;
  int flags = 0;
};

TLook LookOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return {status.st_ino,   status.st_uid,      status.st_gid, status.st_mode & 07777,
          status.st_nlink, AttributesOf(path), FlagsOf(path)};
}

std::size_t EntriesIn(const std::string& folder) {
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  return entries;
}

mode_t Umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

struct TChildResult {
  int status = -1;     // the exit status, or -1 for a child that did not exit
  std::string errors;  // what it wrote to standard error
};

// Runs `body` in a child process, as kSaver when running as root, under the file size
// limit when one is given, with `state` as its $XDG_STATE_HOME, and collects its standard
// error. The limit's signal is left as it is: the program must not die of it.
TChildResult RunAsSaver(rlim_t fileSizeLimit, const std::string& state,
                        const std::function<void()>& body) {
  int channel[2];
  if (pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(channel[1], 2);
    close(channel[0]);
    close(channel[1]);
    if (RunningAsRoot()) {
      const gid_t groups[] = {kSaver, kSharedGroup};
      if (setgroups(2, groups) != 0 || setgid(kSaver) != 0 || setuid(kSaver) != 0) _exit(120);
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (fileSizeLimit != 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    body();
    _exit(0);
  }
  close(channel[1]);
  TChildResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.errors.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

enum class TWay { SaveLinesToFile, Batch };

// The batch command where a child that has dropped to another user can run it: the build
// tree may sit in a folder that only its owner may enter (a clone in a "mktemp -d" folder).
const std::string& ReachableBatchProgram() {
  static const TTemporaryFolder folder;
  static const std::string program = [] {
    chmod(folder.Root().c_str(), 0755);
    const std::string copy = folder.Path("vellumtrim-batch");
    std::filesystem::copy_file(VELLUMTRIM_BATCH_PROGRAM, copy);
    chmod(copy.c_str(), 0755);
    return copy;
  }();
  return program;
}

// Saves the new text over scene.target the given way; a failure shows as exit status 1 and
// the message on standard error (the batch command's own, or the error's message).
TChildResult Save(TWay way, const TScene& scene, bool outOfRoom) {
  const std::string tail = outOfRoom ? kLongTail : std::string();
  if (way == TWay::SaveLinesToFile) {
    return RunAsSaver(outOfRoom ? kFileSizeLimit : 0, scene.state, [&] {
      IgnoreSignalsOfFailedWrites();  // as the window does
      TLineList list;
      list.ReplaceAll({kNewLine + tail});
      try {
        SaveLinesToFile(list, scene.target);
      } catch (const Exception& error) {
        std::fputs(error.what(), stderr);
        _exit(1);
      }
    });
  }
  // As a user would: the file itself in and out; a new file from a source beside it.
  const std::string input = std::filesystem::exists(scene.target) ? scene.target : scene.source;
  std::vector<std::string> arguments{ReachableBatchProgram(), input, "-o",        scene.target,
                                     "--delete-first",        "3",   "--prepend", kNewLine};
  if (outOfRoom) arguments.insert(arguments.end(), {"--append", tail});
  return RunAsSaver(outOfRoom ? kFileSizeLimit : 0, scene.state, [&] {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  });
}

// The message of a save that ran out of room: the batch command adds the file and the reason.
std::string OutOfRoomMessage(TWay way, const std::string& target) {
  return way == TWay::Batch ? "vellumtrim-batch: Stream write error: " + target + ": " +
                                  std::strerror(EFBIG) + ".\n"
                            : "Stream write error";
}

void PrintTo(const TSceneCase& row, std::ostream* out) { *out << row.name; }
void PrintTo(TWay way, std::ostream* out) {
  *out << (way == TWay::Batch ? "vellumtrim-batch" : "SaveLinesToFile");
}

class SaveSceneTest : public testing::TestWithParam<std::tuple<TSceneCase, TWay>> {};

TEST_P(SaveSceneTest, KeepsWhatARenameWouldChange) {
  const auto& [row, way] = GetParam();
  TScene scene;
  row.prepare(scene);
  if (!scene.skipReason.empty()) GTEST_SKIP() << scene.skipReason;
  const std::string folder = std::filesystem::path(scene.target).parent_path();
  const bool existed = std::filesystem::exists(scene.target);
  const TLook before = LookOf(scene.target);
  const std::size_t entries = EntriesIn(folder);

  const bool outOfRoom = row.outcome == TOutcome::OutOfRoom;
  const TChildResult result = Save(way, scene, outOfRoom);

  const TLook after = LookOf(scene.target);
  std::string expected = kOldText;
  if (outOfRoom) {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, OutOfRoomMessage(way, scene.target));
  } else {
    EXPECT_EQ(result.status, 0) << result.errors;
    expected = kNewLine + "\r\n";
  }
  EXPECT_EQ(ReadBytes(scene.target), expected);
  for (const std::string& name : scene.otherNames) EXPECT_EQ(ReadBytes(name), expected) << name;
  EXPECT_EQ(EntriesIn(folder), entries + (existed ? 0 : 1)) << "a temporary file stayed";
  const std::string backups = scene.state + "/vellumtrim/backups";
  if (std::filesystem::exists(backups)) {
    EXPECT_EQ(EntriesIn(backups), 0u) << "a backup stayed";
  }
  if (!existed) {
    EXPECT_EQ(after.mode, 0666 & ~Umask());
    return;
  }
  EXPECT_EQ(after.inode == before.inode, row.method == kInPlace || outOfRoom);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.group, before.group);
  EXPECT_EQ(after.mode, before.mode);
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.attributes, before.attributes);
  EXPECT_EQ(after.flags, before.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveSceneTest,
    testing::Combine(
        testing::Values(
            TSceneCase{"hard_link", PrepareHardLink, kInPlace},
            TSceneCase{"strangers_file_saved_by_group_member", PrepareStrangersFile, kInPlace},
            TSceneCase{"user_attribute", PrepareUserAttribute, kRename},
            TSceneCase{"posix_acl", PreparePosixAcl, kRename},
            TSceneCase{"inode_flags", PrepareInodeFlags, kRename},
            TSceneCase{"writable_file_in_read_only_folder", PrepareReadOnlyFolder, kInPlace},
            TSceneCase{"name_of_255_bytes", PrepareLongExistingName, kRename},
            TSceneCase{"new_name_of_255_bytes", PrepareLongNewName, kRename},
            TSceneCase{"out_of_room_in_place", PrepareHardLink, kInPlace, TOutcome::OutOfRoom},
            TSceneCase{"out_of_room_by_rename", PrepareOrdinaryFile, kRename, TOutcome::OutOfRoom}),
        testing::Values(TWay::SaveLinesToFile, TWay::Batch)),
    [](const auto& info) {
      const TWay way = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) +
             (way == TWay::Batch ? "_batch" : "_SaveLinesToFile");
    });

// ---- The folder of backups that cannot go beside their file ----

// Only a folder that nobody else can change takes a backup: one open to other users is refused
// with the file as it was, never made private behind its owner's back; the saver's own one that
// others could only read (as an earlier version made it) is closed to them.
struct TStateCase {
  const char* name;
  void (*prepare)(const TScene& scene);
  const char* openFolder;  // under the state folder, or nullptr when the save goes ahead
};

void LeaveStateAsItIs(const TScene&) {}

void OpenStateToAll(const TScene& scene) { chmod(scene.state.c_str(), 0777); }

void GiveBackupsToAStranger(const TScene& scene) {
  const std::string backups = scene.state + "/vellumtrim/backups";
  std::filesystem::create_directories(backups);
  if (RunningAsRoot()) {
    chown((scene.state + "/vellumtrim").c_str(), kSaver, kSaver);
    chown(backups.c_str(), kStranger, kStranger);
  }
  chmod(backups.c_str(), 0777);
}

void LeaveBackupsReadableByAll(const TScene& scene) {
  const std::string backups = scene.state + "/vellumtrim/backups";
  std::filesystem::create_directories(backups);
  for (const std::string& folder : {scene.state + "/vellumtrim", backups}) {
    if (RunningAsRoot()) chown(folder.c_str(), kSaver, kSaver);
    chmod(folder.c_str(), 0755);
  }
}

class StateFolderTest : public testing::TestWithParam<std::tuple<TStateCase, TWay>> {};

TEST_P(StateFolderTest, TakesABackupOnlyWhenNobodyElseCanChangeIt) {
  const auto& [row, way] = GetParam();
  if (!RunningAsRoot() && row.prepare == GiveBackupsToAStranger) {
    GTEST_SKIP() << "only root can make a folder of another user";
  }
  TScene scene;
  PrepareReadOnlyFolder(scene);
  row.prepare(scene);
  if (!scene.skipReason.empty()) GTEST_SKIP() << scene.skipReason;
  const TChildResult result = Save(way, scene, false);
  const std::string backups = scene.state + "/vellumtrim/backups";
  if (row.openFolder == nullptr) {
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(ReadBytes(scene.target), kNewLine + "\r\n");
    for (const std::string& folder : {scene.state + "/vellumtrim", backups}) {
      EXPECT_EQ(LookOf(folder).mode & 07777, 0700u) << folder;
    }
    EXPECT_EQ(EntriesIn(backups), 0u) << "a backup stayed";
    return;
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, way == TWay::Batch
                               ? "vellumtrim-batch: Stream write error: no backup of " +
                                     scene.target + " could be made: " + scene.state +
                                     row.openFolder + ": the folder is open to other users.\n"
                               : "Stream write error");
  EXPECT_EQ(ReadBytes(scene.target), kOldText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateFolderTest,
    testing::Combine(testing::Values(TStateCase{"made_for_the_user_alone", LeaveStateAsItIs,
                                                nullptr},
                                     TStateCase{"state_open_to_all", OpenStateToAll, ""},
                                     TStateCase{"backups_of_a_stranger", GiveBackupsToAStranger,
                                                "/vellumtrim/backups"},
                                     TStateCase{"own_backups_readable_by_all",
                                                LeaveBackupsReadableByAll, nullptr}),
                     testing::Values(TWay::SaveLinesToFile, TWay::Batch)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == TWay::Batch ? "_batch" : "_SaveLinesToFile");
    });

// A file with a second name that the saver may write but not read: written in place, its old
// text would have no backup, so the save is refused as a file that cannot be created.
class WriteOnlyFileTest : public testing::TestWithParam<TWay> {};

TEST_P(WriteOnlyFileTest, IsRefusedWithTheReason) {
  TScene scene;
  PrepareHardLink(scene);
  chmod(scene.target.c_str(), 0200);
  if (!scene.skipReason.empty()) GTEST_SKIP() << scene.skipReason;
  const TChildResult result = Save(GetParam(), scene, false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, GetParam() == TWay::Batch
                               ? "vellumtrim-batch: Cannot open file " + scene.target + ": " +
                                     std::strerror(EACCES) + ".\n"
                               : "Cannot create file " + scene.target);
  chmod(scene.target.c_str(), 0644);
  EXPECT_EQ(ReadBytes(scene.target), kOldText);
  EXPECT_EQ(EntriesIn(scene.folder.Root()), 3u) << "a backup stayed";
}

INSTANTIATE_TEST_SUITE_P(Ways, WriteOnlyFileTest,
                         testing::Values(TWay::SaveLinesToFile, TWay::Batch), [](const auto& info) {
                           return std::string(info.param == TWay::Batch ? "batch"
                                                                        : "SaveLinesToFile");
                         });

// ---- The moment the old file changes ----

struct THookCase {
  const char* name;
  bool hardLink;  // a second name, so that the save goes in place
};

class FirstChangeTest : public testing::TestWithParam<THookCase> {};

TEST_P(FirstChangeTest, TheOldFileIsWholeUntilThenAndAThrowThereKeepsIt) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("a.txt");
  WriteBytes(path, kOldText);
  if (GetParam().hardLink) {
    ASSERT_EQ(link(path.c_str(), folder.Path("b.txt").c_str()), 0);
  }
  const std::size_t entries = EntriesIn(folder.Root());
  TLineList list;
  list.ReplaceAll({"first", "second"});

  struct TAbandoned {};
  EXPECT_THROW(SaveLinesToFile(list, path, [] { throw TAbandoned(); }), TAbandoned);
  EXPECT_EQ(ReadBytes(path), kOldText);
  EXPECT_EQ(EntriesIn(folder.Root()), entries);
  // A big text abandoned in place gives back the room reserved for it past the file's end.
  struct stat before {};
  stat(path.c_str(), &before);
  TLineList big;
  big.ReplaceAll({std::string(std::size_t{8} << 20, 'b')});
  EXPECT_THROW(SaveLinesToFile(big, path, [] { throw TAbandoned(); }), TAbandoned);
  struct stat after {};
  stat(path.c_str(), &after);
  EXPECT_EQ(after.st_blocks, before.st_blocks);
  EXPECT_EQ(ReadBytes(path), kOldText);

  std::vector<std::string> seen;
  SaveLinesToFile(list, path, [&] { seen.push_back(ReadBytes(path)); });
  EXPECT_EQ(seen, std::vector<std::string>{kOldText});
  EXPECT_EQ(ReadBytes(path), "first\r\nsecond\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstChangeTest,
                         testing::Values(THookCase{"by_rename", false},
                                         THookCase{"in_place", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Killed while saving ----

// Two big texts of many lines that differ in every line.
std::string BigText(char letter) {
  std::string line(40, letter);
  line += "\r\n";
  std::string text;
  text.reserve(line.size() * 200'000);
  for (int i = 0; i < 200'000; ++i) text += line;
  return text;
}

// Starts `body` in a child process; its pid.
pid_t Start(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    _exit(0);
  }
  return child;
}

// Waits for the child to end, or kills it once `delay` has passed; true when it was killed.
bool KillAfter(pid_t child, std::chrono::microseconds delay) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  pollfd ended{handle, POLLIN, 0};
  const timespec timeout{static_cast<time_t>(delay.count() / 1'000'000),
                         static_cast<long>(delay.count() % 1'000'000 * 1000)};
  const bool killed = ppoll(&ended, 1, &timeout, nullptr) == 0 && kill(child, SIGKILL) == 0;
  close(handle);
  int status = 0;
  waitpid(child, &status, 0);
  return killed;
}

// A save by rename, or one in place (the target has a second name).
class KilledSaveTest : public testing::TestWithParam<std::tuple<TWay, bool>> {};

// A folder in memory where there is one: with no disk to wait for, writing fills the time of a
// save, and the random moments fall while the text is being written.
std::filesystem::path MemoryFolder() {
  const std::filesystem::path memory = "/dev/shm";
  return access(memory.c_str(), W_OK) == 0 ? memory : std::filesystem::temp_directory_path();
}

TEST_P(KilledSaveTest, LeavesTheOldTextOrTheNewOrABackupOfTheOld) {
  const auto [way, inPlace] = GetParam();
  TTemporaryFolder folder(MemoryFolder());
  const std::string target = folder.Path("big.txt");
  const std::string sources[2] = {folder.Path("a.src"), folder.Path("b.src")};
  const std::string texts[2] = {BigText('a'), BigText('b')};
  WriteBytes(sources[0], texts[0]);
  WriteBytes(sources[1], texts[1]);
  WriteBytes(target, texts[0]);
  if (inPlace) {
    ASSERT_EQ(link(target.c_str(), folder.Path("big.link").c_str()), 0);
  }
  // Saves the source's text over the target, as the window or the batch command would.
  auto saveFrom = [&](const std::string& source) {
    return Start([&] {
      if (way == TWay::Batch) {
        execl(VELLUMTRIM_BATCH_PROGRAM, VELLUMTRIM_BATCH_PROGRAM, source.c_str(), "-o",
              target.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      TLineList list;
      LoadLinesFromFile(list, source);
      SaveLinesToFile(list, target);
    });
  };

  // A whole save, to know how long the moments to kill at may be.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(KillAfter(saveFrom(sources[1]), std::chrono::minutes(4)));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(ReadBytes(target), texts[1]);

  std::mt19937 random(20240611);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int current = 1;
  int killed = 0;
  int fromBackup = 0;
  for (int round = 0; round < 24; ++round) {
    const int next = 1 - current;
    killed += KillAfter(saveFrom(sources[next]), std::chrono::microseconds(moment(random)));
    std::string now = ReadBytes(target);
    // A killed save may leave its temporary file, which is no part of the target, and in
    // place its backup, from which the user takes the old text back.
    std::vector<std::string> backups;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with(".vellumtrim-")) std::filesystem::remove(entry.path());
      if (name.starts_with(".big.txt.vellumtrim-backup-")) backups.push_back(entry.path());
    }
    if (now != texts[current] && now != texts[next]) {
      ASSERT_EQ(backups.size(), 1u)
          << "round " << round << ": a mix of " << now.size() << " bytes and no backup";
      ASSERT_TRUE(ReadBytes(backups[0]) == texts[current])
          << "round " << round << ": the backup is not the old text";
      std::filesystem::copy_file(backups[0], target,
                                 std::filesystem::copy_options::overwrite_existing);
      now = texts[current];
      ++fromBackup;
    }
    for (const std::string& backup : backups) std::filesystem::remove(backup);
    current = now == texts[next] ? next : current;
    if (inPlace) {
      EXPECT_EQ(ReadBytes(folder.Path("big.link")), now) << "the second name lost the file";
    }
  }
  EXPECT_GT(killed, 0) << "no save was killed before its end";
  RecordProperty("rounds_with_a_mix_and_its_backup", fromBackup);
  if (!inPlace) {
    EXPECT_EQ(fromBackup, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, KilledSaveTest,
    testing::Combine(testing::Values(TWay::SaveLinesToFile, TWay::Batch), testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == TWay::Batch ? "batch" : "SaveLinesToFile") +
             (std::get<1>(info.param) ? "_in_place" : "_by_rename");
    });

}  // namespace
