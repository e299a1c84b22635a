#include "ui/panel/address_conversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "process/quiet_file_steps.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "text/error_text.h"
#include "text/file_names.h"
#include "text/messages.h"
#include "text/windows_1251.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/window/speed_button.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// Stands in for the converter: it notes how it was started and whether the output file was
// already there, keeps a copy of what it was given, and writes each of its lines back with
// "#>" in front. It finds its files by fixed names in its current folder.
const char* const kFakeConverter =
    "#!/bin/sh\n"
    "echo \"$#\" > argc.txt\n"
    "pwd -P > cwd.txt\n"
    "echo run >> runs.txt\n"
    "if [ -e output.txt ]; then echo present > output-was-there.txt; fi\n"
    "if [ -e source.txt ]; then cp source.txt seen.txt; fi\n"
    "LC_ALL=C sed 's/^/#>/' source.txt > output.txt\n";

// Runs and ends without writing anything.
const char* const kSilentConverter =
    "#!/bin/sh\n"
    "echo \"$#\" > argc.txt\n";

// Writes its output, then puts a folder where the prepared file was.
const char* const kSourceTakingConverter =
    "#!/bin/sh\n"
    "echo \"$#\" > argc.txt\n"
    "LC_ALL=C sed 's/^/#>/' source.txt > output.txt\n"
    "rm source.txt && mkdir source.txt\n";

