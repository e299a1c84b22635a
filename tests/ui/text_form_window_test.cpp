// The window's choice of encoding and line breaks: the list's context menu, its setting, the
// list drawn anew without a line changing, the operations and the inspector counting UTF-8
// characters, and a save in the form chosen.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <string>
#include <variant>

#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/line_list_helpers.h"
#include "support/temporary_folder.h"
#include "text/encodings.h"
#include "text/windows_1251.h"
#include "ui/inspector/line_inspector.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"
#include "ui/work/work_progress_dialog.h"

namespace vellumtrim {
namespace {

using namespace std::string_literals;

const std::string kGoodsUtf8 = "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80";  // "Товар"

class TextFormWindowTest : public testing::Test {
 protected:
  // The action of the context menu with that text, in either submenu.
  QAction* Action(const QString& text) {
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->text() == text) return action;
    }
    ADD_FAILURE() << "no action " << text.toStdString();
    return nullptr;
  }
  // The action of the submenu of the fallback with that text.
  QAction* FallbackAction(const QString& text) {
    for (QMenu* menu : form.TextMenu()->findChildren<QMenu*>()) {
      if (menu->title() != QStringLiteral("Если не UTF-8 и не UTF-16")) continue;
      for (QAction* action : menu->actions()) {
        if (action->text() == text) return action;
      }
    }
    ADD_FAILURE() << "no fallback " << text.toStdString();
    return nullptr;
  }
  std::vector<QString> Checked() {
    std::vector<QString> checked;
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->isChecked()) checked.push_back(action->text());
    }
    return checked;
  }
  QString Shown(int row) { return form.ListBox1()->model()->index(row, 0).data().toString(); }
  void Load(const std::string& bytes) {
    WriteBytes(folder.Path("in.txt"), bytes);
    QLineEdit name(QString::fromStdString(folder.Path("in.txt")));
    form.SpeedButton1Click(&name);
  }
  std::string Save() {
    QLineEdit name(QString::fromStdString(folder.Path("out.txt")));
    form.SpeedButton2Click(&name);
    return ReadBytes(folder.Path("out.txt"));
  }
  void TearDown() override { EXPECT_TRUE(dialogs.Errors().empty()); }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

TEST_F(TextFormWindowTest, MenuStartsAtTheDefaultsAndStoresAChoice) {
  const QStringList submenus = {form.TextMenu()->actions()[0]->text(),
                                form.TextMenu()->actions()[1]->text()};
  EXPECT_EQ(submenus, QStringList({QStringLiteral("Кодировка"),
                                   QStringLiteral("Переводы строк при сохранении")}));
  // The encoding, the fallback of a judged one, the line breaks.
  EXPECT_EQ(Checked(), (std::vector<QString>{"Windows-1251", "Windows-1251", "CR LF"}));
  Action(QStringLiteral("UTF-8"))->trigger();
  Action(QStringLiteral("Как в файле"))->trigger();
  FallbackAction(QStringLiteral("KOI8-R"))->trigger();
  EXPECT_EQ(Checked(), (std::vector<QString>{"UTF-8", "KOI8-R", QStringLiteral("Как в файле")}));
  // Kept until the close step writes it.
  EXPECT_EQ(ReadSetting("Text", "Encoding", "?"), "?");
  ASSERT_TRUE(form.close());
  EXPECT_EQ(ReadSetting("Text", "Encoding", "?"), "utf-8");
  EXPECT_EQ(ReadSetting("Text", "LineBreaks", "?"), "as-loaded");
  EXPECT_EQ(ReadSetting("Text", "Fallback", "?"), "koi8-r");
  // A new window starts with the stored choice.
  TForm1 next{dialogs};
  EXPECT_EQ(next.TextSettings().encoding, "utf-8");
  EXPECT_EQ(next.TextSettings().lineBreaks, TLineBreakChoice::AsLoaded);
  EXPECT_EQ(&next.ChosenFallback(), FindEncoding("koi8-r"));
}

