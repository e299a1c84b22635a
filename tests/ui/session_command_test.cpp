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
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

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
  save.lineBreaks = TLineBreakChoice::AsLoaded;
  const auto command = SessionCommand(session, save);
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_EQ(WordsOf(std::get<std::string>(command)),
            (std::vector<std::string>{"/tmp/a b.txt", "-o", "/tmp/a b.txt", "--encoding", "utf-8",
                                      "--line-breaks", "as-input", "--keep", "\xD1\x88\xD1\x82"}));
}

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
  bool fileInUtf8;         // the file is UTF-8
};

class SessionWindowTest : public testing::TestWithParam<TWindowCase> {
 protected:
  QAction* Action(const QString& text) {
    for (QAction* action : MenuItems(*form.TextMenu())) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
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

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

TEST_P(SessionWindowTest, CopiedCommandReplaysTheSessionByteForByte) {
  Action(QString::fromUtf8(GetParam().encoding))->trigger();
  Action(QString::fromUtf8(GetParam().lineBreaks))->trigger();
  // Windows-1251 and UTF-8 lines alike, some ending in LF, some in CR LF.
  const bool inUtf8 = GetParam().fileInUtf8;
  const std::string goods =
      inUtf8 ? "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80" : "\xD2\xEE\xE2\xE0\xF0";
  const std::string pieces = inUtf8 ? " \xD1\x88\xD1\x82" : " \xF8\xF2";
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += goods + " " + std::to_string(i) + pieces + " 'x' $y" + (i % 3 == 0 ? "\n" : "\r\n");
  }
  const std::string file = folder.Path("list $1 'a'.txt");
  WriteBytes(file, text);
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

  const QString command = CopyByKey();
  ASSERT_TRUE(command.startsWith(QStringLiteral("vellumtrim-batch "))) << command.toStdString();
  EXPECT_TRUE(command.contains(QStringLiteral(" --ignore-case --keep "))) << command.toStdString();
  EXPECT_TRUE(command.contains(QStringLiteral(" --delete-matching "))) << command.toStdString();
  EXPECT_FALSE(command.contains(QStringLiteral("--delete-last"))) << command.toStdString();
  const std::string saved = Save(folder.Path("saved.txt"));
  const TShellRun run = RunShell(command.toStdString());
  EXPECT_EQ(run.status, 0) << command.toStdString();
  EXPECT_EQ(ReadBytes(file), saved) << command.toStdString();
  EXPECT_NE(saved, text);
  EXPECT_FALSE(saved.empty());
  EXPECT_TRUE(dialogs.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SessionWindowTest,
    testing::Values(TWindowCase{"windows_1251", "Windows-1251", "CR LF", false},
                    TWindowCase{"utf8_as_loaded", "UTF-8", "Как в файле", true},
                    TWindowCase{"judged_windows_1251", "Определять по файлу", "CR LF", false},
                    TWindowCase{"judged_utf8", "Определять по файлу", "Как в файле", true}),
    [](const auto& info) { return std::string(info.param.name); });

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
