// "Копировать как команду": the vellumtrim-batch command of the window's steps since the last
// load, run by a shell as a user would paste it, and its refusals.

#include "ui/work/session_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStringEncoder>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "core/utf8_characters.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "text/encodings.h"
#include "text/messages.h"
#include "ui/dialogs/dialogs.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

struct TShellRun {
  int status = -1;
  std::string out;
};

// Runs the script with /bin/sh, with the built batch command first on the path.
TShellRun RunShell(const std::string& script) {
  const std::string batchFolder = VELLUMTRIM_BATCH_FOLDER;
  const std::string full = "PATH='" + batchFolder + "':\"$PATH\"; export PATH\n" + script;
  TShellRun run;
  std::FILE* shell = popen(full.c_str(), "r");
  if (shell == nullptr) return run;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, shell)) > 0;)
    run.out.append(block, n);
  const int status = pclose(shell);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The words the shell makes of a command line: a function of the program's name catches them.
std::vector<std::string> WordsOf(const std::string& command) {
  // The command is handed over as a file so that no quoting of the test's own gets in between.
  TTemporaryFolder folder;
  WriteBytes(folder.Path("command.sh"),
             "vellumtrim_batch_words() { printf '%s\\0' \"$@\"; }\nvellumtrim_batch_words" +
                 command.substr(std::string("vellumtrim-batch").size()) + "\n");
  const TShellRun words = RunShell(". '" + folder.Path("command.sh") + "'");
  EXPECT_EQ(words.status, 0) << command;
  std::vector<std::string> split;
  std::size_t start = 0;
  for (std::size_t end; (end = words.out.find('\0', start)) != std::string::npos; start = end + 1) {
    split.push_back(words.out.substr(start, end - start));
  }
  return split;
}

// Each byte string comes back from the shell as the one word it was.
class ShellQuotedTest : public testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(ShellQuotedTest, ComesBackAsTheSameWord) {
  const std::string& bytes = GetParam().second;
  const std::string command = "vellumtrim-batch " + ShellQuoted(bytes) + " end";
  EXPECT_EQ(WordsOf(command), (std::vector<std::string>{bytes, "end"})) << command;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShellQuotedTest,
    testing::Values(std::pair{"plain", std::string("From:")}, std::pair{"empty", std::string()},
                    std::pair{"spaces", std::string("  two  spaces ")},
                    std::pair{"single_quotes", std::string("it's 'quoted'")},
                    std::pair{"double_quotes", std::string("say \"hi\"")},
                    std::pair{"dollar", std::string("$HOME ${x} $(date) `date`")},
                    std::pair{"backslash", std::string("a\\b\\")},
                    std::pair{"line_breaks", std::string("one\ntwo\r\nthree\n")},
                    std::pair{"glob", std::string("*.txt ? [a]")},
                    std::pair{"leading_dash", std::string("-o")},
                    std::pair{"semicolons", std::string("a; b | c & d")},
                    std::pair{"utf8", std::string("\xD1\x88\xD1\x82")},
                    std::pair{"raw_bytes", std::string("\xF8\xF2\x98")}),
    [](const auto& info) { return std::string(info.param.first); });

TSession LoadedSession(const std::string& file) {
  TSession session;
  session.file = file;
  return session;
}

