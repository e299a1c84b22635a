/*
 * Checks what the open, save, clear, exit and drop handlers of TForm1 do to the list, the two
 * dialog names and the files on disk. Every test starts with one line, "old", and two different
 * dialog names, so it shows exactly which of them changed. Answers queued in the fake dialogs
 * stand in for the user, and the boxes shown are recorded. A handler called directly lets its
 * exception reach the test, while a click or a drop event turns the same failure into an error
 * box.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDropEvent>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "core/errors.h"
#include "support/fake_dialogs.h"
#include "support/form_lines.h"
#include "support/gui_test_support.h"
#include "ui/window/main_form.h"

using namespace vellumtrim;

namespace {

// The fake dialogs record a box with its kind in front, here "message: ". The line break is a line
// feed followed by a carriage return, and the comparison holds the handler to that order.
const QString kDropMessage = QString::fromUtf8(
    "message: Не могу выбрать, какой из файлов загрузить.\n\r"
    "Пожалуйста перетаскивайте только один файл!");

class HandlersTest : public testing::Test {
 protected:
  HandlersTest() {
    WriteBytes(folder.Path("in.txt"), "one\r\ntwo\r\n");
    // These bytes are not valid UTF-8. The tests expect the same bytes in the list and in a saved
    // copy, so neither loading nor saving may convert them.
    WriteBytes(folder.Path("другой.txt"), "\xC4\xF0\xF3\xE3\xEE\xE9\r\n");
    SetLines(ShownList(form), {"old"});
    form.OpenDialog1().SetFileName(folder.Path("start-open.txt"));
    form.SaveDialog1().SetFileName(folder.Path("start-save.txt"));
  }

  void Click(const char* name) {
    auto* button = form.findChild<QAbstractButton*>(QLatin1String(name));
    // A failed assertion returns from this helper alone, not from the test that called it. It
    // still prevents a click on a null button.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  TTemporaryFolder folder;
  TFakeDialogs dialogs;
  // Declared after the dialogs it is given, so it is built after them and destroyed before them.
  TForm1 form{dialogs};
};

TEST_F(HandlersTest, OpenCancelledChangesNothing) {
  dialogs.fileAnswers = {std::nullopt};
  // A null sender means that no edit box supplies the name, so the handler asks the dialog. The
  // empty answer stands for a cancel.
  form.SpeedButton1Click(nullptr);
  // The dialog opens at the name it currently holds.
  EXPECT_EQ(dialogs.fileStarts, std::vector<std::string>{folder.Path("start-open.txt")});
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("start-open.txt"));
}

TEST_F(HandlersTest, OpenConfirmedLoadsAndKeepsTheName) {
  dialogs.fileAnswers = {folder.Path("другой.txt")};
  form.SpeedButton1Click(nullptr);
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xC4\xF0\xF3\xE3\xEE\xE9"});
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("другой.txt"));
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("start-save.txt"));
}

TEST_F(HandlersTest, OpenConfirmedOnAMissingFileFailsButKeepsTheName) {
  dialogs.fileAnswers = {folder.Path("missing")};
  EXPECT_EQ(MessageOf<EFOpenError>([&] { form.SpeedButton1Click(nullptr); }),
            "Cannot open file " + folder.Path("missing"));
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  // The confirmed name is stored even though the load fails, while the list keeps its old line.
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("missing"));
}

TEST_F(HandlersTest, SaveCancelledWritesNothing) {
  dialogs.fileAnswers = {std::nullopt};
  form.SpeedButton2Click(nullptr);
  EXPECT_EQ(dialogs.fileStarts, std::vector<std::string>{folder.Path("start-save.txt")});
  EXPECT_FALSE(std::filesystem::exists(folder.Path("start-save.txt")));
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("start-save.txt"));
}

TEST_F(HandlersTest, SaveConfirmedWritesAndKeepsTheName) {
  WriteBytes(folder.Path("out"), "to be replaced without a question");
  dialogs.fileAnswers = {folder.Path("out")};
  form.SpeedButton2Click(nullptr);
  // The old content is fully replaced, and the single line is written with a carriage return and
  // line feed after it.
  EXPECT_EQ(ReadBytes(folder.Path("out")), "old\r\n");
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("out"));
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("start-open.txt"));
}

TEST_F(HandlersTest, SaveConfirmedIntoAMissingFolderFailsButKeepsTheName) {
  const std::string target = folder.Path("no-such-folder/out.txt");
  dialogs.fileAnswers = {target};
  EXPECT_EQ(MessageOf<EFCreateError>([&] { form.SpeedButton2Click(nullptr); }),
            "Cannot create file " + target);
  // As with opening, the name outlasts the failure.
  EXPECT_EQ(form.SaveDialog1().FileName(), target);
}

// The address pipeline passes edit boxes: their text is the file name and no dialog shows.
TEST_F(HandlersTest, EditBoxSenderNamesTheFileWithoutADialog) {
  QLineEdit source(QString::fromUtf8(folder.Path("другой.txt").c_str()));
  form.SpeedButton1Click(&source);
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xC4\xF0\xF3\xE3\xEE\xE9"});

  QLineEdit target(QString::fromUtf8(folder.Path("результат.txt").c_str()));
  form.SpeedButton2Click(&target);
  EXPECT_EQ(ReadBytes(folder.Path("результат.txt")), "\xC4\xF0\xF3\xE3\xEE\xE9\r\n");

  EXPECT_TRUE(dialogs.shown.empty());
  // Names taken from edit boxes stay out of the dialogs: after a load and a save, both dialogs
  // hold their starting names.
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("start-open.txt"));
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("start-save.txt"));
}

TEST_F(HandlersTest, EmptyEditBoxFailsWithTheLoadError) {
  QLineEdit empty;
  // An empty edit box is still the source of the name. The handler must not fall back to the
  // dialog, so the message ends right after "file ".
  EXPECT_EQ(MessageOf<EFOpenError>([&] { form.SpeedButton1Click(&empty); }), "Cannot open file ");
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(HandlersTest, ClearQuestionAnsweredNoKeepsTheLines) {
  dialogs.confirmAnswers = {false};
  form.SpeedButton5Click(nullptr);
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  EXPECT_EQ(dialogs.shown,
            std::vector<QString>{"confirm: Вы уверены, что хотите очистить список?"});
}

TEST_F(HandlersTest, ClearQuestionAnsweredYesEmptiesTheList) {
  // One answer for each of the two clicks below.
  dialogs.confirmAnswers = {true, true};
  form.SpeedButton5Click(nullptr);
  EXPECT_EQ(form.Lines().LineCount(), 0);
  // Asked again on an empty list.
  form.SpeedButton5Click(nullptr);
  EXPECT_EQ(dialogs.shown.size(), 2u);
}

TEST_F(HandlersTest, ClickOnAFailingButtonShowsTheErrorBoxAndGoesOn) {
  form.show();
  // The answers are used in order: the first click gets the missing file, the second the one that
  // exists.
  dialogs.fileAnswers = {folder.Path("missing"), folder.Path("in.txt")};
  Click("SpeedButton1");
  // The box shows the exception's message with a full stop added. The second click then loads
  // normally, so the error leaves the window usable.
  EXPECT_EQ(
      dialogs.Errors(),
      std::vector<QString>{QString::fromUtf8("Cannot open file " + folder.Path("missing") + ".")});
  Click("SpeedButton1");
  EXPECT_EQ(Lines(form.Lines()), (std::vector<std::string>{"one", "two"}));
}

TEST_F(HandlersTest, ExitButtonClosesTheWindow) {
  // The window has to be visible first, or the check after the click would pass without any close.
  form.show();
  Click("SpeedButton4");
  EXPECT_FALSE(form.isVisible());
}

TEST_F(HandlersTest, OneDroppedFileLoadsAndBecomesBothNames) {
  form.HandleDroppedFiles({folder.Path("другой.txt")});
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xC4\xF0\xF3\xE3\xEE\xE9"});
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("другой.txt"));
  // A dropped file also sets the save name, unlike one chosen in the open dialog.
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("другой.txt"));
  EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(HandlersTest, OtherCountsOfDroppedFilesOnlyShowTheMessage) {
  form.HandleDroppedFiles({folder.Path("in.txt"), folder.Path("другой.txt")});
  // An empty drop gets the same message as two files: the handler accepts a count of exactly one.
  form.HandleDroppedFiles({});
  EXPECT_EQ(dialogs.shown, (std::vector<QString>{kDropMessage, kDropMessage}));
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("start-open.txt"));
}

TEST_F(HandlersTest, DroppedFolderFailsAndKeepsTheNames) {
  EXPECT_EQ(MessageOf<EFOpenError>([&] { form.HandleDroppedFiles({folder.Root()}); }),
            "Cannot open file " + folder.Root());
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
  // For a drop the names change after a successful load, so a failure leaves both alone. The open
  // dialog's handler works the other way round and keeps the failed name.
  EXPECT_EQ(form.OpenDialog1().FileName(), folder.Path("start-open.txt"));
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("start-save.txt"));
}

// A drop as the platform delivers it, onto the list: files by URL.
class DropEventTest : public HandlersTest {
 protected:
  // Returns whether the form took the drop. The position is a point in the list's viewport, mapped
  // to the form because both events are sent to the form itself.
  bool Drop(const QList<QUrl>& urls) {
    form.show();
    QMimeData mime;
    mime.setUrls(urls);
    QWidget* target = form.ListBox1()->viewport();
    const QPointF at = target->mapTo(&form, QPoint(5, 5));
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    // Qt delivers no drop after a refused drag, so the helper stops here too.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);
    // Handles what the drop may have posted for later before the test looks at the list or the
    // recorded boxes.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return drop.isAccepted();
  }

  static QUrl Local(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromUtf8(path.c_str()));
  }
};

TEST_F(DropEventTest, OneLocalFileLoads) {
  EXPECT_TRUE(Drop({Local(folder.Path("другой.txt"))}));
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"\xC4\xF0\xF3\xE3\xEE\xE9"});
  EXPECT_EQ(form.SaveDialog1().FileName(), folder.Path("другой.txt"));
}

TEST_F(DropEventTest, TwoLocalFilesShowTheMessage) {
  EXPECT_TRUE(Drop({Local(folder.Path("in.txt")), Local(folder.Path("другой.txt"))}));
  EXPECT_EQ(dialogs.shown, std::vector<QString>{kDropMessage});
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
}

TEST_F(DropEventTest, MissingFileShowsTheErrorBox) {
  // The drop is accepted although the load fails. Acceptance does not depend on whether the file
  // exists, and the failure shows up as an error box.
  EXPECT_TRUE(Drop({Local(folder.Path("missing"))}));
  EXPECT_EQ(
      dialogs.Errors(),
      std::vector<QString>{QString::fromUtf8("Cannot open file " + folder.Path("missing") + ".")});
}

TEST_F(DropEventTest, NonLocalUrlIsNotTaken) {
  EXPECT_FALSE(Drop({QUrl("https://example.com/list.txt")}));
  // One address that is not a local file is enough to refuse the whole drag, even beside a local
  // one, and it is refused without a message.
  EXPECT_FALSE(Drop({Local(folder.Path("in.txt")), QUrl("https://example.com/list.txt")}));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(Lines(form.Lines()), std::vector<std::string>{"old"});
}

}  // namespace
