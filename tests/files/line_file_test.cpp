/*
 * Checks loading a file into a line list and saving the list back, by putting raw bytes into a
 * temporary folder, making the call and comparing lines or bytes. Two tables drive the plain
 * cases, one from bytes to lines and one from lines to bytes. The other tests cover a round trip,
 * names that cannot be opened or created, FIFOs and devices, a write cut short in a child process,
 * links and permissions, and relative names. Lists and files often start with old content, to show
 * whether a call replaces it or keeps it.
 */
#include "files/line_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "core/errors.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

struct TReadCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only ASCII
  // letters, digits and underscores.
  const char* name;
  std::string bytes;
  TStrings lines;
};

class LoadLinesTest : public testing::TestWithParam<TReadCase> {};

TEST_P(LoadLinesTest, SplitsAtEveryLineEnd) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("in.txt"), GetParam().bytes);
  TLineList list;
  // With a line already in the list, a load that appended, or that did nothing for an empty file,
  // would fail.
  list.ReplaceAll({"stale"});
  LoadLinesFromFile(list, folder.Path("in.txt"));
  EXPECT_EQ(Lines(list), GetParam().lines);
}

// CR LF ends one line, and so does a CR or LF alone: "a\n\rb" has an empty line between LF and CR.
// A break at the very end adds no empty line after it. A zero byte ends the text, so one at the
// start leaves no lines; those cases pass a length because a literal alone would stop at its first
// zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadLinesTest,
    testing::Values(
        TReadCase{"empty", "", {}}, TReadCase{"one_line", "a", {"a"}},
        TReadCase{"crlf_at_end", "a\r\n", {"a"}}, TReadCase{"crlf", "a\r\nb", {"a", "b"}},
        TReadCase{"lf", "a\nb", {"a", "b"}}, TReadCase{"cr", "a\rb", {"a", "b"}},
        TReadCase{"lf_cr", "a\n\rb", {"a", "", "b"}},
        TReadCase{"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}},
        TReadCase{"two_crlf", "a\r\n\r\n", {"a", ""}}, TReadCase{"only_crlf", "\r\n", {""}},
        TReadCase{"zero_ends_text", std::string("a\0b\r\nc", 6), {"a"}},
        TReadCase{"zero_first", std::string("\0a\r\n", 4), {}},
        TReadCase{"utf8_bom_stays", "\xEF\xBB\xBFx\r\n", {"\xEF\xBB\xBFx"}},
        TReadCase{"utf16_ends_at_first_zero", std::string("a\0b\0", 4), {"a"}},
        TReadCase{"tabs_and_blanks_stay", "\t a \r\n", {"\t a "}},
        TReadCase{"long_lines_cross_sse_blocks",
                  std::string(40, 'x') + "\n" + std::string(17, 'y') + "\r" + std::string(15, 'z'),
                  {std::string(40, 'x'), std::string(17, 'y'), std::string(15, 'z')}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TWriteCase {
  const char* name;
  TStrings lines;
  std::string bytes;
};

class SaveLinesTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(SaveLinesTest, WritesCrLfAfterEveryLine) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("out.txt");
  // Longer than the three short outputs, so a save that did not cut the old content off would
  // leave a tail.
  WriteBytes(path, "previous content that is longer");
  TLineList list;
  list.ReplaceAll(std::vector<std::string_view>(GetParam().lines.begin(), GetParam().lines.end()));
  SaveLinesToFile(list, path);
  EXPECT_EQ(ReadBytes(path), GetParam().bytes);
  EXPECT_EQ(Lines(list), GetParam().lines);
}

// The last line gets its CR LF too, so an empty list gives no bytes and one empty line gives two.
INSTANTIATE_TEST_SUITE_P(Cases, SaveLinesTest,
                         testing::Values(TWriteCase{"empty_list", {}, ""},
                                         TWriteCase{"one_empty_line", {""}, "\r\n"},
                                         TWriteCase{"two_lines", {"a", "b"}, "a\r\nb\r\n"},
                                         TWriteCase{"line_longer_than_the_write_buffer",
                                                    {std::string(9 << 20, 'q'), "t"},
                                                    std::string(9 << 20, 'q') + "\r\nt\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LineFileTest, RoundTripNormalisesLineEndsAndKeepsBytes) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("mixed.txt");
  std::string bytes;
  // Zero would end the text and CR or LF would split it; the other 253 byte values must come back
  // unchanged, valid UTF-8 or not.
  for (int c = 1; c < 256; ++c) {
    if (c != '\r' && c != '\n') bytes += static_cast<char>(c);
  }
  WriteBytes(path, bytes + "\rtwo\nthree");
  TLineList list;
  LoadLinesFromFile(list, path);
  SaveLinesToFile(list, path);
  EXPECT_EQ(ReadBytes(path), bytes + "\r\ntwo\r\nthree\r\n");
}

TEST(LineFileTest, LoadFailuresNameTheFileAndKeepTheList) {
  TTemporaryFolder folder;
  TLineList list;
  list.ReplaceAll({"kept"});
  for (const std::string& name : {folder.Path("missing.txt"), folder.Root(), std::string()}) {
    EXPECT_EQ(MessageOf<EFOpenError>([&] { LoadLinesFromFile(list, name); }),
              "Cannot open file " + name);
    EXPECT_EQ(Lines(list), TStrings{"kept"});
  }
}

TEST(LineFileTest, SpecialFilesLoadWithoutBlocking) {
  TTemporaryFolder folder;
  const std::string fifo = folder.Path("fifo");
  // Nothing opens this FIFO for writing, and a plain blocking open for reading would wait for a
  // writer.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TLineList list;
  list.ReplaceAll({"x"});
  LoadLinesFromFile(list, fifo);
  EXPECT_EQ(list.LineCount(), 0);
  // Filled again, since the list is empty by now and a load that did nothing would pass.
  list.ReplaceAll({"x"});
  LoadLinesFromFile(list, "/dev/null");
  EXPECT_EQ(list.LineCount(), 0);
}

TEST(LineFileTest, SaveFailuresLeaveTheOldFile) {
  TTemporaryFolder folder;
  TLineList list;
  list.ReplaceAll({"new"});
  const std::string missingFolder = folder.Path("no/such/out.txt");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveLinesToFile(list, missingFolder); }),
            "Cannot create file " + missingFolder);
  EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveLinesToFile(list, ""); }), "Cannot create file ");
  EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveLinesToFile(list, folder.Root()); }),
            "Cannot create file " + folder.Root());
  // /dev/full can be opened but fails each write for lack of space, so the error comes from
  // writing, not from creating.
  EXPECT_EQ(MessageOf<EWriteError>([&] { SaveLinesToFile(list, "/dev/full"); }),
            "Stream write error");
  const std::string fifo = folder.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveLinesToFile(list, fifo); }),
            "Cannot create file " + fifo)
      << "a FIFO without a reader must not hang the save";
}

