#pragma once
// The zones, fractions and delays of the bars' touches, shared by the bottom bar and the
// top-bar picker.
#include <cmath>
#include <limits>

namespace reading::bar_geometry {

inline constexpr double kBarZone = 114;        // the top zone: this far below the top inset
inline constexpr double kEndZone = 44;         // the corner zones at either end of a bar
inline constexpr double kBandMargin = 8;       // beyond the left side control
inline constexpr double kScrubThreshold = 25;  // sideways travel before the bottom bar scrubs
inline constexpr double kShortTap = 0.2;       // seconds: a tap rather than a drag
inline constexpr double kTouchDownCheckDelay = 0.654321;
inline constexpr double kHoldCheckStep = 0.1;  // twelve hold checks, 0.1 ... 1.2 s
inline constexpr int kHoldChecks = 12;
inline constexpr double kLockCheckDelay = 1.25;

// The position along the middle 80 % of `extent`, 0...1; the outer 10 % on each side pin the
// ends. A zero extent (no window yet) gives 0.
inline double fractionOf(double position, double extent) {
    const double f = (position - 0.1 * extent) / (0.8 * extent);
    if (!(f > 0)) return 0;  // also NaN
    return f > 1 ? 1 : f;
}
inline double horizontalFraction(double x, double screenWidth) { return fractionOf(x, screenWidth); }
inline double verticalFraction(double y, double screenHeight) { return fractionOf(y, screenHeight); }

// A real number's integer part, kept inside int.
inline int wholePart(double value) {
    if (!(value > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace reading::bar_geometry
