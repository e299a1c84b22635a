#pragma once

#include <exception>
#include <functional>

namespace vellumtrim {

class TDialogs;

// Shows an error caught anywhere (any type) in the error box; a cancel (TWorkCancelled)
// shows nothing. Without a box to show it in,
// or when not even the box can be shown (memory is exhausted), a line on the standard error
// says so.
void ReportError(TDialogs* dialogs, const std::exception_ptr& error);
inline void ReportError(TDialogs& dialogs, const std::exception_ptr& error) {
  ReportError(&dialogs, error);
}

// The one path of a handler's error to the user: runs the handler, and whatever it throws is
// shown by ReportError, after which the caller goes on. False when an error was shown.
bool RunGuarded(TDialogs* dialogs, const std::function<void()>& handler);

}  // namespace vellumtrim
