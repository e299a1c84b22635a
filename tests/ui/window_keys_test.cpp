// Every key that --help lists is live in the window: pressed as the user presses it, where its
// row says it acts, it runs its row's command.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_command_line.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "ui/window/main_form.h"
#include "ui/window/window_commands.h"
#include "ui/work/list_work.h"

namespace vellumtrim {
namespace {

using TStrings = std::vector<std::string>;

// The keys of the key lines of --help, each on its own: "Ctrl+Shift+Z, Ctrl+Y" gives two.
std::vector<std::string> KeysOfTheHelp() {
  std::istringstream help(WindowUsageText());
  std::string line;
  // Everything up to the heading is skipped. If no line equals it exactly, the stream is used up
  // here and the list comes back empty.
  while (std::getline(help, line) && line != "Keys in the window:") {
  }
  std::vector<std::string> keys;
  // The block ends at the first line not indented by two spaces, an empty line included.
  while (std::getline(help, line) && line.starts_with("  ")) {
    if (line[2] == ' ') continue;  // a line that goes on from the one above
    // Two spaces in a row end the label, so single spaces inside it survive. If none follow, npos
    // - 2 is still a huge count and substr takes the rest of the line.
    std::string label = line.substr(2, line.find("  ", 2) - 2);
    // For "Ctrl+Shift+Z, Ctrl+Y" the comma is at 12, so the first key is 12 characters long and
    // the next search starts at 14. No comma follows, so the tail is taken and `at` becomes npos,
    // which ends the loop.
    for (std::size_t at = 0; at != std::string::npos;) {
      const std::size_t comma = label.find(", ", at);
      keys.push_back(label.substr(at, comma - at));
      at = comma == std::string::npos ? comma : comma + 2;
    }
  }
  return keys;
}

// The row that a key of the help belongs to, or nullptr.
const TWindowCommand* RowOf(const std::string& key) {
  for (const TWindowCommand& command : WindowCommands()) {
    // Labels are compared as text, so the help and the command table must spell a key the same
    // way.
    if (command.typed == key) return &command;
    for (const std::string_view rowKey : command.keys) {
      if (rowKey == key) return &command;
    }
  }
  return nullptr;
}

class WindowKeysTest : public testing::TestWithParam<std::string> {
 public:
  // Each test gets a fresh form with four lines loaded through the form's own handler, which
  // leaves one step in the undo history. The checks below count on both.
  WindowKeysTest() {
    WriteBytes(folder.Path("in.txt"), "alpha\r\nbeta\r\ngamma\r\ndelta\r\n");
    QLineEdit name(QString::fromStdString(folder.Path("in.txt")));
    form.SpeedButton1Click(&name);
    form.show();
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does not
    // allow that.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // activateWindow() only asks the window system. Without an active window there is no focus
    // widget for Press to send keys to.
    QApplication::setActiveWindow(&form);
  }

  void Click(const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  // The key, sent to whatever has the keyboard focus, as the window system sends it.
  void Press(const QKeySequence& key) {
    // Only key[0] is sent, so an empty sequence or one of several chords must fail here.
    ASSERT_EQ(key.count(), 1);
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key[0].key(), key[0].keyboardModifiers());
  }