std::string Crlf(const TStrings& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// Resolves symbolic links, so that the result matches what "pwd -P" prints even when the temporary
// folder is reached through a link. The path must exist, or this throws.
std::string Canonical(const std::string& path) { return std::filesystem::canonical(path).string(); }

// Mixes CRLF, LF and CR endings, so the reader has to split at all three. The first line has no
// colon after "From" and the fifth is in lower case, so neither is kept; "From:" may stand
// anywhere in a line.
const std::string kMail =
    "From someone@example.org Sat Jan  1 10:00:00 2005\r\n"
    "From:    alice@example.org\r\n"
    "Subject: hello\r\n"
    "X-Original-From: \xC8\xE2\xE0\xED <ivan@example.ru>\n"
    "from: lower@example.org\r"
    "To: From: bob@example.org\r\n"
    "\r\n"
    "body\r\n";
const TStrings kMailKeptAndCut = {"alice@example.org", "l-From: \xC8\xE2\xE0\xED <ivan@example.ru>",
                                  " bob@example.org"};

// A window with its action panel, a folder for the mail file and its converter, and the
// test process's current folder put back after the test. Members are public for the
// tables' arrange functions.
class AddressConversionTest : public testing::Test {
 public:
  // The single line "old" shows later whether a failed run touched the list, and the dialogs'
  // names whether a run changed them.
  AddressConversionTest() : m_savedFolder(std::filesystem::current_path()) {
    SetLines(ShownList(form), {"old"});
    form.OpenDialog1().SetFileName(root.Path("open.txt"));
    form.SaveDialog1().SetFileName(root.Path("save.txt"));
  }
  // A run changes the current folder of the whole process. This body executes before the members
  // are destroyed, so the process has left the temporary folder by the time root goes away.
  ~AddressConversionTest() override { std::filesystem::current_path(m_savedFolder); }

  // Puts the mail file and the converter into a folder of that name and points the path
  // fields at the mail file, at "source.txt" and at "output.txt" beside it.
  void Prepare(const std::string& folderName, const std::string& mail,
               const std::string& converter = kFakeConverter) {
    mailFolder = root.Path(folderName);
    std::filesystem::create_directories(mailFolder);
    mailFile = mailFolder + "/inbox.mbx";
    source = mailFolder + "/source.txt";
    output = mailFolder + "/output.txt";
    WriteBytes(mailFile, mail);
    WriteConverter(converter, 0755);
    // Leftovers of an earlier run, which the run must replace or remove.
    WriteBytes(source, "stale source\r\n");
    WriteBytes(output, "stale output\r\n");
    SetPaths(mailFile, source, output);
  }

  // Needs mailFolder, so Prepare comes first. The chmod sets the mode exactly, whatever the umask
  // or an earlier script left, so 0644 really takes the execute permission away.
  void WriteConverter(const std::string& script, mode_t mode) {
    const std::string path = mailFolder + "/MBXSIEVE.EXE";
    WriteBytes(path, script);
    chmod(path.c_str(), mode);
  }

  void SetPaths(const std::string& a, const std::string& b, const std::string& c) {
    Field("Edit6")->setText(FileNameText(a));
    Field("Edit7")->setText(FileNameText(b));
    Field("Edit8")->setText(FileNameText(c));
  }

  void Press() { QTest::mouseClick(ControlNamed(form, "SpeedButton12"), Qt::LeftButton); }

  QLineEdit* Field(const char* name) { return FieldNamed(form, name); }

  std::string InMailFolder(const char* name) const { return mailFolder + "/" + name; }
  // Looks for argc.txt, which the scripts used with this check write first, so it holds even when
  // no output follows. EndlessConverter writes no such file.
  bool ConverterRan() const { return std::filesystem::exists(InMailFolder("argc.txt")); }

  TTemporaryFolder root;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  std::string mailFolder, mailFile, source, output;

 private:
  std::filesystem::path m_savedFolder;
};

// ---- Runs that go through ----

struct TRunCase {
  const char* name;
  std::string folderName;
  bool relativeMailFile;  // Edit6 names the mail file relative to the current folder
  std::string mail;
  TStrings keptAndCut;  // what the converter is given
};
void PrintTo(const TRunCase& c, std::ostream* out) { *out << c.name; }

class SuccessfulRunTest : public AddressConversionTest,
                          public testing::WithParamInterface<TRunCase> {};

TEST_P(SuccessfulRunTest, LeavesTheConvertedAddressesEverywhere) {
  const TRunCase& c = GetParam();
  Prepare(c.folderName, c.mail);
  if (c.relativeMailFile) {
    // Edit6 becomes "mail/inbox.mbx", which resolves only from root. The run has to read it before
    // moving to the mail folder, and must find that folder from the relative path.
    std::filesystem::current_path(root.Root());
    Field("Edit6")->setText(FileNameText(c.folderName + "/inbox.mbx"));
  }
  dialogs.waitAnswers = {true};

  Press();

  TStrings finalLines;
  TStrings convertedLines;
  for (const std::string& line : c.keptAndCut) {
    finalLines.push_back(">" + line);
    convertedLines.push_back("#>" + line);
  }
  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{});
  EXPECT_EQ(dialogs.shown, std::vector<QString>{"wait: " + messages::ConverterWaitText()});
  EXPECT_EQ(Lines(form.Lines()), finalLines);
  EXPECT_EQ(ReadBytes(source), Crlf(finalLines));
  EXPECT_EQ(ReadBytes(output), Crlf(convertedLines));
  EXPECT_EQ(ReadBytes(mailFile), c.mail);
  EXPECT_EQ(ReadBytes(InMailFolder("seen.txt")), Crlf(c.keptAndCut));
  // The stale output has to be gone before the script starts; otherwise the old text could pass
  // for the result of a script that wrote nothing.
  EXPECT_FALSE(std::filesystem::exists(InMailFolder("output-was-there.txt")));
  EXPECT_EQ(ReadBytes(InMailFolder("argc.txt")), "0\n");
  EXPECT_EQ(ReadBytes(InMailFolder("cwd.txt")), Canonical(mailFolder) + "\n");
  EXPECT_EQ(CurrentFolder(), Canonical(mailFolder));
  EXPECT_EQ(Field("Edit5")->text(), "From:");
  // Edit3 holds the number of characters to cut: 9 for the first cut, then 1 for the second, which
  // stays in the field.
  EXPECT_EQ(Field("Edit3")->text(), "1");
  EXPECT_EQ(form.OpenDialog1().FileName(), root.Path("open.txt"));
  EXPECT_EQ(form.SaveDialog1().FileName(), root.Path("save.txt"));
  // One case has "touch injected" in its folder name, quoted in several ways. If a shell
  // interpreted the path, a file of that name could appear under root.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.Root())) {
    EXPECT_NE(entry.path().filename(), "injected") << "a shell saw " << entry.path();
  }
}

