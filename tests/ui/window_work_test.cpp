#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/errors.h"
#include "support/fake_dialogs.h"
#include "support/fault_injection.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "text/messages.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"
#include "ui/work/work_progress_dialog.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// The window on screen, with four lines that every action changes.
class WindowWorkTest : public testing::Test {
 public:
  WindowWorkTest() {
    WriteBytes(folder.Path("other.txt"), "other\r\nfile\r\n");
    SetLines(ShownList(form), {"alpha", "beta \xF8\xF2", "gamma", "delta"});
    form.show();
  }

  void Click(const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QLineEdit* Field(const char* name) { return form.findChild<QLineEdit*>(QLatin1String(name)); }

  TWorkRunner& Runner() { return form.Work().Runner(); }
  // The progress dialog, opened now.
  TWorkProgressDialog& Dialog() {
    Runner().OpenDialog();
    return *Runner().Dialog();
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

// A change of the list as the user makes it: what to answer, then the button.
struct TUndoCase {
  const char* name;
  std::function<void(WindowWorkTest&)> act;
};

class UndoTest : public WindowWorkTest, public testing::WithParamInterface<TUndoCase> {};

TEST_P(UndoTest, UndoGivesTheLinesBeforeAndRedoTheLinesAfter) {
  const TStrings before = Lines(form.Lines());
  GetParam().act(*this);
  const TStrings after = Lines(form.Lines());
  ASSERT_NE(after, before);
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);

  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), before);
  form.Work().Redo();
  EXPECT_EQ(Lines(form.Lines()), after);
}

INSTANTIATE_TEST_SUITE_P(
    EveryChange, UndoTest,
    testing::Values(
        TUndoCase{"delete_every", [](WindowWorkTest& t) { t.Click("SpeedButton3"); }},
        TUndoCase{"prepend",
                  [](WindowWorkTest& t) {
                    t.dialogs.inputAnswers = {"#"};
                    t.Click("SpeedButton6");
                  }},
        TUndoCase{"append",
                  [](WindowWorkTest& t) {
                    t.dialogs.inputAnswers = {";"};
                    t.Click("SpeedButton7");
                  }},
        TUndoCase{"delete_first", [](WindowWorkTest& t) { t.Click("SpeedButton8"); }},
        TUndoCase{"delete_last", [](WindowWorkTest& t) { t.Click("SpeedButton16"); }},
        TUndoCase{"delete_at", [](WindowWorkTest& t) { t.Click("SpeedButton17"); }},
        TUndoCase{"keep",
                  [](WindowWorkTest& t) {
                    t.Field("Edit5")->setText("mm");
                    t.Click("SpeedButton11");
                  }},
        TUndoCase{"semicolon_after", [](WindowWorkTest& t) { t.Click("SpeedButton13"); }},
        TUndoCase{"semicolon_before", [](WindowWorkTest& t) { t.Click("SpeedButton14"); }},
        TUndoCase{"semicolon_before_from_25", [](WindowWorkTest& t) { t.Click("SpeedButton15"); }},
        TUndoCase{"clear",
                  [](WindowWorkTest& t) {
                    t.dialogs.confirmAnswers = {true};
                    t.Click("SpeedButton5");
                  }},
        TUndoCase{"load",
                  [](WindowWorkTest& t) {
                    t.dialogs.fileAnswers = {t.folder.Path("other.txt")};
                    t.Click("SpeedButton1");
                  }}),
    [](const testing::TestParamInfo<TUndoCase>& info) { return std::string(info.param.name); });

// A change that fails after it has changed some lines keeps them, as one step.
TEST_F(WindowWorkTest, AFailingChangeKeepsItsPartialChangeAsOneStep) {
  EXPECT_THROW(form.Work().Change([](TLineList& lines) {
    lines.DeleteLine(1);
    throw EConvertError("'x' is not a valid integer value");
  }),
               EConvertError);
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "gamma", "delta"}));
  EXPECT_EQ(form.Work().History().UndoCount(), 1u);
  form.Work().Undo();
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
}

