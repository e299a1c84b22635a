#pragma once

#include <QString>
#include <exception>
#include <string>
#include <string_view>

namespace vellumtrim {

// The text of the error box for an error: its message with the closing "." rule applied to
// the message's bytes, then decoded as the message says (Windows-1251 text, a file name or
// the program's own UTF-8). An error from outside the program (std::bad_alloc, another
// std::exception) is shown by a message of its own in the same way. For a failed save
// (EWriteError, EFCreateError) the error's detail (the file and the system's reason,
// Exception::Detail) follows on a line of its own, with the same "." rule, and an error that
// names a kept backup (Exception::KeptBackup) says so last.
QString ErrorBoxMessage(const std::exception& error);

// The same for an error caught as anything at all.
QString ErrorBoxMessage(const std::exception_ptr& error);

struct TEncoding;

// A message that quotes text in the lines' encoding (one marked TMessageEncoding::Windows1251
// below the window and the batch command) as UTF-8: a single-byte row's bytes through its
// codec; for lines held as UTF-8, the message as it stands when it is valid UTF-8, else read
// as Windows-1251. The message's own words are ASCII, which every row reads alike.
std::string QuotingMessageAsUtf8(const TEncoding& lines, std::string_view message);

}  // namespace vellumtrim
