#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>

#include "core/errors.h"
#include "support/fake_dialogs.h"
#include "support/gui_test_support.h"
#include "text/error_text.h"
#include "ui/window/application.h"
#include "ui/window/error_report.h"

using namespace vellumtrim;

namespace {

struct TBoxTextCase {
  const char* name;
  // A pointer keeps the error's real type; held by value it would be cut down to std::exception
  // and lose its encoding and backup path.
  std::shared_ptr<std::exception> error;
  QString shown;
};

// The encoding says how the message bytes are read. Cases with a file name pass FileName, since
// UTF-8 bytes read as Windows-1251 would come out as other letters.
template <typename Error>
std::shared_ptr<std::exception> Make(const std::string& message,
                                     TMessageEncoding encoding = TMessageEncoding::Windows1251) {
  return std::make_shared<Error>(message, encoding);
}

template <typename Error>
std::shared_ptr<std::exception> WithDetail(const std::string& message, const std::string& detail) {
  auto error = std::make_shared<Error>(message, TMessageEncoding::FileName);
  error->SetDetail(detail);
  return error;
}

// A failed save whose old text stays in a backup.
std::shared_ptr<std::exception> KeptBackup(const std::string& path) {
  auto error = std::make_shared<EWriteError>("Stream write error");
  error->SetDetail("/tmp/a.txt: Input/output error");
  // The path is kept apart from the message, so the period follows "Stream write error" and the
  // second line ends as the path does.
  error->SetKeptBackup(path);
  return error;
}

class ErrorBoxTextTest : public testing::TestWithParam<TBoxTextCase> {};

TEST_P(ErrorBoxTextTest, ShowsTheMessageWithThePeriodRule) {
  EXPECT_EQ(ErrorBoxMessage(*GetParam().error), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    testing::Values(
        TBoxTextCase{"ends_in_a_letter", Make<EWriteError>("Stream write error"),
                     "Stream write error."},
        TBoxTextCase{"ends_in_a_parenthesis",
                     Make<EStringListError>("List index out of bounds (3)"),
                     "List index out of bounds (3)"},
        TBoxTextCase{"ends_in_an_exclamation_mark", Make<Exception>("Stop!"), "Stop!"},
        TBoxTextCase{"ends_in_a_period", Make<Exception>("Done."), "Done."},
        TBoxTextCase{"ends_in_a_digit", Make<Exception>("Code 7"), "Code 7."},
        TBoxTextCase{"ends_in_a_slash", Make<Exception>("a/"), "a/."},
        TBoxTextCase{"ends_in_a_blank",
                     Make<EFOpenError>("Cannot open file ", TMessageEncoding::FileName),
                     "Cannot open file "},
        TBoxTextCase{"empty", Make<Exception>(""), ""},
        TBoxTextCase{"kept_backup_on_a_second_line",
                     KeptBackup("/tmp/.список.txt.vellumtrim-backup-Ab12Cd"),
                     QString::fromUtf8("Stream write error.\n/tmp/a.txt: Input/output error.\n"
                                       "Прежний текст файла сохранён в "
                                       "/tmp/.список.txt.vellumtrim-backup-Ab12Cd")},
        TBoxTextCase{
            "save_error_with_its_reason_on_a_second_line",
            WithDetail<EWriteError>("Stream write error", "/tmp/итог: No space left on device"),
            QString::fromUtf8("Stream write error.\n/tmp/итог: No space left on device.")},
        TBoxTextCase{"file_changed_by_another_program_in_russian",
                     WithDetail<EFileChangedError>("Cannot create file /tmp/итог",
                                                   "the file changed while it was edited"),
                     QString::fromUtf8("Cannot create file /tmp/итог.\nФайл изменила другая "
                                       "программа, пока он сохранялся: в файле оставлен её "
                                       "текст, список не сохранён.")},
        TBoxTextCase{"load_error_without_its_reason",
                     WithDetail<EFOpenError>("Cannot open file /x", "No such file or directory"),
                     "Cannot open file /x."},
        TBoxTextCase{"utf8_file_name",
                     Make<EFOpenError>("Cannot open file /tmp/список файлов.txt",
                                       TMessageEncoding::FileName),
                     QString::fromUtf8("Cannot open file /tmp/список файлов.txt.")},
        TBoxTextCase{
            "utf8_file_name_ending_in_cyrillic",
            Make<EFCreateError>("Cannot create file /tmp/итог", TMessageEncoding::FileName),
            QString::fromUtf8("Cannot create file /tmp/итог.")},
        TBoxTextCase{"windows1251_text",
                     Make<EConvertError>("'\xE4\xE2\xE0' is not a valid integer value"),
                     QString::fromUtf8("'два' is not a valid integer value.")},
        TBoxTextCase{"windows1251_ending_in_cyrillic", Make<Exception>("\xCE\xF8\xE8\xE1\xEA\xE0"),
                     QString::fromUtf8("Ошибка.")},
        TBoxTextCase{"out_of_memory", std::make_shared<std::bad_alloc>(), "Out of memory."},
        TBoxTextCase{"other_standard_error", std::make_shared<std::runtime_error>("disk gone"),
                     "disk gone."}),
    [](const testing::TestParamInfo<TBoxTextCase>& info) { return std::string(info.param.name); });

// An object whose event handler fails the way a handler of the program fails.
class TFailingObject final : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User)
      throw EFOpenError("Cannot open file /x", TMessageEncoding::FileName);
    if (event->type() == QEvent::User + 1) throw std::bad_alloc();
    return QObject::event(event);
  }
};

TEST(TopLevelErrorHandlerTest, ShowsAnyEscapedErrorAndGoesOn) {
  auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
  ASSERT_NE(application, nullptr);
  TFakeDialogs dialogs;
  application->SetErrorDialogs(&dialogs);
  TFailingObject object;
  QEvent fileError(QEvent::User);
  QEvent memoryError(static_cast<QEvent::Type>(QEvent::User + 1));
  // A false result instead of an exception here means that the application caught the error on its
  // way out of the handler.
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &fileError));
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &memoryError));
  // Posted events travel through the loop, which goes on after the error.
  QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
  // Delivers the queued event at once. Qt deletes a posted event itself, so that one is on the
  // heap, unlike the two sent ones.
  QCoreApplication::sendPostedEvents();
  // The dialogs live on this test's stack and the application outlives them, so its pointer has to
  // be cleared before the test returns.
  application->SetErrorDialogs(nullptr);
  EXPECT_EQ(dialogs.Errors(), (std::vector<QString>{"Cannot open file /x.", "Out of memory.",
                                                    "Cannot open file /x."}));
}

TEST(ReportErrorTest, ShowsAnErrorOfAnyType) {
  TFakeDialogs dialogs;
  ReportError(dialogs, std::make_exception_ptr(EWriteError("Stream write error")));
  // An int is no std::exception and has no message to show, so the box falls back to a fixed text.
  ReportError(dialogs, std::make_exception_ptr(42));
  EXPECT_EQ(dialogs.Errors(), (std::vector<QString>{"Stream write error.", "Unknown error."}));
}

}  // namespace