// A version that the history gives up leaves its memory for the next change (an undone change
// goes with the change made after it), until the window has gone a while without work, or
// saves.
TEST_F(WindowWorkTest, TheMemoryOfAVersionGivenUpGoesBackAfterAWhileWithoutWorkOrASave) {
  const std::string target = folder.Path("saved.txt");
  const std::pair<const char*, std::function<void()>> givingBack[] = {
      {"a while without work",
       [&] {
         QTimer& timer = TListWorkTestAccess::SpareMemoryTimer(form.Work());
         ASSERT_TRUE(timer.isActive());
         EXPECT_EQ(timer.interval(), TListWork::kSpareMemoryKeptMs);
         timer.start(0);
         QTest::qWait(10);
       }},
      {"a save",
       [&] {
         dialogs.fileAnswers = {target};
         Click("SpeedButton2");
         EXPECT_EQ(ReadBytes(target), "other;\r\nfile;\r\n");
       }},
  };
  for (const auto& [name, giveBack] : givingBack) {
    dialogs.fileAnswers = {folder.Path("other.txt")};
    Click("SpeedButton1");  // a loaded file, whose rewrites are written into blocks
    dialogs.inputAnswers = {"#"};
    Click("SpeedButton6");
    form.Work().Undo();
    dialogs.inputAnswers = {";"};
    Click("SpeedButton7");
    EXPECT_EQ(Lines(form.Lines()), (TStrings{"other;", "file;"})) << name;
    const TTextStore& store = ShownList(form).Store();
    EXPECT_GT(store.SpareBytes(), 0u) << name;
    giveBack();
    EXPECT_EQ(store.SpareBytes(), 0u) << name;
    form.Work().Undo();
    EXPECT_EQ(Lines(form.Lines()), (TStrings{"other", "file"})) << name;
  }
  EXPECT_TRUE(dialogs.Errors().empty());
}

// A step text that does not convert fails before any line is deleted: nothing to undo.
TEST_F(WindowWorkTest, ABadStepChangesNothingAndMakesNoStep) {
  Field("Edit1")->setText("x");
  Click("SpeedButton3");
  EXPECT_EQ(dialogs.Errors(), std::vector<QString>{"'x' is not a valid integer value."});
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
  EXPECT_FALSE(form.Work().History().CanUndo());
}

// A failure before any change makes no step.
TEST_F(WindowWorkTest, AFailedLoadMakesNoStep) {
  dialogs.fileAnswers = {folder.Path("missing.txt")};
  Click("SpeedButton1");
  EXPECT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_FALSE(form.Work().History().CanUndo());
}

// A read that fails part way is the file that cannot be read, never a shorter file.
TEST_F(WindowWorkTest, AFailedReadKeepsTheListAndSaysTheFileCannotBeOpened) {
  const std::string path = folder.Path("other.txt");
  VellumtrimArmFaults("read 1 5 */other.txt");
  dialogs.fileAnswers = {path};
  Click("SpeedButton1");
  VellumtrimArmFaults(nullptr);
  EXPECT_EQ(dialogs.Errors(),
            std::vector<QString>{QString::fromStdString("Cannot open file " + path + ".")});
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
  EXPECT_FALSE(form.Work().History().CanUndo());
}

// A save in place whose file fails to close once the new text is flushed: the text is in
// place, and a message says that its backup stayed and may go.
TEST_F(WindowWorkTest, ASaveThatLeavesItsBackupSaysSo) {
  const std::string target = folder.Path("a.txt");
  WriteBytes(target, "old\r\n");
  ASSERT_EQ(link(target.c_str(), folder.Path("b.txt").c_str()), 0);
  dialogs.fileAnswers = {target};
  // The first close on the file is that of the copy into the backup, the second the save's.
  VellumtrimArmFaults("close 2 5 */a.txt");
  Click("SpeedButton2");
  VellumtrimArmFaults(nullptr);
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(ReadBytes(target), "alpha\r\nbeta \xF8\xF2\r\ngamma\r\ndelta\r\n");
  std::string backup;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
    if (entry.path().filename().string().starts_with(".a.txt.vellumtrim-backup-")) {
      backup = entry.path().string();
    }
  }
  ASSERT_FALSE(backup.empty());
  EXPECT_EQ(dialogs.shown.back(),
            QString::fromUtf8("message: Файл сохранён, но резервная копия прежнего текста "
                              "осталась: её можно удалить.\n") +
                QString::fromStdString(
                    "closing " + target + " failed after its new text was flushed to disk: " +
                    std::strerror(EIO) + "; its backup " + backup + " may be removed."));
}