// Lines too short for the cut stay as empty lines: "From:abcd" has nine characters and "From:"
// five, so both give "", while "xFrom:abcdef" has twelve and gives "def". With no matching line
// the script still runs, on an empty source.
INSTANTIATE_TEST_SUITE_P(
    Runs, SuccessfulRunTest,
    testing::Values(
        TRunCase{"MixedMail", "mail", false, kMail, kMailKeptAndCut},
        TRunCase{"NoFromLineAtAll", "mail", false, "Subject: x\r\nfrom: a@b\r\nFROM: c@d\r\n", {}},
        TRunCase{"KeptLinesOfNineCharactersOrFewer",
                 "mail",
                 false,
                 "From:abcd\r\nFrom:\r\nxFrom:abcdef\r\n",
                 {"", "", "def"}},
        TRunCase{"FolderWithBlanksAndShellCharacters",
                 "post $(touch injected) `touch injected`;'q' \"; touch injected", false, kMail,
                 kMailKeptAndCut},
        TRunCase{"RelativeMailFile", "mail", true, kMail, kMailKeptAndCut}),
    [](const auto& info) { return std::string(info.param.name); });

// The first run leaves lines with ">" in the list and 1 in Edit3. The second gives the same result
// only if it reads the mail file again and sets the 9 again.
TEST_F(AddressConversionTest, ASecondPressRepeatsTheWholeRunFromTheMailFile) {
  Prepare("mail", kMail);
  dialogs.waitAnswers = {true, true};
  Press();
  Press();
  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{});
  EXPECT_EQ(ReadBytes(InMailFolder("runs.txt")), "run\nrun\n");
  EXPECT_EQ(ReadBytes(InMailFolder("seen.txt")), Crlf(kMailKeptAndCut));
  EXPECT_EQ(Lines(form.Lines()),
            (TStrings{">alice@example.org", ">l-From: \xC8\xE2\xE0\xED <ivan@example.ru>",
                      "> bob@example.org"}));
}

