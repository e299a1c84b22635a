#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace vellumtrim {

// How the bytes of an error message are to be shown. Messages quote either text the user
// typed, as bytes in the lines' encoding, or a file name (the file system's own encoding), or
// they are the program's own Russian texts, written in UTF-8 like the rest of its texts. The
// layers below the window and the batch command do not know which encoding the lines are in:
// they mark quoted text as Windows-1251, the default, and a caller whose lines are in another
// encoding (UTF-8, KOI8-R, ...) reads the quoted bytes in it before the message is shown.
enum class TMessageEncoding { Windows1251, FileName, Utf8 };

// Base of every error the program reports; what() is the message shown to the user, as bytes.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message,
                     TMessageEncoding encoding = TMessageEncoding::Windows1251)
      : std::runtime_error(message), m_encoding(encoding) {}
  TMessageEncoding Encoding() const noexcept { return m_encoding; }

  // The system's reason for a failed file action, and the file where the message does not
  // name it ("<file>: <reason>" or "<reason>"); empty when there is none. Shown where the
  // message's text may be extended (the batch command), never in place of the message.
  const std::string& Detail() const noexcept { return m_detail; }
  void SetDetail(std::string detail) { m_detail = std::move(detail); }

  // Where a failed save had to keep the old text of its file, when it could not put it back;
  // empty otherwise. Shown after the message, on a line of its own.
  const std::string& KeptBackup() const noexcept { return m_keptBackup; }
  void SetKeptBackup(std::string path) { m_keptBackup = std::move(path); }

 private:
  TMessageEncoding m_encoding;
  std::string m_detail;
  std::string m_keptBackup;
};

#define VELLUMTRIM_ERROR_CLASS(Name, Base) \
  class Name : public Base {               \
   public:                                 \
    using Base::Base;                      \
  };

VELLUMTRIM_ERROR_CLASS(EStringListError, Exception)
VELLUMTRIM_ERROR_CLASS(EConvertError, Exception)
// A number that converts but that the operation cannot work with.
VELLUMTRIM_ERROR_CLASS(ERangeError, Exception)
VELLUMTRIM_ERROR_CLASS(EHeapException, Exception)
VELLUMTRIM_ERROR_CLASS(EOutOfMemory, EHeapException)
VELLUMTRIM_ERROR_CLASS(EOutOfResources, EOutOfMemory)
VELLUMTRIM_ERROR_CLASS(EFOpenError, Exception)
// A read that failed part way through a file read as a stream, which does not know the file's
// name: the one who opened it tells it as the file that cannot be read.
VELLUMTRIM_ERROR_CLASS(EReadError, EFOpenError)
VELLUMTRIM_ERROR_CLASS(EFCreateError, Exception)
VELLUMTRIM_ERROR_CLASS(EWriteError, Exception)
// A save that found its file changed by another writer while it was edited: the other
// writer's text stays, and nothing of this save's.
VELLUMTRIM_ERROR_CLASS(EFileChangedError, EFCreateError)
VELLUMTRIM_ERROR_CLASS(EIniFileException, Exception)

#undef VELLUMTRIM_ERROR_CLASS

// The message of a list that cannot take another line (memory or the 32-bit limits).
inline constexpr const char* kUnableToInsertLine = "Unable to insert a line";

}  // namespace vellumtrim
