/*
 * Checks the dialogs in two ways. The builder functions return a box that is not yet shown, so its
 * title, buttons and limits are read straight from the widget. Dialogs that block their caller are
 * driven from within: a zero-delay timer is queued first, then the blocking call is made, and the
 * timer fires in that call's event loop and acts on the active modal widget. The order matters,
 * since nothing after the blocking call runs until the dialog is closed.
 */
#include "ui/dialogs/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/window/speed_button.h"

using namespace vellumtrim;

namespace {

// The boxes as they would be shown on screen.
TEST(QtDialogsTest, ErrorBoxHasTheTitleTheStopSignAndOk) {
  const auto box = BuildErrorBox("Vellumtrim", QString::fromUtf8("Cannot open file /tmp/ф."));
  EXPECT_EQ(box->windowTitle(), QString("Vellumtrim"));
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->text(), QString::fromUtf8("Cannot open file /tmp/ф."));
  // Fatal, because the next line takes the front of this list, which must not be empty.
  ASSERT_EQ(box->buttons().size(), 1);
  EXPECT_EQ(box->buttons().front()->text(), QString("OK"));
}

TEST(QtDialogsTest, MessageBoxShowsLineFeedCarriageReturnAsOneBreak) {
  const auto box = BuildMessageBox("Vellumtrim", "first\n\rsecond");
  EXPECT_EQ(box->windowTitle(), QString("Vellumtrim"));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->text(), QString("first\nsecond"));
  // The cast brings both sides to one pointer type: defaultButton() gives a QPushButton,
  // escapeButton() a QAbstractButton.
  EXPECT_EQ(box->escapeButton(), static_cast<QAbstractButton*>(box->defaultButton()));
}

TEST(QtDialogsTest, ConfirmBoxAsksYesOrNo) {
  const auto box = BuildConfirmBox("Sure?");
  EXPECT_EQ(box->windowTitle(), QString("Confirm"));
  EXPECT_EQ(box->icon(), QMessageBox::Question);
  EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QString("&Yes"));
  EXPECT_EQ(box->button(QMessageBox::No)->text(), QString("&No"));
  // Enter therefore answers Yes, while Escape answers No.
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
  EXPECT_EQ(box->escapeButton(), box->button(QMessageBox::No));
}

TEST(QtDialogsTest, InputDialogTakesAtMost255Characters) {
  const auto dialog = BuildInputDialog("Caption", "Prompt:");
  EXPECT_EQ(dialog->windowTitle(), QString("Caption"));
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 255);
  EXPECT_TRUE(edit->text().isEmpty());
  EXPECT_EQ(dialog->findChild<QLabel*>()->text(), QString("Prompt:"));
}