// The menu comes by the keyboard, the menu key or Shift+F10 on the list; the right button
// belongs to the inspector.
TEST_F(TextFormWindowTest, MenuOpensByTheKeyboard) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  form.ListBox1()->setFocus();
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
        std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
    QTest::keyClick(form.windowHandle(), key, modifiers);
    EXPECT_TRUE(QTest::qWaitFor([this] { return form.TextMenu()->isVisible(); }, 1000)) << key;
    form.TextMenu()->hide();
  }
}

TEST_F(TextFormWindowTest, ChangingTheEncodingRedrawsAndChangesNoLine) {
  const std::vector<std::string> lines{kGoodsUtf8, "\xD2\xEE\xE2\xE0\xF0", "a\xFF"};
  SetLines(ShownList(form), lines);
  EXPECT_EQ(Shown(0), DecodeWindows1251(kGoodsUtf8));
  Action(QStringLiteral("UTF-8"))->trigger();
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_EQ(Shown(1), QString(5, QChar(QChar::ReplacementCharacter)));
  EXPECT_EQ(Shown(2), QStringLiteral("a\uFFFD"));
  EXPECT_EQ(Lines(form.Lines()), lines);
  Action(QStringLiteral("Windows-1251"))->trigger();
  EXPECT_EQ(Shown(1), QStringLiteral("Товар"));
  EXPECT_EQ(Lines(form.Lines()), lines);
}

// A UTF-16 file read as single bytes ends at its first 0 byte. Choosing an encoding that reads
// it otherwise reads it again, whole, while the lines are the file as it was loaded and the
// file on disk is the one that was read: a load of its own, which undo takes back. Otherwise
// the choice only draws the lines anew.
struct TReadAgainCase {
  const char* name;
  const char* chosen;  // the menu's text
  // What happens between the load and the choice: nothing, the file rewritten, a step.
  enum { Nothing, FileRewritten, LineChanged } between;
  bool readAgain;
};

class ReadAgainTest : public TextFormWindowTest,
                      public testing::WithParamInterface<TReadAgainCase> {};

