#pragma once
// The runner's JSON grammar as a stream of events, for builders that make their own containers
// straight from the text (a parse into a tree and a copy out of it costs twice the memory traffic).
// A sink receives, in text order:
//   bool StartObject(); bool Key(std::string_view); bool EndObject();
//   bool StartArray(); bool EndArray();
//   bool Null(); bool Bool(bool); bool Int(int32_t); bool Double(double);
//   bool String(std::string_view);
// Returning false from any of them stops the read, which then fails. Texts handed to Key and
// String live only for the call.
#include "core/Hex_Digit.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Nesting deeper than this fails a parse rather than exhausting the stack.
constexpr int kJsonMaxDepth = 512;

namespace json_detail {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Escapes after the first: the caller has copied the plain run before p. At the backslash; on
// success past the closing quote.
bool ReadEscapedString(const char*& p, const char* end, std::string& out);

// A number literal from p: an integer when it has neither point nor exponent and fits in 32
// bits, else a double (out-of-range literals give an infinity or zero, as strtod does).
bool ReadNumber(const char*& p, const char* end, bool* isInt, int32_t* integer, double* number);

template <class Sink> struct Reader
{
    const char* p;
    const char* end;
    Sink& sink;
    std::string scratch;

    void SkipSpace()
    {
        while (p < end && IsSpace(*p))
            ++p;
    }
    bool Literal(const char* word, size_t n)
    {
        if (static_cast<size_t>(end - p) < n || memcmp(p, word, n) != 0)
            return false;
        p += n;
        return true;
    }

    // At the opening quote. Raw control bytes are taken as they are: texts that json_decode wraps
    // as strings are inserted unescaped. A text without escapes is handed over in place.
    bool String(std::string_view* out)
    {
        const char* run = ++p;
        while (p < end && *p != '"' && *p != '\\' && *p != '\0')
            ++p;
        if (p >= end || *p == '\0')
            return false;
        if (*p == '"') {
            *out = std::string_view(run, static_cast<size_t>(p - run));
            ++p;
            return true;
        }
        scratch.assign(run, static_cast<size_t>(p - run));
        if (!ReadEscapedString(p, end, scratch))
            return false;
        *out = scratch;
        return true;
    }

    bool Value(int depth)
    {
        SkipSpace();
        if (p >= end)
            return false;
        switch (*p) {
        case '{': {
            if (depth >= kJsonMaxDepth)
                return false;
            ++p;
            if (!sink.StartObject())
                return false;
            SkipSpace();
            if (p < end && *p == '}') {
                ++p;
                return sink.EndObject();
            }
            for (;;) {
                SkipSpace();
                if (p >= end || *p != '"')
                    return false;
                std::string_view key;
                if (!String(&key) || !sink.Key(key))
                    return false;
                SkipSpace();
                if (p >= end || *p != ':')
                    return false;
                ++p;
                if (!Value(depth + 1))
                    return false;
                SkipSpace();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == '}') {
                    ++p;
                    return sink.EndObject();
                }
                return false;
            }
        }
        case '[': {
            if (depth >= kJsonMaxDepth)
                return false;
            ++p;
            if (!sink.StartArray())
                return false;
            SkipSpace();
            if (p < end && *p == ']') {
                ++p;
                return sink.EndArray();
            }
            for (;;) {
                if (!Value(depth + 1))
                    return false;
                SkipSpace();
                if (p < end && *p == ',') {
                    ++p;
                    continue;
                }
                if (p < end && *p == ']') {
                    ++p;
                    return sink.EndArray();
                }
                return false;
            }
        }
        case '"': {
            std::string_view text;
            return String(&text) && sink.String(text);
        }
        case 't': return Literal("true", 4) && sink.Bool(true);
        case 'f': return Literal("false", 5) && sink.Bool(false);
        case 'n': return Literal("null", 4) && sink.Null();
        default: {
            bool isInt = false;
            int32_t integer = 0;
            double number = 0.0;
            if (!ReadNumber(p, end, &isInt, &integer, &number))
                return false;
            return isInt ? sink.Int(integer) : sink.Double(number);
        }
        }
    }
};

} // namespace json_detail

// Reads one JSON value, surrounded by nothing but white space, into the sink. False for malformed
// text or when the sink refused an event.
template <class Sink> bool Json_Read(std::string_view text, Sink& sink)
{
    json_detail::Reader<Sink> reader{text.data(), text.data() + text.size(), sink, {}};
    if (!reader.Value(0))
        return false;
    reader.SkipSpace();
    return reader.p == reader.end;
}
