#pragma once

#include <memory>
#include <string_view>

#include "core/line_matcher.h"
#include "core/line_rewrites.h"

namespace vellumtrim {

// Every occurrence of a text that finder finds in a line (filter_stages.h: TextMatcher), left
// to right, becomes `with`; what is put in is not searched again. A null finder (an empty text)
// gives an empty rule: no line would change. A line ends at a 0 byte of `with`, as every
// stored line does. The rule keeps the line it builds and asks finder, which may search with
// scratch of its own: one thread at a time may ask it, a copy of it (with a twin of finder)
// another. `with` is held as a view.
TLineRewrite ReplaceRewrite(std::shared_ptr<const TLineMatcher> finder, std::string_view with);

}  // namespace vellumtrim