// A backup that a killed save in place left beside the file is named, with how to put it
// back, when the file is loaded and when it is saved; it stays as it was.
TEST_F(WindowWorkTest, ALoadAndASaveNameABackupThatAStoppedSaveLeft) {
  const std::string target = folder.Path("a.txt");
  const std::string backup = folder.Path(".a.txt.vellumtrim-backup-Ab12Cd");
  WriteBytes(target, "half\r\nnew\r\n");
  WriteBytes(backup, "old\r\n");
  WriteBytes(folder.Path(".a.vellumtrim-backup-Zy98Xw"), "another file's\r\n");
  const QString message =
      QString::fromUtf8("message: Прерванное сохранение файла ") + QString::fromStdString(target) +
      QString::fromUtf8(" оставило резервную копию его прежнего текста:\n") +
      QString::fromStdString(backup) +
      QString::fromUtf8(
          "\nЕсли в файле нет ни прежнего, ни нового текста, скопируйте в него содержимое копии "
          "(cat КОПИЯ > ФАЙЛ) и удалите копию. Программа копию не трогает.");
  dialogs.fileAnswers = {target};
  Click("SpeedButton1");
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"half", "new"}));
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.back(), message);
  dialogs.shown.clear();
  dialogs.fileAnswers = {target};
  Click("SpeedButton2");
  EXPECT_TRUE(dialogs.Errors().empty());
  EXPECT_EQ(dialogs.shown, (std::vector<QString>{"save dialog", message}));
  EXPECT_EQ(ReadBytes(backup), "old\r\n");
}

TEST_F(WindowWorkTest, CancelledLoadKeepsTheListAndTheChosenName) {
  Runner().SetScript([&] {
    TWorkProgressDialog& dialog = Dialog();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  dialogs.fileAnswers = {folder.Path("other.txt")};
  Click("SpeedButton1");
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("other.txt"));
  EXPECT_FALSE(form.Work().History().CanUndo());
  EXPECT_TRUE(dialogs.Errors().empty());
}

// A file read in more than one piece shows its first rows in the list's place while it
// loads. The list gets the lines only once they are all read, and a cancel shows it as it was.
TEST_F(WindowWorkTest, ABigFileShowsItsFirstRowsWhileItLoads) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "row " + std::to_string(i) + "\r\n";
  WriteBytes(folder.Path("big.txt"), text);
  const TStrings before = Lines(form.Lines());
  const auto preview = [&] { return form.findChild<QListView*>(QStringLiteral("LoadPreview")); };
  std::vector<QString> firstRows;
  bool cancel = false;
  Runner().SetScript([&] {
    QCoreApplication::processEvents();
    QListView* shown = preview();
    if (shown == nullptr || !shown->isVisible()) return;
    EXPECT_EQ(shown->geometry(), form.ListBox1()->geometry());
    EXPECT_EQ(Lines(form.Lines()), before) << "the list holds no line of a load under way";
    firstRows.push_back(shown->model()->index(0, 0).data().toString());
    EXPECT_EQ(shown->model()->rowCount(), 512);
    if (cancel) QTest::keyClick(&Dialog(), Qt::Key_Escape);
  });
  VellumtrimArmFaults("read 1+ short */big.txt");
  QLineEdit source(QString::fromStdString(folder.Path("big.txt")));
  form.RunGuarded([&] { form.SpeedButton1Click(&source); });
  ASSERT_FALSE(firstRows.empty());
  EXPECT_EQ(firstRows.front(), QStringLiteral("row 0"));
  EXPECT_EQ(preview(), nullptr) << "gone with the load";
  EXPECT_EQ(form.Lines().LineCount(), 3000);

  form.Work().Undo();
  cancel = true;
  firstRows.clear();
  form.RunGuarded([&] { form.SpeedButton1Click(&source); });
  VellumtrimArmFaults(nullptr);
  EXPECT_EQ(firstRows.size(), 1U);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(Lines(form.Lines()), before);
  EXPECT_TRUE(dialogs.Errors().empty());
}

