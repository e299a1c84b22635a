/*
 * Builds the main window against recording fake dialogs and checks its layout, its starting state
 * and the loading of a file named to its constructor. Each test creates the dialogs before the
 * form, because the form is given them when it is built and the tests read afterwards what they
 * recorded. A named file is loaded inside the constructor, so a test that has to look into that
 * load installs TFirstShowWatch first. The watch hands over the half-built window at its first
 * show event, and the test then scripts the work runner before the load reaches it.
 */
#include "ui/window/main_form.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <functional>
#include <map>
#include <optional>

#include "core/errors.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "ui/inspector/line_inspector.h"
#include "ui/work/list_work.h"
#include "ui/work/work_progress_dialog.h"

using namespace vellumtrim;

namespace {

// A missing name is recorded as a failure but does not stop the test, and the null pointer is
// returned. A caller that may go on after that has to check the result before using it.
QWidget* Control(const TForm1& form, const char* name) {
  auto* control = form.findChild<QWidget*>(QLatin1String(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Expected rectangles of the controls outside the panel for one client size.
struct TAnchorCase {
  // Becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
  // underscores, and it must differ between the cases.
  const char* name;
  QSize client;
  // Keyed by object name. Only the controls listed are compared, so a case may leave out some that
  // another case covers.
  std::map<std::string, QRect> rects;
};

class AnchorTest : public testing::TestWithParam<TAnchorCase> {};

TEST_P(AnchorTest, ControlsFollowTheClientArea) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  // resize() sets the size without the window frame, which is the client area that the expected
  // rectangles are measured in.
  form.resize(GetParam().client);
  for (const auto& [name, rect] : GetParam().rects) {
    EXPECT_EQ(Control(form, name.c_str())->geometry(), rect) << name;
  }
}

// The left-hand buttons keep their place, and the rest follow the right and bottom edges at fixed
// distances. For a client of width W and height H, SpeedButton4 starts at W - 44, the list
// measures W - 179 by H - 40, and GroupBox1 starts at W - 162 with height H - 35. At 900 by 700
// that gives 856, 721 by 660, and 738 with 665. At 150 by 20 the list would be -29 by -20 and is
// held at 0 by 0, while the group box keeps its width and moves to x = -12.
INSTANTIATE_TEST_SUITE_P(Sizes, AnchorTest,
                         testing::Values(TAnchorCase{"design",
                                                     {683, 614},
                                                     {{"SpeedButton1", {8, 5, 55, 19}},
                                                      {"SpeedButton2", {63, 5, 53, 19}},
                                                      {"SpeedButton5", {225, 5, 96, 19}},
                                                      {"SpeedButton4", {639, 0, 42, 25}},
                                                      {"ListBox1", {8, 32, 504, 574}},
                                                      {"GroupBox1", {521, 27, 159, 579}}}},
                                         TAnchorCase{"larger",
                                                     {900, 700},
                                                     {{"SpeedButton1", {8, 5, 55, 19}},
                                                      {"SpeedButton5", {225, 5, 96, 19}},
                                                      {"SpeedButton4", {856, 0, 42, 25}},
                                                      {"ListBox1", {8, 32, 721, 660}},
                                                      {"GroupBox1", {738, 27, 159, 665}}}},
                                         TAnchorCase{"default_start_size",
                                                     {400, 300},
                                                     {{"SpeedButton2", {63, 5, 53, 19}},
                                                      {"SpeedButton4", {356, 0, 42, 25}},
                                                      {"ListBox1", {8, 32, 221, 260}},
                                                      {"GroupBox1", {238, 27, 159, 265}}}},
                                         TAnchorCase{"smaller_than_the_fixed_parts",
                                                     {150, 20},
                                                     {{"SpeedButton5", {225, 5, 96, 19}},
                                                      {"SpeedButton4", {106, 0, 42, 25}},
                                                      {"ListBox1", {8, 32, 0, 0}},
                                                      {"GroupBox1", {-12, 27, 159, 0}}}}),
                         [](const testing::TestParamInfo<TAnchorCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(MainWindowTest, StartsAsDesignedWithoutSettings) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  form.show();
  EXPECT_EQ(form.windowTitle(), QString("Vellumtrim v. 3.1"));
  // Measured with the frame, unlike the client sizes in the anchor cases.
  EXPECT_EQ(form.frameGeometry(), QRect(0, 0, 400, 300));
  EXPECT_TRUE(form.OpenDialog1().FileName().empty());
  EXPECT_TRUE(form.SaveDialog1().FileName().empty());
  EXPECT_FALSE(form.Inspector().Shown());
  EXPECT_EQ(form.Lines().LineCount(), 0);
  EXPECT_TRUE(dialogs.shown.empty());
}

// Without focus of their own the buttons leave the keyboard where it was when they are clicked.
// The shortcut check also guards the captions, since an ampersand in a Qt button's text would
// create one.
TEST(MainWindowTest, ButtonsCarryTheirCaptionsAndTakeNoFocus) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  const std::map<std::string, QString> captions = {{"SpeedButton1", "open"},
                                                   {"SpeedButton2", "save"},
                                                   {"SpeedButton5", "Очистить список"},
                                                   {"SpeedButton4", "Выход"}};
  for (const auto& [name, caption] : captions) {
    auto* button = qobject_cast<QAbstractButton*>(Control(form, name.c_str()));
    // The cast gives null both for a missing control and for one that is not a button, so the test
    // has to stop here before the pointer is used.
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->text(), caption) << name;
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    EXPECT_TRUE(button->shortcut().isEmpty()) << name;
  }
  EXPECT_EQ(form.GroupBox1()->title(), QString("Действия"));
}

TEST(MainWindowTest, ListShowsOneLinePerRowWithoutSideScrolling) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  QListView* list = form.ListBox1();
  EXPECT_EQ(list->objectName(), QString("ListBox1"));
  // With uniform sizes the view can measure one row and take the others to be equal, which matters
  // for long lists. It holds only as long as no row is drawn taller than the rest.
  EXPECT_TRUE(list->uniformItemSizes());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
  EXPECT_EQ(list->toolTip(), QString("Нажмите правой кнопкой на строке, чтобы оценить длину"));
  // focusWidget() names the child that will have the focus once the window is active, so this
  // works without showing the form.
  EXPECT_EQ(form.focusWidget(), list);
}

TEST(MainWindowTest, UsesTheWindowFontByNameWithAMetricSubstitute) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  // font() returns the font asked for, and QFontInfo below tells which one the system really
  // found. The name therefore stays fixed, while the substitute may be any of three, depending on
  // the fonts installed.
  EXPECT_EQ(form.font().family(), QString("MS Sans Serif"));
  EXPECT_EQ(form.font().pointSize(), 8);
  const QString shown = QFontInfo(form.font()).family();
  EXPECT_TRUE(shown == "Liberation Sans" || shown == "Arial" || shown == "DejaVu Sans")
      << shown.toStdString();
  EXPECT_EQ(form.ListBox1()->font(), form.font());
}

