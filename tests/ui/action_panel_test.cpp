#include "ui/panel/action_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/line_list.h"
#include "support/fake_dialogs.h"
#include "support/line_list_helpers.h"
#include "text/encodings.h"
#include "text/error_text.h"
#include "text/windows_1251.h"
#include "ui/window/speed_button.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;

// Windows-1251 bytes of a text written here in UTF-8.
std::string Cp1251(const char* utf8) { return EncodeWindows1251(QString::fromUtf8(utf8)); }

// Types the text character by character, as key presses carrying each character.
void Type(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // Qt's key codes for ASCII letters and digits equal the upper-case character code: 'a' (0x61)
    // is sent as 0x41, Qt::Key_A. Other characters have no such simple mapping here and go out as
    // Key_unknown, so the widget has to act on the event's text.
    const Qt::Key key = c.unicode() < 0x80 && c.isLetterOrNumber()
                            ? static_cast<Qt::Key>(c.toUpper().unicode())
                            : Qt::Key_unknown;
    QTest::sendKeyEvent(QTest::Click, widget, key, QString(c), Qt::NoModifier);
  }
}

// A group box with the panel in it, as the window holds it, and a list to edit.
class ActionPanelTest : public testing::Test {
 protected:
  ActionPanelTest() {
    m_box.resize(159, 579);
    m_panel.SetListChange([this](const std::function<void(TLineList&)>& operation,
                                 const TSessionStep&) { operation(m_lines); });
  }

  // Searches direct children only, so a control nested inside another widget counts as absent. An
  // unknown name gives null, and Field and Label also give null when the control is of another
  // class.
  QWidget* Control(const char* name) const {
    return m_box.findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
  }
  QLineEdit* Field(const char* name) const { return qobject_cast<QLineEdit*>(Control(name)); }
  QLabel* Label(const char* name) const { return qobject_cast<QLabel*>(Control(name)); }

  QGroupBox m_box{QStringLiteral("Действия")};
  TLineList m_lines;
  TFakeDialogs m_dialogs;
  TActionPanel m_panel{m_box, m_lines, m_dialogs};
};

// Chooses the checks a control gets in the layout test. Both field kinds are checked alike there;
// what sets them apart, the filtering of typed characters, has tests of its own.
enum class TKind { Label, NumberField, TextField, Button, Bevel };

// One control as the form should place it. The rectangle is x, y, width and height inside the
// group box, and the text is UTF-8. For a Bevel the text is not compared.
struct TControlCase {
  const char* name;
  TKind kind;
  QRect rect;
  const char* text;  // caption or default text
};

// GoogleTest finds this overload through the argument's namespace and prints the control's name in
// place of the raw bytes of the structure.
void PrintTo(const TControlCase& c, std::ostream* os) { *os << c.name; }

class PanelControlTest : public ActionPanelTest,
                         public testing::WithParamInterface<TControlCase> {};

// Finds the control by object name, compares its place, then casts it to the class its kind calls
// for. The casts are checked with ASSERT because the lines after them use the pointer.
TEST_P(PanelControlTest, StandsWhereTheFormPutsItWithItsText) {
  const TControlCase& c = GetParam();
  QWidget* control = Control(c.name);
  ASSERT_NE(control, nullptr) << c.name;
  EXPECT_EQ(control->geometry(), c.rect);
  const QString text = QString::fromUtf8(c.text);
  switch (c.kind) {
    case TKind::Label:
      ASSERT_NE(qobject_cast<QLabel*>(control), nullptr);
      EXPECT_EQ(qobject_cast<QLabel*>(control)->text(), text);
      break;
    case TKind::NumberField:
    case TKind::TextField: {
      auto* field = qobject_cast<QLineEdit*>(control);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->text(), text);
      // QLineEdit's own limit is 32767 characters, and longer text would be cut, so the panel has
      // to raise it.
      EXPECT_EQ(field->maxLength(), INT_MAX);
      // Tests one bit rather than the whole policy, since a field that also takes focus by click
      // or wheel is still reachable with Tab.
      EXPECT_TRUE(field->focusPolicy() & Qt::TabFocus);
      break;
    }
    case TKind::Button:
      ASSERT_NE(qobject_cast<TSpeedButton*>(control), nullptr);
      EXPECT_EQ(qobject_cast<TSpeedButton*>(control)->text(), text);
      // A button without focus stays out of the tab order, and pressing it leaves the keyboard in
      // the field being edited.
      EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
      break;
    case TKind::Bevel: {
      auto* frame = qobject_cast<QFrame*>(control);
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->frameShape(), QFrame::HLine);
      EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
      break;
    }
  }
  // Nothing follows a resize of the group box.
  m_box.resize(300, 120);
  // At 300 by 120 most controls lie below the box's lower edge, yet their geometry must be
  // unchanged; a layout or an anchored edge would have moved or stretched some of them.
  EXPECT_EQ(control->geometry(), c.rect);
}