TEST_P(ReadAgainTest, ReadsTheFileAgainOnlyWhenItIsAsLoaded) {
  const TReadAgainCase& c = GetParam();
  const std::string utf16 =
      "H\0e\0l\0l\0o\0\r\0\n\0"
      "\x3C\x04\x38\x04\x40\x04\r\0\n\0"s;  // "Hello", "мир"
  Load(utf16);
  ASSERT_EQ(Lines(form.Lines()), std::vector<std::string>{"H"});
  ASSERT_EQ(dialogs.shown.size(), 1U);
  EXPECT_TRUE(dialogs.shown[0].contains(QStringLiteral("выбор прочтёт файл заново")));
  if (c.between == TReadAgainCase::FileRewritten) WriteBytes(folder.Path("in.txt"), utf16 + utf16);
  if (c.between == TReadAgainCase::LineChanged) {
    FieldNamed(form, "Edit3")->setText(QStringLiteral("1"));
    form.Panel().SpeedButton8Click(nullptr);
  }
  const std::size_t steps = form.Work().History().UndoCount();
  const std::vector<std::string> before = Lines(form.Lines());

  Action(QString::fromUtf8(c.chosen))->trigger();

  if (!c.readAgain) {
    EXPECT_EQ(Lines(form.Lines()), before);
    EXPECT_EQ(form.Work().History().UndoCount(), steps);
    return;
  }
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"Hello", "\xD0\xBC\xD0\xB8\xD1\x80"}));
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-16le")));
  EXPECT_EQ(Save(), utf16);
  EXPECT_EQ(form.Work().History().UndoCount(), steps + 1);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"H"});
  EXPECT_EQ(Save(), "H\r\n");
  form.Work().Redo();
  EXPECT_EQ(Save(), utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ReadAgainTest,
    testing::Values(
        TReadAgainCase{"utf16le", "UTF-16LE", TReadAgainCase::Nothing, true},
        TReadAgainCase{"judged", "Определять по файлу", TReadAgainCase::Nothing, true},
        TReadAgainCase{"file_rewritten_since", "UTF-16LE", TReadAgainCase::FileRewritten, false},
        TReadAgainCase{"line_changed_since", "UTF-16LE", TReadAgainCase::LineChanged, false},
        // The same bytes read as single bytes again: nothing to read anew.
        TReadAgainCase{"another_single_byte_encoding", "KOI8-R", TReadAgainCase::Nothing, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Single bytes and UTF-8 hold a file's bytes alike: choosing one after the other only draws
// the loaded lines anew, without a second text in memory, unless a byte order mark lets the
// two read the file otherwise.
struct TSameBytesCase {
  const char* name;
  std::string file;
  bool readAgain;
};

class SameBytesTest : public TextFormWindowTest,
                      public testing::WithParamInterface<TSameBytesCase> {};

TEST_P(SameBytesTest, ReadsTheFileAgainOnlyForAByteOrderMark) {
  const TSameBytesCase& c = GetParam();
  Load(c.file);
  const std::size_t steps = form.Work().History().UndoCount();
  Action(QStringLiteral("UTF-8"))->trigger();
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_EQ(form.Work().History().UndoCount(), steps + (c.readAgain ? 1 : 0));
  EXPECT_EQ(Save(), c.file) << "the save gives the file back as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Files, SameBytesTest,
    testing::Values(TSameBytesCase{"plain", kGoodsUtf8 + "\r\n", false},
                    TSameBytesCase{"byte_order_mark", "\xEF\xBB\xBF" + kGoodsUtf8 + "\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFormWindowTest, AutomaticSaysWhatTheFileGot) {
  Action(QStringLiteral("Определять по файлу"))->trigger();
  Load(kGoodsUtf8 + "\n");
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_NE(Action(QStringLiteral("Этот файл: UTF-8")), nullptr);
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  Load("\xD2\xEE\xE2\xE0\xF0\n");
  EXPECT_FALSE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_NE(Action(QStringLiteral("Этот файл: Windows-1251")), nullptr);
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
}

// The fallback reads the next file judged single-byte; a list on show judged so is drawn anew in
// it at once, changing no line, as a change of the encoding draws it, and one judged UTF-8 or
// read in a named encoding stays as it is.
TEST_F(TextFormWindowTest, TheFallbackReadsASingleByteFileJudgedByItsBytes) {
  const std::string koi8r = "\xF4\xCF\xD7\xC1\xD2\n";  // "Товар"
  FallbackAction(QStringLiteral("KOI8-R"))->trigger();
  Load(koi8r);
  EXPECT_EQ(Shown(0), DecodeWindows1251("\xF4\xCF\xD7\xC1\xD2"));  // not judged: Windows-1251
  Action(QStringLiteral("Определять по файлу"))->trigger();
  EXPECT_EQ(&form.LinesEncoding(), FindEncoding("koi8-r"));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_NE(Action(QStringLiteral("Этот файл: KOI8-R")), nullptr);
  FallbackAction(QStringLiteral("IBM866 (DOS)"))->trigger();
  EXPECT_EQ(&form.LinesEncoding(), FindEncoding("ibm866"));
  EXPECT_NE(Action(QStringLiteral("Этот файл: IBM866 (DOS)")), nullptr);
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xF4\xCF\xD7\xC1\xD2"});
  FallbackAction(QStringLiteral("KOI8-R"))->trigger();
  Load(kGoodsUtf8 + "\n");
  FallbackAction(QStringLiteral("IBM866 (DOS)"))->trigger();
  EXPECT_EQ(&form.LinesEncoding(), FindEncoding("utf-8"));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_EQ(Save(), kGoodsUtf8 + "\r\n");
}

// The command replays the encoding the list was judged to have; steps typed after the fallback
// changed it are no longer those of the load, as after a change of the encoding.
TEST_F(TextFormWindowTest, TheCommandNamesTheEncodingTheFallbackGave) {
  Action(QStringLiteral("Определять по файлу"))->trigger();
  FallbackAction(QStringLiteral("KOI8-R"))->trigger();
  Load("\xF4\xCF\xD7\xC1\xD2\n");
  FieldNamed(form, "Edit3")->setText(QStringLiteral("1"));
  form.Panel().SpeedButton8Click(nullptr);
  const auto command = form.SessionCommandText();
  ASSERT_TRUE(std::holds_alternative<std::string>(command));
  EXPECT_NE(std::get<std::string>(command).find(" --encoding koi8-r --delete-first 1"),
            std::string::npos)
      << std::get<std::string>(command);
  FallbackAction(QStringLiteral("Windows-1251"))->trigger();
  form.Panel().SpeedButton8Click(nullptr);
  EXPECT_EQ(
      form.SessionCommandText(),
      (std::variant<std::string, QString>(QStringLiteral("кодировка менялась после загрузки"))));
}

// A load that is cancelled leaves the shown list, and with it the form it was loaded in.
TEST_F(TextFormWindowTest, CancelledLoadKeepsTheFormOfTheShownFile) {
  form.show();
  Action(QStringLiteral("Определять по файлу"))->trigger();
  Action(QStringLiteral("Как в файле"))->trigger();
  Load("\xEF\xBB\xBF" + kGoodsUtf8 + "\n");
  ASSERT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  form.Work().Runner().SetScript([this] {
    form.Work().Runner().OpenDialog();
    QTest::keyClick(form.Work().Runner().Dialog(), Qt::Key_Escape);
  });
  // Through the button, as the user loads: the cancel ends there.
  WriteBytes(folder.Path("other.txt"), "\xD2\xEE\xE2\xE0\xF0\r\n");
  dialogs.fileAnswers = {folder.Path("other.txt")};
  QTest::mouseClick(form.findChild<QAbstractButton*>(QStringLiteral("SpeedButton1")),
                    Qt::LeftButton);
  form.Work().Runner().SetScript({});
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{kGoodsUtf8});
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_EQ(Save(), "\xEF\xBB\xBF" + kGoodsUtf8 + "\n");
}

// Each load's form goes with its lines: an undo brings back the earlier file's lines read and
// saved in that file's form, a redo the later file's.
TEST_F(TextFormWindowTest, UndoAndRedoBringTheFormOfTheLinesTheyBringBack) {
  Action(QStringLiteral("Определять по файлу"))->trigger();
  Action(QStringLiteral("Как в файле"))->trigger();
  const std::string windows1251 = "\xD2\xEE\xE2\xE0\xF0\n";  // "Товар", LF
  const std::string utf8 = "\xEF\xBB\xBF" + kGoodsUtf8 + "\r\n";
  Load(windows1251);
  Load(utf8);
  ASSERT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  form.Work().Undo();
  EXPECT_FALSE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_NE(Action(QStringLiteral("Этот файл: Windows-1251")), nullptr);
  EXPECT_EQ(Save(), windows1251);
  form.Work().Redo();
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_EQ(Shown(0), QStringLiteral("Товар"));
  EXPECT_NE(Action(QStringLiteral("Этот файл: UTF-8")), nullptr);
  EXPECT_EQ(Save(), utf8);
  // An operation keeps the form of the lines it changes, and so does its undo.
  FieldNamed(form, "Edit3")->setText(QStringLiteral("1"));
  form.Panel().SpeedButton8Click(nullptr);  // the first character
  EXPECT_EQ(Shown(0), QStringLiteral("овар"));
  form.Work().Undo();
  EXPECT_TRUE((&form.LinesEncoding() == FindEncoding("utf-8")));
  EXPECT_EQ(Save(), utf8);
}

TEST_F(TextFormWindowTest, OperationsCountAndTypeInUtf8) {
  Action(QStringLiteral("UTF-8"))->trigger();
  SetLines(ShownList(form), {kGoodsUtf8});
  form.Panel().SpeedButton17Click(nullptr);  // "2" characters from position "2"
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xD0\xA2\xD0\xB0\xD1\x80"});
  FieldNamed(form, "Edit5")->setText(QStringLiteral("ар"));
  form.Panel().SpeedButton11Click(nullptr);  // keep the lines with the typed text
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xD0\xA2\xD0\xB0\xD1\x80"});
}

// The input dialog's limit counts what the answer becomes: characters of UTF-8 lines, the
// box's own units (one a Windows-1251 character) otherwise.
TEST_F(TextFormWindowTest, InputDialogCountsInTheLinesEncoding) {
  SetLines(ShownList(form), {"a"});
  dialogs.inputAnswers = {QStringLiteral("b"), QString::fromUcs4(U"\U0001F600")};
  form.Panel().SpeedButton6Click(nullptr);
  Action(QStringLiteral("UTF-8"))->trigger();
  form.Panel().SpeedButton7Click(nullptr);
  EXPECT_EQ(dialogs.inputCounts,
            (std::vector<TInputCount>{TInputCount::EditUnits, TInputCount::CodePoints}));
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"ba\xF0\x9F\x98\x80"});
}

TEST_F(TextFormWindowTest, InspectorCountsCharactersInUtf8) {
  const std::string line = kGoodsUtf8 + "\xFF\xF0\x9F\x98\x80";
  SetLines(ShownList(form), {line});
  EXPECT_EQ(BuildInspectorText(form.Lines(), 0, *FindEncoding("utf-8")),
            std::string(kRulerText) + line + "\n\r" +
                EncodeUtf8(QStringLiteral("Общая длина = 7 символов.")));
  EXPECT_EQ(BuildInspectorText(form.Lines(), std::nullopt, *FindEncoding("utf-8")),
            EncodeUtf8(DecodeWindows1251(InspectorPrompt())));
  const std::string inBytes = BuildInspectorText(form.Lines(), 0, DefaultEncoding());
  EXPECT_EQ(inBytes, std::string(kRulerText) + line + "\n\r" +
                         EncodeWindows1251(QStringLiteral("Общая длина = 15 символов.")));
}

TEST_F(TextFormWindowTest, SavesWithTheBreakAsLoadedAndKeepsTheMark) {
  Action(QStringLiteral("Определять по файлу"))->trigger();
  Load("\xEF\xBB\xBF" + kGoodsUtf8 + "\na\n");
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{kGoodsUtf8, "a"}));
  EXPECT_EQ(Save(), "\xEF\xBB\xBF" + kGoodsUtf8 + "\r\na\r\n");
  Action(QStringLiteral("Как в файле"))->trigger();
  EXPECT_EQ(Save(), "\xEF\xBB\xBF" + kGoodsUtf8 + "\na\n");
}