TEST(SessionCommandTest, TextsTheLocaleCannotGiveBackGoAsBytes) {
  TSession session = LoadedSession("/tmp/list.txt");
  // 0x98 has no character in Windows-1251; "шт" in Windows-1251 comes back from UTF-8.
  session.steps.push_back({TOperationId::PrependToEachLine, {"\x98 it's", ""}, &DefaultEncoding()});
  session.steps.push_back({TOperationId::DeleteCharsAt, {"2", "3"}, &DefaultEncoding()});
  const auto command = SessionCommand(session, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_EQ(WordsOf(std::get<std::string>(command)),
            (std::vector<std::string>{"/tmp/list.txt", "-o", "/tmp/list.txt", "--bytes",
                                      "--prepend", "\x98 it's", "--delete-at", "2", "3"}));
}

TEST(SessionCommandTest, TheFormOfTheLoadAndTheSaveIsGiven) {
  TSession session = LoadedSession("/tmp/a b.txt");
  session.encoding = "auto";
  session.steps.push_back(
      {TOperationId::KeepLinesContaining, {"\xD1\x88\xD1\x82", ""}, FindEncoding("utf-8")});
  TSessionSave save;
  save.loaded.form = TByteForm::Utf8;
  save.loaded.lineBreak = TLineBreak::Lf;
  save.lineBreaks = TLineBreakChoice::AsLoaded;
  const auto command = SessionCommand(session, save);
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_EQ(WordsOf(std::get<std::string>(command)),
            (std::vector<std::string>{"/tmp/a b.txt", "-o", "/tmp/a b.txt", "--encoding", "utf-8",
                                      "--line-breaks", "lf", "--keep", "\xD1\x88\xD1\x82"}));
}

// A file name that is no UTF-8 would not live through the clipboard's text: the command
// prints its bytes, and is itself UTF-8. A name that ends in a cut sequence is no UTF-8 either.
class SessionFileNameTest : public testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(SessionFileNameTest, ComesBackAsItsBytes) {
  const std::string& file = GetParam().second;
  const auto command = SessionCommand(LoadedSession(file), {});
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_TRUE(IsWellFormedUtf8(std::get<std::string>(command))) << std::get<std::string>(command);
  EXPECT_EQ(WordsOf(std::get<std::string>(command)), (std::vector<std::string>{file, "-o", file}));
}

INSTANTIATE_TEST_SUITE_P(
    Names, SessionFileNameTest,
    testing::Values(std::pair{"utf8", std::string("/tmp/\xD1\x88\xD1\x82.txt")},
                    std::pair{"windows_1251", std::string("/tmp/\xF8\xF2.txt")},
                    std::pair{"cut_sequence_at_the_end", std::string("/tmp/list\xD1")},
                    std::pair{"surrogate", std::string("/tmp/\xED\xA0\x80.txt")}),
    [](const auto& info) { return std::string(info.param.first); });

TEST(SessionCommandTest, ListsFromNoFileGetPlaceholders) {
  const auto command = SessionCommand(TSession{}, {});
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_EQ(std::get<std::string>(command), "vellumtrim-batch INPUT -o OUTPUT");
}

struct TRefusalCase {
  const char* name;
  TSession session;
  TSessionSave save;
};

class SessionRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(SessionRefusalTest, GivesAReasonInsteadOfACommand) {
  const auto command = SessionCommand(GetParam().session, GetParam().save);
  ASSERT_TRUE(std::holds_alternative<QString>(command)) << std::get<std::string>(command);
  EXPECT_FALSE(std::get<QString>(command).isEmpty());
}

TSession With(TSession session, TSessionStep step) {
  session.steps.push_back(std::move(step));
  return session;
}

TSession Broken(TSessionBreak broken) {
  TSession session = LoadedSession("/tmp/x");
  session.broken = broken;
  return session;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SessionRefusalTest,
    testing::Values(
        TRefusalCase{"cleared", Broken(TSessionBreak::Clear), {}},
        TRefusalCase{"address_conversion", Broken(TSessionBreak::AddressConversion), {}},
        TRefusalCase{"failed_step", Broken(TSessionBreak::FailedStep), {}},
        TRefusalCase{"other_change", Broken(TSessionBreak::OtherChange), {}},
        TRefusalCase{"step_of_the_conversion",
                     With(LoadedSession("/tmp/x"), {TOperationId::DeleteFirstChars,
                                                    {"1", ""},
                                                    &DefaultEncoding(),
                                                    TSessionBreak::AddressConversion}),
                     {}},
        TRefusalCase{"utf8_step_on_windows_1251",
                     With(LoadedSession("/tmp/x"),
                          {TOperationId::DeleteFirstChars, {"1", ""}, FindEncoding("utf-8")}),
                     {}},
        TRefusalCase{"line_break_in_a_text",
                     With(LoadedSession("/tmp/x"),
                          {TOperationId::AppendToEachLine, {"a\nb", ""}, &DefaultEncoding()}),
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window itself: its steps, one undone, copied by the list's key and run by the shell on
// the loaded file, give the bytes that the window saves.
struct TWindowCase {
  const char* name;
  const char* encoding;    // the menu's text
  const char* lineBreaks;  // the menu's text
  const char* fileCodec;   // the file's encoding, as Qt names it
  std::string_view mark;   // the byte order mark the file begins with
};

// The text in the encoding, as a file of it holds it.
std::string Encoded(const QString& text, const char* codec) {
  QStringEncoder encoder(codec);
  return QByteArray(encoder.encode(text)).toStdString();
}

class SessionWindowTest : public testing::Test {
 protected:
  QAction* Action(const QString& text) {
    for (QAction* action : MenuItems(*form.TextMenu())) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
  void Choose(const char* text) { Action(QString::fromUtf8(text))->trigger(); }
  QLineEdit* Field(const char* name) { return form.findChild<QLineEdit*>(QLatin1String(name)); }
  void Load(const std::string& path) {
    QLineEdit name(QString::fromStdString(path));
    form.SpeedButton1Click(&name);
  }
  std::string Save(const std::string& path) {
    QLineEdit name(QString::fromStdString(path));
    form.SpeedButton2Click(&name);
    return ReadBytes(path);
  }
  QString CopyByKey() {
    QApplication::clipboard()->clear();
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    form.ListBox1()->setFocus();
    QTest::keyClick(form.ListBox1(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    return QApplication::clipboard()->text();
  }
  // Copies the command, saves the window's lines elsewhere, replays the command over the file
  // and compares; returns the command.
  std::string ReplayedAsSaved(const std::string& file) {
    const QString command = CopyByKey();
    EXPECT_TRUE(command.startsWith(QStringLiteral("vellumtrim-batch "))) << command.toStdString();
    const std::string saved = Save(folder.Path("saved.txt"));
    const TShellRun run = RunShell(command.toStdString());
    EXPECT_EQ(run.status, 0) << command.toStdString();
    EXPECT_EQ(ReadBytes(file), saved) << command.toStdString();
    EXPECT_FALSE(saved.empty());
    EXPECT_TRUE(dialogs.Errors().empty());
    return command.toStdString();
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

class SessionWindowFormTest : public SessionWindowTest,
                              public testing::WithParamInterface<TWindowCase> {};

TEST_P(SessionWindowFormTest, CopiedCommandReplaysTheSessionByteForByte) {
  const TWindowCase& c = GetParam();
  Choose(c.encoding);
  Choose(c.lineBreaks);
  // Cyrillic lines in the file's encoding, some ending in LF, some in CR LF.
  QString text;
  for (int i = 0; i < 40; ++i) {
    text += QStringLiteral("Товар %1 шт 'x' $y").arg(i) + QLatin1String(i % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string bytes = std::string(c.mark) + Encoded(text, c.fileCodec);
  const std::string file = folder.Path("list $1 'a'.txt");
  WriteBytes(file, bytes);
  Load(file);

  Field("Edit1")->setText(QStringLiteral("3"));
  Field("Edit2")->setText(QStringLiteral("1"));
  form.Panel().SpeedButton3Click(nullptr);
  dialogs.inputAnswers.push_back(QStringLiteral("it's \"$HOME\" `date` \\ "));
  form.Panel().SpeedButton6Click(nullptr);
  Field("Edit3")->setText(QStringLiteral("2"));
  form.Panel().SpeedButton8Click(nullptr);
  Field("Edit11")->setText(QStringLiteral(" шт"));
  form.Panel().SpeedButton14Click(nullptr);
  dialogs.inputAnswers.push_back(QStringLiteral(";$(date) шт"));
  form.Panel().SpeedButton7Click(nullptr);
  // The line filter: a text in any case (Cyrillic folded as the lines' encoding folds it),
  // then a regular expression.
  dialogs.filterAnswers.push_back(TLineFilterChoice{QStringLiteral("ТОВАР 1"), false, true, false});
  Action(messages::LineFilterMenuEntry())->trigger();
  dialogs.filterAnswers.push_back(TLineFilterChoice{QStringLiteral("^.*7;"), true, false, true});
  Action(messages::LineFilterMenuEntry())->trigger();
  // One more step, undone: it is no part of the command.
  Field("Edit12")->setText(QStringLiteral("4"));
  form.Panel().SpeedButton16Click(nullptr);
  form.Work().Undo();
  ASSERT_EQ(form.Lines().LineCount(), 5);

  const std::string command = ReplayedAsSaved(file);
  EXPECT_NE(command.find(" --ignore-case --keep "), std::string::npos) << command;
  EXPECT_NE(command.find(" --delete-matching "), std::string::npos) << command;
  EXPECT_EQ(command.find("--delete-last"), std::string::npos) << command;
  EXPECT_EQ(command.find("--bytes"), std::string::npos) << command;
  EXPECT_NE(ReadBytes(file), bytes);
}

// Every row of the table of encodings, and a judged file of each kind.
INSTANTIATE_TEST_SUITE_P(
    Forms, SessionWindowFormTest,
    testing::Values(
        TWindowCase{"windows_1251", "Windows-1251", "CR LF", "windows-1251", ""},
        TWindowCase{"utf8_as_loaded", "UTF-8", "Как в файле", "UTF-8", ""},
        TWindowCase{"utf8_with_its_mark", "UTF-8", "CR LF", "UTF-8", "\xEF\xBB\xBF"},
        TWindowCase{"utf16le_with_its_mark", "UTF-16LE", "Как в файле", "UTF-16LE", "\xFF\xFE"},
        TWindowCase{"utf16be", "UTF-16BE", "CR LF", "UTF-16BE", ""},
        TWindowCase{"koi8_r", "KOI8-R", "CR LF", "KOI8-R", ""},
        TWindowCase{"ibm866_as_loaded", "IBM866 (DOS)", "Как в файле", "IBM866", ""},
        TWindowCase{"judged_windows_1251", "Определять по файлу", "CR LF", "windows-1251", ""},
        TWindowCase{"judged_utf8", "Определять по файлу", "Как в файле", "UTF-8", ""},
        TWindowCase{"judged_utf16le", "Определять по файлу", "Как в файле", "UTF-16LE",
                    "\xFF\xFE"}),
    [](const auto& info) { return std::string(info.param.name); });

// A file whose first MiB ends its lines with LF and whose 400,000 lines after it end with
// CR LF: "Как в файле" judges it whole, in the window, in the copied command, and in
// --line-breaks as-input alike.
TEST_F(SessionWindowTest, LineBreaksAsInTheFileAreJudgedFromTheWholeFile) {
  std::string bytes;
  while (bytes.size() < (std::size_t{1} << 20)) bytes += "\xD2\xEE\xE2\xE0\xF0 lf\n";
  for (int i = 0; i < 400000; ++i) bytes += "crlf\r\n";
  const std::string file = folder.Path("breaks.txt");
  WriteBytes(file, bytes);
  Choose("Как в файле");
  Load(file);
  dialogs.inputAnswers.push_back(QStringLiteral(" шт"));
  form.Panel().SpeedButton7Click(nullptr);
  const std::string saved = Save(folder.Path("window.txt"));
  EXPECT_NE(saved.find("crlf \xF8\xF2\r\n"), std::string::npos);

  const TShellRun batch =
      RunShell("vellumtrim-batch " + ShellQuoted(file) + " -o " +
               ShellQuoted(folder.Path("batch.txt")) + " --line-breaks as-input --append ' шт'");
  EXPECT_EQ(batch.status, 0);
  EXPECT_EQ(ReadBytes(folder.Path("batch.txt")), saved);
  ReplayedAsSaved(file);
}

// A choice of encoding made before any line has changed is the encoding the session was loaded
// in: the same bytes read anew, or the file read again. One made after a step is not.
struct TChoiceCase {
  const char* name;
  const char* fileCodec;
  const char* chosen;    // the menu's text, chosen after the load
  bool stepBefore;       // a step runs before the choice
  const char* encoding;  // the command's --encoding; none when it is refused
};

class SessionEncodingChoiceTest : public SessionWindowTest,
                                  public testing::WithParamInterface<TChoiceCase> {};

TEST_P(SessionEncodingChoiceTest, CountsOnlyWhenALineChangedSince) {
  const TChoiceCase& c = GetParam();
  const std::string file = folder.Path("list.txt");
  WriteBytes(file, Encoded(QStringLiteral("Товар 1 шт\r\nГвозди 5 шт\r\n"), c.fileCodec));
  Load(file);
  if (c.stepBefore) {
    Field("Edit3")->setText(QStringLiteral("1"));
    form.Panel().SpeedButton8Click(nullptr);
  }
  Choose(c.chosen);
  Field("Edit11")->setText(QStringLiteral(" шт"));
  form.Panel().SpeedButton14Click(nullptr);
  if (c.encoding == nullptr) {
    const auto command = form.SessionCommandText();
    ASSERT_TRUE(std::holds_alternative<QString>(command)) << std::get<std::string>(command);
    EXPECT_EQ(std::get<QString>(command), messages::SessionEncodingChangedReason());
    return;
  }
  const std::string command = ReplayedAsSaved(file);
  EXPECT_NE(command.find(std::string(" --encoding ") + c.encoding + " "), std::string::npos)
      << command;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SessionEncodingChoiceTest,
    testing::Values(TChoiceCase{"koi8_r_bytes_read_anew", "KOI8-R", "KOI8-R", false, "koi8-r"},
                    TChoiceCase{"utf8_file_read_again", "UTF-8", "UTF-8", false, "utf-8"},
                    TChoiceCase{"after_a_step", "KOI8-R", "KOI8-R", true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// The sorts and the lists compared with another list's file, in both kinds of encoding: the
// command carries --reverse, --ignore-case and the other list's name.
class SessionSortsTest : public SessionWindowTest,
                         public testing::WithParamInterface<std::pair<const char*, const char*>> {};

TEST_P(SessionSortsTest, CopiedCommandReplaysTheSortsAndTheLists) {
  const auto [menu, codec] = GetParam();
  Choose(menu);
  const std::string file = folder.Path("list.txt");
  WriteBytes(file, Encoded(QStringLiteral("ель\r\nЁж\r\nфайл10\r\nЕль\r\nёж\r\nфайл2\r\n"
                                          "ель\r\nяблоко\r\nApple\r\napple\r\n"),
                           codec));
  const std::string other = folder.Path("other 'list'.txt");
  WriteBytes(other, Encoded(QStringLiteral("ЯБЛОКО\r\nApple\r\n"), codec));
  Load(file);
  dialogs.sortAnswers.push_back(TSortChoice{TSortOrder::Language, true, true});
  Choose("Сортировать...");
  Choose("Удалить повторяющиеся строки");
  dialogs.fileAnswers.push_back(other);
  Choose("Вычесть список...");
  dialogs.sortAnswers.push_back(TSortChoice{TSortOrder::Natural, false, false});
  Choose("Сортировать...");
  ASSERT_EQ(form.Work().History().UndoCount(), 5u);  // the load and the four steps

  const std::string command = ReplayedAsSaved(file);
  EXPECT_NE(command.find(" --ignore-case --reverse --sort --delete-duplicates --subtract "),
            std::string::npos)
      << command;
  EXPECT_NE(command.find(" --sort-natural"), std::string::npos) << command;
}

INSTANTIATE_TEST_SUITE_P(Encodings, SessionSortsTest,
                         testing::Values(std::pair{"Windows-1251", "windows-1251"},
                                         std::pair{"UTF-8", "UTF-8"}),
                         [](const auto& info) {
                           return std::string(info.param.second) == "UTF-8" ? "utf8"
                                                                            : "windows_1251";
                         });

// A clear cannot be replayed: the menu's item says so, the key shows it as a message and
// copies nothing; its undo brings the command back.
TEST(SessionWindowRefusalTest, AClearMakesTheItemSayWhy) {
  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  WriteBytes(folder.Path("in.txt"), "a\r\nb\r\n");
  QLineEdit name(QString::fromStdString(folder.Path("in.txt")));
  form.SpeedButton1Click(&name);
  dialogs.confirmAnswers.push_back(true);
  form.SpeedButton5Click(nullptr);

  auto* item = MenuItemNamed(*form.TextMenu(), QStringLiteral("CopyAsCommand"));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->text().contains(QStringLiteral("список очищен"))) << item->text().toStdString();
  QApplication::clipboard()->setText(QStringLiteral("before"));
  item->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_TRUE(dialogs.shown.back().contains(QStringLiteral("список очищен")));

  form.Work().Undo();
  form.TextMenu();
  EXPECT_EQ(item->text(), QStringLiteral("Копировать как команду"));
  item->trigger();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "vellumtrim-batch " + folder.Path("in.txt") + " -o " + folder.Path("in.txt"));
}

}  // namespace
}  // namespace vellumtrim
