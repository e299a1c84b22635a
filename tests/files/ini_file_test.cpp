/*
 * Checks how TIniFile looks up and changes keys, running each case against a real file in a fresh
 * temporary folder. Three tables of cases drive parameterized tests for lookups, for writes that
 * succeed and for writes that are refused, while single tests cover unreadable paths, the length
 * limit, and links and modes. Results of writes are compared as whole files, so line ends and
 * untouched lines count as much as the changed key.
 */
#include "files/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

// As the default given to ReadString it tells a missing key from one whose value is empty. As the
// starting content of a write case it means that no file is created at all.
constexpr const char* kAbsent = "(absent)";

struct TReadCase {
  const char* name;
  std::string bytes;
  const char* section;
  const char* key;
  std::string expected;
};

class IniReadTest : public testing::TestWithParam<TReadCase> {};

TEST_P(IniReadTest, FindsTheRawValueOrGivesTheDefault) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("p.INI"), GetParam().bytes);
  const TIniFile ini(folder.Path("p.INI"));
  EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, kAbsent), GetParam().expected);
}

// Names match without regard to case or to blanks around them, but a value is every byte after the
// first '=', so "k=a=b" gives "a=b" and quotes, blanks and ';' stay. When a key or a section
// occurs twice, the first one wins. The lambda turns the case names into test names, so they must
// be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadTest,
    testing::Values(
        TReadCase{"plain", "[Paths]\nOpenDialog=/a/b\n", "Paths", "OpenDialog", "/a/b"},
        TReadCase{"no_line_end", "[Paths]\nOpenDialog=/a/b", "Paths", "OpenDialog", "/a/b"},
        TReadCase{"crlf", "[Paths]\r\nOpenDialog=/a/b\r\n", "Paths", "OpenDialog", "/a/b"},
        TReadCase{"section_case", "[PATHS]\nOpenDialog=x\n", "paths", "OpenDialog", "x"},
        TReadCase{"key_case", "[Paths]\nopendialog=x\n", "Paths", "OPENDIALOG", "x"},
        TReadCase{"blanks_around_names", "  [ Paths ]  \n\t Left \t=5\n", "Paths", "Left", "5"},
        TReadCase{"value_raw", "[S]\nk= \"quoted\" ;not a comment \n", "S", "k",
                  " \"quoted\" ;not a comment "},
        TReadCase{"value_with_equals", "[S]\nk=a=b\n", "S", "k", "a=b"},
        TReadCase{"empty_value_is_present", "[S]\nk=\n", "S", "k", ""},
        TReadCase{"windows_1251_bytes", "[S]\nk=\xCF\xF3\xF2\xFC\n", "S", "k", "\xCF\xF3\xF2\xFC"},
        TReadCase{"first_of_two_keys", "[S]\nk=1\nk=2\n", "S", "k", "1"},
        TReadCase{"first_of_two_sections", "[S]\nk=1\n[S]\nk=2\n", "S", "k", "1"},
        TReadCase{"missing_key", "[S]\nother=1\n", "S", "k", kAbsent},
        TReadCase{"missing_section", "[T]\nk=1\n", "S", "k", kAbsent},
        TReadCase{"key_in_other_section", "[S]\n[T]\nk=1\n", "S", "k", kAbsent},
        TReadCase{"key_before_any_section", "k=1\n[S]\n", "S", "k", kAbsent},
        TReadCase{"commented_key", "[S]\n;k=1\n", "S", "k", kAbsent},
        TReadCase{"line_without_equals", "[S]\nk\n", "S", "k", kAbsent},
        TReadCase{"empty_file", "", "S", "k", kAbsent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileTest, AbsentOrUnreadableFileGivesTheDefault) {
  TTemporaryFolder folder;
  EXPECT_EQ(TIniFile(folder.Path("missing.INI")).ReadString("S", "k", "d"), "d");
  EXPECT_EQ(TIniFile(folder.Path("no/such/folder.INI")).ReadString("S", "k", "d"), "d");
  // The folder itself exists but has no text to read, and it must give the default just like a
  // missing file.
  EXPECT_EQ(TIniFile(folder.Root()).ReadString("S", "k", "d"), "d");
}

// The limit is inclusive: a value of 2047 bytes comes back whole, and one of 2051 loses its last
// four. The third check looks up an absent key, so it is the default that gets cut there.
TEST(IniFileTest, ReadsAreCutAt2047Bytes) {
  TTemporaryFolder folder;
  const std::string exact(2047, 'e');
  const std::string longer = std::string(2047, 'l') + "tail";
  WriteBytes(folder.Path("p.INI"), "[S]\nexact=" + exact + "\nlonger=" + longer + "\n");
  const TIniFile ini(folder.Path("p.INI"));
  EXPECT_EQ(ini.ReadString("S", "exact", ""), exact);
  EXPECT_EQ(ini.ReadString("S", "longer", ""), std::string(2047, 'l'));
  EXPECT_EQ(ini.ReadString("S", "absent", longer), std::string(2047, 'l'));
}

struct TWriteCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

class IniWriteTest : public testing::TestWithParam<TWriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyTheKeysLine) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("p.INI");
  // Without a file the write has to create it. An empty string is a different case: the file
  // exists with no bytes in it.
  if (GetParam().before != kAbsent) WriteBytes(path, GetParam().before);
  TIniFile ini(path);
  ASSERT_TRUE(ini.WriteString(GetParam().section, GetParam().key, GetParam().value));
  EXPECT_EQ(ReadBytes(path), GetParam().after);
  // Reading through the object that wrote shows that it sees its own change.
  EXPECT_EQ(ini.ReadString(GetParam().section, GetParam().key, kAbsent), GetParam().value);
}