// A list emptied by a clear, or by an action that leaves no line, saves a file of 0 bytes in
// every encoding, also when the file it came from began with a byte order mark; undoing the
// clear brings the mark back with the lines.
struct TEmptySaveCase {
  const char* name;
  const char* encoding;  // the menu's choice
  bool clear;            // emptied by the clear, else by keeping lines with a text none has
};

class EmptySaveTest : public TextFormWindowTest,
                      public testing::WithParamInterface<TEmptySaveCase> {};

TEST_P(EmptySaveTest, SavesNoBytes) {
  Action(QString::fromUtf8(GetParam().encoding))->trigger();
  const std::string file = "\xEF\xBB\xBF" + kGoodsUtf8 + "\r\na\r\n";
  Load(file);
  if (GetParam().clear) {
    dialogs.confirmAnswers = {true};
    form.SpeedButton5Click(nullptr);
  } else {
    form.findChild<QLineEdit*>(QStringLiteral("Edit5"))->setText(QStringLiteral("zzz"));
    form.RunGuarded([&] { form.Panel().SpeedButton11Click(nullptr); });
  }
  ASSERT_EQ(form.Lines().LineCount(), 0);
  EXPECT_EQ(Save(), "");
  form.Work().Undo();
  EXPECT_EQ(Save(), file) << "the mark is back";
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, EmptySaveTest,
    testing::Values(TEmptySaveCase{"clear_windows_1251", "Windows-1251", true},
                    TEmptySaveCase{"clear_utf8", "UTF-8", true},
                    TEmptySaveCase{"clear_judged_by_the_file", "Определять по файлу", true},
                    TEmptySaveCase{"keep_none_utf8", "UTF-8", false},
                    TEmptySaveCase{"keep_none_judged_by_the_file", "Определять по файлу", false}),
    [](const testing::TestParamInfo<TEmptySaveCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace vellumtrim
