/*
 * Tests two kinds of hint on a list: the window that shows a line with its ruler and length, and
 * the ordinary tooltip. The first fixture feeds text to ShowLineHint together with a fake
 * platform, so the window's place and size can be computed from known numbers. The second sends
 * tooltip events to the list's viewport and reads the result from QToolTip. Hint texts are
 * Windows-1251 bytes, decoded when they are displayed.
 */
#include "ui/inspector/line_hint_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QHelpEvent>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStringListModel>
#include <QToolTip>
#include <memory>
#include <string>

#include "core/line_list.h"
#include "support/gui_test_support.h"
#include "text/windows_1251.h"
#include "ui/inspector/control_tooltip.h"
#include "ui/inspector/line_inspector.h"

namespace vellumtrim {
namespace {

// Fixed pointer and screen values make the geometry checks independent of the machine. A test
// changes them before it calls ShowLineHint.
class TFakePlatform final : public THintPlatform {
 public:
  QPoint PointerPosition() const override { return pointer; }
  int PrimaryScreenWidth() const override { return primaryWidth; }
  QRect VirtualDesktop() const override { return desktop; }

  QPoint pointer{100, 200};
  int primaryWidth = 1280;
  QRect desktop{0, 0, 1280, 1024};
};

class LineHintWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<QListView>();
    tooltip = new TControlTooltip(list.get());
  }
  // Runs before the members are destroyed, so the window goes while its list still exists. Tests
  // that open no window, or do not keep it here, leave the pointer null, which HideLineHint
  // accepts.
  void TearDown() override { HideLineHint(window); }

  // The inspector's text for one line.
  void InspectLine(const std::string& line) {
    TLineList lines;
    lines.ReplaceAll({line});
    text = BuildInspectorText(lines, 0);
  }

  std::unique_ptr<QListView> list;
  TControlTooltip* tooltip = nullptr;
  std::string text;  // what the window is to show
  TFakePlatform platform;
  THintWindow* window = nullptr;
};

TEST_F(LineHintWindowTest, FontIsTenPointFixedPitch) {
  const QFont font = LineHintFont();
  EXPECT_EQ(font.pointSize(), 10);
  // QFontInfo describes the font that was really chosen, so a missing fixed-pitch family on the
  // machine shows up here.
  EXPECT_TRUE(QFontInfo(font).fixedPitch()) << QFontInfo(font).family().toStdString();
}

TEST_F(LineHintWindowTest, IsATopmostToolWindowThatTakesNoFocusNorMouse) {
  window = ShowLineHint(list.get(), text, platform);
  ASSERT_NE(window, nullptr);
  // The list owns the window as its parent, yet the window is a top-level one and is not confined
  // to the list's area.
  EXPECT_EQ(window->parent(), list.get());
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowType(), Qt::ToolTip);
  for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                    Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput}) {
    EXPECT_TRUE(window->windowFlags().testFlag(flag)) << flag;
  }
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(window->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(window->focusPolicy(), Qt::NoFocus);
}

TEST_F(LineHintWindowTest, ShowsTheRulerLineAndLengthSixPixelsLargerThanTheText) {
  // The line has letters outside ASCII and an ampersand, and both must come through unchanged.
  const std::string line = EncodeWindows1251(QStringLiteral("Ёлка & ель"));
  InspectLine(line);
  window = ShowLineHint(list.get(), text, platform);
  EXPECT_EQ(window->Text(), DecodeWindows1251(text));
  const QFontMetrics metrics(LineHintFont());
  // The widest row is 49 characters long, and with a fixed pitch any character gives the same
  // advance.
  const int digitsRowWidth = metrics.horizontalAdvance(QString(49, u'1'));
  // The window opens 20 pixels below the pointer, at 200 + 20 = 220. The extra 6 pixels are 3 on
  // each side of the text, which takes four rows.
  EXPECT_EQ(window->geometry(), QRect(100, 220, digitsRowWidth + 6, 4 * metrics.height() + 6));
}