TEST(MainWindowTest, OnlyTheWindowTakesDrops) {
  TFakeDialogs dialogs;
  TForm1 form(dialogs);
  EXPECT_TRUE(form.acceptDrops());
  // The search goes through all levels of children. Qt offers a drag to the innermost widget that
  // accepts drops, and a QLineEdit accepts them by default, so a field left at its default would
  // take a dropped file away from the window.
  for (const QWidget* child : form.findChildren<QWidget*>()) {
    EXPECT_FALSE(child->acceptDrops()) << child->objectName().toStdString();
  }
}

// The command-line file: what the first argument names, and what the window shows then.
struct TCommandLineCase {
  const char* name;
  // A function rather than a string, because the temporary folder is made only when the test runs,
  // after the cases have been set up. The lambdas must capture nothing to convert to this pointer.
  std::string (*argument)(const TTemporaryFolder& folder);
  std::vector<std::string> lines;
};

class CommandLineTest : public testing::TestWithParam<TCommandLineCase> {};

TEST_P(CommandLineTest, LoadsOnlyAnExistingRegularFileAndSaysNothingElse) {
  TTemporaryFolder folder;
  // Mixes CR LF with a lone LF and ends without a break: three lines are expected, with the bytes
  // above 0x7F unchanged. The other file ends with a break, which must not add an empty second
  // line.
  WriteBytes(folder.Path("lines.txt"), "a\r\n\xCF\xF0\xE8\xE2\xE5\xF2\nc");
  WriteBytes(folder.Path("файл с пробелом.txt"), "x\r\n");
  mkdir(folder.Path("folder").c_str(), 0755);
  TFakeDialogs dialogs;
  TForm1 form(dialogs, GetParam().argument(folder));
  EXPECT_EQ(Lines(form.Lines()), GetParam().lines);
  EXPECT_TRUE(dialogs.shown.empty());
  // A file loaded from the argument is not remembered as the name in either file dialog.
  EXPECT_TRUE(form.OpenDialog1().FileName().empty());
  EXPECT_TRUE(form.SaveDialog1().FileName().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    testing::Values(
        TCommandLineCase{"none", [](const TTemporaryFolder&) { return std::string(); }, {}},
        TCommandLineCase{"existing_file",
                         [](const TTemporaryFolder& f) { return f.Path("lines.txt"); },
                         {"a", "\xCF\xF0\xE8\xE2\xE5\xF2", "c"}},
        TCommandLineCase{"utf8_name_with_blank",
                         [](const TTemporaryFolder& f) { return f.Path("файл с пробелом.txt"); },
                         {"x"}},
        TCommandLineCase{
            "missing_file", [](const TTemporaryFolder& f) { return f.Path("missing.txt"); }, {}},
        TCommandLineCase{"folder", [](const TTemporaryFolder& f) { return f.Path("folder"); }, {}},
        TCommandLineCase{"fifo",
                         [](const TTemporaryFolder& f) {
                           // Opening a FIFO for reading blocks until something opens it for
                           // writing, and nothing does here. A form that opened the path before
                           // looking at its type would hang in the constructor.
                           mkfifo(f.Path("fifo").c_str(), 0600);
                           return f.Path("fifo");
                         },
                         {}}),
    [](const testing::TestParamInfo<TCommandLineCase>& info) {
      return std::string(info.param.name);
    });

TEST(CommandLineErrorTest, UnreadableFileShowsTheErrorBoxBeforeTheWindow) {
  TTemporaryFolder folder;
  const std::string unreadable = UnreadableRegularFile(folder);
  if (unreadable.empty()) GTEST_SKIP() << "no unreadable regular file on this machine";
  TFakeDialogs dialogs;
  TForm1 form(dialogs, unreadable);
  // Nothing in this test calls show(). The constructor shows the window itself when the file can
  // be loaded, as the load tests below check, but with a file that cannot be opened it is still
  // hidden on return.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(dialogs.Errors(),
            std::vector<QString>{QString::fromUtf8("Cannot open file " + unreadable + ".")});
  EXPECT_EQ(form.Lines().LineCount(), 0);
}