// For UTF-8 lines the limit counts characters (code points): 255 characters beyond U+FFFF take
// 510 UTF-16 units. What passes the limit is not taken, and no such character is cut in half.
TEST(QtDialogsTest, InputDialogForUtf8TakesAtMost255CodePoints) {
  // One code point, but a surrogate pair in a QString: size() is 2, so 255 of them have size 510.
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  const auto times = [](const QString& text, int n) { return text.repeated(n); };
  const auto type = [](QLineEdit* edit, const QString& text) {
    // The text travels in the key event itself, so a character without a key code can be typed
    // too. This takes the edit's key handling, whereas insert() below stands for a paste.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, text, Qt::NoModifier);
  };
  const auto dialog = BuildInputDialog("Caption", "Prompt:", TInputCount::CodePoints);
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  // Leaves room for exactly one character, so the typed emoji must fit with both its units.
  edit->insert(times(emoji, 254));
  type(edit, emoji);
  EXPECT_EQ(edit->text(), times(emoji, 255));
  // Full: a typed character or a paste changes nothing, and the typing can still be undone.
  type(edit, QStringLiteral("a"));
  type(edit, emoji);
  // Position 10 is in UTF-16 units, that is, after the fifth emoji. An insertion in the middle of
  // a full text must not push characters off its end.
  edit->setCursorPosition(10);
  edit->insert(QStringLiteral("xyz"));
  EXPECT_EQ(edit->text(), times(emoji, 255));
  EXPECT_TRUE(edit->isUndoAvailable());
  edit->undo();
  // How many characters one undo takes back is left open; the text only has to get shorter.
  EXPECT_LT(edit->text().size(), times(emoji, 255).size());

  // A paste that passes the limit is cut to what fits, at the cursor, whole characters only.
  struct TPaste {
    QString before;
    int cursor;  // in UTF-16 units, as the box counts
    QString pasted;
    QString after;
  };
  // In the third case 253 letters leave two places, so "b" and the emoji go in at the start and
  // "c" is dropped. In the fourth the line breaks take no place, and the emoji gets the last one.
  // In the fifth 100 emoji fill 200 units but only 100 places, so 155 of the 200 letters fit.
  const TPaste pastes[] = {
      {QString(), 0, times(emoji, 300), times(emoji, 255)},
      {QString(254, u'a'), 254, times(emoji, 2), QString(254, u'a') + emoji},
      {QString(253, u'a'), 0, QStringLiteral("b") + emoji + QStringLiteral("c"),
       QStringLiteral("b") + emoji + QString(253, u'a')},
      {QString(254, u'a'), 254, QStringLiteral("\n") + emoji + QStringLiteral("\r\n"),
       QString(254, u'a') + emoji},
      {times(emoji, 100), 200, QString(200, u'b'), times(emoji, 100) + QString(155, u'b')},
  };
  for (const TPaste& paste : pastes) {
    edit->setText(paste.before);
    edit->setCursorPosition(paste.cursor);
    edit->insert(paste.pasted);
    EXPECT_EQ(edit->text(), paste.after) << paste.pasted.size();
  }
}

// For Windows-1251 the box counts as it always has: 255 units.
TEST(QtDialogsTest, InputDialogForWindows1251CountsAsBefore) {
  const auto dialog = BuildInputDialog("Caption", "Prompt:", TInputCount::EditUnits);
  auto* edit = dialog->findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->maxLength(), 255);
  edit->insert(QString(300, u'a'));
  EXPECT_EQ(edit->text(), QString(255, u'a'));
}

// A text of several lines pasted into the input dialog on the window: every line gains the
// text once, without a line break, and the file saved keeps as many lines.
TEST(QtDialogsTest, InputDialogTakesAPastedTextOfSeveralLinesAsOneLine) {
  TQtDialogs dialogs("Vellumtrim");
  TForm1 form(dialogs);
  form.show();
  SetLines(ShownList(form), {"a", "b"});
  // Queued before the click below, which does not return until the dialog is closed.
  QTimer::singleShot(0, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QLineEdit*>();
    QApplication::clipboard()->setText(QStringLiteral("x\ny\r\n"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("xy"));
    // Closes the dialog, which lets the mouse click below return.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  QTest::mouseClick(ControlNamed(form, "SpeedButton6"), Qt::LeftButton);
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"xya", "xyb"}));

  TTemporaryFolder folder;
  // The same field names the file for saving and then for loading. A line break hidden inside a
  // line would come back from the file as an extra line.
  QLineEdit* path = FieldNamed(form, "Edit9");
  path->setText(QString::fromStdString(folder.Path("out.txt")));
  form.SpeedButton2Click(path);
  form.SpeedButton1Click(path);
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"xya", "xyb"}));
}

