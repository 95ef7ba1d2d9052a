// How the WZ pages round scaled positions and percentages.
#pragma once

namespace wzpage {

// v + 0.5 cut toward zero, in the type the value was computed in. Block positions and what the tests
// expect follow this rule exactly; a standard rounding would move negative and tie values by one.
inline int RoundHalfUp(float v) {
    return static_cast<int>(v + 0.5f); // NOLINT(bugprone-incorrect-roundings): the pages' stored rule, above
}
inline int RoundHalfUp(double v) {
    return static_cast<int>(v + 0.5); // NOLINT(bugprone-incorrect-roundings): the pages' stored rule, above
}

} // namespace wzpage
