/*
 * Converts numbers and quoted strings to text and back. The parsers take the whole text or return
 * nothing, so trailing characters are an error and not ignored. ParseUnsigned64 is the base for
 * ParseInteger and for the \x escapes of ParseQuoted, while the Format functions test their own
 * output by parsing it.
 */
#include "TextLiterals.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tools {

std::optional<uint64_t> ParseUnsigned64(std::string_view text)
{
    int base = 10;
    // A bare "0x" keeps its prefix and is then rejected, because decimal parsing stops at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<int64_t> ParseInteger(std::string_view text, int64_t min, int64_t max)
{
    bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        text.remove_prefix(1);
    // The sign is already gone, so "-0x10" gives -16, and a second sign fails here because
    // from_chars takes none for unsigned values.
    auto magnitude = ParseUnsigned64(text);
    if (!magnitude)
        return std::nullopt;
    if (negative) {
        if (*magnitude > uint64_t(INT64_MAX) + 1)
            return std::nullopt;
        // The magnitude 2^63 does not fit int64_t, so it can't be converted and negated; it maps
        // straight to INT64_MIN.
        int64_t v = *magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(*magnitude);
        if (v < min)
            return std::nullopt;
        return v;
    }
    if (*magnitude > uint64_t(INT64_MAX) || static_cast<int64_t>(*magnitude) > max)
        return std::nullopt;
    return static_cast<int64_t>(*magnitude);
}

std::optional<double> ParseDouble(std::string_view text)
{
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string copy(text);
    if (copy.empty())
        return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

std::string FormatDouble(double value)
{
    char buffer[64];
    // Adds digits until the text reads back equal: 0.25 fails with one digit and stops at two. 17
    // digits are enough for any double. NaN equals nothing, itself included, so it leaves the loop
    // at once.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::isnan(value) || std::strtod(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

std::string FormatFloat(float value)
{
    char buffer[64];
    // Nine digits are enough for a float. Reading back with strtof lets 0.1f stop at "0.1" instead
    // of spelling out the digits of the widened double.
    for (int precision = 1; precision <= 9; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, static_cast<double>(value));
        if (std::isnan(value) || std::strtof(buffer, nullptr) == value)
            break;
    }
    return buffer;
}

std::optional<std::string> ParseQuoted(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return std::nullopt;
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            if (c == '"')
                return std::nullopt;
            out += c;
            continue;
        }
        // A backslash at the end has nothing to escape. This also catches a text whose closing
        // quote was itself escaped.
        if (++i >= text.size())
            return std::nullopt;
        switch (text[i]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        case 'x': {
            // Exactly two digits are needed after the x. The index ends on the second one, and the
            // loop steps past it: \x41 gives 'A'.
            if (i + 2 >= text.size())
                return std::nullopt;
            auto byte = ParseUnsigned64(std::string("0x") + std::string(text.substr(i + 1, 2)));
            if (!byte || *byte == 0)
                return std::nullopt;
            out += static_cast<char>(*byte);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up are not taken for control characters and pass through
    // unchanged, which keeps UTF-8 intact.
    for (unsigned char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
                out += buffer;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Hex32(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08x", value);
    return buffer;
}

} // namespace tools
