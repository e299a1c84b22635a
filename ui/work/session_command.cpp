#include "ui/work/session_command.h"

#include <stdexcept>

#include "core/utf8_characters.h"
#include "files/text_form.h"
#include "text/encodings.h"
#include "text/locale_text.h"
#include "text/messages.h"

namespace vellumtrim {
namespace {

bool IsPlainWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

// Raw bytes as a word that prints them: "$(printf '\321\362')". POSIX shells have no quote
// for a byte itself; printf's octal escapes give any of them back, whatever the locale.
std::string PrintedBytes(std::string_view bytes) {
  std::string escaped = "\"$(printf '";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\' && c != '%') {
      escaped.push_back(c);
    } else {
      escaped.push_back('\\');
      escaped.push_back(static_cast<char>('0' + (byte >> 6)));
      escaped.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
      escaped.push_back(static_cast<char>('0' + (byte & 7)));
    }
  }
  escaped.append("')\"");
  return escaped;
}

// A file's name as a word of the command. A name is bytes: one that is no UTF-8 would not live
// through the clipboard's text. An absolute name never looks like an option.
std::string FileWord(const std::string& name) {
  return IsWellFormedUtf8(name) ? ShellQuoted(name) : PrintedBytes(name);
}

QString ReasonOf(TSessionBreak broken) {
  switch (broken) {
    case TSessionBreak::Clear:
      return messages::SessionClearedReason();
    case TSessionBreak::AddressConversion:
      return messages::SessionAddressConversionReason();
    case TSessionBreak::FailedStep:
      return messages::SessionFailedStepReason();
    case TSessionBreak::OtherChange:
    case TSessionBreak::None:
      break;
  }
  return messages::SessionOtherChangeReason();
}

// Whether UTF-8 text holds a control character other than a tab (C0, DEL or C1), which a
// terminal does not show.
bool HoldsControls(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      return true;
    }
  }
  return false;
}

// Whether single-byte text shows in the terminal as text that the batch command, reading the
// lines in that encoding, takes back as those very bytes.
bool ComesBackFromLocale(const TEncoding& lines, const std::string& bytes) {
  try {
    const std::string shown = DecodeLine(lines, bytes).toStdString();
    return !HoldsControls(shown) && BytesFromLocale(lines, shown) == bytes;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

std::string ShellQuoted(std::string_view bytes) {
  bool plain = !bytes.empty();
  for (const char c : bytes) plain = plain && IsPlainWordByte(c);
  if (plain) return std::string(bytes);
  std::string quoted = "'";
  for (const char c : bytes) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::variant<std::string, QString> SessionCommand(const TSession& session,
                                                  const TSessionSave& save) {
  if (session.broken != TSessionBreak::None) return ReasonOf(session.broken);
  const TEncoding& lines = EncodingOfFile(EncodingNamed(session.encoding), save.loaded.form,
                                          FallbackNamed(session.fallback));
  const bool linesUtf8 = !IsOneBytePerCharacter(lines);
  bool rawBytes = false;
  for (const TSessionStep& step : session.steps) {
    if (step.breaks != TSessionBreak::None) return ReasonOf(step.breaks);
    if (step.encoding != &lines) return messages::SessionEncodingChangedReason();
    const TOperation& operation = OperationOf(step.id);
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      // A file's name is no text of the lines: the command takes it as it is (FileWord).
      if (operation.arguments[k].kind == TArgumentKind::File) continue;
      const std::string& text = step.texts[k];
      // The command drops a line break from a text, as a field does; a 0 byte ends an argument.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return messages::SessionLineBreakInTextReason();
      }
      if (linesUtf8 ? !IsWellFormedUtf8(text) || HoldsControls(text)
                    : !ComesBackFromLocale(lines, text)) {
        rawBytes = true;
      }
    }
  }
  // --bytes cannot go with --encoding; UTF-8 texts made from the window's fields are valid.
  if (rawBytes && &lines != &DefaultEncoding()) {
    return messages::SessionRawUtf8Reason();
  }

  std::string command = "vellumtrim-batch";
  if (session.file.empty()) {
    command += " INPUT -o OUTPUT";
  } else {
    const std::string file = FileWord(session.file);
    command.append(" ").append(file).append(" -o ").append(file);
  }
  // A judged encoding is given as judged: the window judged the whole file, which the command
  // would judge by its first MiB from a pipe, and under the fallback chosen then, which
  // --encoding names as well as --fallback would. A file with a byte order mark is always
  // judged UTF-8, so a Windows-1251 one has none to set aside.
  if (&lines != &DefaultEncoding()) command.append(" --encoding ").append(lines.name);
  // The break the window writes, named: the command need not judge the file as the window did.
  const TLineBreak written =
      save.lineBreaks == TLineBreakChoice::AsLoaded ? save.loaded.lineBreak : TLineBreak::CrLf;
  if (written != TLineBreak::CrLf) command.append(" --line-breaks ").append(LineBreakName(written));
  if (rawBytes) command += " --bytes";
  for (const TSessionStep& step : session.steps) {
    const TOperation& operation = OperationOf(step.id);
    if (step.ignoreCase) command += " --ignore-case";
    if (step.reverse) command += " --reverse";
    command.push_back(' ');
    command.append(operation.option);
    for (std::size_t k = 0; k < operation.argumentCount; ++k) {
      const std::string& text = step.texts[k];
      command += " ";
      if (operation.arguments[k].kind == TArgumentKind::File) {
        command += FileWord(text);
      } else if (rawBytes) {
        bool printable = true;
        for (const char c : text) printable = printable && c >= 0x20 && c < 0x7F;
        command += printable ? ShellQuoted(text) : PrintedBytes(text);
      } else {
        command += ShellQuoted(linesUtf8 ? text : DecodeLine(lines, text).toStdString());
      }
    }
  }
  return command;
}

}  // namespace vellumtrim
