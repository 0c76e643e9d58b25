#pragma once
// A number that a file or a script may have made huge, infinite or NaN, brought into an integer
// type without undefined behaviour: the plain conversion is only defined for values that truncate
// into the type's range.
#include <limits>

// Truncates toward zero; values past either end become that end, and NaN, which names no
// integer, becomes 0.
template <typename Integer>
Integer SaturatingTruncate(double value)
{
    if (!(value == value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<Integer>::min()))
        return std::numeric_limits<Integer>::min();
    // For 64-bit types the limit rounds up to 2^63 or 2^64, which is already out of range.
    if (value >= static_cast<double>(std::numeric_limits<Integer>::max()))
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}
