/*
 * Strips one matching form per typed character off the line's front, in order.
 */
#include "core/line_start_search.h"

namespace vellumtrim {

bool TTypedStart::Begins(std::string_view line) const {
  for (const std::vector<std::string>& forms : m_characters) {
    bool matched = false;
    for (const std::string& form : forms) {
      // An empty form would match any line and consume nothing.
      if (!form.empty() && line.substr(0, form.size()) == form) {
        line.remove_prefix(form.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

}  // namespace vellumtrim