// Left stands in both sections, so a write that ignored the section would show up in the
// comparison. The blank line before [Other] shows where a new key is put.
const std::string kForeign =
    "; kept comment\n"
    "[Form1_poz]\n"
    "Left=1\n"
    "Colour=red\n"
    "\n"
    "[Other]\n"
    "Left=9\n";

// An updated line takes the key's spelling from the call, while the header keeps its own. A new
// key goes after the last line of its section that is not blank, so Top=95 lands before the empty
// line. A missing line end is added just when something must follow: "[S]\nk=1" becomes
// "[S]\nk=2", still without an end. New lines follow the file's CR LF, and a lone CR at the end is
// completed to CR LF first.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    testing::Values(
        TWriteCase{"new_file", kAbsent, "Paths", "OpenDialog", "/a", "[Paths]\nOpenDialog=/a\n"},
        TWriteCase{"update_in_place", kForeign, "Form1_poz", "Left", "-4",
                   "; kept comment\n[Form1_poz]\nLeft=-4\nColour=red\n\n[Other]\nLeft=9\n"},
        TWriteCase{"update_other_case", kForeign, "FORM1_POZ", "left", "7",
                   "; kept comment\n[Form1_poz]\nleft=7\nColour=red\n\n[Other]\nLeft=9\n"},
        TWriteCase{"new_key_ends_its_section", kForeign, "Form1_poz", "Top", "95",
                   "; kept comment\n[Form1_poz]\nLeft=1\nColour=red\nTop=95\n\n[Other]\nLeft=9\n"},
        TWriteCase{"new_section_at_end", kForeign, "Paths", "SpamOutput", "",
                   kForeign + "[Paths]\nSpamOutput=\n"},
        TWriteCase{"new_key_in_empty_section", "[S]\n[T]\n", "S", "k", "v", "[S]\nk=v\n[T]\n"},
        TWriteCase{"last_line_without_end", "[S]\na=1", "S", "k", "v", "[S]\na=1\nk=v\n"},
        TWriteCase{"new_section_after_missing_end", "[S]\na=1", "T", "k", "v",
                   "[S]\na=1\n[T]\nk=v\n"},
        TWriteCase{"update_last_line_without_end", "[S]\nk=1", "S", "k", "2", "[S]\nk=2"},
        TWriteCase{"section_ending_the_file_with_a_lone_cr", "a=1\r\n[S\r", "s", "k", "v",
                   "a=1\r\n[S\r\nk=v\r\n"},
        TWriteCase{"new_section_after_a_lone_cr", "[S]\r\na=1\r", "T", "k", "v",
                   "[S]\r\na=1\r\n[T]\r\nk=v\r\n"},
        TWriteCase{"crlf_file_stays_crlf", "[S]\r\na=1\r\n", "S", "k", "v",
                   "[S]\r\na=1\r\nk=v\r\n"},
        TWriteCase{"update_crlf_line", "[S]\r\nk=1\r\n", "S", "k", "22", "[S]\r\nk=22\r\n"},
        TWriteCase{"value_kept_raw", "", "S", "k", "  \"x\" ;y  ", "[S]\nk=  \"x\" ;y  \n"},
        TWriteCase{"shorter_value_leaves_no_trace", "[S]\nk=long value\nz=1\n", "S", "k", "",
                   "[S]\nk=\nz=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct TRefusedCase {
  const char* name;
  const char* section;
  std::string key;
  std::string value;
};

