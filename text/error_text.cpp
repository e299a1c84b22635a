#include "text/error_text.h"

#include <new>
#include <string>

#include "core/errors.h"
#include "core/program_names.h"
#include "core/utf8_characters.h"
#include "text/encodings.h"
#include "text/file_names.h"
#include "text/messages.h"
#include "text/windows_1251.h"

namespace vellumtrim {
namespace {

// The rule looks at the message's last byte. Appending an ASCII "." to the bytes keeps a
// UTF-8 text valid, and a Windows-1251 byte above 0x2E decodes to a character above it, so
// the rule on the bytes agrees with the rule on the characters shown.
QString DecodedBoxText(const std::string& message, TMessageEncoding encoding) {
  const std::string text = ErrorBoxText(message);
  switch (encoding) {
    case TMessageEncoding::FileName:
      return FileNameText(text);
    case TMessageEncoding::Utf8:
      return QString::fromStdString(text);
    case TMessageEncoding::Windows1251:
      break;
  }
  return DecodeWindows1251(text);
}

}  // namespace

QString ErrorBoxMessage(const std::exception& error) {
  if (const auto* own = dynamic_cast<const Exception*>(&error)) {
    QString message = DecodedBoxText(own->what(), own->Encoding());
    // Why a save failed, as the batch command tells it (the file and the system's reason),
    // below the message: a save fails for many reasons that its message does not tell apart.
    const bool saveError =
        dynamic_cast<const EWriteError*>(own) || dynamic_cast<const EFCreateError*>(own);
    if (dynamic_cast<const EFileChangedError*>(own)) {
      message += QLatin1Char('\n') + messages::FileChangedWhileSaved();
    } else if (saveError && !own->Detail().empty()) {
      message += QLatin1Char('\n') + DecodedBoxText(own->Detail(), TMessageEncoding::FileName);
    }
    if (own->KeptBackup().empty()) return message;
    // A save that could not put the old text back says where it is, below the message.
    return message + QStringLiteral("\nПрежний текст файла сохранён в ") +
           FileNameText(own->KeptBackup());
  }
  if (dynamic_cast<const std::bad_alloc*>(&error)) {
    return DecodedBoxText("Out of memory", TMessageEncoding::Windows1251);
  }
  // Messages of the standard library and of Qt are ASCII or UTF-8.
  return DecodedBoxText(error.what(), TMessageEncoding::FileName);
}

std::string QuotingMessageAsUtf8(const TEncoding& lines, std::string_view message) {
  if (!IsOneBytePerCharacter(lines) && IsWellFormedUtf8(message)) return std::string(message);
  const TEncoding& quoted = IsOneBytePerCharacter(lines) ? lines : DefaultEncoding();
  return DecodeLine(quoted, message).toStdString();
}

QString ErrorBoxMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& caught) {
    return ErrorBoxMessage(caught);
  } catch (...) {
    return QString::fromLatin1(ErrorBoxText("Unknown error"));
  }
}

}  // namespace vellumtrim
