#include "ui/window/error_report.h"

#include <cstdio>

#include "core/work_progress.h"
#include "text/error_text.h"
#include "ui/dialogs/dialogs.h"

namespace vellumtrim {
namespace {

bool IsCancel(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TWorkCancelled&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void ReportError(TDialogs* dialogs, const std::exception_ptr& error) {
  if (IsCancel(error)) return;  // the user stopped the work: no error
  try {
    if (dialogs) {
      dialogs->ShowError(ErrorBoxMessage(error));
      return;
    }
  } catch (...) {
    // Not even the error box could be shown: say so below.
  }
  std::fputs("vellumtrim: an error could not be shown in the error box\n", stderr);
}

bool RunGuarded(TDialogs* dialogs, const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    ReportError(dialogs, std::current_exception());
    return false;
  }
}

}  // namespace vellumtrim