TEST(QtDialogsTest, FileDialogsOpenOnTheirNameAndNeverAskAboutOverwriting) {
  TTemporaryFolder folder;
  // The file must exist, as only then could a save dialog have a reason to ask about overwriting.
  WriteBytes(folder.Path("имя.txt"), "");
  for (const TFileDialogKind kind : {TFileDialogKind::Open, TFileDialogKind::Save}) {
    const auto dialog = BuildFileDialog(kind, folder.Path("имя.txt"));
    EXPECT_EQ(dialog->acceptMode(),
              kind == TFileDialogKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet, here for opening as well as for saving.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromUtf8(folder.Root().c_str()));
    EXPECT_EQ(dialog->selectedFiles().value(0), QString::fromUtf8(folder.Path("имя.txt").c_str()));
  }
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique.
struct TLineBreakCase {
  const char* name;
  QString text;
  QString shown;
};

class DisplayLineBreaksTest : public testing::TestWithParam<TLineBreakCase> {};

TEST_P(DisplayLineBreaksTest, EachBreakBecomesOneLineFeed) {
  EXPECT_EQ(DisplayLineBreaks(GetParam().text), GetParam().shown);
}

// In "two_breaks" the four characters pair from the left as LF CR, LF CR and give two line feeds.
// Pairing the CR LF in the middle first would give three.
INSTANTIATE_TEST_SUITE_P(Texts, DisplayLineBreaksTest,
                         testing::Values(TLineBreakCase{"lf_cr", "a\n\rb", "a\nb"},
                                         TLineBreakCase{"cr_lf", "a\r\nb", "a\nb"},
                                         TLineBreakCase{"lone_lf", "a\nb", "a\nb"},
                                         TLineBreakCase{"lone_cr", "a\rb", "a\nb"},
                                         TLineBreakCase{"two_breaks", "a\n\r\n\rb", "a\n\nb"},
                                         TLineBreakCase{"none", "ab", "ab"}),
                         [](const testing::TestParamInfo<TLineBreakCase>& info) {
                           return std::string(info.param.name);
                         });

// The wait for a process, answered by the process ending or by the user's "Cancel".
class WaitForProcessTest : public testing::Test {
 protected:
  WaitForProcessTest() {
    // A process that runs until its input is closed.
    process.start("/bin/sh", {"-c", "read line"});
    // Once started, the process is known to be running, so a later NotRunning means that it ended.
    // A fatal assertion cannot be used in a constructor.
    EXPECT_TRUE(process.waitForStarted());
  }
  // The cancel tests leave the shell running, so it is ended here before the QProcess member is
  // destroyed.
  ~WaitForProcessTest() override {
    process.kill();
    process.waitForFinished();
  }

  // Runs `action` on the wait dialog once it is up.
  static void WhenShown(std::function<void(QDialog&)> action) {
    // Call this before WaitForProcess. The action is captured by copy because this function
    // returns before the timer fires.
    QTimer::singleShot(0, [action] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      action(*dialog);
    });
  }

  QProcess process;
  TQtDialogs dialogs{"Vellumtrim"};
};

TEST_F(WaitForProcessTest, EndsWhenTheProcessEnds) {
  // Closing the channel gives the shell's read an end of input; the shell exits, and that ends the
  // wait with true.
  WhenShown([this](QDialog&) { process.closeWriteChannel(); });
  EXPECT_TRUE(dialogs.WaitForProcess(process, "Waiting"));
  EXPECT_EQ(process.state(), QProcess::NotRunning);
}

TEST_F(WaitForProcessTest, CancelLeavesTheProcessRunning) {
  WhenShown([](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLabel*>()->text(), QString("Waiting"));
    dialog.findChild<QPushButton*>()->click();
  });
  // False tells a cancelled wait from an ended process, and the process itself must be untouched.
  EXPECT_FALSE(dialogs.WaitForProcess(process, "Waiting"));
  EXPECT_EQ(process.state(), QProcess::Running);
}

// Escape, as the window system delivers it to the focused dialog, cancels like the button.
TEST_F(WaitForProcessTest, EscapeCancelsAsTheButtonDoes) {
  WhenShown([](QDialog& dialog) {
    // Delivers the pending show and activation events first, so that the focus has settled before
    // it is asked for.
    QCoreApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    // The key goes to the native window rather than to a widget, so Qt itself routes it to the
    // focus. Without a focused widget the dialog's own window receives it.
    QTest::keyClick(focused != nullptr ? focused->window()->windowHandle() : dialog.windowHandle(),
                    Qt::Key_Escape);
  });
  EXPECT_FALSE(dialogs.WaitForProcess(process, "Waiting"));
  EXPECT_EQ(process.state(), QProcess::Running);
}

TEST_F(WaitForProcessTest, AnEndedProcessNeedsNoWait) {
  process.closeWriteChannel();
  // The process has finished before the wait begins, so no end will be signalled during it. No
  // action is queued to close a dialog either: the call must return true by itself.
  ASSERT_TRUE(process.waitForFinished());
  EXPECT_TRUE(dialogs.WaitForProcess(process, "Waiting"));
}

}  // namespace