// A cancelled change keeps the list and makes no step; while the work runs, the window takes
// no other command, and none is kept for later.
TEST_F(WindowWorkTest, CancelledActionKeepsTheListAndMakesNoStep) {
  int reports = 0;
  Runner().SetScript([&] {
    ++reports;
    EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
    // Before the dialog opens, and while it is open.
    Click("SpeedButton5");
    QTest::keyClick(form.ListBox1(), Qt::Key_O, Qt::ControlModifier);
    TWorkProgressDialog& dialog = Dialog();
    Click("SpeedButton5");
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.CancelButton()->isEnabled());
  });
  Click("SpeedButton8");
  QCoreApplication::processEvents();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(Lines(form.Lines()), (TStrings{"alpha", "beta \xF8\xF2", "gamma", "delta"}));
  EXPECT_FALSE(form.Work().History().CanUndo());
  EXPECT_TRUE(dialogs.shown.empty());
}

// A large undone change gives its memory to the next change as that starts: when the change
// then makes no step, the user hears that the undone one cannot be redone. A small one stays.
struct TRedoCase {
  const char* name;
  std::size_t lineBytes;
  bool lost;
};

class LostRedoTest : public WindowWorkTest, public testing::WithParamInterface<TRedoCase> {};

TEST_P(LostRedoTest, WhenAChangeAfterAnUndoIsCancelled) {
  const std::string line(GetParam().lineBytes, 'a');
  SetLines(ShownList(form), std::vector<std::string>{line, line});
  dialogs.inputAnswers = {"#"};
  Click("SpeedButton6");
  form.Work().Undo();
  dialogs.shown.clear();
  Runner().SetScript([&] { Runner().Cancel(); });
  Click("SpeedButton8");
  QCoreApplication::processEvents();
  EXPECT_EQ(Lines(form.Lines()), (TStrings{line, line}));
  EXPECT_EQ(form.Work().History().CanRedo(), !GetParam().lost);
  EXPECT_EQ(dialogs.shown, GetParam().lost
                               ? std::vector<QString>{"message: " + messages::RedoGaveWay()}
                               : std::vector<QString>{});
  form.Work().Redo();
  EXPECT_EQ(Lines(form.Lines()),
            GetParam().lost ? (TStrings{line, line}) : (TStrings{"#" + line, "#" + line}));
}

