// The window under Qt's Russian translation, which every GUI test runs with (the application
// object installs it): what the toolkit draws speaks Russian, what the program fixes does not
// change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "core/work_progress.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "ui/dialogs/qt_dialogs.h"
#include "ui/window/main_form.h"
#include "ui/work/work_progress_dialog.h"

using namespace vellumtrim;

namespace {

QString ButtonText(const QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return dialog.findChild<QDialogButtonBox*>()->button(which)->text();
}

TEST(ToolkitTranslationTest, FileDialogsAndAddedDialogsSpeakRussian) {
  const auto open = BuildFileDialog(TFileDialogKind::Open, {});
  EXPECT_EQ(open->labelText(QFileDialog::LookIn), QString::fromUtf8("Перейти к:"));
  EXPECT_EQ(open->labelText(QFileDialog::FileName), QString::fromUtf8("&Имя файла:"));
  EXPECT_EQ(open->labelText(QFileDialog::Reject), QString::fromUtf8("Отмена"));
  // The filter's label is the program's own.
  EXPECT_EQ(open->nameFilters(), QStringList{"all files (*)"});

  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  TWorkProgress progress;
  const TWorkProgressDialog working(form, QStringLiteral("work"), progress);
  EXPECT_EQ(working.CancelButton()->text(), QString::fromUtf8("Отмена"));

  const auto filter = BuildLineFilterDialog({});
  EXPECT_EQ(ButtonText(*filter, QDialogButtonBox::Cancel), QString::fromUtf8("Отмена"));
}

// The texts the window has always shown stay word for word with the translation loaded.
TEST(ToolkitTranslationTest, FixedTextsStayAsTheyAre) {
  for (const auto& box : {BuildErrorBox("Vellumtrim", "e"), BuildMessageBox("Vellumtrim", "m")}) {
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QString("OK"));
  }
  const auto confirm = BuildConfirmBox("Sure?");
  EXPECT_EQ(confirm->windowTitle(), QString("Confirm"));
  EXPECT_EQ(confirm->button(QMessageBox::Yes)->text(), QString("&Yes"));
  EXPECT_EQ(confirm->button(QMessageBox::No)->text(), QString("&No"));
  const auto input = BuildInputDialog("Caption", "Prompt:");
  EXPECT_EQ(ButtonText(*input, QDialogButtonBox::Ok), QString("OK"));
  EXPECT_EQ(ButtonText(*input, QDialogButtonBox::Cancel), QString("Cancel"));

  TFakeDialogs dialogs;
  TForm1 form{dialogs};
  EXPECT_EQ(qobject_cast<QAbstractButton*>(ControlNamed(form, "SpeedButton1"))->text(),
            QString("open"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(ControlNamed(form, "SpeedButton2"))->text(),
            QString("save"));
  EXPECT_EQ(qobject_cast<QAbstractButton*>(ControlNamed(form, "SpeedButton5"))->text(),
            QString::fromUtf8("Очистить список"));
}

// The filter's label names what the text is: a text the lines contain, or a pattern they match.
TEST(LineFilterDialogTest, LabelFollowsTheRegexBox) {
  const auto dialog = BuildLineFilterDialog({QStringLiteral("x"), false, false, true});
  auto* label = dialog->findChild<QLabel*>(QStringLiteral("FilterTextLabel"));
  auto* regex = dialog->findChild<QCheckBox*>(QStringLiteral("FilterRegex"));
  EXPECT_EQ(label->text(), QString::fromUtf8("Строки, совпадающие с:"));
  regex->setChecked(false);
  EXPECT_EQ(label->text(), QString::fromUtf8("Строки, содержащие:"));
  regex->setChecked(true);
  EXPECT_EQ(label->text(), QString::fromUtf8("Строки, совпадающие с:"));
}

}  // namespace
