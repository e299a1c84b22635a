/*
 * Checks the hint shown for one line of the list, from its bytes to the place of its window on the
 * desktop. BuildInspectorText turns a TLineList and a row into Windows-1251 bytes; once decoded,
 * and in one test first cut at its bar, that text is measured, while row breaks, wrapping and
 * placement also have tests of their own. Made-up fonts with 8 pixels a character and 15 a row
 * make the expected sizes plain arithmetic, free of the installed fonts. The tests at the end need
 * a real QListView to map a point to a row.
 */
#include "ui/inspector/line_inspector.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "support/gui_test_support.h"
#include "text/windows_1251.h"
#include "ui/inspector/hint_layout.h"

namespace vellumtrim {
namespace {

// Windows-1251 bytes of a text written here in UTF-8.
std::string Cp1251(const char* utf8) { return EncodeWindows1251(QString::fromUtf8(utf8)); }

const std::string kLabelsRow = "         10        20        30        40";
const std::string kDigitsRow = "1234567890123456789012345678901234567890123456789";

// The size is 41 label characters, 49 digits and two breaks of two bytes: 41 + 2 + 49 + 2 = 94.
TEST(InspectorConstants, RulerIsTwoRowsEachEndedByLineFeedCarriageReturn) {
  EXPECT_EQ(kRulerText, kLabelsRow + "\n\r" + kDigitsRow + "\n\r");
  EXPECT_EQ(kRulerText.size(), 94u);
  // Each label begins in the column it names.
  EXPECT_EQ(kLabelsRow.find("10"), 9u);
  EXPECT_EQ(kLabelsRow.find("40"), 39u);
}

// The comparison with Cp1251 would also pass if both sides were encoded wrongly in the same way,
// so the size and the first byte are checked apart: 73 characters must give 73 bytes, where UTF-8
// takes two for a Cyrillic letter.
TEST(InspectorConstants, PromptIsWindows1251) {
  EXPECT_EQ(InspectorPrompt(),
            Cp1251("Нажмите правой кнопкой на строке, чтобы оценить длину и позиции символов."));
  EXPECT_EQ(InspectorPrompt().size(), 73u);
  EXPECT_EQ(static_cast<unsigned char>(InspectorPrompt()[0]), 0xCDu);  // "Н"
}

struct TTextCase {
  const char* name;
  std::vector<std::string> lines;
  std::optional<int32_t> row;
  std::string expected;
};

class InspectorTextTest : public testing::TestWithParam<TTextCase> {};

TEST_P(InspectorTextTest, BuildsTheTextForTheRow) {
  const TTextCase& c = GetParam();
  TLineList list;
  // The views point into the strings of the test parameter, which outlive the list.
  std::vector<std::string_view> views(c.lines.begin(), c.lines.end());
  list.ReplaceAll(views);
  EXPECT_EQ(BuildInspectorText(list, c.row), c.expected);
}

// The closing row of an expected text. It starts with the break that ends the inspected line,
// because the cases append the line directly to the ruler.
std::string Length(const char* digits) {
  return "\n\r" + Cp1251("Общая длина = ") + digits + Cp1251(" символов.");
}

const std::string kRuler(kRulerText);

// The two long cases pin the limit: a line of 65536 bytes is shown whole, and one of 100000 is cut
// to its first 65536 while the length row still says 100000. The bytes that must come through
// unchanged include 0x98, which Windows-1251 leaves unassigned.
INSTANTIATE_TEST_SUITE_P(
    Rows, InspectorTextTest,
    testing::Values(TTextCase{"Ascii", {"first", "abc", "third"}, 1, kRuler + "abc" + Length("3")},
                    TTextCase{"EmptyLine", {"a", ""}, 1, kRuler + Length("0")},
                    TTextCase{"CyrillicCountsOneByteALetter",
                              {Cp1251("Привет, мир")},
                              0,
                              kRuler + Cp1251("Привет, мир") + Length("11")},
                    TTextCase{"BarAndAmpersandKept", {"a|b&c"}, 0, kRuler + "a|b&c" + Length("5")},
                    TTextCase{"EveryByteValue",
                              {std::string("\x01\x7f\x98\xff", 4)},
                              0,
                              kRuler + std::string("\x01\x7f\x98\xff", 4) + Length("4")},
                    TTextCase{"LineAtTheShownLimit",
                              {std::string(kInspectedBytes, 'z')},
                              0,
                              kRuler + std::string(kInspectedBytes, 'z') + Length("65536")},
                    TTextCase{"LongerLineShownUpToTheLimitWithItsWholeLength",
                              {std::string(100000, 'z')},
                              0,
                              kRuler + std::string(kInspectedBytes, 'z') + Length("100000")},
                    TTextCase{"NoRowOnAnEmptyList", {}, std::nullopt, InspectorPrompt()},
                    TTextCase{"NoRowBelowTheLast", {"a", "b"}, std::nullopt, InspectorPrompt()}),
    [](const testing::TestParamInfo<TTextCase>& info) { return info.param.name; });

// Rows count from zero, so row 1 is already outside a list of one line. Such a row must throw and
// not fall back to the prompt, which is for a row without a value.
TEST(InspectorText, RowOutsideTheListFails) {
  TLineList list;
  EXPECT_THROW(BuildInspectorText(list, 0), EStringListError);
  list.ReplaceAll({"a"});
  EXPECT_THROW(BuildInspectorText(list, 1), EStringListError);
  EXPECT_THROW(BuildInspectorText(list, -1), EStringListError);
}

TEST(FirstHintPart, CutsAtTheFirstBar) {
  EXPECT_EQ(FirstHintPart("ruler\n\rab|cd|ef"), "ruler\n\rab");
  EXPECT_EQ(FirstHintPart("|x"), "");
  EXPECT_EQ(FirstHintPart("no bar"), "no bar");
  EXPECT_EQ(FirstHintPart(""), "");
}

// --- Rows, wrapping and the window's rectangle, measured in a made-up fixed-pitch font.

class TFixedPitch final : public TTextMeasure {
 public:
  int RowWidth(const QString& row) const override { return 8 * static_cast<int>(row.size()); }
  double CharAdvance(QChar) const override { return 8; }
  int RowHeight() const override { return 15; }
};

struct TRowsCase {
  const char* name;
  QString text;
  QStringList rows;
};

class HintRowsTest : public testing::TestWithParam<TRowsCase> {};

TEST_P(HintRowsTest, SplitsAtRowBreaks) { EXPECT_EQ(HintRows(GetParam().text), GetParam().rows); }

// Two breaks in a row leave exactly one empty row between them, yet a break at the end adds none
// and an empty text has no rows. A tab becomes a blank, and 0x01 and 0x98 become U+25A1, so each
// keeps its one column under the ruler. The literals are split because a hex escape takes in the
// hex digits after it: \x01c would be read as 0x1C.
INSTANTIATE_TEST_SUITE_P(
    Breaks, HintRowsTest,
    testing::Values(TRowsCase{"LineFeedCarriageReturnIsOneBreak", "ab\n\rcd", {"ab", "cd"}},
                    TRowsCase{"EmptyRowBetweenBreaks", "ab\n\r\n\rcd", {"ab", "", "cd"}},
                    TRowsCase{"BreakAtTheEndAddsNoRow", "ab\n\r", {"ab"}},
                    TRowsCase{"OtherBreaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    TRowsCase{"Empty", "", {}}, TRowsCase{"LeadingBlanksKept", "   x", {"   x"}},
                    TRowsCase{"ControlsTakeOneColumn",
                              QString::fromUtf16(u"a\tb\x01"
                                                 u"c\x98"
                                                 u"d"),
                              {QString::fromUtf16(u"a b\x25A1"
                                                  u"c\x25A1"
                                                  u"d")}}),
    [](const testing::TestParamInfo<TRowsCase>& info) { return info.param.name; });

struct TWrapCase {
  const char* name;
  QString row;
  int width;
  QStringList wrapped;
};

class WrapRowsTest : public testing::TestWithParam<TWrapCase> {};

TEST_P(WrapRowsTest, BreaksAtBlanksWithinTheWidth) {
  EXPECT_EQ(WrapRows({GetParam().row}, GetParam().width, TFixedPitch()), GetParam().wrapped);
}

// At 8 pixels a character, a width of 40 holds five columns, 56 seven, 72 nine and 80 ten. In the
// second case two words take 9 * 8 = 72 pixels and fit in 80, while all three would need 14 * 8 =
// 112. A word of 12 characters, 96 pixels, gets a row of its own in a width of 40 instead of being
// split.
INSTANTIATE_TEST_SUITE_P(
    Words, WrapRowsTest,
    testing::Values(
        TWrapCase{"FitsExactly", "aaaa bbbb", 72, {"aaaa bbbb"}},
        TWrapCase{"BreaksAfterTheLastWordThatFits", "aaaa bbbb cccc", 80, {"aaaa bbbb", "cccc"}},
        TWrapCase{"BlanksAtTheBreakDropped", "aaaa   bbbb", 56, {"aaaa", "bbbb"}},
        TWrapCase{"InnerBlanksKept", "a  b cccccc", 40, {"a  b", "cccccc"}},
        TWrapCase{"TrailingBlanksThatFitKept", "ab  ", 80, {"ab  "}},
        TWrapCase{"TrailingBlanksPastTheWidthDropped", "aaaa bbbb    ", 72, {"aaaa bbbb"}},
        TWrapCase{"LongWordStaysWhole", "ab xxxxxxxxxxxx cd", 40, {"ab", "xxxxxxxxxxxx", "cd"}},
        TWrapCase{"LongFirstWordStaysWhole", "xxxxxxxxxxxx cd", 40, {"xxxxxxxxxxxx", "cd"}},
        TWrapCase{"LeadingBlanksStayOnTheFirstRow", "  aa bb", 40, {"  aa", "bb"}},
        TWrapCase{"EmptyRowStays", "", 40, {""}}),
    [](const testing::TestParamInfo<TWrapCase>& info) { return info.param.name; });

// Rows one pixel wider than their characters' advances add up to, as with a font whose
// rounding or shaping differs from the plain sum.
class TWiderThanItsAdvances final : public TTextMeasure {
 public:
  int RowWidth(const QString& row) const override { return 8 * static_cast<int>(row.size()) + 1; }
  double CharAdvance(QChar) const override { return 8; }
  int RowHeight() const override { return 15; }
};

// The advances of the first two words add up to 72, but the row measures 73. At a width of 72 the
// second word must therefore move down, where it joins the third at 7 * 8 + 1 = 57 pixels; at 73
// it stays.
TEST(WrapRows, TheRowsRealWidthDecides) {
  EXPECT_EQ(WrapRows({"aaaa bbbb cc"}, 72, TWiderThanItsAdvances()),
            QStringList({"aaaa", "bbbb cc"}));
  EXPECT_EQ(WrapRows({"aaaa bbbb cc"}, 73, TWiderThanItsAdvances()),
            QStringList({"aaaa bbbb", "cc"}));
}

QString Decoded(const std::string& bytes) { return DecodeWindows1251(bytes); }

TEST(MeasureHintText, RulerLineAndLengthMakeFourRows) {
  TLineList list;
  const std::string line = Cp1251("Щука");
  list.ReplaceAll({line});
  const QString text = Decoded(BuildInspectorText(list, 0));
  // The digits row (49 characters) is the widest.
  EXPECT_EQ(MeasureHintText(text, 1280, TFixedPitch()), QSize(49 * 8, 4 * 15));
}

// The ruler's last break is followed at once by the one before the length row, and the pair must
// yield an empty row; without it the height would be 45 instead of 60.
TEST(MeasureHintText, EmptyLineKeepsItsRow) {
  TLineList list;
  list.ReplaceAll({""});
  EXPECT_EQ(MeasureHintText(Decoded(BuildInspectorText(list, 0)), 1280, TFixedPitch()),
            QSize(49 * 8, 4 * 15));
}

TEST(MeasureHintText, PromptIsOneRow) {
  EXPECT_EQ(MeasureHintText(Decoded(InspectorPrompt()), 1280, TFixedPitch()), QSize(73 * 8, 15));
}

// The cut takes away everything after the bar, so the length row goes too and three rows are left.
TEST(MeasureHintText, LineCutAtItsBarShowsRulerAndTheLineBeforeIt) {
  TLineList list;
  list.ReplaceAll({"abc|defgh"});
  const std::string text = BuildInspectorText(list, 0);
  const QString shown = Decoded(std::string(FirstHintPart(text)));
  EXPECT_EQ(HintRows(shown), QStringList({QString::fromStdString(kLabelsRow),
                                          QString::fromStdString(kDigitsRow), "abc"}));
  EXPECT_EQ(MeasureHintText(shown, 1280, TFixedPitch()), QSize(49 * 8, 3 * 15));
}

TEST(MeasureHintText, LineWiderThanTheScreenWrapsAtItsBlanks) {
  TLineList list;
  // 200 words of 9 characters and a blank: 160 characters fit in 1280 pixels, 16 words.
  std::string line;
  for (int i = 0; i < 200; ++i) line += "abcdefghi ";
  list.ReplaceAll({line});
  const QSize size = MeasureHintText(Decoded(BuildInspectorText(list, 0)), 1280, TFixedPitch());
  // Sixteen words with their blanks fill 160 characters, but the blank at the break is dropped,
  // which leaves 159 and a width of 1272, not 1280. The 200 words need 12 full rows and one of 8
  // words, with two ruler rows above and the length row below.
  EXPECT_EQ(size, QSize(159 * 8, (2 + 13 + 1) * 15));
}

// The long word is 1600 pixels wide and is not split, so the limit of 1280 gives way. It stands
// between the rows "a" and "b", which makes three rows for the line and six in all.
TEST(MeasureHintText, WordWiderThanTheScreenMakesItWider) {
  TLineList list;
  list.ReplaceAll({"a " + std::string(200, 'x') + " b"});
  EXPECT_EQ(MeasureHintText(Decoded(BuildInspectorText(list, 0)), 1280, TFixedPitch()),
            QSize(200 * 8, 6 * 15));
}

struct TRectCase {
  const char* name;
  QPoint pointer;
  QSize measured;
  QRect desktop;
  QRect expected;
};

class LineHintRectTest : public testing::TestWithParam<TRectCase> {};

TEST_P(LineHintRectTest, PlacesAndClamps) {
  const TRectCase& c = GetParam();
  EXPECT_EQ(LineHintRect(c.pointer, c.measured, c.desktop), c.expected);
}

const QRect kScreen(0, 0, 1280, 1024);

// The window is 6 pixels larger than the text each way, so 392 by 60 becomes 398 by 66, and its
// top is 20 pixels below the pointer. It is then pushed back inside the desktop: from x 1200 it
// would reach 1598, so its left edge moves to 1280 - 398 = 882. With a width of 1606 that sum
// would be negative, and the left edge is held at 0 instead.
INSTANTIATE_TEST_SUITE_P(Placement, LineHintRectTest,
                         testing::Values(TRectCase{"TwentyPixelsBelowThePointer",
                                                   {100, 200},
                                                   {392, 60},
                                                   kScreen,
                                                   QRect(100, 220, 398, 66)},
                                         TRectCase{"NearTheRightEdgeMovedLeft",
                                                   {1200, 200},
                                                   {392, 60},
                                                   kScreen,
                                                   QRect(1280 - 398, 220, 398, 66)},
                                         TRectCase{"NearTheBottomMovedUpOverThePointer",
                                                   {100, 1000},
                                                   {392, 60},
                                                   kScreen,
                                                   QRect(100, 1024 - 66, 398, 66)},
                                         TRectCase{"BottomRightCorner",
                                                   {1279, 1023},
                                                   {392, 60},
                                                   kScreen,
                                                   QRect(1280 - 398, 1024 - 66, 398, 66)},
                                         TRectCase{"ExactlyAtTheEdgesStays",
                                                   {882, 938},
                                                   {392, 60},
                                                   kScreen,
                                                   QRect(882, 958, 398, 66)},
                                         TRectCase{"WiderThanTheDesktopStartsAtItsLeftEdge",
                                                   {300, 200},
                                                   {1600, 90},
                                                   kScreen,
                                                   QRect(0, 220, 1606, 96)},
                                         TRectCase{"SecondScreenToTheRight",
                                                   {2500, 200},
                                                   {392, 60},
                                                   QRect(0, 0, 2560, 1024),
                                                   QRect(2560 - 398, 220, 398, 66)}),
                         [](const testing::TestParamInfo<TRectCase>& info) {
                           return info.param.name;
                         });

// --- The row under the pointer, in a real list view.

class RowUnderPointerTest : public testing::Test {
 protected:
  void SetUp() override {
    model.setStringList({"one", "two", "three"});
    view.setModel(&model);
    view.setUniformItemSizes(true);
    view.resize(300, 200);
    view.show();
  }
  // Declared before the view so that it is destroyed after it; setModel does not take ownership.
  QStringListModel model;
  QListView view;
};

TEST_F(RowUnderPointerTest, RowsByTheirRectangles) {
  // The bottom of a QRect is its last pixel inside, so bottomLeft still belongs to this row and
  // one pixel lower begins the next.
  const QRect second = view.visualRect(model.index(1));
  EXPECT_EQ(RowUnderPointer(view, second.topLeft()), 1);
  EXPECT_EQ(RowUnderPointer(view, second.bottomLeft()), 1);
  EXPECT_EQ(RowUnderPointer(view, second.bottomLeft() + QPoint(0, 1)), 2);
  // Far right of a short line is still its row.
  EXPECT_EQ(RowUnderPointer(view, QPoint(view.viewport()->width() - 1, second.center().y())), 1);
}

TEST_F(RowUnderPointerTest, NoRowBelowTheLastOrOutside) {
  const QRect last = view.visualRect(model.index(2));
  EXPECT_EQ(RowUnderPointer(view, last.bottomLeft() + QPoint(0, 1)), std::nullopt);
  EXPECT_EQ(RowUnderPointer(view, QPoint(-1, 1)), std::nullopt);
  // Viewport columns run from 0 to width - 1, so -1 and width are the nearest points outside.
  EXPECT_EQ(RowUnderPointer(view, QPoint(view.viewport()->width(), 1)), std::nullopt);
  model.setStringList({});
  EXPECT_EQ(RowUnderPointer(view, QPoint(1, 1)), std::nullopt);
}

}  // namespace
}  // namespace vellumtrim
