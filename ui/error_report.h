#pragma once

#include <QString>
#include <exception>

namespace vellumtrim {

class TDialogs;

// The text of the error box for an error: its message with the closing "." rule applied to
// the message's bytes, then decoded as the message says (Windows-1251 text or a file name).
// An error from outside the program (std::bad_alloc, another std::exception) is shown by a
// message of its own in the same way.
QString ErrorBoxMessage(const std::exception& error);

// Shows an error caught anywhere (any type) in the error box; a cancel (TWorkCancelled) shows
// nothing.
void ReportError(TDialogs& dialogs, const std::exception_ptr& error);

}  // namespace vellumtrim