// The lines the conversion leaves came through the converter: no batch command makes them.
TEST_F(AddressConversionTest, ItsLinesCannotBeCopiedAsACommand) {
  Prepare("mail", kMail);
  dialogs.waitAnswers = {true};
  Press();
  ASSERT_EQ(dialogs.Errors(), std::vector<QString>{});
  const auto* item = MenuItemNamed(*form.TextMenu(), QStringLiteral("CopyAsCommand"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(),
            messages::CopyAsCommandRefused(messages::SessionAddressConversionReason()));
}

// ---- Runs that end at a failing step ----

struct TFailureCase {
  const char* name;
  void (*arrange)(AddressConversionTest&);
  int failingStep;  // 1, 5, 10 or 12
  bool converterRuns;
  // The error box's text, from the fixture's paths.
  std::string (*message)(const AddressConversionTest&);
};
void PrintTo(const TFailureCase& c, std::ostream* out) { *out << c.name; }

class FailingRunTest : public AddressConversionTest,
                       public testing::WithParamInterface<TFailureCase> {};

// The step numbers follow the order of the run: 1 reads the mail file, 5 writes the source, 10
// reads the output and 12 writes the source again. Each branch below checks the work of the steps
// before the failing one as well.
TEST_P(FailingRunTest, EndsAtItsStepAndUndoesNothing) {
  const TFailureCase& c = GetParam();
  Prepare("mail", kMail);
  c.arrange(*this);
  const std::string startFolder = CurrentFolder();
  // Steps 1 and 5 fail before the wait for the converter, so they get no answer.
  if (c.failingStep >= 10) dialogs.waitAnswers = {true};

  Press();

  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{QString::fromStdString(c.message(*this))});
  EXPECT_EQ(ConverterRan(), c.converterRuns);
  EXPECT_EQ(ReadBytes(mailFile), kMail);
  TStrings finalLines;
  for (const std::string& line : kMailKeptAndCut) finalLines.push_back(">" + line);
  switch (c.failingStep) {
    case 1:
      EXPECT_EQ(Lines(form.Lines()), TStrings{"old"});
      EXPECT_EQ(Field("Edit5")->text(), QString::fromUtf8("На складе"));
      EXPECT_EQ(Field("Edit3")->text(), "2");
      EXPECT_EQ(ReadBytes(source), "stale source\r\n");
      EXPECT_EQ(ReadBytes(output), "stale output\r\n");
      EXPECT_EQ(CurrentFolder(), startFolder);
      break;
    case 5:
      EXPECT_EQ(Lines(form.Lines()), kMailKeptAndCut);
      EXPECT_EQ(Field("Edit5")->text(), "From:");
      EXPECT_EQ(Field("Edit3")->text(), "9");
      EXPECT_EQ(ReadBytes(output), "stale output\r\n");
      EXPECT_EQ(CurrentFolder(), startFolder);
      break;
    // The stale output was removed before the converter's turn, so there is nothing to open. Edit3
    // is still 9 because the second cut comes only after the output is read.
    case 10:
      EXPECT_EQ(Lines(form.Lines()), kMailKeptAndCut);
      EXPECT_EQ(Field("Edit5")->text(), "From:");
      EXPECT_EQ(Field("Edit3")->text(), "9");
      EXPECT_FALSE(std::filesystem::exists(FileNameBytes(Field("Edit8")->text())));
      EXPECT_EQ(CurrentFolder(), Canonical(mailFolder));
      break;
    case 12:
      EXPECT_EQ(Lines(form.Lines()), finalLines);
      EXPECT_EQ(Field("Edit3")->text(), "1");
      EXPECT_EQ(CurrentFolder(), Canonical(mailFolder));
      break;
    default:
      FAIL() << "no such step " << c.failingStep;
  }
}

