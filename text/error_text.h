#pragma once

#include <QString>
#include <exception>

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

}  // namespace vellumtrim
