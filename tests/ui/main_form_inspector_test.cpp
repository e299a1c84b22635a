#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "text/windows_1251.h"
#include "ui/inspector/control_tooltip.h"
#include "ui/inspector/hint_layout.h"
#include "ui/inspector/line_hint_window.h"
#include "ui/inspector/line_inspector.h"
#include "ui/window/main_form.h"

namespace vellumtrim {
namespace {

const std::string kDesignHint =
    EncodeWindows1251(QStringLiteral("Нажмите правой кнопкой на строке, чтобы оценить длину"));

class InspectorFormTest : public testing::Test {
 protected:
  void SetUp() override {
    form.show();
    SetLines(ShownList(form), {"first", "", "a|b"});
  }
  void TearDown() override {
    // The form's error box has nothing to say in any of these tests.
    EXPECT_TRUE(dialogs.Errors().empty());
  }

  QWidget* Viewport() { return form.ListBox1()->viewport(); }
  TControlTooltip& Tooltip() { return *TControlTooltip::Of(form.ListBox1()); }

  QPoint RowCentre(int row) {
    return form.ListBox1()->visualRect(form.ListBox1()->model()->index(row, 0)).center();
  }
  QPoint BelowTheLastRow() {
    const QRect last = form.ListBox1()->visualRect(form.ListBox1()->model()->index(2, 0));
    return QPoint(last.left() + 5, last.bottom() + 5);
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, Viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &event);
  }
  void MoveTo(QPoint at) { Send(QEvent::MouseMove, at, Qt::NoButton); }
  void Click(QPoint at, Qt::MouseButton button) {
    Send(QEvent::MouseButtonPress, at, button);
    Send(QEvent::MouseButtonRelease, at, button);
  }

  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

TEST_F(InspectorFormTest, StartsHiddenWithTheDesignTooltip) {
  EXPECT_FALSE(form.Inspector().Shown());
  EXPECT_EQ(form.Inspector().Window(), nullptr);
  EXPECT_TRUE(form.Inspector().Text().empty());
  EXPECT_TRUE(Tooltip().ShowHint());
  EXPECT_EQ(Tooltip().Hint(), kDesignHint);
  EXPECT_TRUE(Viewport()->hasMouseTracking());
}

TEST_F(InspectorFormTest, MovingRebuildsTheTextForTheRowUnderThePointer) {
  MoveTo(RowCentre(0));
  EXPECT_EQ(form.Inspector().Text(), BuildInspectorText(form.Lines(), 0));
  MoveTo(RowCentre(1));
  EXPECT_EQ(form.Inspector().Text(), BuildInspectorText(form.Lines(), 1));
  MoveTo(BelowTheLastRow());
  EXPECT_EQ(form.Inspector().Text(), InspectorPrompt());
}

TEST_F(InspectorFormTest, EmptyListGivesThePrompt) {
  ShownList(form).Clear();
  MoveTo(QPoint(5, 5));
  EXPECT_EQ(form.Inspector().Text(), InspectorPrompt());
  Click(QPoint(5, 5), Qt::RightButton);
  ASSERT_NE(form.Inspector().Window(), nullptr);
  EXPECT_EQ(form.Inspector().Window()->Text(), DecodeWindows1251(InspectorPrompt()));
}

TEST_F(InspectorFormTest, RightClicksShowAndHideAndSwitchTheTooltip) {
  MoveTo(RowCentre(0));
  Click(RowCentre(0), Qt::RightButton);
  EXPECT_TRUE(form.Inspector().Shown());
  ASSERT_NE(form.Inspector().Window(), nullptr);
  const QPointer<THintWindow> window(form.Inspector().Window());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->parent(), form.ListBox1());
  EXPECT_EQ(window->Text(), DecodeWindows1251(BuildInspectorText(form.Lines(), 0)));
  EXPECT_FALSE(Tooltip().ShowHint());
  EXPECT_EQ(Tooltip().Hint(), BuildInspectorText(form.Lines(), 0));

  // While shown, moving goes on rebuilding the text, and changes of the list leave the
  // window as it was.
  MoveTo(RowCentre(1));
  ShownList(form).SetLine(0, "changed");
  EXPECT_EQ(form.Inspector().Text(), BuildInspectorText(form.Lines(), 1));
  EXPECT_EQ(window->Text(), DecodeWindows1251(Tooltip().Hint()));

  // The next right click hides it, over a row or not.
  Click(BelowTheLastRow(), Qt::RightButton);
  EXPECT_FALSE(form.Inspector().Shown());
  EXPECT_EQ(form.Inspector().Window(), nullptr);
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(Tooltip().ShowHint());
  EXPECT_EQ(Tooltip().Hint(), InspectorPrompt());