// The names serve twice, as object names to look up and as test name suffixes, so they must be
// unique and free of blanks. The long blank runs in Label1 and Label2 leave room for fields:
// Label1 spans x 6 to 152, and Edit1 lies on it from 93 to 140. Adding a row also means changing
// the count of 38 in the next test.
INSTANTIATE_TEST_SUITE_P(
    Controls, PanelControlTest,
    testing::Values(
        TControlCase{"Label1", TKind::Label, {6, 28, 147, 13}, "Удалить каждую                  ю"},
        TControlCase{"Edit1", TKind::NumberField, {93, 25, 48, 21}, "2"},
        TControlCase{
            "Label2", TKind::Label, {7, 50, 144, 13}, "строку, начиная с                й"},
        TControlCase{"Edit2", TKind::NumberField, {99, 47, 43, 21}, "1"},
        TControlCase{"SpeedButton3", TKind::Button, {9, 72, 136, 17}, ""},
        TControlCase{"Bevel1", TKind::Bevel, {8, 104, 145, 2}, ""},
        TControlCase{"Label3", TKind::Label, {8, 120, 141, 13}, "Добавить к каждой строке:"},
        TControlCase{"SpeedButton6", TKind::Button, {8, 144, 65, 22}, "В начало"},
        TControlCase{"SpeedButton7", TKind::Button, {88, 144, 63, 22}, "В конец"},
        TControlCase{"Bevel2", TKind::Bevel, {7, 176, 145, 2}, ""},
        TControlCase{"Label4", TKind::Label, {9, 183, 137, 13}, "Удалить из каждой строки"},
        TControlCase{"Label5", TKind::Label, {6, 203, 38, 13}, "первые"},
        TControlCase{"Edit3", TKind::NumberField, {51, 200, 33, 21}, "2"},
        TControlCase{"SpeedButton8", TKind::Button, {88, 200, 64, 21}, "символов"},
        TControlCase{"Label12", TKind::Label, {6, 227, 45, 13}, "последн."},
        TControlCase{"Edit12", TKind::NumberField, {51, 224, 33, 21}, "2"},
        TControlCase{"SpeedButton16", TKind::Button, {88, 224, 64, 21}, "символов"},
        TControlCase{"Edit13", TKind::NumberField, {7, 249, 33, 21}, "2"},
        TControlCase{"Label13", TKind::Label, {42, 246, 50, 26}, "символов\nначиная с"},
        TControlCase{"Edit14", TKind::NumberField, {95, 249, 33, 21}, "2"},
        TControlCase{"SpeedButton17", TKind::Button, {128, 249, 23, 22}, ""},
        TControlCase{"Bevel3", TKind::Bevel, {6, 276, 145, 2}, ""},
        TControlCase{"Label9", TKind::Label, {12, 280, 136, 13}, "Оставить только строки с:"},
        TControlCase{"Edit5", TKind::TextField, {8, 295, 145, 21}, "На складе"},
        TControlCase{"SpeedButton11", TKind::Button, {8, 318, 145, 17}, ""},
        TControlCase{"Label10", TKind::Label, {11, 343, 127, 16}, "Добавить ; после символов"},
        TControlCase{"Edit10", TKind::TextField, {10, 361, 143, 21}, "товара"},
        TControlCase{"SpeedButton13", TKind::Button, {8, 385, 145, 17}, ""},
        TControlCase{"Bevel4", TKind::Bevel, {8, 408, 145, 2}, ""},
        TControlCase{"Label11", TKind::Label, {11, 415, 135, 16}, "Добавить ; перед символами"},
        TControlCase{"Edit11", TKind::TextField, {10, 433, 143, 21}, " шт"},
        TControlCase{"SpeedButton14", TKind::Button, {8, 457, 125, 17}, ""},
        TControlCase{"SpeedButton15", TKind::Button, {136, 457, 18, 17}, ""},
        TControlCase{
            "SpeedButton12", TKind::Button, {9, 491, 145, 17}, "spam addresses conversion:"},
        TControlCase{"Edit6", TKind::TextField, {9, 509, 145, 21}, ""},
        TControlCase{"Edit7", TKind::TextField, {9, 525, 145, 21}, ""},
        TControlCase{"Edit8", TKind::TextField, {9, 537, 145, 21}, ""},
        TControlCase{"Edit9", TKind::TextField, {9, 549, 145, 21}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionPanelTest, EveryControlIsInTheTableAndThePathFieldsAreTheNamedControls) {
  // The layout table has 38 rows, and each finds a control by its own name. An equal number of
  // direct children means the box holds no control that the table leaves out.
  EXPECT_EQ(m_box.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 38);
  // Compares addresses, not texts: the accessors must hand out the very widgets the user types
  // into.
  EXPECT_EQ(&m_panel.MailFileField(), Control("Edit6"));
  EXPECT_EQ(&m_panel.PreparedFileField(), Control("Edit7"));
  EXPECT_EQ(&m_panel.ConverterOutputField(), Control("Edit8"));
}

TEST_F(ActionPanelTest, NarrowLabelsAndFieldsAboveLabels) {
  // family() gives the family that was asked for, so this holds on a machine without Arial Narrow.
  // The size has to be set in pixels, as pixelSize() is -1 for a font sized in points.
  for (QLabel* label : {Label("Label10"), Label("Label11")}) {
    EXPECT_EQ(label->font().family(), QStringLiteral("Arial Narrow"));
    EXPECT_EQ(label->font().pixelSize(), 12);
  }
  EXPECT_NE(Label("Label1")->font().family(), QStringLiteral("Arial Narrow"));

  // childAt skips hidden widgets, so the box must be shown before the points are probed.
  m_box.show();
  struct TPoint {
    QPoint at;
    QWidget* top;
  };
  // Row 1's fields cover their labels' blank runs; the path fields each lie on the one before:
  // 16 pixels of Edit6 show, 12 of Edit7 and of Edit8, and Edit9 whole.
  const TPoint points[] = {
      {{100, 30}, Field("Edit1")},
      {{120, 50}, Field("Edit2")},
      {{20, 509}, Field("Edit6")},
      {{20, 524}, Field("Edit6")},
      {{20, 525}, Field("Edit7")},
      {{20, 536}, Field("Edit7")},
      {{20, 537}, Field("Edit8")},
      {{20, 548}, Field("Edit8")},
      {{20, 549}, Field("Edit9")},
      {{20, 569}, Field("Edit9")},
      {{140, 500}, Control("SpeedButton12")},
  };
  // The probes sit at the edges of what shows. Edit6 spans rows 509 to 529 but Edit7 starts at
  // 525, so row 524 still belongs to Edit6 and row 525 to Edit7. Edit9 ends at 549 + 21 - 1 = 569.
  // Creating or raising the controls in another order would change the answers.
  for (const TPoint& p : points) {
    EXPECT_EQ(m_box.childAt(p.at), p.top) << "at " << p.at.x() << "," << p.at.y();
  }
}

TEST_F(ActionPanelTest, KeyboardGoesFromTheListThroughTheFieldsAndBack) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* list = new QListView(&window);
  list->setObjectName(QStringLiteral("ListBox1"));
  layout->addWidget(list);
  QGroupBox* box = new QGroupBox(&window);
  box->setMinimumSize(159, 579);
  layout->addWidget(box);
  TActionPanel panel(*box, m_lines, m_dialogs);
  panel.ChainKeyboardOrder(list);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  list->setFocus(Qt::OtherFocusReason);

  QStringList order;
  for (int i = 0; i < 14; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
      EXPECT_EQ(field->selectedText(), field->text()) << field->objectName().toStdString();
    }
  }
  EXPECT_EQ(order.join(' '), QStringLiteral("Edit1 Edit2 Edit3 Edit5 Edit6 Edit7 Edit8 Edit9 "
                                            "Edit10 Edit11 Edit12 Edit13 Edit14 ListBox1"));
}

