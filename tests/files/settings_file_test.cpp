/*
 * Runs the settings functions on real files, comparing the bytes they write and the values they
 * read back. The base fixture points XDG_CONFIG_HOME at a folder inside a temporary one; that
 * folder does not exist at first, so a test either creates it or leaves that to the first write.
 * The variable belongs to the whole process, so changes to it go through a guard object that
 * restores it at the end of its scope. The parameterised tests store raw text with WriteSetting
 * and then check what the typed readers make of it.
 */
#include "files/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <optional>

#include "core/errors.h"
#include "core/program_names.h"
#include "files/text_settings.h"
#include "support/temporary_folder.h"

using namespace vellumtrim;

namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class TEnvironmentVariable final {
 public:
  // Keeps the pointer to the name, not a copy, so the name must outlive the object, as a literal
  // does. A null value removes the variable. Objects for the same name may be nested, as long as
  // the inner one ends first.
  TEnvironmentVariable(const char* name, const char* value) : m_name(name) {
    // The old value is copied before Set, because the pointer from getenv may not survive a change
    // to the variable.
    if (const char* old = std::getenv(name)) m_old = old;
    Set(value);
  }
  // An empty m_old means that the variable was not set at all, which is different from set to "":
  // it is then removed again.
  ~TEnvironmentVariable() { Set(m_old ? m_old->c_str() : nullptr); }

 private:
  void Set(const char* value) {
    if (value != nullptr) {
      setenv(m_name, value, 1);
    } else {
      unsetenv(m_name);
    }
  }
  const char* m_name;
  std::optional<std::string> m_old;
};