INSTANTIATE_TEST_SUITE_P(Cases, LostRedoTest,
                         testing::Values(TRedoCase{"large", TListWork::kRedoGivesWayBytes / 2,
                                                   true},
                                         TRedoCase{"small", 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save may be cancelled until the old file would change; from there Cancel is disabled.
TEST_F(WindowWorkTest, CancelledSaveKeepsTheOldFileByteForByte) {
  const std::string target = folder.Path("saved.txt");
  WriteBytes(target, "old\nbytes");
  form.SaveDialog1().SetFileName(target);
  std::vector<bool> cancellable;
  Runner().SetScript([&] {
    TWorkProgressDialog& dialog = Dialog();
    cancellable.push_back(dialog.CancelButton()->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  dialogs.fileAnswers = {target, target};
  Click("SpeedButton2");
  EXPECT_EQ(cancellable, std::vector<bool>{true});
  EXPECT_EQ(ReadBytes(target), "old\nbytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()), {}), 2);

  // Held just past the point where the old file changes: Cancel is disabled, Escape does
  // nothing, and the save goes through.
  cancellable.clear();
  Runner().SetScript([&] {
    TWorkProgressDialog& dialog = Dialog();
    cancellable.push_back(dialog.CancelButton()->isEnabled());
    if (!dialog.CancelButton()->isEnabled()) QTest::keyClick(&dialog, Qt::Key_Escape);
  });
  Click("SpeedButton2");
  EXPECT_EQ(cancellable, (std::vector<bool>{true, false}));
  EXPECT_EQ(ReadBytes(target), "alpha\r\nbeta \xF8\xF2\r\ngamma\r\ndelta\r\n");
  EXPECT_TRUE(dialogs.Errors().empty());
}

class ShortcutTest : public WindowWorkTest {
 protected:
  ShortcutTest() {
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    form.ListBox1()->setFocus();
  }

  void Press(QKeyCombination key) {
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
  }
};

TEST_F(ShortcutTest, KeysReachTheirHandlers) {
  dialogs.fileAnswers = {std::nullopt, std::nullopt};
  Press(Qt::CTRL | Qt::Key_O);
  Press(Qt::CTRL | Qt::Key_S);
  EXPECT_EQ(dialogs.shown, (std::vector<QString>{"open dialog", "save dialog"}));

  const TStrings before = Lines(form.Lines());
  Click("SpeedButton8");
  const TStrings after = Lines(form.Lines());
  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Lines(form.Lines()), before);
  Press(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  EXPECT_EQ(Lines(form.Lines()), after);
  Press(Qt::CTRL | Qt::Key_Z);
  Press(Qt::CTRL | Qt::Key_Y);
  EXPECT_EQ(Lines(form.Lines()), after);

  Press(Qt::CTRL | Qt::Key_Q);
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ShortcutTest, UndoInAFocusedFieldIsTheFieldsOwn) {
  Click("SpeedButton8");
  const TStrings after = Lines(form.Lines());
  QLineEdit* field = Field("Edit5");
  field->setFocus();
  QTest::keyClicks(field, "x");
  ASSERT_NE(field->text(), QString("На складе"));
  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(field->text(), QString("На складе"));
  Press(Qt::CTRL | Qt::Key_Y);
  EXPECT_EQ(Lines(form.Lines()), after);
  EXPECT_TRUE(form.Work().History().CanUndo());
}

// Escape, sent as the window system sends it to whatever has the keyboard focus, cancels a
// load and a whole-list action: on the list or in a field before the progress dialog has
// opened, and inside the dialog, which takes the focus when it opens.
struct TEscapeCase {
  const char* name;
  bool load;
  // Where the keyboard focus is when Escape comes; nullptr: wherever the dialog put it.
  std::function<QWidget*(WindowWorkTest&)> focus;
  bool dialogOpen;
};

class EscapeTest : public WindowWorkTest, public testing::WithParamInterface<TEscapeCase> {};

TEST_P(EscapeTest, CancelsTheWorkAndKeepsTheList) {
  const TStrings before = Lines(form.Lines());
  int reports = 0;
  Runner().SetScript([&] {
    if (reports++ > 0) return;
    if (QWidget* target = GetParam().focus ? GetParam().focus(*this) : nullptr) {
      QApplication::setActiveWindow(target->window());
      target->setFocus();
    }
    // The dialog, opening, takes the keyboard from the window it blocks.
    if (GetParam().dialogOpen) {
      QWidget* dialog = &Dialog();
      QCoreApplication::processEvents();  // the window system's word that it is active
      EXPECT_EQ(QApplication::activeWindow(), dialog);
    }
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused->window()->windowHandle(), Qt::Key_Escape);
  });
  if (GetParam().load) {
    dialogs.fileAnswers = {folder.Path("other.txt")};
    Click("SpeedButton1");
  } else {
    Click("SpeedButton8");
  }
  EXPECT_GE(reports, 1);
  EXPECT_EQ(Lines(form.Lines()), before);
  EXPECT_FALSE(form.Work().History().CanUndo());
  EXPECT_TRUE(dialogs.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Focus, EscapeTest,
    testing::Values(
        TEscapeCase{"load_in_the_dialog", true, nullptr, true},
        TEscapeCase{"load_from_the_list_in_the_dialog", true,
                    [](WindowWorkTest& t) -> QWidget* { return t.form.ListBox1(); }, true},
        TEscapeCase{"load_before_the_dialog", true,
                    [](WindowWorkTest& t) -> QWidget* { return t.form.ListBox1(); }, false},
        TEscapeCase{"action_in_the_dialog", false, nullptr, true},
        TEscapeCase{"action_from_a_field_in_the_dialog", false,
                    [](WindowWorkTest& t) -> QWidget* { return t.Field("Edit1"); }, true},
        TEscapeCase{"action_before_the_dialog", false,
                    [](WindowWorkTest& t) -> QWidget* { return t.Field("Edit1"); }, false}),
    [](const testing::TestParamInfo<TEscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
