#include "error_report.h"

#include <new>
#include <string>

#include "dialogs.h"
#include "errors.h"
#include "program_names.h"
#include "text_encoding.h"
#include "work_progress.h"

namespace vellumtrim {
namespace {

// The rule looks at the message's last byte. Appending an ASCII "." to the bytes keeps a
// UTF-8 file name valid, and a Windows-1251 byte above 0x2E decodes to a character above
// it, so the rule on the bytes agrees with the rule on the characters shown.
QString DecodedBoxText(const std::string& message, TMessageEncoding encoding) {
  const std::string text = ErrorBoxText(message);
  if (encoding == TMessageEncoding::FileName) {
    return FileNameText(text);
  }
  return DecodeWindows1251(text);
}

}  // namespace

QString ErrorBoxMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    return DecodedBoxText(own->what(), own->Encoding());
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    return DecodedBoxText("Out of memory", TMessageEncoding::Windows1251);
  }
  // Messages of the standard library and of Qt are ASCII or UTF-8.
  return DecodedBoxText(error.what(), TMessageEncoding::FileName);
}

void ReportError(TDialogs& dialogs, const std::exception_ptr& error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const TWorkCancelled&) {
    return;  // the user stopped the work: no error
  } catch (const std::exception& caught) {
    text = ErrorBoxMessage(caught);
  } catch (...) {
    text = QString::fromLatin1(ErrorBoxText("Unknown error"));
  }
  dialogs.ShowError(text);
}

}  // namespace vellumtrim
