#include "ui/window/form_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <map>
#include <optional>

#include "core/errors.h"
#include "files/settings_file.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "support/temporary_folder.h"
#include "ui/panel/action_panel.h"
#include "ui/window/main_form.h"
#include "ui/window/speed_button.h"
#include "ui/window/window_geometry.h"

namespace vellumtrim {
namespace {

// Sets an environment variable for one test and puts the old value back afterwards.
class TEnvironmentVariable final {
 public:
  // The name is kept as a bare pointer, so it must outlive this object, as a string literal does.
  // The old value is copied before setenv runs, because the pointer from getenv may no longer be
  // valid after the environment changes.
  TEnvironmentVariable(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvironmentVariable() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      // A variable that did not exist before is removed again. Setting it to an empty string would
      // leave it present, which getenv reports differently.
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

// Gives a dialog with its name already set as one expression, which the member initialisers of
// TFormState need.
TFileDialog Named(std::string fileName) {
  TFileDialog dialog;
  dialog.SetFileName(std::move(fileName));
  return dialog;
}

// What the window keeps in the settings file, on a window of its own.
struct TFormState {
  // The object name matches the first part of the [Form1_poz] section that the expected files
  // contain.
  TFormState() { form.setObjectName(QStringLiteral("Form1")); }
  // The widgets cannot be copied, so the result refers to the members of this state and must not
  // outlive it.
  TFormSettings Places() { return {form, openDialog, saveDialog, edit6, edit7, edit8}; }

  QWidget form;
  // The dialogs and fields start as "stale" rather than empty. A load that skipped one of them
  // would leave that word behind and fail the checks for an empty value.
  TFileDialog openDialog = Named("stale");
  TFileDialog saveDialog = Named("stale");
  QLineEdit edit6{QStringLiteral("stale")};
  QLineEdit edit7{QStringLiteral("stale")};
  QLineEdit edit8{QStringLiteral("stale")};
};

// Every test has a settings folder of its own.
class FormSettingsTest : public testing::Test {
 protected:
  // This builds the path and creates nothing. The folder appears when WriteFile or the code under
  // test makes it, so a test can also begin without one.
  std::string File() const { return m_root.Path("config/") + SettingsFileName(); }
  void WriteFile(const std::string& bytes) {
    std::filesystem::create_directories(m_root.Path("config"));
    WriteBytes(File(), bytes);
  }

  TTemporaryFolder m_root;
  // Must stay declared after m_root, whose path it uses while being built. Destruction runs in
  // reverse, so the variable gets its old value back before the folder object goes.
  TEnvironmentVariable m_config{"XDG_CONFIG_HOME", m_root.Path("config")};
};

TEST_F(FormSettingsTest, FirstStartTakesTheDefaults) {
  TFormState state;
  LoadFormSettings(state.Places());
  EXPECT_EQ(OuterGeometry(state.form), QRect(0, 0, 400, 300));
  EXPECT_EQ(state.openDialog.FileName(), "");
  EXPECT_EQ(state.saveDialog.FileName(), "");
  EXPECT_EQ(state.edit6.text(), QString());
  EXPECT_EQ(state.edit7.text(), QString());
  EXPECT_EQ(state.edit8.text(), QString());
  // Reading must leave no trace: the folder did not exist before the load, and the load may not
  // create it.
  EXPECT_FALSE(std::filesystem::exists(m_root.Path("config")));
}

TEST_F(FormSettingsTest, MissingPathsFallBackToTheDialogsFileNames) {
  // SpamOrig, SpamSource and SpamOutput are left out. Edit6 then takes the open dialog's name and
  // edit7 the save dialog's, while edit8 has no fallback and becomes empty.
  WriteFile("[Paths]\nOpenDialog=/mail/in.mbx\nSaveDialog=/mail/out.txt\n");
  TFormState state;
  LoadFormSettings(state.Places());
  EXPECT_EQ(state.openDialog.FileName(), "/mail/in.mbx");
  EXPECT_EQ(state.saveDialog.FileName(), "/mail/out.txt");
  EXPECT_EQ(state.edit6.text(), QStringLiteral("/mail/in.mbx"));
  EXPECT_EQ(state.edit7.text(), QStringLiteral("/mail/out.txt"));
  EXPECT_EQ(state.edit8.text(), QString());
}

TEST_F(FormSettingsTest, PresentEmptyPathsStayEmpty) {
  // A key that is present with nothing after the equals sign counts as a stored empty path. The
  // fallback to the dialog names depends on the key being absent, not on the value being empty, so
  // a field the user cleared stays cleared.
  WriteFile(
      "[Paths]\nOpenDialog=/mail/in.mbx\nSaveDialog=/mail/out.txt\nSpamOrig=\n"
      "SpamSource=\nSpamOutput=\n");
  TFormState state;
  LoadFormSettings(state.Places());
  EXPECT_EQ(state.edit6.text(), QString());
  EXPECT_EQ(state.edit7.text(), QString());
}

TEST_F(FormSettingsTest, IntegerFormsAndDefaultsForThePosition) {
  // The section name differs in case from the one that is written and must still be found. "$20"
  // is hexadecimal and gives 32, "-4" stays negative, and " 0x1F4" gives 500 despite the leading
  // blank. "500px" is not a whole number, so the width becomes the default 400 instead of 500.
  WriteFile("[form1_POZ]\nLeft=$20\nTop=-4\nWidth=500px\nHeight= 0x1F4\n");
  TFormState state;
  LoadFormPosition(state.form);
  EXPECT_EQ(OuterGeometry(state.form), QRect(32, -4, 400, 500));
}

TEST_F(FormSettingsTest, CloseWritesEverythingInOrderAndTheNextStartReadsItBack) {
  TFormState closing;
  SetOuterGeometry(closing.form, QRect(193, 95, 691, 641));
  closing.openDialog.SetFileName("/mail/Inbox.mbx");
  closing.saveDialog.SetFileName("/mail/senders.txt");
  closing.edit6.setText(QStringLiteral("/почта/Входящие.mbx"));
  // The leading blank belongs to the path. It must reach the file and come back, so neither
  // direction may trim the value.
  closing.edit7.setText(QStringLiteral(" /mail/senders.txt"));
  closing.edit8.setText(QString());
  SaveFormSettings(closing.Places());
  // The byte comparison fixes the order of sections and keys as well as the encoding: the Cyrillic
  // path is stored as UTF-8, two bytes for each letter. The empty edit8 still gets its line, which
  // keeps it apart from a missing key on the next start.
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=193\nTop=95\nWidth=691\nHeight=641\n"
            "[Paths]\nOpenDialog=/mail/Inbox.mbx\nSaveDialog=/mail/senders.txt\n"
            "SpamOrig=/\xD0\xBF\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0/"
            "\xD0\x92\xD1\x85\xD0\xBE\xD0\xB4\xD1\x8F\xD1\x89\xD0\xB8\xD0\xB5.mbx\n"
            "SpamSource= /mail/senders.txt\nSpamOutput=\n");

  TFormState starting;
  LoadFormSettings(starting.Places());
  EXPECT_EQ(OuterGeometry(starting.form), QRect(193, 95, 691, 641));
  EXPECT_EQ(starting.openDialog.FileName(), closing.openDialog.FileName());
  EXPECT_EQ(starting.saveDialog.FileName(), closing.saveDialog.FileName());
  EXPECT_EQ(starting.edit6.text(), closing.edit6.text());
  EXPECT_EQ(starting.edit7.text(), closing.edit7.text());
  EXPECT_EQ(starting.edit8.text(), QString());
}

TEST_F(FormSettingsTest, UpdatesKeepWhatOthersWroteInTheFile) {
  // Left exists and is replaced where it stands, between the section header and the unknown key
  // Maximised. Top, Width and Height are missing, so they are added at the end of their own
  // section, ahead of [Other]. The Left=2 in [Other] shows that the key is matched within its
  // section.
  WriteFile("; notes\n[Form1_poz]\nLeft=1\nMaximised=yes\n[Other]\nLeft=2\n");
  TFormState state;
  SetOuterGeometry(state.form, QRect(10, 20, 300, 200));
  SaveFormPosition(state.form);
  EXPECT_EQ(ReadBytes(File()),
            "; notes\n[Form1_poz]\nLeft=10\nMaximised=yes\nTop=20\nWidth=300\nHeight=200\n"
            "[Other]\nLeft=2\n");
}

TEST_F(FormSettingsTest, MaximisedWindowStoresTheMaximisedRectangleAndStartsNormal) {
  TFormState closing;
  SetOuterGeometry(closing.form, QRect(50, 60, 400, 300));
  closing.form.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&closing.form));
  const QRect maximised = OuterGeometry(closing.form);
  // If the platform did not really enlarge the window, the rest of the test would prove nothing,
  // so it stops here.
  ASSERT_NE(maximised, QRect(50, 60, 400, 300));
  SaveFormPosition(closing.form);