// A character offered to the filter and the one it must leave behind: the same one if accepted, 27
// if rejected.
struct TKeyCase {
  const char* name;
  char16_t key;
  char16_t expected;
};

void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.name; }

class DigitFilterTest : public ActionPanelTest, public testing::WithParamInterface<TKeyCase> {};

TEST_P(DigitFilterTest, PassesDigitsAndBackspaceOnly) {
  QChar key(GetParam().key);
  // The filter has no return value; it changes the character it is given by reference.
  m_panel.Edit1KeyPress(Field("Edit1"), key);
  EXPECT_EQ(key.unicode(), GetParam().expected);
}

// Enter and Tab are rejected like letters; backspace is the one control character here that
// passes. The last two cases are digits to Unicode, and QChar::isDigit accepts them, so the filter
// has to compare with '0' to '9' itself.
INSTANTIATE_TEST_SUITE_P(Keys, DigitFilterTest,
                         testing::Values(TKeyCase{"zero", u'0', u'0'}, TKeyCase{"nine", u'9', u'9'},
                                         TKeyCase{"backspace", 8, 8}, TKeyCase{"letter", u'a', 27},
                                         TKeyCase{"blank", u' ', 27}, TKeyCase{"minus", u'-', 27},
                                         TKeyCase{"plus", u'+', 27}, TKeyCase{"dollar", u'$', 27},
                                         TKeyCase{"enter", 13, 27}, TKeyCase{"tab", 9, 27},
                                         TKeyCase{"cyrillic", u'я', 27},
                                         TKeyCase{"arabic_indic_three", u'٣', 27},
                                         TKeyCase{"fullwidth_one", u'１', 27}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionPanelTest, NumberFieldsTakeOnlyTypedDigitsButPastesPass) {
  // The filter is named after Edit1 but has to be in force on all six number fields.
  for (QLineEdit* field : {Field("Edit1"), Field("Edit2"), Field("Edit3"), Field("Edit12"),
                           Field("Edit13"), Field("Edit14")}) {
    const std::string name = field->objectName().toStdString();
    // Selects the default text so that the first accepted digit replaces it. Of the nine
    // characters typed only 1 and 2 pass, which gives "12", and two backspaces then empty the
    // field.
    field->selectAll();
    Type(field, QStringLiteral("1a -+я2$x"));
    EXPECT_EQ(field->text(), QStringLiteral("12")) << name;
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QString()) << name;
    // Editing keys are no typed characters.
    field->setText(QStringLiteral("345"));
    // Home puts the cursor before the 3 and Delete removes it, leaving "45" with the cursor at 0.
    // The paste below goes in at that place, hence "-7 a45".
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QStringLiteral("45")) << name;
    // A paste is not filtered.
    QApplication::clipboard()->setText(QStringLiteral("-7 a"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("-7 a45")) << name;
  }
}