  // And the one after shows the text built at the last movement.
  Click(BelowTheLastRow(), Qt::RightButton);
  EXPECT_TRUE(form.Inspector().Shown());
  ASSERT_NE(form.Inspector().Window(), nullptr);
  EXPECT_EQ(form.Inspector().Window()->Text(),
            DecodeWindows1251(BuildInspectorText(form.Lines(), 1)));
}

// Read as UTF-8, a line is drawn character by character, one column each under the ruler: a
// letter that Windows-1251 lacks, one beyond U+FFFF and a combining mark each take their
// column, and a byte that begins no valid sequence shows as U+FFFD. Read as Windows-1251, the
// same bytes are drawn as ever, one a column as the font sets them.
TEST_F(InspectorFormTest, Utf8LinesAreDrawnOneCharacterAColumn) {
  const std::string line =
      "\xD0\xA2\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\xE4\xB8\xAD\xF0\x9F\x98\x80\xFF\te\xCC\x81";
  SetLines(ShownList(form), {line});
  const auto choose = [this](const QString& encoding) {
    for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
      if (action->text() == encoding) action->trigger();
    }
  };
  choose(QStringLiteral("UTF-8"));
  MoveTo(RowCentre(0));
  Click(RowCentre(0), Qt::RightButton);
  THintWindow* window = form.Inspector().Window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Columns(), THintColumns::OnePerCharacter);
  const QStringList rows = window->Rows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(CharacterColumns(rows[1]).size(), 49);
  EXPECT_EQ(CharacterColumns(rows[2]),
            (QStringList{QStringLiteral("Т"), QStringLiteral("о"), QStringLiteral("в"),
                         QStringLiteral("а"), QStringLiteral("р"), QStringLiteral("中"),
                         QString::fromUcs4(U"\U0001F600"), QStringLiteral("\uFFFD"),
                         QStringLiteral(" "), QStringLiteral("e"), QStringLiteral("\u0301")}));
  EXPECT_EQ(rows[3], QStringLiteral("Общая длина = 11 символов."));
  // The window is as wide as the columns: the ruler's 49, the widest row.
  EXPECT_EQ(window->width(), qRound(49 * window->ColumnWidth()) + 6);
  Click(RowCentre(0), Qt::RightButton);

  choose(QStringLiteral("Windows-1251"));
  MoveTo(RowCentre(0));
  Click(RowCentre(0), Qt::RightButton);
  ASSERT_NE(form.Inspector().Window(), nullptr);
  EXPECT_EQ(form.Inspector().Window()->Columns(), THintColumns::AsTheFontSetsThem);
  EXPECT_EQ(form.Inspector().Window()->Text(),
            DecodeWindows1251(BuildInspectorText(form.Lines(), 0)));
  EXPECT_EQ(Tooltip().Hint(), BuildInspectorText(form.Lines(), 0));
  Click(RowCentre(0), Qt::RightButton);
}

// A "|" ends a tooltip's text, but the inspector shows the whole line and its length.
TEST_F(InspectorFormTest, LinesWithBarsShowWholeWithTheirLength) {
  const std::vector<std::pair<std::string, QString>> cases = {
      {"a|b", "a|b\n\rОбщая длина = 3 символов."},
      {"x|yyyy", "x|yyyy\n\rОбщая длина = 6 символов."},
      {"||", "||\n\rОбщая длина = 2 символов."},
      {"|lead", "|lead\n\rОбщая длина = 5 символов."},
  };
  for (const auto& [line, shown] : cases) {
    SetLines(ShownList(form), {line});
    MoveTo(RowCentre(0));
    Click(RowCentre(0), Qt::RightButton);
    ASSERT_NE(form.Inspector().Window(), nullptr) << line;
    EXPECT_EQ(form.Inspector().Window()->Text(), QString::fromLatin1(kRulerText) + shown) << line;
    // The tooltip keeps the whole text while it is off.
    EXPECT_EQ(Tooltip().Hint(), BuildInspectorText(form.Lines(), 0)) << line;
    Click(RowCentre(0), Qt::RightButton);
  }
}

TEST_F(InspectorFormTest, OtherButtonsChangeNothing) {
  MoveTo(RowCentre(0));
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
    Click(RowCentre(0), button);
    EXPECT_FALSE(form.Inspector().Shown()) << button;
    EXPECT_EQ(form.Inspector().Window(), nullptr) << button;
    EXPECT_TRUE(Tooltip().ShowHint()) << button;
    EXPECT_EQ(Tooltip().Hint(), kDesignHint) << button;
  }
  Click(RowCentre(0), Qt::RightButton);
  Click(RowCentre(0), Qt::LeftButton);
  EXPECT_TRUE(form.Inspector().Shown());
  EXPECT_NE(form.Inspector().Window(), nullptr);
}

TEST_F(InspectorFormTest, RightClickDoesNotSelect) {
  Click(RowCentre(1), Qt::LeftButton);
  MoveTo(RowCentre(0));
  Click(RowCentre(0), Qt::RightButton);
  EXPECT_EQ(form.ListBox1()->selectionModel()->selectedRows().value(0).row(), 1);
}

}  // namespace
}  // namespace vellumtrim
