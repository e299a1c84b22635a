/*
 * Pins down the file and folder helpers used around the converter: cutting the folder part off a
 * file name, building the converter's path from it, deleting a file and changing the current
 * folder. The name cases come from a table and create no files; the other tests work on real files
 * in a temporary folder. The current folder belongs to the whole process, so a test that changes
 * it first takes a guard that puts it back.
 */
#include "process/quiet_file_steps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "process/converter_process.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

// Keeps the test process's current folder as it was before the test.
class CurrentFolderGuard final {
 public:
  CurrentFolderGuard() : m_saved(std::filesystem::current_path()) {}
  ~CurrentFolderGuard() { std::filesystem::current_path(m_saved); }

 private:
  std::filesystem::path m_saved;
};

struct TPathCase {
  const char* name;
  std::string fileName;
  std::string folderPart;
  std::string converterPath;  // for a relative result: relative to the current folder
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const TPathCase& c, std::ostream* out) { *out << c.name; }

class FolderPartTest : public testing::TestWithParam<TPathCase> {};

TEST_P(FolderPartTest, CutsAfterTheLastSlashAndNamesTheConverterThere) {
  const TPathCase& c = GetParam();
  EXPECT_EQ(FolderPart(c.fileName), c.folderPart);
  std::string expected = c.converterPath;
  // A relative expectation goes behind the current folder: run in /work, "Mail//MBXSIEVE.EXE"
  // becomes "/work/Mail//MBXSIEVE.EXE". front() needs at least one character, so no row may leave
  // converterPath empty.
  if (expected.front() != '/') expected = CurrentFolder() + "/" + expected;
  EXPECT_EQ(ConverterPath(c.fileName), expected);
}

// The expected path is the folder part plus "/MBXSIEVE.EXE". A folder part ending in a slash
// therefore gives two in a row, and an empty one gives a path in the root, not in the current
// folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, FolderPartTest,
    testing::Values(TPathCase{"Absolute", "/home/user/Mail/Inbox.mbx", "/home/user/Mail/",
                              "/home/user/Mail//MBXSIEVE.EXE"},
                    TPathCase{"BareName", "Inbox.mbx", "", "/MBXSIEVE.EXE"},
                    TPathCase{"Empty", "", "", "/MBXSIEVE.EXE"},
                    TPathCase{"InTheRoot", "/Inbox.mbx", "/", "//MBXSIEVE.EXE"},
                    TPathCase{"Relative", "Mail/Inbox.mbx", "Mail/", "Mail//MBXSIEVE.EXE"},
                    TPathCase{"EndsInSlash", "/home/user/Mail/", "/home/user/Mail/",
                              "/home/user/Mail//MBXSIEVE.EXE"},
                    TPathCase{"BackslashAndColonAreNameCharacters", "C:\\Mail\\Inbox.mbx", "",
                              "/MBXSIEVE.EXE"},
                    TPathCase{"BlanksAndShellCharacters", "/tmp/a b;$(x)/`y`.mbx", "/tmp/a b;$(x)/",
                              "/tmp/a b;$(x)//MBXSIEVE.EXE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteFileQuietlyTest, RemovesAFileAndIgnoresWhatIsNone) {
  TTemporaryFolder folder;
  const std::string file = folder.Path("file.txt");
  const std::string emptyFolder = folder.Path("folder");
  WriteBytes(file, "x\r\n");
  std::filesystem::create_directory(emptyFolder);

  DeleteFileQuietly(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  // The file is already gone here; an exception from this or the next calls would fail the test.
  DeleteFileQuietly(file);
  DeleteFileQuietly("");
  DeleteFileQuietly(folder.Path("missing/file.txt"));
  // The folder is empty on purpose: std::filesystem::remove would delete an empty folder but
  // refuse a full one.
  DeleteFileQuietly(emptyFolder);
  EXPECT_TRUE(std::filesystem::is_directory(emptyFolder)) << "a folder is never removed";
}

TEST(DeleteFileQuietlyTest, ResolvesARelativeNameAgainstTheCurrentFolder) {
  CurrentFolderGuard guard;
  TTemporaryFolder folder;
  WriteBytes(folder.Path("file.txt"), "x\r\n");
  std::filesystem::current_path(folder.Root());
  DeleteFileQuietly("file.txt");
  EXPECT_FALSE(std::filesystem::exists(folder.Path("file.txt")));
}

TEST(SetCurrentFolderQuietlyTest, EntersAnExistingFolderAndOtherwiseStays) {
  CurrentFolderGuard guard;
  TTemporaryFolder folder;
  std::filesystem::create_directory(folder.Path("sub"));
  WriteBytes(folder.Path("file.txt"), "x\r\n");
  // The system reports the current folder with symbolic links resolved, so the expected path has
  // to be resolved too.
  const std::string root = std::filesystem::canonical(folder.Root()).string();

  SetCurrentFolderQuietly(folder.Root() + "/");
  EXPECT_EQ(CurrentFolder(), root);
  for (const std::string& unusable :
       {std::string(), folder.Path("missing") + "/", folder.Path("file.txt") + "/"}) {
    SetCurrentFolderQuietly(unusable);
    EXPECT_EQ(CurrentFolder(), root) << "'" << unusable << "'";
  }
  // Resolves only if the failed attempts above left the process in the root folder.
  SetCurrentFolderQuietly("sub/");
  EXPECT_EQ(CurrentFolder(), root + "/sub");
}

}  // namespace
