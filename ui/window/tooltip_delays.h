#pragma once

namespace vellumtrim {

// A tooltip comes up once the pointer has rested on its control this long, and goes again
// after kTooltipHideDelayMs.
inline constexpr int kTooltipShowDelayMs = 500;
inline constexpr int kTooltipHideDelayMs = 2500;

}  // namespace vellumtrim
