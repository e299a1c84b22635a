#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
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