// readlink puts no 0 byte after the path, so the string is built from the count returned. A
// failure, which returns -1, gives an empty string.
std::string OwnProgramPath() {
  char path[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Returns the text of the error, or "(no error)", so that an action that wrongly succeeds fails
// the comparison in the caller. Exceptions of other types pass through and fail the test.
template <typename Action>
std::string IniErrorOf(Action action) {
  try {
    action();
  } catch (const EIniFileException& error) {
    EXPECT_EQ(error.Encoding(), TMessageEncoding::FileName);
    return error.what();
  }
  return "(no error)";
}

// Every test works on a settings folder of its own inside a temporary folder.
class SettingsFileTest : public testing::Test {
 protected:
  std::string Folder() const { return m_root.Path("config"); }
  std::string File() const { return Folder() + "/" + SettingsFileName(); }

  // Must stay declared before m_config, whose initializer calls m_root.Path. Destruction runs the
  // other way round, so the variable is restored before m_root goes.
  TTemporaryFolder m_root;
  TEnvironmentVariable m_config{"XDG_CONFIG_HOME", m_root.Path("config").c_str()};
};

// The literal name ties this test, and others below, to a test program called settings_tests:
// renaming the program means changing them too.
TEST_F(SettingsFileTest, NameFollowsTheRunningProgramFile) {
  EXPECT_EQ(SettingsFileName(), SettingsFileNameFor(OwnProgramPath()));
  EXPECT_EQ(SettingsFileName(), "settings_tests.INI");
  EXPECT_EQ(SettingsFilePath(), Folder() + "/settings_tests.INI");
}

// A relative XDG_CONFIG_HOME counts as unset, and both cases lead to .config under HOME. Each
// inner block puts the fixture's value back when it ends.
TEST_F(SettingsFileTest, FolderIsTheConfigurationFolder) {
  EXPECT_EQ(SettingsFolder(), Folder());
  const TEnvironmentVariable home("HOME", m_root.Path("home").c_str());
  {
    const TEnvironmentVariable relative("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(SettingsFolder(), m_root.Path("home") + "/.config");
  }
  {
    const TEnvironmentVariable unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(SettingsFolder(), m_root.Path("home") + "/.config");
  }
}

TEST_F(SettingsFileTest, FirstStartReadsDefaultsAndCreatesNothing) {
  EXPECT_EQ(ReadSetting("Paths", "OpenDialog", ""), "");
  EXPECT_EQ(ReadSetting("Paths", "SpamOrig", "/fallback"), "/fallback");
  EXPECT_EQ(TSettingsFile().ReadInteger("Form1_poz", "Width", 400), 400);
  EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheMissingFolders) {
  const TEnvironmentVariable deeper("XDG_CONFIG_HOME", m_root.Path("a/b/c").c_str());
  WriteSetting("Paths", "OpenDialog", "/mail/in.mbx");
  EXPECT_EQ(ReadBytes(m_root.Path("a/b/c/settings_tests.INI")),
            "[Paths]\nOpenDialog=/mail/in.mbx\n");
}

// Sections and keys stand in the order of their first write, with no blank line between sections.
TEST_F(SettingsFileTest, WritesInCloseOrderGiveTheKnownLayoutAndReadBack) {
  {
    TSettingsFile settings;
    settings.WriteInteger("Form1_poz", "Left", 193);
    settings.WriteInteger("Form1_poz", "Top", 95);
    settings.WriteInteger("Form1_poz", "Width", 691);
    settings.WriteInteger("Form1_poz", "Height", 641);
  }
  WriteSetting("Paths", "OpenDialog", "/mail/Inbox.mbx");
  WriteSetting("Paths", "SaveDialog", "/mail/senders.txt");
  WriteSetting("Paths", "SpamOrig", "/mail/Inbox.mbx");
  WriteSetting("Paths", "SpamSource", "/mail/senders.txt");
  WriteSetting("Paths", "SpamOutput", "");
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=193\nTop=95\nWidth=691\nHeight=641\n"
            "[Paths]\nOpenDialog=/mail/Inbox.mbx\nSaveDialog=/mail/senders.txt\n"
            "SpamOrig=/mail/Inbox.mbx\nSpamSource=/mail/senders.txt\nSpamOutput=\n");
  // A key stored with an empty value is present, so the default is not used.
  EXPECT_EQ(ReadSetting("Paths", "SpamOutput", "default"), "");
  EXPECT_EQ(TSettingsFile().ReadInteger("Form1_poz", "Height", 300), 641);

  // A second close changes the values in place.
  TSettingsFile().WriteInteger("Form1_poz", "Left", -4);
  WriteSetting("Paths", "SpamOutput", "/mail/list.txt");
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=-4\nTop=95\nWidth=691\nHeight=641\n"
            "[Paths]\nOpenDialog=/mail/Inbox.mbx\nSaveDialog=/mail/senders.txt\n"
            "SpamOrig=/mail/Inbox.mbx\nSpamSource=/mail/senders.txt\nSpamOutput=/mail/list.txt\n");
}

// The file's CR LF is kept for the new line too. A new key goes after the last key of its section,
// before the blank line that parts it from [Extra], while a known key changes where it stands.
TEST_F(SettingsFileTest, UpdatesKeepForeignLines) {
  std::filesystem::create_directory(Folder());
  WriteBytes(File(), "# mine\r\n[Paths]\r\nOpenDialog=/old\r\nMine=1\r\n\r\n[Extra]\r\nx=y\r\n");
  WriteSetting("Paths", "OpenDialog", "/new");
  WriteSetting("Paths", "SaveDialog", "/save");
  EXPECT_EQ(ReadBytes(File()),
            "# mine\r\n[Paths]\r\nOpenDialog=/new\r\nMine=1\r\nSaveDialog=/save\r\n\r\n"
            "[Extra]\r\nx=y\r\n");
}

// The value is 3001 bytes long; the slash and the first 2046 letters come back.
TEST_F(SettingsFileTest, LongValuesComeBackCutTo2047Bytes) {
  const std::string path = "/" + std::string(3000, 'p');
  WriteSetting("Paths", "SpamOrig", path);
  EXPECT_EQ(ReadSetting("Paths", "SpamOrig", ""), path.substr(0, 2047));
}

// The test passes 400 as the default, so an expected 400 means that the stored text was refused.
struct TIntegerCase {
  const char* name;
  const char* stored;
  int32_t expected;
};

class SettingsIntegerTest : public SettingsFileTest,
                            public testing::WithParamInterface<TIntegerCase> {};

TEST_P(SettingsIntegerTest, ConvertsLikeParseCountElseDefault) {
  WriteSetting("Form1_poz", "Width", GetParam().stored);
  EXPECT_EQ(TSettingsFile().ReadInteger("Form1_poz", "Width", 400), GetParam().expected);
}

// Hexadecimal may fill all 32 bits, so $FFFFFFFF becomes -1, but the decimal 2147483648, one above
// the highest int32_t, is refused. Blanks are accepted before the number and not after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsIntegerTest,
    testing::Values(TIntegerCase{"negative", "-4", -4}, TIntegerCase{"hex_0x", "0x20", 32},
                    TIntegerCase{"hex_dollar", "$20", 32}, TIntegerCase{"hex_x", "x20", 32},
                    TIntegerCase{"leading_blanks", "  691", 691},
                    TIntegerCase{"lowest", "-2147483648", INT32_MIN},
                    TIntegerCase{"hex_wraps", "$FFFFFFFF", -1},
                    TIntegerCase{"unit_suffix", "500px", 400}, TIntegerCase{"empty", "", 400},
                    TIntegerCase{"exponent", "5e2", 400},
                    TIntegerCase{"too_large", "2147483648", 400},
                    TIntegerCase{"trailing_blank", "5 ", 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, RefusedWritesNameTheBareFileName) {
  const std::string message = "Unable to write to settings_tests.INI";
  {
    // The settings location is taken by a file.
    WriteBytes(Folder(), "not a folder");
    EXPECT_EQ(IniErrorOf([] { WriteSetting("Paths", "OpenDialog", "/a"); }), message);
    EXPECT_EQ(ReadBytes(Folder()), "not a folder");
    // Frees the name, since the next block needs a folder there.
    std::filesystem::remove(Folder());
  }
  {
    // A folder stands where the settings file belongs.
    std::filesystem::create_directories(File());
    // The path of the settings file is now a directory, so even a valid value cannot be written.
    EXPECT_EQ(IniErrorOf([] { TSettingsFile().WriteInteger("Form1_poz", "Left", 1); }), message);
    EXPECT_EQ(IniErrorOf([] { WriteSetting("Paths", "OpenDialog", "line\nbreak"); }), message);
    std::filesystem::remove(File());
  }
  // Nothing is in the way any more, so this refusal comes from the line break in the value alone.
  // The valid write after it shows that the refused ones leave the settings usable.
  EXPECT_EQ(IniErrorOf([] { WriteSetting("Paths", "OpenDialog", "line\nbreak"); }), message);
  WriteSetting("Paths", "OpenDialog", "/a");
  EXPECT_EQ(ReadSetting("Paths", "OpenDialog", ""), "/a");
}

// The two fallback members come last and have initializers, so a case that stores no fallback can
// leave them out and still expects the default.
struct TTextSettingsCase {
  const char* name;
  const char* encoding;          // stored, or nullptr for none
  const char* lineBreaks;        // stored, or nullptr for none
  const char* expectedEncoding;  // the name kept; the table of encodings takes it or the default
  TLineBreakChoice expectedLineBreaks;
  const char* fallback = nullptr;                 // stored, or nullptr for none
  const char* expectedFallback = "windows-1251";  // kept as stored, like the encoding
};

class TextSettingsTest : public SettingsFileTest,
                         public testing::WithParamInterface<TTextSettingsCase> {};

// A null member stores nothing, so the key stays missing, which is not the same as storing "".
TEST_P(TextSettingsTest, ReadsTheKnownValuesAndFallsBackToTheDefaults) {
  const TTextSettingsCase& c = GetParam();
  if (c.encoding != nullptr) WriteSetting("Text", "Encoding", c.encoding);
  if (c.lineBreaks != nullptr) WriteSetting("Text", "LineBreaks", c.lineBreaks);
  if (c.fallback != nullptr) WriteSetting("Text", "Fallback", c.fallback);
  const TTextSettings read = ReadTextSettings();
  EXPECT_EQ(read.encoding, c.expectedEncoding);
  EXPECT_EQ(read.lineBreaks, c.expectedLineBreaks);
  EXPECT_EQ(read.fallback, c.expectedFallback);
}

using L = TLineBreakChoice;

// Encoding and fallback come back exactly as stored, even "koi8-u" or an empty text; their default
// is for a missing key. Line breaks must match a known value in its exact case: "lf" and
// "As-Loaded" both end as CrLf.
INSTANTIATE_TEST_SUITE_P(
    Values, TextSettingsTest,
    testing::Values(TTextSettingsCase{"Missing", nullptr, nullptr, "windows-1251", L::CrLf},
                    TTextSettingsCase{"Utf8AsLoaded", "utf-8", "as-loaded", "utf-8", L::AsLoaded},
                    TTextSettingsCase{"AutoCrLf", "auto", "crlf", "auto", L::CrLf},
                    TTextSettingsCase{"Windows1251", "windows-1251", "crlf", "windows-1251",
                                      L::CrLf},
                    TTextSettingsCase{"BadValues", "koi8-u", "lf", "koi8-u", L::CrLf},
                    TTextSettingsCase{"OtherCase", "UTF-8", "As-Loaded", "UTF-8", L::CrLf},
                    TTextSettingsCase{"Empty", "", "", "", L::CrLf},
                    TTextSettingsCase{"FallbackKoi8R", nullptr, nullptr, "windows-1251", L::CrLf,
                                      "koi8-r", "koi8-r"},
                    TTextSettingsCase{"FallbackNotSingleByte", "auto", nullptr, "auto", L::CrLf,
                                      "utf-8", "utf-8"}),
    [](const testing::TestParamInfo<TTextSettingsCase>& info) { return info.param.name; });

// Reading with "?" as the default tells a key that was never written from one with a wrong value.
// The raw reads check the stored spelling, which ReadTextSettings alone would not show.
TEST_F(SettingsFileTest, TextSettingsWriteTheirKeysAndReadBack) {
  WriteTextSettings({"auto", TLineBreakChoice::AsLoaded, "ibm866"});
  EXPECT_EQ(ReadSetting("Text", "Encoding", "?"), "auto");
  EXPECT_EQ(ReadSetting("Text", "LineBreaks", "?"), "as-loaded");
  EXPECT_EQ(ReadSetting("Text", "Fallback", "?"), "ibm866");
  const TTextSettings read = ReadTextSettings();
  EXPECT_EQ(read.encoding, "auto");
  EXPECT_EQ(read.lineBreaks, TLineBreakChoice::AsLoaded);
  EXPECT_EQ(read.fallback, "ibm866");
}

}  // namespace