// A save that runs out of room must leave the file it was replacing exactly as it was, and
// no temporary file behind. The file-size limit applies to the child process only.
TEST(LineFileTest, AFailedWriteKeepsTheOldFileIntact) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("precious.txt");
  WriteBytes(path, "precious\r\n");
  // A process without privileges cannot raise a lowered hard limit again, so setting it here would
  // bind the tests that follow.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Writing past the limit raises SIGXFSZ, which kills the process by default; when it is
    // ignored, the write fails with an error that the save can report.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    TLineList list;
    list.ReplaceAll({std::string(100'000, 'n')});
    // The exit code carries the result to the parent: 0 for the expected message, 2 for another
    // message, 3 for another exception, 4 for none. _exit runs no destructors, so the child does
    // not destroy its copy of the folder object while the parent still needs the folder.
    try {
      SaveLinesToFile(list, path);
    } catch (const EWriteError& error) {
      _exit(std::string(error.what()) == "Stream write error" ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
    _exit(4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadBytes(path), "precious\r\n");
  // The one entry is precious.txt; a temporary file left behind would make two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(LineFileTest, SaveKeepsPermissionsAndWritesThroughALink) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("target.txt");
  const std::string link = folder.Path("link.txt");
  WriteBytes(target, "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(symlink("target.txt", link.c_str()), 0);
  TLineList list;
  list.ReplaceAll({"new"});
  SaveLinesToFile(list, link);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(target), "new\r\n");
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  // The link's target does not exist yet: the save has to create it beside the link and leave the
  // link a link.
  const std::string dangling = folder.Path("dangling.txt");
  ASSERT_EQ(symlink("created.txt", dangling.c_str()), 0);
  SaveLinesToFile(list, dangling);
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(ReadBytes(folder.Path("created.txt")), "new\r\n");
}

TEST(LineFileTest, RelativeNamesResolveAgainstTheCurrentFolder) {
  TTemporaryFolder folder;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.Root());
  TLineList list;
  list.ReplaceAll({"rel"});
  SaveLinesToFile(list, "relative.txt");
  // Emptied so that the lines compared can only come from the file.
  list.Clear();
  LoadLinesFromFile(list, "relative.txt");
  // The current folder belongs to the whole process, so it is put back before the temporary folder
  // goes out of scope.
  std::filesystem::current_path(previous);
  EXPECT_EQ(Lines(list), TStrings{"rel"});
  EXPECT_EQ(ReadBytes(folder.Path("relative.txt")), "rel\r\n");
}

}  // namespace