TEST_F(ActionPanelTest, TextFieldsTakeAnyCharacter) {
  // The same sort of characters that the number fields refuse must all arrive here, which shows
  // that the digit filter is not attached to these fields.
  for (QLineEdit* field :
       {Field("Edit5"), Field("Edit6"), Field("Edit9"), Field("Edit10"), Field("Edit11")}) {
    field->clear();
    Type(field, QStringLiteral("1a -я$"));
    EXPECT_EQ(field->text(), QStringLiteral("1a -я$")) << field->objectName().toStdString();
  }
}

TEST_F(ActionPanelTest, TextFieldsDropALineBreakAndKeepTheRest) {
  for (QLineEdit* field : {Field("Edit5"), Field("Edit6"), Field("Edit7"), Field("Edit8"),
                           Field("Edit9"), Field("Edit10"), Field("Edit11")}) {
    const std::string name = field->objectName().toStdString();
    field->setText(QStringLiteral("[]"));
    // The cursor stands between the brackets, so the result shows where the paste went. "\n",
    // "\r\n" and the final "\r" all vanish, "abc" remains, and the cursor moves from 1 to 1 + 3 =
    // 4.
    field->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("a\nb\r\nc\r"));
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("[abc]")) << name;
    EXPECT_EQ(field->cursorPosition(), 4) << name;
    // A line break that arrives as a typed character must be dropped just like a pasted one.
    Type(field, QStringLiteral("\n"));
    EXPECT_EQ(field->text(), QStringLiteral("[abc]")) << name;
  }
}