  TFormState starting;
  // The new window begins maximised so that the load has a state to undo. It must end in the
  // normal state while covering the stored, maximised rectangle.
  starting.form.setWindowState(Qt::WindowMaximized);
  LoadFormPosition(starting.form);
  EXPECT_EQ(starting.form.windowState(), Qt::WindowNoState);
  EXPECT_EQ(OuterGeometry(starting.form), maximised);
}

TEST_F(FormSettingsTest, MinimisedWindowStoresItsRestoredRectangle) {
  TFormState closing;
  // The size differs from the default 400 by 300, so a load that fell back to the defaults could
  // not pass by chance.
  SetOuterGeometry(closing.form, QRect(50, 60, 420, 310));
  closing.form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&closing.form));
  closing.form.showMinimized();
  // The window is still minimised at this point, and the rectangle it had before must be what gets
  // stored.
  SaveFormPosition(closing.form);

  TFormState starting;
  LoadFormPosition(starting.form);
  EXPECT_EQ(starting.form.windowState(), Qt::WindowNoState);
  EXPECT_EQ(OuterGeometry(starting.form), QRect(50, 60, 420, 310));
}

TEST_F(FormSettingsTest, RefusedWriteStopsTheCloseStepAndTheNextCloseStartsOver) {
  // The settings folder's place is taken by a file: nothing can be written.
  WriteBytes(m_root.Path("config"), "in the way");
  TFormState state;
  SetOuterGeometry(state.form, QRect(1, 2, 300, 200));
  state.openDialog.SetFileName("/a");
  // A try block instead of EXPECT_THROW lets the message be compared. Reaching ADD_FAILURE means
  // that the save returned without an error.
  try {
    SaveFormSettings(state.Places());
    ADD_FAILURE() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + SettingsFileName());
  }
  EXPECT_EQ(ReadBytes(m_root.Path("config")), "in the way");

  // A folder stands where the settings file belongs: refused again.
  std::filesystem::remove(m_root.Path("config"));
  // Creates the config folder and, inside it, a folder with the settings file's own name, so that
  // the parent exists but the file cannot be written.
  std::filesystem::create_directories(File());
  EXPECT_THROW(SaveFormSettings(state.Places()), EIniFileException);

  std::filesystem::remove(File());
  // The same state is saved once more after two failures. The full content, position included,
  // shows that no step is skipped because an earlier attempt had got that far.
  SaveFormSettings(state.Places());
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=1\nTop=2\nWidth=300\nHeight=200\n"
            "[Paths]\nOpenDialog=/a\nSaveDialog=stale\nSpamOrig=stale\nSpamSource=stale\n"
            "SpamOutput=stale\n");
}