  // Members are built in this order and destroyed in reverse: the form takes a reference to the
  // dialogs, so they must come before it.
  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  TForm1 form{dialogs};
};

// What each command does that can be seen, checked after its key: `press` sends it.
using TCheck = std::function<void(WindowKeysTest&, const std::function<void()>& press)>;

const std::map<TWindowCommandId, TCheck>& Checks();

TEST_P(WindowKeysTest, RunsItsCommandWhereItsRowSaysItActs) {
  const TWindowCommand* command = RowOf(GetParam());
  ASSERT_NE(command, nullptr) << "no command has the key " << GetParam();
  // A key of the window works in a field too; the others are tried where they act.
  if (command->place == TCommandPlace::kWindow) {
    FieldNamed(form, "Edit5")->setFocus();
  } else {
    form.ListBox1()->setFocus();
  }
  // find() makes a command without a check fail its test, so a new row with a listed key needs an
  // entry in Checks().
  const auto check = Checks().find(command->id);
  ASSERT_NE(check, Checks().end()) << "nothing checks " << command->name;
  const QKeySequence key =
      QKeySequence::fromString(QString::fromStdString(GetParam()), QKeySequence::PortableText);
  // The check gets the key as a callable, because some checks must first prepare the form, and one
  // sends the key in the middle of running work.
  check->second(*this, [&] {
    // A row without key sequences has a label that is no real key, so a letter is typed into the
    // list instead.
    if (command->keys.empty()) {
      QTest::keyClicks(QApplication::focusWidget(), "g");  // typed, not pressed
    } else {
      Press(key);
    }
  });
  EXPECT_TRUE(dialogs.Errors().empty());
}

const std::map<TWindowCommandId, TCheck>& Checks() {
  using enum TWindowCommandId;
  static const std::map<TWindowCommandId, TCheck> checks = {
      {kOpen,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         // The empty optional names no file. Comparing the whole list of shown dialogs also
         // catches a second or a wrong one.
         self.dialogs.fileAnswers = {std::nullopt};
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"open dialog"});
       }},
      {kSave,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.dialogs.fileAnswers = {std::nullopt};
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"save dialog"});
       }},
      {kUndo,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         const TStrings before = Lines(self.form.Lines());
         self.Click("SpeedButton8");
         // Without a real change here, the comparison after the key would hold even if undo did
         // nothing.
         ASSERT_NE(Lines(self.form.Lines()), before);
         press();
         EXPECT_EQ(Lines(self.form.Lines()), before);
       }},
      {kRedo,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.Click("SpeedButton8");
         const TStrings after = Lines(self.form.Lines());
         // Undone directly, not by its key, so that this test depends on the redo key alone.
         self.form.Work().Undo();
         press();
         EXPECT_EQ(Lines(self.form.Lines()), after);
       }},
      {kExit,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         press();
         EXPECT_FALSE(self.form.isVisible());
       }},
      {kLineFilter,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.dialogs.filterAnswers.push_back(std::nullopt);
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"filter dialog"});
       }},
      {kReplace,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.dialogs.replaceAnswers.push_back(std::nullopt);
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"replace dialog"});
       }},
      {kExtractMatching,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.dialogs.extractAnswers.push_back(std::nullopt);
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"extract dialog"});
       }},
      {kSortLines,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         self.dialogs.sortAnswers.push_back(std::nullopt);
         press();
         EXPECT_EQ(self.dialogs.shown, std::vector<QString>{"sort dialog"});
       }},
      {kListMenu,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         press();
         // The menu may appear only after the key event has returned, so events are processed for
         // up to a second.
         EXPECT_TRUE(QTest::qWaitFor([&] { return self.form.TextMenu()->isVisible(); }, 1000));
         self.form.TextMenu()->hide();
       }},
      {kCopyAsCommand,
       [](WindowKeysTest&, const std::function<void()>& press) {
         // The clipboard outlives a single test, so known text replaces whatever an earlier one
         // copied.
         QApplication::clipboard()->setText(QStringLiteral("before"));
         press();
         EXPECT_TRUE(QApplication::clipboard()->text().startsWith("vellumtrim-batch"))
             << QApplication::clipboard()->text().toStdString();
       }},
      {kCancelWork,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         const TStrings before = Lines(self.form.Lines());
         bool pressed = false;
         self.form.Work().Runner().SetScript([&] {
           // The script can be called more than once during the work. The flag is set before the
           // key goes out, so a nested call cannot send it again.
           if (pressed) return;
           pressed = true;
           press();
         });
         self.Click("SpeedButton8");
         EXPECT_TRUE(pressed);
         EXPECT_EQ(Lines(self.form.Lines()), before);
         EXPECT_TRUE(self.form.Work().History().CanUndo());  // the load's step, not the action's
         // One undo must empty the history, which shows that the cancelled action left no step of
         // its own.
         self.form.Work().Undo();
         EXPECT_FALSE(self.form.Work().History().CanUndo());
       }},
      {kTypedSearch,
       [](WindowKeysTest& self, const std::function<void()>& press) {
         press();
         // The rows count from 0: alpha, beta, gamma, delta. Only "gamma" starts with the typed
         // "g".
         EXPECT_EQ(self.form.ListBox1()->currentIndex().row(), 2);  // "gamma"
       }},
  };
  return checks;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores, so "Ctrl+Shift+Z" becomes
  // "Ctrl_Shift_Z". Names must also be unique, so two keys that differ only in punctuation would
  // clash. The cast is needed because isalnum is undefined for negative char values.
  for (const char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Help, WindowKeysTest, testing::ValuesIn(KeysOfTheHelp()), TestName);

// The help lists every row, so that no key is live without the user being told.
TEST(WindowKeysHelpTest, ListsEveryCommand) {
  const std::vector<std::string> keys = KeysOfTheHelp();
  for (const TWindowCommand& command : WindowCommands()) {
    // Only the first key of a row is required in the help; a row without keys is looked up by its
    // typed label.
    const std::string first =
        command.keys.empty() ? std::string(command.typed) : std::string(command.keys.front());
    EXPECT_NE(std::find(keys.begin(), keys.end(), first), keys.end()) << command.name;
  }
}

}  // namespace
}  // namespace vellumtrim