using THandler = void (TActionPanel::*)(QObject*);

// One run of a handler: the field texts it needs, and the list before and after. The name must
// start with the button's object name followed by "Click", because the test that presses the
// button derives the control from it.
struct THandlerCase {
  const char* name;
  THandler handler;
  std::map<std::string, const char*> fields;  // objectName -> text typed before the press
  TStrings before;
  TStrings after;
};

void PrintTo(const THandlerCase& c, std::ostream* os) { *os << c.name; }

class PanelHandlerTest : public ActionPanelTest, public testing::WithParamInterface<THandlerCase> {
 protected:
  // Call it after the fixture is built and before the handler runs. The decoys must go in first,
  // or they would overwrite the case's own texts. A handler for Edit3 that read Edit12 by mistake
  // would work with 9 and give other lines.
  void SetFields() {
    // Every field holds a decoy, so a handler that reads the wrong field shows.
    for (QLineEdit* field : m_box.findChildren<QLineEdit*>()) field->setText(QStringLiteral("9"));
    for (const auto& [name, text] : GetParam().fields) {
      Field(name.c_str())->setText(QString::fromUtf8(text));
    }
  }
};

// Calls the handler directly with a null sender, so the handlers must not depend on which button
// called them, and an error would reach the test as an exception.
TEST_P(PanelHandlerTest, HandsItsFieldsTextsToItsOperation) {
  SetLines(m_lines, GetParam().before);
  SetFields();
  (m_panel.*GetParam().handler)(nullptr);
  EXPECT_EQ(Lines(m_lines), GetParam().after);
}

// Repeats each case with a real mouse click, which also proves that the button is connected to its
// handler. An error on this path would show up as an error box in the fake dialogs.
TEST_P(PanelHandlerTest, APressRunsTheSameThroughTheErrorBoxGuard) {
  SetLines(m_lines, GetParam().before);
  SetFields();
  const std::string handlerName(GetParam().name);
  // Cuts the name at "Click": "SpeedButton3Click_empty_start" gives "SpeedButton3", so cases with
  // a suffix still press the right button.
  const std::string button = handlerName.substr(0, handlerName.find("Click"));
  m_box.show();
  QTest::mouseClick(Control(button.c_str()), Qt::LeftButton);
  EXPECT_EQ(m_dialogs.Errors(), std::vector<QString>{});
  EXPECT_EQ(Lines(m_lines), GetParam().after);
}

const TStrings kNumbered = {"1", "2", "3", "4", "5", "6", "7"};