class IniRefusedWriteTest : public testing::TestWithParam<TRefusedCase> {};

// None of the sections in the cases occurs in kForeign, so a write wrongly accepted would add a
// section and change the bytes compared here.
TEST_P(IniRefusedWriteTest, LeavesTheFileAsItWas) {
  TTemporaryFolder folder;
  const std::string path = folder.Path("p.INI");
  WriteBytes(path, kForeign);
  TIniFile ini(path);
  EXPECT_FALSE(ini.WriteString(GetParam().section, GetParam().key, GetParam().value));
  EXPECT_EQ(ReadBytes(path), kForeign);
}

// Each input would break the line structure or could not be found again. The value "a\nLeft=0"
// would add a second key, and the key "a=b" would read back as key a with the value "b=v". A key
// of one blank is empty once trimmed. The length 3 keeps the zero byte inside the string, which
// would otherwise end at "a".
INSTANTIATE_TEST_SUITE_P(Cases, IniRefusedWriteTest,
                         testing::Values(TRefusedCase{"line_feed_in_value", "S", "k", "a\nLeft=0"},
                                         TRefusedCase{"carriage_return_in_value", "S", "k", "a\r"},
                                         TRefusedCase{"zero_in_value", "S", "k",
                                                      std::string("a\0b", 3)},
                                         TRefusedCase{"bracket_in_section", "A]B", "k", "v"},
                                         TRefusedCase{"line_feed_in_section", "A\nB", "k", "v"},
                                         TRefusedCase{"equals_in_key", "S", "a=b", "v"},
                                         TRefusedCase{"key_as_header", "S", "[k", "v"},
                                         TRefusedCase{"key_as_comment", "S", ";k", "v"},
                                         TRefusedCase{"empty_key", "S", " ", "v"},
                                         TRefusedCase{"empty_section", "", "k", "v"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IniFileTest, WritesThatTheFileSystemRefusesReportFalse) {
  TTemporaryFolder folder;
  EXPECT_FALSE(TIniFile(folder.Path("missing/p.INI")).WriteString("S", "k", "v"));
  std::filesystem::create_directory(folder.Path("taken.INI"));
  EXPECT_FALSE(TIniFile(folder.Path("taken.INI")).WriteString("S", "k", "v"));
  WriteBytes(folder.Path("plain"), "x");
  EXPECT_FALSE(TIniFile(folder.Path("plain/p.INI")).WriteString("S", "k", "v"));
  EXPECT_EQ(ReadBytes(folder.Path("plain")), "x");
}

TEST(IniFileTest, ReplacementLeavesNoTemporaryFileAndKeepsModeAndLinks) {
  TTemporaryFolder folder;
  const std::string target = folder.Path("real.INI");
  WriteBytes(target, "[S]\nk=1\n");
  // Setting the mode explicitly makes the check below independent of the umask.
  chmod(target.c_str(), 0640);
  ASSERT_EQ(symlink(target.c_str(), folder.Path("link.INI").c_str()), 0);
  TIniFile ini(folder.Path("link.INI"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ini.WriteString("S", "k", std::to_string(i)));
  EXPECT_EQ(ReadBytes(target), "[S]\nk=2\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.INI")));
  struct stat status {};
  ASSERT_EQ(stat(target.c_str(), &status), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
    ++entries;
  }
  // The two entries are real.INI and link.INI, so a temporary file left by one of the three writes
  // would raise the count.
  EXPECT_EQ(entries, 2);
}

}  // namespace