TEST_F(LineHintWindowTest, ShowsTheWholeTextBarsIncluded) {
  InspectLine("abc|def|g");
  window = ShowLineHint(list.get(), text, platform);
  EXPECT_EQ(window->Text(), DecodeWindows1251(text));
  // The bar has no special meaning in this window, whereas the ordinary tooltip stops at the first
  // one.
  EXPECT_TRUE(window->Text().contains(QStringLiteral("abc|def|g\n\r")));
  EXPECT_EQ(window->height(), 4 * QFontMetrics(LineHintFont()).height() + 6);
}

TEST_F(LineHintWindowTest, PromptAloneIsOneRow) {
  text = InspectorPrompt();
  window = ShowLineHint(list.get(), text, platform);
  EXPECT_EQ(window->Text(), DecodeWindows1251(InspectorPrompt()));
  EXPECT_EQ(window->height(), QFontMetrics(LineHintFont()).height() + 6);
}

TEST_F(LineHintWindowTest, HeldWithinTheDesktopAtTheBottomRight) {
  InspectLine("abc");
  // From here the window would start at 1020 + 20 = 1040, below the desktop, and would run past
  // its right side. It is moved back so that its last pixels are 1279 and 1023, the inclusive
  // edges of 1280 by 1024.
  platform.pointer = {1270, 1020};
  window = ShowLineHint(list.get(), text, platform);
  EXPECT_EQ(window->geometry().right(), 1279);
  EXPECT_EQ(window->geometry().bottom(), 1023);
}

TEST_F(LineHintWindowTest, WordWiderThanTheScreenStartsAtTheDesktopsLeftEdge) {
  // A single word of 300 letters cannot be wrapped and stays wider than the desktop. It cannot fit
  // on both sides, so the left edge wins and the window runs out on the right.
  InspectLine(std::string(300, 'x'));
  platform.pointer = {500, 100};
  platform.primaryWidth = platform.desktop.width();
  window = ShowLineHint(list.get(), text, platform);
  const QFontMetrics metrics(LineHintFont());
  EXPECT_EQ(window->geometry(), QRect(0, 120, metrics.horizontalAdvance(QString(300, u'x')) + 6,
                                      4 * metrics.height() + 6));
}

TEST_F(LineHintWindowTest, HideDestroysTheWindowAndClearsTheReference) {
  window = ShowLineHint(list.get(), text, platform);
  const QPointer<THintWindow> watched(window);
  HideLineHint(window);
  EXPECT_EQ(window, nullptr);
  // The watched pointer is null right after the call, so the window is destroyed at once and not
  // left for the event loop.
  EXPECT_TRUE(watched.isNull());
  HideLineHint(window);  // nothing left to hide
}

TEST_F(LineHintWindowTest, DestroyedWithItsList) {
  // The result is not stored in the fixture's member, because the list deletes the window and
  // TearDown would otherwise be left with a dangling pointer.
  const QPointer<THintWindow> watched(ShowLineHint(list.get(), text, platform));
  list.reset();
  EXPECT_TRUE(watched.isNull());
}