std::string CannotOpen(const std::string& path) { return "Cannot open file " + path + "."; }
// A failed save says why on a second line.
std::string CannotCreate(const std::string& path, int error) {
  return "Cannot create file " + path + ".\n" + std::strerror(error) + ".";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingRunTest,
    testing::Values(
        TFailureCase{"MailFileMissing",
                     [](AddressConversionTest& t) {
                       t.Field("Edit6")->setText(FileNameText(t.mailFolder + "/missing.mbx"));
                     },
                     1, false,
                     [](const AddressConversionTest& t) {
                       return CannotOpen(t.mailFolder + "/missing.mbx");
                     }},
        TFailureCase{"MailFileFieldEmpty",
                     [](AddressConversionTest& t) { t.Field("Edit6")->clear(); }, 1, false,
                     [](const AddressConversionTest&) { return std::string("Cannot open file "); }},
        TFailureCase{"SourceInAMissingFolder",
                     [](AddressConversionTest& t) {
                       t.Field("Edit7")->setText(
                           FileNameText(t.mailFolder + "/missing/source.txt"));
                     },
                     5, false,
                     [](const AddressConversionTest& t) {
                       return CannotCreate(t.mailFolder + "/missing/source.txt", ENOENT);
                     }},
        TFailureCase{"FolderInPlaceOfSource",
                     [](AddressConversionTest& t) {
                       std::filesystem::remove(t.source);
                       std::filesystem::create_directory(t.source);
                     },
                     5, false,
                     [](const AddressConversionTest& t) { return CannotCreate(t.source, EISDIR); }},
        TFailureCase{"ConverterMissing",
                     [](AddressConversionTest& t) {
                       std::filesystem::remove(t.mailFolder + "/MBXSIEVE.EXE");
                     },
                     10, false,
                     [](const AddressConversionTest& t) { return CannotOpen(t.output); }},
        TFailureCase{"ConverterNotExecutable",
                     [](AddressConversionTest& t) { t.WriteConverter(kFakeConverter, 0644); }, 10,
                     false, [](const AddressConversionTest& t) { return CannotOpen(t.output); }},
        TFailureCase{"ConverterIsAFolder",
                     [](AddressConversionTest& t) {
                       std::filesystem::remove(t.mailFolder + "/MBXSIEVE.EXE");
                       std::filesystem::create_directory(t.mailFolder + "/MBXSIEVE.EXE");
                     },
                     10, false,
                     [](const AddressConversionTest& t) { return CannotOpen(t.output); }},
        TFailureCase{"ConverterWritesNothing",
                     [](AddressConversionTest& t) { t.WriteConverter(kSilentConverter, 0755); }, 10,
                     true, [](const AddressConversionTest& t) { return CannotOpen(t.output); }},
        TFailureCase{
            "SourceReplacedByAFolderMeanwhile",
            [](AddressConversionTest& t) { t.WriteConverter(kSourceTakingConverter, 0755); }, 12,
            true, [](const AddressConversionTest& t) { return CannotCreate(t.source, EISDIR); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Step 6 removes the output, which here is the file step 5 has just written. The script finds no
// source.txt and so makes no seen.txt, and step 10 fails on the path in Edit8, hence the source's
// name in the message.
TEST_F(AddressConversionTest, SourceAndOutputTheSameFileLeaveTheConverterNothingToRead) {
  Prepare("mail", kMail);
  Field("Edit8")->setText(FileNameText(source));
  dialogs.waitAnswers = {true};

  Press();

  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{QString::fromStdString(CannotOpen(source))});
  EXPECT_TRUE(ConverterRan());
  EXPECT_FALSE(std::filesystem::exists(InMailFolder("seen.txt")))
      << "step 6 removes what step 5 wrote";
  EXPECT_FALSE(std::filesystem::exists(source));
  EXPECT_EQ(Lines(form.Lines()), kMailKeptAndCut);
  EXPECT_EQ(Field("Edit3")->text(), "9");
}

// ---- Runs refused before anything is done ----

// A user id that is neither this process's nor root's.
constexpr uid_t kOtherUser = 65534;

// Gives the file (the link itself, not where it leads) to another user; only root may.
bool GiveAway(const std::string& path) { return lchown(path.c_str(), kOtherUser, -1) == 0; }

struct TRefusedRunCase {
  const char* name;
  // Arranges the refusal; false when this process may not (giving a file away takes root).
  bool (*arrange)(AddressConversionTest&);
  // The message, from the fixture's paths.
  QString (*message)(const AddressConversionTest&);
};
void PrintTo(const TRefusedRunCase& c, std::ostream* out) { *out << c.name; }

class RefusedRunTest : public AddressConversionTest,
                       public testing::WithParamInterface<TRefusedRunCase> {};

TEST_P(RefusedRunTest, SaysWhyAndDoesNothing) {
  const TRefusedRunCase& c = GetParam();
  Prepare("mail", kMail);
  if (!c.arrange(*this)) GTEST_SKIP() << "only root can give a file to another user";
  Field("Edit5")->setText(QStringLiteral("На складе"));
  Field("Edit3")->setText(QStringLiteral("2"));
  const std::string startFolder = CurrentFolder();
  const QString mailField = Field("Edit6")->text();

  Press();

  EXPECT_EQ(dialogs.shown, std::vector<QString>{"message: " + c.message(*this)});
  EXPECT_FALSE(ConverterRan());
  EXPECT_EQ(ReadBytes(mailFile), kMail);
  EXPECT_EQ(ReadBytes(source), "stale source\r\n");
  EXPECT_EQ(ReadBytes(output), "stale output\r\n");
  EXPECT_EQ(Lines(form.Lines()), TStrings{"old"});
  EXPECT_EQ(Field("Edit5")->text(), QString::fromUtf8("На складе"));
  EXPECT_EQ(Field("Edit3")->text(), "2");
  EXPECT_EQ(Field("Edit6")->text(), mailField);
  EXPECT_EQ(CurrentFolder(), startFolder);
}

QString PreparedIsMail(const AddressConversionTest& t) {
  return messages::PreparedFileIsMailFile(FieldNamed(t.form, "Edit7")->text());
}
QString OutputIsMail(const AddressConversionTest& t) {
  return messages::OutputFileIsMailFile(FieldNamed(t.form, "Edit8")->text());
}
QString Converter(const AddressConversionTest& t) {
  return FileNameText(t.mailFolder + "/MBXSIEVE.EXE");
}

// A converter kept in a folder of its own, which MBXSIEVE.EXE of the mail folder links to.
void LinkedConverter(AddressConversionTest& t, mode_t folderMode) {
  const std::string folder = t.root.Path("tools");
  std::filesystem::create_directory(folder);
  chmod(folder.c_str(), folderMode);
  const std::string target = folder + "/sieve";
  WriteBytes(target, kFakeConverter);
  chmod(target.c_str(), 0755);
  std::filesystem::remove(t.mailFolder + "/MBXSIEVE.EXE");
  std::filesystem::create_symlink(target, t.mailFolder + "/MBXSIEVE.EXE");
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedRunTest,
    testing::Values(
        TRefusedRunCase{"PreparedFileIsTheMailFile",
                        [](AddressConversionTest& t) {
                          t.Field("Edit7")->setText(FileNameText(t.mailFile));
                          return true;
                        },
                        PreparedIsMail},
        TRefusedRunCase{"PreparedFileIsALinkToTheMailFile",
                        [](AddressConversionTest& t) {
                          const std::string link = t.root.Path("link.txt");
                          std::filesystem::create_symlink(t.mailFile, link);
                          t.Field("Edit7")->setText(FileNameText(link));
                          return true;
                        },
                        PreparedIsMail},
        TRefusedRunCase{"PreparedFileIsAHardLinkOfTheMailFile",
                        [](AddressConversionTest& t) {
                          const std::string other = t.root.Path("other.txt");
                          std::filesystem::create_hard_link(t.mailFile, other);
                          t.Field("Edit7")->setText(FileNameText(other));
                          return true;
                        },
                        PreparedIsMail},
        // Saved after step 7 into the mail file's folder, where the name is the mail file.
        TRefusedRunCase{"RelativePreparedFileIsTheMailFileAfterTheFolderMoves",
                        [](AddressConversionTest& t) {
                          std::filesystem::current_path(t.root.Root());
                          t.Field("Edit6")->setText(QStringLiteral("mail/inbox.mbx"));
                          t.Field("Edit7")->setText(QStringLiteral("inbox.mbx"));
                          return true;
                        },
                        PreparedIsMail},
        TRefusedRunCase{"OutputFileIsTheMailFileByAnotherName",
                        [](AddressConversionTest& t) {
                          t.Field("Edit8")->setText(FileNameText(t.mailFolder + "/./inbox.mbx"));
                          return true;
                        },
                        OutputIsMail},
        TRefusedRunCase{
            "ConverterOfAnotherUser",
            [](AddressConversionTest& t) { return GiveAway(t.mailFolder + "/MBXSIEVE.EXE"); },
            [](const AddressConversionTest& t) {
              return messages::ConverterRefused(messages::ConverterOfAnotherUser(Converter(t)));
            }},
        TRefusedRunCase{"ConverterWritableByItsGroup",
                        [](AddressConversionTest& t) {
                          t.WriteConverter(kFakeConverter, 0775);
                          return true;
                        },
                        [](const AddressConversionTest& t) {
                          return messages::ConverterRefused(
                              messages::ConverterWritableByOthers(Converter(t)));
                        }},
        TRefusedRunCase{"ConverterWritableByOthers",
                        [](AddressConversionTest& t) {
                          t.WriteConverter(kFakeConverter, 0757);
                          return true;
                        },
                        [](const AddressConversionTest& t) {
                          return messages::ConverterRefused(
                              messages::ConverterWritableByOthers(Converter(t)));
                        }},
        TRefusedRunCase{"MailFolderOpenToOthers",
                        [](AddressConversionTest& t) {
                          chmod(t.mailFolder.c_str(), 0777);
                          return true;
                        },
                        [](const AddressConversionTest& t) {
                          return messages::ConverterRefused(messages::ConverterFolderOpenToOthers(
                              Converter(t), FileNameText(t.mailFolder)));
                        }},
        TRefusedRunCase{"LinkOfAnotherUser",
                        [](AddressConversionTest& t) {
                          LinkedConverter(t, 0755);
                          return GiveAway(t.mailFolder + "/MBXSIEVE.EXE");
                        },
                        [](const AddressConversionTest& t) {
                          return messages::ConverterRefused(
                              messages::ConverterLinkOfAnotherUser(Converter(t)));
                        }},
        TRefusedRunCase{"LinkIntoAFolderOpenToOthers",
                        [](AddressConversionTest& t) {
                          LinkedConverter(t, 0777);
                          return true;
                        },
                        [](const AddressConversionTest& t) {
                          return messages::ConverterRefused(messages::ConverterFolderOpenToOthers(
                              FileNameText(Canonical(t.root.Path("tools/sieve"))),
                              FileNameText(Canonical(t.root.Path("tools")))));
                        }}),
    [](const auto& info) { return std::string(info.param.name); });

// A converter made writable by others once the run has begun (here, while its first load
// and its save run) is refused where it would start: what was done before stays done.
TEST_F(AddressConversionTest, AConverterChangedDuringTheRunIsRefusedWhereItStarts) {
  Prepare("mail", kMail);
  const std::string converter = InMailFolder("MBXSIEVE.EXE");
  form.Work().Runner().SetScript([&converter] { chmod(converter.c_str(), 0757); });
  Press();
  form.Work().Runner().SetScript({});

  EXPECT_EQ(dialogs.shown,
            std::vector<QString>{
                "message: " + messages::ConverterRefused(
                                  messages::ConverterWritableByOthers(FileNameText(converter)))});
  EXPECT_FALSE(ConverterRan());
  EXPECT_EQ(Lines(form.Lines()), kMailKeptAndCut);
  EXPECT_EQ(ReadBytes(source), Crlf(kMailKeptAndCut));
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(CurrentFolder(), Canonical(mailFolder));
  EXPECT_EQ(ReadBytes(mailFile), kMail);
}

// Only an owner may rename or remove what a sticky folder holds: a converter of one's own
// there is started.
TEST_F(AddressConversionTest, AConverterOfOneselfInAStickyFolderRuns) {
  Prepare("mail", kMail);
  chmod(mailFolder.c_str(), 01777);
  dialogs.waitAnswers = {true};
  Press();
  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{});
  EXPECT_TRUE(ConverterRan());
  EXPECT_EQ(ReadBytes(mailFile), kMail);
}

// ---- A converter that does not end ----

// Never ends: it starts a helper, tells the test through the FIFO "ready" which processes
// they are, and waits for the helper. The helper would end by itself only after half a
// minute, so a test that sees it end by a signal knows that the cancel reached it.
std::string EndlessConverter(bool ignoresTermination) {
  // A signal the shell ignores stays ignored in the programs it starts, so with the trap the
  // helper ignores SIGTERM too. "$$" is the shell's process id and "$!" the helper's; the echo
  // blocks until the test opens the FIFO.
  return std::string("#!/bin/sh\n") + (ignoresTermination ? "trap '' TERM\n" : "") +
         "sleep 30 &\n"
         "echo $$ $! > ready\n"
         "wait\n";
}

struct TCancelCase {
  const char* name;
  bool ignoresTermination;
  int helperEndsBy;  // the signal that ends the converter's helper
};
void PrintTo(const TCancelCase& c, std::ostream* out) { *out << c.name; }

class CancelledRunTest : public AddressConversionTest,
                         public testing::WithParamInterface<TCancelCase> {};

TEST_P(CancelledRunTest, EndsTheConverterAndItsHelpersAndTheRun) {
  const TCancelCase& c = GetParam();
  // Orphans of the converter come to this process, which can then wait for them.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Prepare("mail", kMail, EndlessConverter(c.ignoresTermination));
  const std::string fifo = InMailFolder("ready");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t converterPid = 0;
  pid_t helperPid = 0;
  // Runs before the wait is answered, so the cancel comes once both processes exist. A failed
  // ASSERT leaves only this lambda, and the ids may then still be 0.
  dialogs.beforeWait = [&](QProcess&) {
    // O_NONBLOCK lets the open return even if no writer is there yet; the poll then does the
    // waiting, up to 20 seconds.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd ready{fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the converter never said it was running";
    char text[64] = {};
    ASSERT_GT(read(fd, text, sizeof text - 1), 0);
    close(fd);
    ASSERT_EQ(sscanf(text, "%d %d", &converterPid, &helperPid), 2) << text;
  };
  dialogs.waitAnswers = {false};

  Press();

  EXPECT_EQ(dialogs.shown,
            (std::vector<QString>{"wait: " + messages::ConverterWaitText(),
                                  "error: " + messages::ConversionCancelledText() + "."}));
  // With an id of 0, kill and waitpid would address the test's own process group, so the test
  // stops here instead.
  ASSERT_GT(converterPid, 0);
  ASSERT_GT(helperPid, 0);
  // Signal 0 only asks whether the process exists. One that has ended but was not waited for still
  // counts, so ESRCH shows that the run also collected the converter.
  EXPECT_EQ(kill(converterPid, 0), -1) << "the converter still runs";
  EXPECT_EQ(errno, ESRCH);
  int status = 0;
  // The helper is a grandchild; it can be waited for because the subreaper setting hands it to
  // this process when the converter dies.
  ASSERT_EQ(waitpid(helperPid, &status, 0), helperPid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself, status " << status;
  EXPECT_EQ(WTERMSIG(status), c.helperEndsBy);
  EXPECT_EQ(Lines(form.Lines()), kMailKeptAndCut);
  EXPECT_EQ(Field("Edit5")->text(), "From:");
  EXPECT_EQ(Field("Edit3")->text(), "9");
  EXPECT_EQ(ReadBytes(source), Crlf(kMailKeptAndCut));
  EXPECT_FALSE(std::filesystem::exists(output));
  EXPECT_EQ(CurrentFolder(), Canonical(mailFolder));
}

// In the second case SIGTERM has no effect, so the cancel must go on to SIGKILL, and for the
// helper as well.
INSTANTIATE_TEST_SUITE_P(Cancels, CancelledRunTest,
                         testing::Values(TCancelCase{"EndsWhenAsked", false, SIGTERM},
                                         TCancelCase{"IgnoresTheRequestAndIsKilled", true,
                                                     SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConversionCancelledTest, CarriesItsTextToTheErrorBox) {
  EXPECT_EQ(ErrorBoxMessage(EConversionCancelled()), messages::ConversionCancelledText() + ".");
}

}  // namespace
