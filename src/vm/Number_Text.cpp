/*
 * Parses and formats numbers with from_chars and to_chars, which ignore the process locale, and
 * adds what the C library's parsers do beyond them: skipping white space, taking a plus sign, and
 * turning out-of-range input into infinity, zero or a clamped integer. The parsers set end to
 * where reading stopped, or to the start of the text on failure. The formatters return the length
 * written and leave an empty string when the text does not fit.
 */
#include "vm/Number_Text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool IsDigitIn(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    if (base == 16)
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

// Decimal magnitude of the number that from_chars matched but could not represent: tells an
// overflow (infinity) from an underflow (zero).
bool SpanOverflows(const char* first, const char* last)
{
    long exponent = 0;
    long leadingPosition = 0; // position of the first non-zero digit relative to the point
    bool seenNonZero = false;
    bool afterPoint = false;
    long digitsBeforePoint = 0;
    long zerosAfterPoint = 0;
    const char* p = first;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            continue;
        // Leading zeros are no significant digits, but each one after the point puts the first
        // non-zero digit a place lower.
        if (!seenNonZero && *p == '0') {
            if (afterPoint)
                ++zerosAfterPoint;
            continue;
        }
        if (!seenNonZero) {
            seenNonZero = true;
            leadingPosition = afterPoint ? -zerosAfterPoint : 0;
        }
        if (!afterPoint)
            ++digitsBeforePoint;
    }
    if (p < last) {
        ++p;
        bool negative = false;
        if (p < last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        for (; p < last && *p >= '0' && *p <= '9'; ++p) {
            // Stops growing at 100000 or above, far beyond the range of a double, so a very long
            // exponent cannot overflow the long.
            if (exponent < 100000)
                exponent = exponent * 10 + (*p - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    // The sum places the leading digit: 12e400 gives 0 + 2 + 400, an overflow, while 0.0012e-400
    // gives -2 + 0 - 400, an underflow.
    return leadingPosition + digitsBeforePoint + exponent > 0;
}

// Leading white space as the C library's number parsers skip it (the "C" locale's set).
const char* SkipSpace(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    return p;
}

const char* SkipSign(const char* p, bool* negative)
{
    p = SkipSpace(p);
    *negative = *p == '-';
    return (*p == '+' || *p == '-') ? p + 1 : p;
}

} // namespace

int64_t TruncToInt64(double d)
{
    // 2^63 as a double; everything at or above it, below -2^63, or NaN has no 64-bit value.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isnan(d) || d >= kLimit || d < -kLimit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// The bounds are open and one unit beyond the range at the low end, so -2147483648.5 still
// converts, to -2147483648. The negated test also catches NaN, for which both comparisons are
// false.
int32_t TruncToInt32(double d)
{
    // Anything that truncates into the range converts; the rest has no 32-bit value.
    if (!(d > -2147483649.0 && d < 2147483648.0))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

bool ParseDecimalPrefix(const char* text, double* out, const char** end)
{
    *end = text;
    if (text == nullptr)
        return false;
    bool negative = false;
    const char* p = SkipSign(text, &negative);
    // from_chars takes no '+', and a second sign is no number.
    if (*p == '+' || *p == '-')
        return false;
    const char* last = p + std::strlen(p);
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(p, last, value, std::chars_format::general);
    if (ptr == p)
        return false;
    // from_chars leaves value unchanged when the number is out of range, but ptr still marks the
    // end of the match, so the matched text decides between infinity and zero.
    if (ec == std::errc::result_out_of_range)
        value = SpanOverflows(p, ptr) ? std::numeric_limits<double>::infinity() : 0.0;
    *out = negative ? -value : value;
    *end = ptr;
    return true;
}

bool ParseIntegerPrefix(const char* text, int base, int64_t* out, const char** end)
{
    *end = text;
    if (text == nullptr)
        return false;
    bool negative = false;
    const char* p = SkipSign(text, &negative);
    // The prefix is skipped only when a hex digit follows: "0x1F" gives 31, while "0xg" gives 0
    // and end points at the x.
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsDigitIn(p[2], 16))
        p += 2;
    if (!IsDigitIn(*p, base))
        return false;
    // Accumulate the magnitude with saturation, as strtoll clamps.
    uint64_t magnitude = 0;
    bool saturated = false;
    for (; IsDigitIn(*p, base); ++p) {
        // Setting bit 0x20 turns an upper-case letter into its lower-case form, so 'F' and 'f'
        // both give 15.
        const int digit = (*p <= '9') ? *p - '0' : ((*p | 0x20) - 'a' + 10);
        // Tested before multiplying, so magnitude never wraps. The loop goes on after saturation
        // so that end still lands behind the last digit.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - uint64_t(digit)) / uint64_t(base))
            saturated = true;
        else
            magnitude = magnitude * uint64_t(base) + uint64_t(digit);
    }
    constexpr uint64_t kMaxPositive = uint64_t(std::numeric_limits<int64_t>::max());
    if (negative) {
        // The negative side reaches one further: a magnitude of 2^63 is allowed, and the unsigned
        // 0 - magnitude gives the bits of the lowest 64-bit value.
        if (saturated || magnitude > kMaxPositive + 1)
            *out = std::numeric_limits<int64_t>::min();
        else
            *out = static_cast<int64_t>(0 - magnitude);
    } else {
        *out = (saturated || magnitude > kMaxPositive) ? std::numeric_limits<int64_t>::max()
                                                       : static_cast<int64_t>(magnitude);
    }
    *end = p;
    return true;
}

size_t FormatFixed(char* buffer, size_t size, double d, int decimals)
{
    if (size == 0)
        return 0;
    // One byte is held back for the terminator. Text that does not fit is dropped and not cut
    // short: 1234.5 with one decimal has 6 characters and needs a size of 7.
    auto [ptr, ec] = std::to_chars(buffer, buffer + size - 1, d, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        buffer[0] = '\0';
        return 0;
    }
    *ptr = '\0';
    return size_t(ptr - buffer);
}

size_t FormatInt64(char* buffer, size_t size, int64_t value)
{
    if (size == 0)
        return 0;
    // With a size of 4, -12 fits exactly, while 1234 fails and gives an empty string.
    auto [ptr, ec] = std::to_chars(buffer, buffer + size - 1, value);
    if (ec != std::errc()) {
        buffer[0] = '\0';
        return 0;
    }
    *ptr = '\0';
    return size_t(ptr - buffer);
}