// File names that the settings file cannot hold, which a file system allows and a dialog or a
// drop may bring: each is left out and keeps its old value, and the close goes on.
struct TUnstorableCase {
  const char* name;
  const char* key;  // the key that keeps its old value
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*spoil)(TFormState& state);
};

// The "Paths" section with the five keys in the order of the close.
std::string PathsSection(const std::map<std::string, std::string>& values) {
  // The key list is spelled out because a std::map iterates alphabetically, which would put
  // SpamOutput before SpamSource. The map must hold all five keys, since at() throws for a missing
  // one.
  std::string section = "[Paths]\n";
  for (const char* key : {"OpenDialog", "SaveDialog", "SpamOrig", "SpamSource", "SpamOutput"}) {
    section += std::string(key) + "=" + values.at(key) + "\n";
  }
  return section;
}

// GoogleTest finds this function through the argument's namespace and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const TUnstorableCase& row, std::ostream* out) { *out << row.name; }

class UnstorableFileNameTest : public FormSettingsTest,
                               public testing::WithParamInterface<TUnstorableCase> {};

TEST_P(UnstorableFileNameTest, KeepsItsKeyAndWritesEveryOther) {
  const std::map<std::string, std::string> old{{"OpenDialog", "/old/open"},
                                               {"SaveDialog", "/old/save"},
                                               {"SpamOrig", "/old/6"},
                                               {"SpamSource", "/old/7"},
                                               {"SpamOutput", "/old/8"}};
  WriteFile("[Form1_poz]\nLeft=0\nTop=0\nWidth=400\nHeight=300\n" + PathsSection(old));
  TFormState state;
  SetOuterGeometry(state.form, QRect(1, 2, 300, 200));
  state.openDialog.SetFileName("/new/open");
  state.saveDialog.SetFileName("/new/save");
  state.edit6.setText(QStringLiteral("/new/6"));
  state.edit7.setText(QStringLiteral("/new/7"));
  state.edit8.setText(QStringLiteral("/new/8"));
  // Runs after all five new values are set, so it overwrites just the one that the case is about.
  GetParam().spoil(state);

  SaveFormSettings(state.Places());

  std::map<std::string, std::string> expected{{"OpenDialog", "/new/open"},
                                              {"SaveDialog", "/new/save"},
                                              {"SpamOrig", "/new/6"},
                                              {"SpamSource", "/new/7"},
                                              {"SpamOutput", "/new/8"}};
  // The expectation starts with the new value for each key, then the spoiled one goes back to its
  // old value. Comparing the whole file also shows that the keys after the spoiled one were still
  // written.
  expected[GetParam().key] = old.at(GetParam().key);
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=1\nTop=2\nWidth=300\nHeight=200\n" + PathsSection(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnstorableFileNameTest,
    testing::Values(TUnstorableCase{"open_dialog_name_with_a_line_feed", "OpenDialog",
                                    [](TFormState& state) {
                                      state.openDialog.SetFileName("/new/open\n.txt");
                                    }},
                    TUnstorableCase{"save_dialog_name_with_a_0_byte", "SaveDialog",
                                    [](TFormState& state) {
                                      // The length must be given, or the string would end at the 0
                                      // byte and be the valid name "/new". The nine bytes are four
                                      // for "/new", one for the 0 and four for "save".
                                      state.saveDialog.SetFileName(std::string("/new\0save", 9));
                                    }},
                    TUnstorableCase{"path_field_with_a_carriage_return", "SpamSource",
                                    [](TFormState& state) {
                                      state.edit7.setText(QStringLiteral("/new\r/7"));
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The list menu's choice is the last step of the close, after the specified keys; a window
// whose menu was not used leaves the section as the file has it.
struct TTextCloseCase {
  const char* name;
  std::string before;  // the settings file before the close
  std::optional<TTextSettings> chosen;
  std::string after;
};

void PrintTo(const TTextCloseCase& row, std::ostream* out) { *out << row.name; }

class TextCloseTest : public FormSettingsTest,
                      public testing::WithParamInterface<TTextCloseCase> {};

const std::string kClosedState =
    "[Form1_poz]\nLeft=1\nTop=2\nWidth=300\nHeight=200\n"
    "[Paths]\nOpenDialog=stale\nSaveDialog=stale\nSpamOrig=stale\nSpamSource=stale\n"
    "SpamOutput=stale\n";

TEST_P(TextCloseTest, WritesTheChoiceAfterThePaths) {
  if (!GetParam().before.empty()) WriteFile(GetParam().before);
  TFormState state;
  SetOuterGeometry(state.form, QRect(1, 2, 300, 200));
  TFormSettings places = state.Places();
  if (GetParam().chosen) places.text = &*GetParam().chosen;
  SaveFormSettings(places);
  EXPECT_EQ(ReadBytes(File()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCloseTest,
    testing::Values(
        TTextCloseCase{"not_chosen_fresh_file", "", std::nullopt, kClosedState},
        TTextCloseCase{"not_chosen_keeps_the_section", "[Text]\nEncoding=auto\n", std::nullopt,
                       "[Text]\nEncoding=auto\n" + kClosedState},
        TTextCloseCase{
            "chosen_fresh_file", "", TTextSettings{"utf-8", TLineBreakChoice::AsLoaded},
            kClosedState + "[Text]\nEncoding=utf-8\nLineBreaks=as-loaded\nFallback=windows-1251\n"},
        TTextCloseCase{
            "chosen_defaults", "", TTextSettings{},
            kClosedState +
                "[Text]\nEncoding=windows-1251\nLineBreaks=crlf\nFallback=windows-1251\n"},
        TTextCloseCase{"chosen_over_the_section", "[Text]\nEncoding=utf-8\nLineBreaks=as-loaded\n",
                       TTextSettings{"auto", TLineBreakChoice::CrLf, "koi8-r"},
                       "[Text]\nEncoding=auto\nLineBreaks=crlf\nFallback=koi8-r\n" + kClosedState},
        TTextCloseCase{"chosen_keeps_the_fallback_after_the_others",
                       "[Text]\nFallback=ibm866\nEncoding=utf-8\n",
                       TTextSettings{"auto", TLineBreakChoice::CrLf, "ibm866"},
                       "[Text]\nFallback=ibm866\nEncoding=auto\nLineBreaks=crlf\n" + kClosedState}),
    [](const auto& info) { return std::string(info.param.name); });

// The window runs the steps itself: reading while it is created, writing when it closes.
class WindowSettingsTest : public FormSettingsTest {
 protected:
  TFakeDialogs m_dialogs;
};

TEST_F(WindowSettingsTest, CreationReadsTheSettingsBeforeTheCommandLineFile) {
  // SpamOrig and SpamSource are missing on purpose, so the real window has to apply the same
  // fallback to Edit6 and Edit7 as the bare load does.
  WriteFile(
      "[Form1_poz]\nLeft=30\nTop=40\nWidth=700\nHeight=500\n"
      "[Paths]\nOpenDialog=/mail/in.mbx\nSaveDialog=/mail/out.txt\nSpamOutput=/mail/list\n");
  WriteBytes(m_root.Path("lines.txt"), "one\r\ntwo\r\n");
  TForm1 form(m_dialogs, m_root.Path("lines.txt"));
  EXPECT_EQ(OuterGeometry(form), QRect(30, 40, 700, 500));
  // Loading the file from the command line leaves the dialog names as the settings gave them.
  EXPECT_EQ(form.OpenDialog1().FileName(), "/mail/in.mbx");
  EXPECT_EQ(form.SaveDialog1().FileName(), "/mail/out.txt");
  EXPECT_EQ(FieldNamed(form, "Edit6")->text(), QStringLiteral("/mail/in.mbx"));
  EXPECT_EQ(FieldNamed(form, "Edit7")->text(), QStringLiteral("/mail/out.txt"));
  EXPECT_EQ(FieldNamed(form, "Edit8")->text(), QStringLiteral("/mail/list"));
  EXPECT_EQ(FieldNamed(form, "Edit9")->text(), QString());
  EXPECT_EQ(form.Lines().LineCount(), 2);
  EXPECT_TRUE(m_dialogs.shown.empty());
}

TEST_F(WindowSettingsTest, CloseWritesTheSettingsAndARefusedWriteKeepsTheWindowOpen) {
  TForm1 form(m_dialogs);
  form.show();
  SetOuterGeometry(form, QRect(193, 95, 691, 641));
  form.OpenDialog1().SetFileName("/mail/Inbox.mbx");
  form.SaveDialog1().SetFileName("/mail/senders.txt");
  FieldNamed(form, "Edit6")->setText(QStringLiteral("/mail/Inbox.mbx"));
  FieldNamed(form, "Edit7")->setText(QStringLiteral("/mail/senders.txt"));
  FieldNamed(form, "Edit8")->setText(QStringLiteral("/mail/list.txt"));

  WriteBytes(m_root.Path("config"), "in the way");
  // close() returns false when the window refuses the close event. The failed write must lead to
  // that refusal, and the exception must end as an error box instead of leaving the event handler.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(m_dialogs.Errors(),
            std::vector<QString>{"Unable to write to " +
                                 QString::fromStdString(SettingsFileName()) + "."});

  // The next close starts again from the first write.
  std::filesystem::remove(m_root.Path("config"));
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=193\nTop=95\nWidth=691\nHeight=641\n"
            "[Paths]\nOpenDialog=/mail/Inbox.mbx\nSaveDialog=/mail/senders.txt\n"
            "SpamOrig=/mail/Inbox.mbx\nSpamSource=/mail/senders.txt\nSpamOutput=/mail/list.txt\n");
  // Still one error, the one from the first attempt: the second close added none.
  EXPECT_EQ(m_dialogs.Errors().size(), 1u);
}

TEST_F(WindowSettingsTest, LineBreaksInAPastedPathOrADroppedNameNeverBlockTheClose) {
  WriteFile(
      "[Paths]\nOpenDialog=/old/open\nSaveDialog=/old/save\nSpamOrig=/old/6\n"
      "SpamSource=/old/7\nSpamOutput=/old/8\n");
  // A file system allows a line feed in a name; the dialogs take a dropped file's name.
  const std::string dropped = m_root.Path("dropped\nname.txt");
  WriteBytes(dropped, "x\r\n");
  TForm1 form(m_dialogs);
  form.show();
  SetOuterGeometry(form, QRect(193, 95, 691, 641));
  form.HandleDroppedFiles({dropped});
  // The dropped name holds a line feed and is now the name in both dialogs. Neither can be stored,
  // so OpenDialog and SaveDialog keep their old values in the file below.
  ASSERT_EQ(form.SaveDialog1().FileName(), dropped);
  QApplication::clipboard()->setText(QStringLiteral("/mail/\nin.mbx\n"));
  // The field was filled with "/old/6" during creation, and pasting into it would add to that
  // text.
  FieldNamed(form, "Edit6")->clear();
  // A paste by key goes through the field's own input handling, which drops both line feeds and
  // leaves "/mail/in.mbx", a value that can be stored.
  QTest::keyClick(FieldNamed(form, "Edit6"), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(FieldNamed(form, "Edit6")->text(), QStringLiteral("/mail/in.mbx"));

  EXPECT_TRUE(form.close());
  EXPECT_TRUE(m_dialogs.Errors().empty());
  // The file had no position section, so the new one is appended after [Paths] rather than put
  // first as in a new file.
  EXPECT_EQ(ReadBytes(File()),
            "[Paths]\nOpenDialog=/old/open\nSaveDialog=/old/save\nSpamOrig=/mail/in.mbx\n"
            "SpamSource=/old/7\nSpamOutput=/old/8\n"
            "[Form1_poz]\nLeft=193\nTop=95\nWidth=691\nHeight=641\n");
}

TEST_F(WindowSettingsTest, KeyboardRunsFromTheListThroughThePanelAndBack) {
  TForm1 form(m_dialogs);
  form.show();
  form.activateWindow();
  // Without an active window Qt reports no focus widget, and the loop below would use a null
  // pointer.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_EQ(QApplication::focusWidget(), form.ListBox1());
  QStringList order;
  // Fourteen steps make one full round: thirteen edit fields, with no Edit4 among them, and then
  // the list again. Each key goes to whichever widget has the focus at that moment.
  for (int i = 0; i < 14; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(order.join(' '), QStringLiteral("Edit1 Edit2 Edit3 Edit5 Edit6 Edit7 Edit8 Edit9 "
                                            "Edit10 Edit11 Edit12 Edit13 Edit14 ListBox1"));
}

TEST_F(WindowSettingsTest, PanelErrorsReachTheErrorBox) {
  TForm1 form(m_dialogs);
  form.show();
  SetLines(ShownList(form), {"abc"});
  FieldNamed(form, "Edit3")->setText(QStringLiteral("abc"));
  QTest::mouseClick(ControlNamed(form, "SpeedButton8"), Qt::LeftButton);
  // This character has no place in Windows-1251, so the second click must fail with a message of
  // its own after the first error was shown.
  FieldNamed(form, "Edit5")->setText(QStringLiteral("中"));
  QTest::mouseClick(ControlNamed(form, "SpeedButton11"), Qt::LeftButton);
  EXPECT_EQ(m_dialogs.Errors(),
            (std::vector<QString>{"'abc' is not a valid integer value.",
                                  "Windows-1251 has no code for the character U+4E2D."}));
  // Both failures must come before any change to the list.
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"abc"});
}

}  // namespace
// The menu's choice stays in memory until the close: a menu choice writes nothing, so a
// settings file that cannot be written shows its error at the close, which it keeps open.
TEST_F(WindowSettingsTest, TheMenusChoiceIsWrittenOnlyByTheClose) {
  TForm1 form(m_dialogs);
  form.show();
  SetOuterGeometry(form, QRect(193, 95, 691, 641));
  WriteBytes(m_root.Path("config"), "in the way");
  for (QAction* action : form.TextMenu()->findChildren<QAction*>()) {
    if (action->text() == QStringLiteral("UTF-8")) action->trigger();
  }
  EXPECT_EQ(form.TextSettings().encoding, "utf-8");
  EXPECT_TRUE(m_dialogs.Errors().empty());
  EXPECT_EQ(ReadBytes(m_root.Path("config")), "in the way");
  EXPECT_FALSE(form.close());
  EXPECT_EQ(m_dialogs.Errors().size(), 1u);

  std::filesystem::remove(m_root.Path("config"));
  EXPECT_TRUE(form.close());
  EXPECT_EQ(ReadBytes(File()),
            "[Form1_poz]\nLeft=193\nTop=95\nWidth=691\nHeight=641\n"
            "[Paths]\nOpenDialog=\nSaveDialog=\nSpamOrig=\nSpamSource=\nSpamOutput=\n"
            "[Text]\nEncoding=utf-8\nLineBreaks=crlf\nFallback=windows-1251\n");
  TForm1 next(m_dialogs);
  EXPECT_EQ(next.TextSettings().encoding, "utf-8");
}

}  // namespace vellumtrim
