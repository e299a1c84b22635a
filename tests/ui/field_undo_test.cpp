#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <functional>
#include <string>

#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "ui/window/main_form.h"
#include "ui/work/list_work.h"

using namespace vellumtrim;

namespace {

using TStrings = std::vector<std::string>;

// "Товар" in Windows-1251.
const std::string kGoods = "\xD2\xEE\xE2\xE0\xF0";

// Types the text character by character, as key presses carrying each character.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    const Qt::Key key = c.unicode() < 0x80 && c.isLetterOrNumber()
                            ? static_cast<Qt::Key>(c.toUpper().unicode())
                            : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
  }
}

// The active window with five lines, three of them holding "Товар", and the keep field
// focused, as when the user has just clicked into it.
class FieldUndoTest : public testing::Test {
 public:
  FieldUndoTest() {
    WriteBytes(folder.Path("other.txt"), "other\r\nfile\r\n");
    SetLines(ShownList(form), {kGoods + " 1", "x", kGoods + " 2", "y", kGoods + " 3"});
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    Keep()->setFocus();
  }

  void Click(const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  void Press(QKeyCombination key) {
    QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
  }
  QLineEdit* Keep() { return form.findChild<QLineEdit*>(QStringLiteral("Edit5")); }
  // Types over the field's whole text, as a user does after a triple click.
  void TypeIntoKeep(const QString& text) {
    Keep()->selectAll();
    Type(Keep(), text);
    ASSERT_EQ(Keep()->text(), text);
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  const TStrings all{kGoods + " 1", "x", kGoods + " 2", "y", kGoods + " 3"};
};

// Type, press the button, Ctrl+Z: the change of the list goes, the text that made it stays.
TEST_F(FieldUndoTest, UndoAfterAnActionUndoesTheActionAndKeepsTheTypedText) {
  TypeIntoKeep(QStringLiteral("Товар"));
  const int cursor = Keep()->cursorPosition();
  Click("SpeedButton11");
  const TStrings kept{kGoods + " 1", kGoods + " 2", kGoods + " 3"};
  ASSERT_EQ(Lines(form.Lines()), kept);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
  EXPECT_EQ(Keep()->cursorPosition(), cursor);
  EXPECT_FALSE(Keep()->isUndoAvailable());

  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Lines(form.Lines()), all);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
  Press(Qt::CTRL | Qt::Key_Z);  // nothing left to undo anywhere
  EXPECT_EQ(Lines(form.Lines()), all);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));

  Press(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
  EXPECT_EQ(Lines(form.Lines()), kept);
  Press(Qt::CTRL | Qt::Key_Z);
  Press(Qt::CTRL | Qt::Key_Y);
  EXPECT_EQ(Lines(form.Lines()), kept);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
}

// Typing after the action is the field's own again: undone first, then the action.
TEST_F(FieldUndoTest, FreshTypingIsUndoneBeforeTheAction) {
  TypeIntoKeep(QStringLiteral("Товар"));
  Click("SpeedButton11");
  const TStrings kept = Lines(form.Lines());
  Type(Keep(), QStringLiteral(" 2"));
  ASSERT_EQ(Keep()->text(), QStringLiteral("Товар 2"));

  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
  EXPECT_EQ(Lines(form.Lines()), kept);
  Press(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);  // the field's redo comes first too
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар 2"));
  EXPECT_EQ(Lines(form.Lines()), kept);
  Press(Qt::CTRL | Qt::Key_Z);
  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
  EXPECT_EQ(Lines(form.Lines()), all);
}

// Whatever changes the list commits the typing of every field: a field that was typed into
// but not read by the change, the one focused, included.
struct TCommitCase {
  const char* name;
  std::function<void(FieldUndoTest&)> change;
};

class CommitTest : public FieldUndoTest, public testing::WithParamInterface<TCommitCase> {};

TEST_P(CommitTest, TheUndoKeysThenUndoTheChange) {
  auto* count = form.findChild<QLineEdit*>(QStringLiteral("Edit3"));
  count->setFocus();
  count->selectAll();
  Type(count, QStringLiteral("1"));
  Keep()->setFocus();
  TypeIntoKeep(QStringLiteral("Товар"));
  GetParam().change(*this);
  ASSERT_NE(Lines(form.Lines()), all);
  EXPECT_FALSE(count->isUndoAvailable());
  EXPECT_EQ(count->text(), QStringLiteral("1"));

  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Lines(form.Lines()), all);
  EXPECT_EQ(Keep()->text(), QStringLiteral("Товар"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CommitTest,
    testing::Values(TCommitCase{"keep", [](auto& t) { t.Click("SpeedButton11"); }},
                    TCommitCase{"delete_first", [](auto& t) { t.Click("SpeedButton8"); }},
                    TCommitCase{"prepend",
                                [](auto& t) {
                                  t.dialogs.inputAnswers = {"#"};
                                  t.Click("SpeedButton6");
                                }},
                    TCommitCase{"open",
                                [](auto& t) {
                                  t.dialogs.fileAnswers = {t.folder.Path("other.txt")};
                                  t.Click("SpeedButton1");
                                }},
                    TCommitCase{"clear",
                                [](auto& t) {
                                  t.dialogs.confirmAnswers = {true};
                                  t.Click("SpeedButton5");
                                }}),
    [](const testing::TestParamInfo<TCommitCase>& info) { return std::string(info.param.name); });

// An action that changes nothing (an error before the first line, here) commits nothing.
TEST_F(FieldUndoTest, AFailedActionLeavesTheTypingToBeUndone) {
  TypeIntoKeep(QStringLiteral("日本"));  // Windows-1251 has no code for these
  Click("SpeedButton11");
  EXPECT_EQ(dialogs.Errors().size(), 1u);
  EXPECT_TRUE(Keep()->isUndoAvailable());
  Press(Qt::CTRL | Qt::Key_Z);
  EXPECT_EQ(Keep()->text(), QStringLiteral("На складе"));
}

// A selection in the field is kept as it stood, its cursor end included.
TEST_F(FieldUndoTest, TheCommitKeepsTheFieldsSelection) {
  TypeIntoKeep(QStringLiteral("Товар"));
  Keep()->setSelection(4, -3);  // "ова", the cursor at its start
  Click("SpeedButton11");
  EXPECT_FALSE(Keep()->isUndoAvailable());
  EXPECT_EQ(Keep()->selectedText(), QStringLiteral("ова"));
  EXPECT_EQ(Keep()->cursorPosition(), 1);
}

}  // namespace