TEST_F(LineHintWindowTest, DrawsInTheTooltipColoursWithARaisedEdge) {
  text = "x";
  window = ShowLineHint(list.get(), text, platform);
  const QImage image = window->grab().toImage();
  const QPalette colours = QToolTip::palette();
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  const auto pixel = [&image](int x, int y) { return QColor(image.pixel(x, y)).name(); };
  const auto colour = [&colours](QPalette::ColorRole role) { return colours.color(role).name(); };
  // One pixel in from the top right corner lies inside the edge and clear of the text, so it shows
  // the plain background.
  EXPECT_EQ(pixel(right - 1, 1), colour(QPalette::ToolTipBase));
  EXPECT_EQ(pixel(0, 0), colour(QPalette::Light));
  // The top right and bottom left corners, where light and dark sides meet, belong to the dark
  // side.
  EXPECT_EQ(pixel(right, 0), colour(QPalette::Shadow));
  EXPECT_EQ(pixel(right, bottom), colour(QPalette::Shadow));
  EXPECT_EQ(pixel(0, bottom), colour(QPalette::Shadow));
  // The text starts 3 pixels from the outer edges, in the text colour.
  bool inked = false;
  for (int y = 3; y < bottom - 2; ++y) {
    for (int x = 3; x < right - 2; ++x) {
      if (pixel(x, y) != colour(QPalette::ToolTipBase)) inked = true;
    }
  }
  EXPECT_TRUE(inked);
  // The two rows between the edge and the text must still be background, which shows that the text
  // does not start too high.
  for (int y = 1; y < 3; ++y) {
    EXPECT_EQ(pixel(3, y), colour(QPalette::ToolTipBase)) << y;
  }
}

// --- The list's ordinary tooltip.

const QString kDesignHint = QStringLiteral("Нажмите правой кнопкой на строке");

class ControlTooltipTest : public testing::Test {
 protected:
  void SetUp() override {
    model.setStringList({"one", "two"});
    list.setModel(&model);
    list.resize(200, 100);
    list.setToolTip(kDesignHint);
    tooltip = new TControlTooltip(&list);
  }
  // Qt has one tooltip for the whole application, so one left open would disturb the next test's
  // visibility check.
  void TearDown() override { QToolTip::hideText(); }

  // Asks the viewport for its tooltip as Qt does once the pointer has rested; whether the
  // event was taken as answered.
  bool AskForTooltip() {
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), list.viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list.viewport(), &event);
    // A new event counts as accepted, so false means that a handler explicitly ignored it.
    return event.isAccepted();
  }

  QStringListModel model;
  QListView list;
  TControlTooltip* tooltip = nullptr;
};

TEST_F(ControlTooltipTest, TakesOverTheControlsTooltip) {
  EXPECT_EQ(TControlTooltip::Of(&list), tooltip);
  // The lookup works for the control itself and not for its viewport, although the viewport is
  // what receives the tooltip events.
  EXPECT_EQ(TControlTooltip::Of(list.viewport()), nullptr);
  EXPECT_EQ(tooltip->Hint(), EncodeWindows1251(kDesignHint));
  EXPECT_TRUE(tooltip->ShowHint());
  tooltip->SetHint(EncodeWindows1251(QStringLiteral("Щ|x")));
  // The bar and the text after it stay in the stored hint. The cut happens when the tooltip is
  // shown.
  EXPECT_EQ(list.toolTip(), QStringLiteral("Щ|x"));
}

TEST_F(ControlTooltipTest, ShowsAfterHalfASecondOfRest) {
  // The style is asked on behalf of the viewport, the widget the pointer rests on.
  EXPECT_EQ(
      list.viewport()->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, list.viewport()),
      500);
}

TEST_F(ControlTooltipTest, ShowsItsText) {
  list.show();
  EXPECT_TRUE(AskForTooltip());
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), kDesignHint);
}

TEST_F(ControlTooltipTest, ShowsThePartBeforeTheFirstBar) {
  list.show();
  tooltip->SetHint("short|long");
  AskForTooltip();
  EXPECT_EQ(QToolTip::text(), "short");
}

TEST_F(ControlTooltipTest, SwitchedOffShowsNothing) {
  list.show();
  tooltip->SetShowHint(false);
  EXPECT_FALSE(AskForTooltip());
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST_F(ControlTooltipTest, EmptyTextShowsNothing) {
  list.show();
  // With the bar in first place the part to show is empty, so the hint counts as having no text.
  tooltip->SetHint("|only after the bar");
  EXPECT_FALSE(AskForTooltip());
  EXPECT_FALSE(QToolTip::isVisible());
}

}  // namespace
}  // namespace vellumtrim