// Edge cases in the rows: removing the last 3 characters leaves the shorter "ab" whole; 2
// characters from position 3 turn "abcdef" into "abef"; the filter on "На складе" is
// case-sensitive. SpeedButton13 puts ";" in place of the blank after the marker. SpeedButton14
// puts it before the first " шт" and SpeedButton15 before the last. An empty start gives the same
// result as start 1, and a blank in front of a count is accepted.
INSTANTIATE_TEST_SUITE_P(Handlers, PanelHandlerTest,
                         testing::Values(THandlerCase{"SpeedButton3Click",
                                                      &TActionPanel::SpeedButton3Click,
                                                      {{"Edit1", "3"}, {"Edit2", "0"}},
                                                      kNumbered,
                                                      {"2", "3", "5", "6"}},
                                         THandlerCase{"SpeedButton8Click",
                                                      &TActionPanel::SpeedButton8Click,
                                                      {{"Edit3", "1"}},
                                                      {"abc", "de"},
                                                      {"bc", "e"}},
                                         THandlerCase{"SpeedButton16Click",
                                                      &TActionPanel::SpeedButton16Click,
                                                      {{"Edit12", "3"}},
                                                      {"abcdef", "ab"},
                                                      {"abc", "ab"}},
                                         THandlerCase{"SpeedButton17Click",
                                                      &TActionPanel::SpeedButton17Click,
                                                      {{"Edit13", "2"}, {"Edit14", "3"}},
                                                      {"abcdef"},
                                                      {"abef"}},
                                         THandlerCase{
                                             "SpeedButton11Click",
                                             &TActionPanel::SpeedButton11Click,
                                             {{"Edit5", "На складе"}},
                                             {Cp1251("Яблоки На складе"), "x", Cp1251("на складе")},
                                             {Cp1251("Яблоки На складе")}},
                                         THandlerCase{"SpeedButton13Click",
                                                      &TActionPanel::SpeedButton13Click,
                                                      {{"Edit10", "товара"}},
                                                      {Cp1251("5 товара 10 шт")},
                                                      {Cp1251("5 товара;10 шт")}},
                                         THandlerCase{"SpeedButton14Click",
                                                      &TActionPanel::SpeedButton14Click,
                                                      {{"Edit11", " шт"}},
                                                      {Cp1251("Винт М4х10 (200 шт/кор.) 15 шт")},
                                                      {Cp1251("Винт М4х10 (200; шт/кор.) 15 шт")}},
                                         THandlerCase{"SpeedButton15Click",
                                                      &TActionPanel::SpeedButton15Click,
                                                      {{"Edit11", " шт"}},
                                                      {Cp1251("Винт М4х10 (200 шт/кор.) 15 шт")},
                                                      {Cp1251("Винт М4х10 (200 шт/кор.) 15; шт")}},
                                         THandlerCase{"SpeedButton3Click_empty_start",
                                                      &TActionPanel::SpeedButton3Click,
                                                      {{"Edit1", "2"}, {"Edit2", ""}},
                                                      {"a", "b", "c", "d", "e"},
                                                      {"a", "c", "e"}},
                                         THandlerCase{"SpeedButton8Click_blanks_kept",
                                                      &TActionPanel::SpeedButton8Click,
                                                      {{"Edit3", " 2"}},
                                                      {"abcd"},
                                                      {"cd"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionPanelTest, DefaultsRunAsTheFormStarts) {
  SetLines(m_lines, {"a", "b", "c", "d", "e"});
  m_panel.SpeedButton3Click(nullptr);
  EXPECT_EQ(Lines(m_lines), (TStrings{"a", "c", "e"}));
  m_panel.SpeedButton8Click(nullptr);
  // Removing the first 2 characters from one-character lines empties them, but the lines
  // themselves stay. Removing from the end differs: there a line shorter than the count is left
  // alone.
  EXPECT_EQ(Lines(m_lines), (TStrings{"", "", ""}));
}

// A single bad field text and the exact message it must cause; the other fields keep their default
// texts.
struct TErrorCase {
  const char* name;
  THandler handler;
  const char* field;
  const char* text;
  std::string message;
};

void PrintTo(const TErrorCase& c, std::ostream* os) { *os << c.name; }

class PanelErrorTest : public ActionPanelTest, public testing::WithParamInterface<TErrorCase> {};

TEST_P(PanelErrorTest, FailsBeforeAnyLineChanges) {
  const TStrings before = {"abcdef", "ghijkl", "mnopqr"};
  SetLines(m_lines, before);
  Field(GetParam().field)->setText(QString::fromUtf8(GetParam().text));
  try {
    (m_panel.*GetParam().handler)(nullptr);
    // ADD_FAILURE records the failure and goes on, so the lines are still compared below. An
    // exception of another type is not caught here and fails the test by itself.
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.what(), GetParam().message);
  }
  // The operation must convert its inputs before it touches the list; otherwise a bad text would
  // leave the lines half changed.
  EXPECT_EQ(Lines(m_lines), before);
}

// A trailing blank is an error, unlike a leading one. In "шт€ ő" the euro sign has a Windows-1251
// code, so the message must name U+0151. The emoji is two UTF-16 units but must be reported as the
// one character U+1F600. The last two cases show that number fields go through Windows-1251 too: a
// foreign digit fails there, before it is read as an integer.
INSTANTIATE_TEST_SUITE_P(
    Errors, PanelErrorTest,
    testing::Values(TErrorCase{"count_not_a_number", &TActionPanel::SpeedButton8Click, "Edit3",
                               "2x", "'2x' is not a valid integer value"},
                    TErrorCase{"start_not_a_number", &TActionPanel::SpeedButton3Click, "Edit2",
                               "1 ", "'1 ' is not a valid integer value"},
                    // A step that does not convert fails before line M + 1 goes.
                    TErrorCase{"step_empty", &TActionPanel::SpeedButton3Click, "Edit1", "",
                               "'' is not a valid integer value"},
                    TErrorCase{"step_x", &TActionPanel::SpeedButton3Click, "Edit1", "x",
                               "'x' is not a valid integer value"},
                    TErrorCase{"step_2x", &TActionPanel::SpeedButton3Click, "Edit1", "2x",
                               "'2x' is not a valid integer value"},
                    TErrorCase{"marker_chinese", &TActionPanel::SpeedButton11Click, "Edit5", "中",
                               "Windows-1251 has no code for the character U+4E2D"},
                    TErrorCase{"marker_after_cyrillic", &TActionPanel::SpeedButton13Click, "Edit10",
                               "шт€ ő", "Windows-1251 has no code for the character U+0151"},
                    TErrorCase{"marker_outside_the_plane", &TActionPanel::SpeedButton14Click,
                               "Edit11", "a😀",
                               "Windows-1251 has no code for the character U+1F600"},
                    TErrorCase{"position_unrepresentable", &TActionPanel::SpeedButton17Click,
                               "Edit14", "٣", "Windows-1251 has no code for the character U+0663"},
                    TErrorCase{"count_unrepresentable", &TActionPanel::SpeedButton16Click, "Edit12",
                               "２", "Windows-1251 has no code for the character U+FF12"}),
    [](const auto& info) { return std::string(info.param.name); });

// A number field's error quotes its text as it stands in the field, whichever encoding the
// lines have: the error box reads the quoted bytes in the lines' own encoding.
struct TFieldErrorCase {
  const char* name;
  const char* encoding;
  THandler handler;
  const char* field;
  const char* text;
  const char* shown;
};

void PrintTo(const TFieldErrorCase& c, std::ostream* os) { *os << c.name; }

class FieldErrorTextTest : public ActionPanelTest,
                           public testing::WithParamInterface<TFieldErrorCase> {};

TEST_P(FieldErrorTextTest, ShowsTheFieldsTextAsTyped) {
  const TStrings before = {"abcdef", "ghijkl", "mnopqr"};
  SetLines(m_lines, before);
  m_panel.SetEncoding(*FindEncoding(GetParam().encoding));
  Field(GetParam().field)->setText(QString::fromUtf8(GetParam().text));
  try {
    (m_panel.*GetParam().handler)(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& error) {
    EXPECT_EQ(ErrorBoxMessage(error), QString::fromUtf8(GetParam().shown));
  }
  EXPECT_EQ(Lines(m_lines), before);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, FieldErrorTextTest,
    testing::Values(
        TFieldErrorCase{"windows_1251_cyrillic", "windows-1251", &TActionPanel::SpeedButton8Click,
                        "Edit3", "пять", "'пять' is not a valid integer value."},
        TFieldErrorCase{"windows_1251_euro", "windows-1251", &TActionPanel::SpeedButton17Click,
                        "Edit14", "5€", "'5€' is not a valid integer value."},
        TFieldErrorCase{"utf8_cyrillic", "utf-8", &TActionPanel::SpeedButton8Click, "Edit3", "пять",
                        "'пять' is not a valid integer value."},
        TFieldErrorCase{"utf8_euro_in_the_position", "utf-8", &TActionPanel::SpeedButton17Click,
                        "Edit14", "5€", "'5€' is not a valid integer value."},
        TFieldErrorCase{"utf8_outside_windows_1251", "utf-8", &TActionPanel::SpeedButton3Click,
                        "Edit1", "中", "'中' is not a valid integer value."},
        TFieldErrorCase{"utf8_ascii", "utf-8", &TActionPanel::SpeedButton16Click, "Edit12", "x",
                        "'x' is not a valid integer value."},
        TFieldErrorCase{"utf16le_cyrillic", "utf-16le", &TActionPanel::SpeedButton3Click, "Edit2",
                        "два", "'два' is not a valid integer value."},
        TFieldErrorCase{"koi8r_cyrillic", "koi8-r", &TActionPanel::SpeedButton8Click, "Edit3",
                        "пять", "'пять' is not a valid integer value."},
        TFieldErrorCase{"koi8r_yo_in_the_step", "koi8-r", &TActionPanel::SpeedButton3Click, "Edit1",
                        "ёЁ", "'ёЁ' is not a valid integer value."},
        TFieldErrorCase{"koi8r_box_drawing", "koi8-r", &TActionPanel::SpeedButton16Click, "Edit12",
                        "╬2", "'╬2' is not a valid integer value."},
        TFieldErrorCase{"ibm866_cyrillic", "ibm866", &TActionPanel::SpeedButton17Click, "Edit14",
                        "Два", "'Два' is not a valid integer value."},
        TFieldErrorCase{"ibm866_ascii", "ibm866", &TActionPanel::SpeedButton8Click, "Edit3", "x",
                        "'x' is not a valid integer value."},
        // A marker the lines' encoding cannot hold names the encoding and the character.
        TFieldErrorCase{"koi8r_marker_without_code", "koi8-r", &TActionPanel::SpeedButton11Click,
                        "Edit5", "шт€", "KOI8-R has no code for the character U+20AC."},
        TFieldErrorCase{"ibm866_marker_without_code", "ibm866", &TActionPanel::SpeedButton14Click,
                        "Edit11", "№ő", "IBM866 (DOS) has no code for the character U+0151."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ActionPanelTest, InputDialogAnsweredAddsTheAnswerAtItsEnd) {
  SetLines(m_lines, {"alpha", "", Cp1251("бета")});
  // The answers are used up in order, "#" by SpeedButton6 and "№;" by SpeedButton7, so the two
  // calls below must keep this order.
  m_dialogs.inputAnswers = {QStringLiteral("#"), QStringLiteral("№;")};
  m_panel.SpeedButton6Click(nullptr);
  m_panel.SpeedButton7Click(nullptr);
  // "№" is the single byte B9 in Windows-1251. The empty line gets both additions as well.
  EXPECT_EQ(Lines(m_lines), (TStrings{"#alpha\xB9;", "#\xB9;", Cp1251("#бета№;")}));
  EXPECT_EQ(m_dialogs.shown,
            (std::vector<QString>{
                QStringLiteral("input: Добавить строку... / Добавить к каждой строке сначала:"),
                QStringLiteral("input: Добавить строку... / Добавить к каждой строке в конце:")}));
}

TEST_F(ActionPanelTest, InputDialogCancelledLeavesEveryLine) {
  const TStrings before = {"alpha", "", "beta"};
  SetLines(m_lines, before);
  m_dialogs.inputAnswers = {QString(), QString()};  // "Cancel" gives the empty text
  m_panel.SpeedButton6Click(nullptr);
  m_panel.SpeedButton7Click(nullptr);
  EXPECT_EQ(Lines(m_lines), before);
  // Both dialogs must really have been shown; otherwise unchanged lines would prove nothing about
  // cancelling.
  EXPECT_EQ(m_dialogs.shown.size(), 2u);
}

TEST_F(ActionPanelTest, InputDialogAnswerWithoutWindows1251FailsBeforeAnyChange) {
  const TStrings before = {"alpha", "beta"};
  SetLines(m_lines, before);
  // "ok " could be encoded, but one character without a code makes the whole answer fail, so not
  // even that beginning is added.
  m_dialogs.inputAnswers = {QStringLiteral("ok 中")};
  EXPECT_THROW(m_panel.SpeedButton7Click(nullptr), EConvertError);
  EXPECT_EQ(Lines(m_lines), before);
}

TEST_F(ActionPanelTest, AddressConversionButtonRunsWhatIsWired) {
  SetLines(m_lines, {"a"});
  m_panel.SpeedButton12Click(nullptr);  // nothing wired: nothing happens
  int runs = 0;
  // The function refers to a local counter that is gone before the panel is, so nothing may press
  // the button after this test's body ends.
  m_panel.SetAddressConversion([&] { ++runs; });
  m_box.show();
  QTest::mouseClick(Control("SpeedButton12"), Qt::LeftButton);
  // Exactly one run shows that the call made before the wiring was not kept for later and that a
  // click is not handled twice. The list stays as it was, since the panel leaves the work to the
  // wired function.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Lines(m_lines), TStrings{"a"});
}

}  // namespace
}  // namespace vellumtrim