// Runs `atShow` when a main window is first shown, while it is still being created.
class TFirstShowWatch final : public QObject {
 public:
  // The filter sits on the application because the window to be watched does not exist yet. The
  // watch must therefore be created before the form.
  explicit TFirstShowWatch(std::function<void(TForm1&)> atShow) : m_atShow(std::move(atShow)) {
    qApp->installEventFilter(this);
  }
  ~TFirstShowWatch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !m_seen) {
      if (auto* form = qobject_cast<TForm1*>(watched)) {
        // Set before the callback runs, so that a show event raised from within it cannot start it
        // a second time.
        m_seen = true;
        m_atShow(*form);
      }
    }
    // The base class returns false, so the event still reaches the window and the watch only looks
    // on.
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(TForm1&)> m_atShow;
  bool m_seen = false;
};

// A big file takes a while: the window paints first, with the settings' geometry, and the
// file loads under the progress dialog over it.
TEST(CommandLineLoadTest, TheWindowIsShownBeforeTheFileLoads) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("lines.txt"), "a\r\nb\r\nc\r\n");
  TFakeDialogs dialogs;
  // Left empty until the callback runs. If the window were never shown, or the script never ran,
  // the comparisons below would fail instead of matching a default of 0 or null.
  std::optional<int> linesAtShow;
  std::optional<QWidget*> dialogOwner;
  TFirstShowWatch watch([&](TForm1& form) {
    linesAtShow = form.Lines().LineCount();
    // The script is only stored here and runs later, during the load. Its captured reference names
    // the window itself, not the callback's parameter, so it is still valid by then.
    form.Work().Runner().SetScript([&form, &dialogOwner] {
      form.Work().Runner().OpenDialog();
      dialogOwner = form.Work().Runner().Dialog()->parentWidget();
    });
  });
  TForm1 form(dialogs, folder.Path("lines.txt"));
  EXPECT_EQ(linesAtShow, 0);
  EXPECT_EQ(dialogOwner, &form);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST(CommandLineLoadTest, ACancelledLoadLeavesTheWindowEmptyAndWorking) {
  TTemporaryFolder folder;
  WriteBytes(folder.Path("lines.txt"), "a\r\nb\r\n");
  TFakeDialogs dialogs;
  TFirstShowWatch watch([](TForm1& form) {
    form.Work().Runner().SetScript([&form] {
      form.Work().Runner().OpenDialog();
      // Escape on the progress dialog cancels the load while it is under way.
      QTest::keyClick(form.Work().Runner().Dialog(), Qt::Key_Escape);
    });
  });
  TForm1 form(dialogs, folder.Path("lines.txt"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Lines().LineCount(), 0);
  // A cancelled load must not leave an undo step, as no line has changed.
  EXPECT_FALSE(form.Work().History().CanUndo());
  EXPECT_TRUE(dialogs.shown.empty());

  // Without clearing the script, the next load would be cancelled in the same way.
  form.Work().Runner().SetScript({});
  // The click handler takes the file's path from the line edit passed as its sender, so no file
  // dialog is needed.
  QLineEdit source(QString::fromStdString(folder.Path("lines.txt")));
  EXPECT_TRUE(form.RunGuarded([&] { form.SpeedButton1Click(&source); }));
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
