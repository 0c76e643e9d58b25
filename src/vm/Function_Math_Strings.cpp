// Text built-ins. Script strings are UTF-8 and every position they take or give counts code
// points from 1; only the three byte built-ins count bytes.
#include "core/User_Locale.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Math_Routines.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"
#include "vm/UTF8.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <wctype.h>

namespace {

using Args = RValue*;

// Scripts can ask for texts of any size; a result past this many bytes is refused as an
// allocation failure rather than taking the process down.
constexpr uint64_t kMaxResultBytes = 0x7fffffff;

// Reads an argument as text and turns a null pointer into the empty text, so callers can walk to
// the terminator without a null check of their own.
const char* TextArg(Args a, int index)
{
    const char* text = ZqGS(a, index);
    return text != nullptr ? text : "";
}

void Number(RValue& result, double d)
{
    RValue_SetReal(&result, d);
}

// A single character from 1 to 127 takes its string from RefString_Char instead of going through
// RValue_SetString. Because that path writes the fields itself, it has to free the old value of
// result first. The test text[0] > 0 sends the empty text down the ordinary path.
void Text(RValue& result, const char* text)
{
    if (text != nullptr && text[0] > 0 && text[1] == '\0') {
        RValue_Free(&result);
        result.pRefString = RefString_Char(static_cast<unsigned char>(text[0]));
        result.kind = VALUE_STRING;
        return;
    }
    RValue_SetString(&result, text);
}

// Goes through c_str(), so a zero byte inside text would end the result there.
void Text(RValue& result, const std::string& text)
{
    RValue_SetString(&result, text.c_str());
}

// The position after skipping count code points (stopping at the end of the text).
const char* Skip(const char* text, int64_t count)
{
    while (count-- > 0 && *text != '\0')
        UTF8_Decode(text);
    return text;
}

// Bytes of the first count code points of text.
size_t SpanBytes(const char* text, int64_t count)
{
    // The distance in bytes, not code points: for a text starting with a two-byte letter, a count
    // of 1 gives 2.
    return static_cast<size_t>(Skip(text, count) - text);
}

// Code points to skip for a position argument counted from 1.
int64_t SkipFor(int32_t index)
{
    // Position 3 skips 2 code points. Positions of 0 and below act as position 1.
    return index > 1 ? int64_t(index) - 1 : 0;
}

bool StartsWith(const char* text, const char* prefix, size_t prefixBytes)
{
    // strncmp stops at a terminator, so a text shorter than the prefix is simply a mismatch and is
    // not read past its end. With prefixBytes of 0 everything matches, which is why the searches
    // and Replace test for an empty substring first.
    return std::strncmp(text, prefix, prefixBytes) == 0;
}

void F_StringLength(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Takes the cheapest way to count: an ASCII string has one byte per code point, so its stored
    // length is the answer. Other strings are counted within their stored length, and values that
    // are not strings are converted to text first.
    const RefString* s = RValue_Kind(&a[0]) == VALUE_STRING ? a[0].pRefString : nullptr;
    if (s != nullptr && RefString_IsAscii(s))
        Number(r, s->m_length);
    else if (s != nullptr && s->m_pString != nullptr)
        Number(r, UTF8_LengthBounded(s->m_pString, size_t(s->m_length)));
    else
        Number(r, UTF8_Length(TextArg(a, 0)));
}
void F_StringByteLength(RValue& r, CInstance*, CInstance*, int, Args a)
{
    Number(r, static_cast<double>(std::strlen(TextArg(a, 0))));
}

void F_StringCharAt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    // A position past the end leaves at on the terminator, where SpanBytes gives 0 and the result
    // is the empty text.
    const char* at = Skip(text, SkipFor(ZqGI32(a, 1)));
    Text(r, std::string(at, SpanBytes(at, 1)));
}

void F_StringOrdAt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    const char* at = Skip(text, SkipFor(ZqGI32(a, 1)));
    // The end of the text is tested before decoding, so a position past it answers -1 rather than
    // a code point.
    Number(r, *at == '\0' ? -1.0 : static_cast<double>(UTF8_Decode(at)));
}

void F_StringByteAt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    int32_t index = ZqGI32(a, 1);
    size_t length = std::strlen(text);
    // An empty text has no byte to give: it answers 0.
    Number(r, 0.0);
    if (length == 0)
        return;
    // Positions are held inside the text: in "abc", position 10 becomes min(9, 2) = 2 and reads
    // 'c', while 0 and negative positions read 'a'. The subtraction needs the empty case to be
    // gone already, as length - 1 would wrap.
    size_t position = std::min(static_cast<size_t>(SkipFor(index)), length - 1);
    Number(r, static_cast<unsigned char>(text[position]));
}

void F_StringSetByteAt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    std::string text = TextArg(a, 0);
    // Widened before subtracting, so the lowest 32-bit index cannot overflow. Unlike
    // string_byte_at, an index outside the text is an error here and is not clamped.
    int64_t position = int64_t(ZqGI32(a, 1)) - 1;
    int32_t byte = ZqGI32(a, 2);
    if (position < 0 || position >= static_cast<int64_t>(text.size())) {
        RuntimeError("string_set_byte_at : index beyond end of string");
        return;
    }
    // Only the low eight bits are stored, so 321 writes 65. The byte replaces one byte of the text
    // even inside a multi-byte code point.
    text[static_cast<size_t>(position)] = static_cast<char>(byte & 0xff);
    Text(r, text.c_str()); // a byte of 0 ends the text there
}

void F_StringCopy(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    const char* from = Skip(text, SkipFor(ZqGI32(a, 1)));
    int32_t count = ZqGI32(a, 2);
    // A count past the end stops at the end, and a negative one copies nothing. From "hello",
    // position 2 and count 3 give "ell".
    Text(r, std::string(from, SpanBytes(from, std::max(count, 0))));
}

void F_StringDelete(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    int64_t index = int64_t(ZqGI32(a, 1)) - 1;
    int32_t count = ZqGI32(a, 2);
    // Positions outside the text return it unchanged. Position 0 is not taken as 1 here, so this
    // does not use SkipFor.
    if (count <= 0 || index < 0 || index >= UTF8_Length(text)) {
        Text(r, text);
        return;
    }
    const char* from = Skip(text, index);
    // Skip stops at the terminator, so a count past the end removes the whole tail. For "hello"
    // with position 2 and count 3, from is at "ello" and to at "o", which gives "ho".
    const char* to = Skip(from, count);
    Text(r, std::string(text, from) + to);
}

void F_StringInsert(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* insert = TextArg(a, 0);
    const char* text = TextArg(a, 1);
    // Positions of 1 and below insert in front, and a position past the end appends.
    const char* at = Skip(text, SkipFor(ZqGI32(a, 2)));
    Text(r, std::string(text, at) + insert + at);
}

// Position (from 1) of the first match at or after the code point skip positions in; 0 for none.
int FindFrom(const char* sub, const char* text, int64_t skip)
{
    size_t subBytes = std::strlen(sub);
    if (subBytes == 0 || *text == '\0')
        return 0;
    // A skip past the end lands on the terminator, so the loop does not run and the answer is 0.
    const char* p = Skip(text, skip);
    for (int64_t position = skip + 1; *p != '\0'; ++position) {
        if (StartsWith(p, sub, subBytes))
            return static_cast<int>(position);
        // Advances by a whole code point, which keeps position in step with p whatever the byte
        // widths.
        UTF8_Decode(p);
    }
    return 0;
}

// Position of the last match starting at or before position last (from 1); 0 for none.
int FindLastFrom(const char* sub, const char* text, int64_t last)
{
    size_t subBytes = std::strlen(sub);
    if (subBytes == 0 || *text == '\0' || last < 1)
        return 0;
    // UTF-8 is walked forward and the latest match kept: "ab" in "abab" with last 4 sets found to
    // 1, then 3.
    int found = 0;
    const char* p = text;
    for (int64_t position = 1; position <= last && *p != '\0'; ++position) {
        if (StartsWith(p, sub, subBytes))
            found = static_cast<int>(position);
        UTF8_Decode(p);
    }
    return found;
}

void F_StringPos(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* sub = TextArg(a, 0);
    Number(r, FindFrom(sub, TextArg(a, 1), 0));
}

void F_StringPosExt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* sub = TextArg(a, 0);
    const char* text = TextArg(a, 1);
    // The start is used as the number of code points to skip, without SkipFor. Passing the
    // previous match therefore continues after it: "a" in "aba" with start 1 finds position 3.
    Number(r, FindFrom(sub, text, std::max(ZqGI32(a, 2), 0)));
}

void F_StringLastPos(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* sub = TextArg(a, 0);
    const char* text = TextArg(a, 1);
    Number(r, FindLastFrom(sub, text, UTF8_Length(text)));
}

void F_StringLastPosExt(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* sub = TextArg(a, 0);
    const char* text = TextArg(a, 1);
    int32_t start = ZqGI32(a, 2);
    // The last position where sub still fits: for "lo" in "hello" it is 5 - 2 + 1 = 4. Below 1
    // means sub is longer than the text.
    int64_t lastFit = int64_t(UTF8_Length(text)) - UTF8_Length(sub) + 1;
    Number(r, 0.0);
    if (start < 0 || lastFit < 1)
        return;
    // A start of 0 searches from the first position, as 1 does.
    Number(r, FindLastFrom(sub, text, std::min<int64_t>(std::max(start, 1), lastFit)));
}

void F_StringCount(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* sub = TextArg(a, 0);
    const char* text = TextArg(a, 1);
    size_t subBytes = std::strlen(sub);
    double count = 0;
    // Moves one code point after a match too, so overlapping matches count: "aa" occurs 3 times in
    // "aaaa".
    for (const char* p = text; *p != '\0'; UTF8_Decode(p))
        if (StartsWith(p, sub, subBytes))
            ++count;
    Number(r, count);
}

void Replace(RValue& r, Args a, bool all)
{
    const char* text = TextArg(a, 0);
    const char* sub = TextArg(a, 1);
    const char* with = TextArg(a, 2);
    size_t subBytes = std::strlen(sub);
    // An empty substring would match everywhere and move p by 0 bytes, so the loop below would not
    // end.
    if (subBytes == 0) {
        Text(r, text);
        return;
    }
    std::string out;
    out.reserve(std::strlen(text) + std::strlen(text) / 2);
    const char* p = text;
    while (*p != '\0') {
        if (StartsWith(p, sub, subBytes)) {
            out += with;
            // Continues behind the match in the source text, so inserted text is not searched
            // again: replacing all "aa" in "aaa" with "b" gives "ba".
            p += subBytes;
            if (!all)
                break;
        } else {
            const char* next = p;
            UTF8_Decode(next);
            out.append(p, next);
            p = next;
        }
    }
    // After a single replacement this adds the untouched rest; after a full walk p is at the
    // terminator and adds nothing.
    out += p;
    Text(r, out);
}

void F_StringReplace(RValue& r, CInstance*, CInstance*, int, Args a) { Replace(r, a, false); }
void F_StringReplaceAll(RValue& r, CInstance*, CInstance*, int, Args a) { Replace(r, a, true); }

void F_StringRepeat(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    int32_t count = ZqGI32(a, 1);
    size_t bytes = std::strlen(text);
    if (count <= 0 || bytes == 0) {
        Text(r, "");
        return;
    }
    // Multiplied in 64 bits so the size test sees the true product: 10 bytes repeated 300000000
    // times is 3000000000, over the limit, and is refused before anything is reserved.
    uint64_t total = uint64_t(bytes) * uint64_t(count);
    if (total > kMaxResultBytes) {
        RuntimeError("Memory allocation failed: Attempting to allocate %llu bytes\n",
                     static_cast<unsigned long long>(total + 1));
        return;
    }
    std::string out;
    out.reserve(static_cast<size_t>(total));
    for (int32_t i = 0; i < count; ++i)
        out += text;
    Text(r, out);
}

// Decodes, maps and encodes again one code point at a time, changing only those the user's locale
// classes as the opposite case. A mapped letter may take a different number of bytes, so the
// reserved size is just a starting guess.
template <bool Upper> void ChangeCase(RValue& r, Args a)
{
    const char* text = TextArg(a, 0);
    locale_t locale = UserLocale();
    std::string out;
    out.reserve(std::strlen(text));
    for (const char* p = text; *p != '\0';) {
        uint32_t c = UTF8_Decode(p);
        // The case tables are 16-bit: code points above U+FFFF pass unchanged.
        if (c <= 0xFFFF) {
            wint_t w = static_cast<wint_t>(c);
            if (Upper ? iswlower_l(w, locale) : iswupper_l(w, locale))
                c = static_cast<uint32_t>(Upper ? towupper_l(w, locale) : towlower_l(w, locale)) & 0xFFFF;
        }
        char buffer[4];
        char* cursor = buffer;
        UTF8_Encode(cursor, c);
        out.append(buffer, cursor);
    }
    Text(r, out);
}

void F_StringLower(RValue& r, CInstance*, CInstance*, int, Args a) { ChangeCase<false>(r, a); }
void F_StringUpper(RValue& r, CInstance*, CInstance*, int, Args a) { ChangeCase<true>(r, a); }

// ASCII letters only; accented and other letters do not count.
bool IsLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Every code point kept is ASCII, so the cast to one char loses nothing. Digits of "a1b2" are
// "12".
template <bool Letters, bool Digits> void Keep(RValue& r, Args a)
{
    std::string out;
    for (const char* p = TextArg(a, 0); *p != '\0';) {
        uint32_t c = UTF8_Decode(p);
        if ((Letters && IsLetter(c)) || (Digits && IsDigit(c)))
            out += static_cast<char>(c);
    }
    Text(r, out);
}

void F_StringLetters(RValue& r, CInstance*, CInstance*, int, Args a) { Keep<true, false>(r, a); }
void F_StringDigits(RValue& r, CInstance*, CInstance*, int, Args a) { Keep<false, true>(r, a); }
void F_StringLettersDigits(RValue& r, CInstance*, CInstance*, int, Args a) { Keep<true, true>(r, a); }

void F_StringFormat(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Text is handed back as it is; the width and decimals are ignored.
    if (RValue_Kind(&a[0]) == VALUE_STRING) {
        RValue_Assign(&r, &a[0]);
        return;
    }
    double value = ZqGR(a, 0);
    int64_t total = std::max(ZqGI32(a, 1), 0);
    int64_t decimals = std::max(ZqGI32(a, 2), 0);
    // The first argument counts places before the point, so the decimals and the point are added:
    // 5 and 2 give a width of 8, the format "%8.2f", and 3.14159 becomes "3.14" behind four
    // spaces.
    int64_t width = total + (decimals > 0 ? decimals + 1 : 0);
    // The text has 255 characters at most; a wider field or more decimals could only add
    // characters that are cut anyway.
    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(std::min<int64_t>(width, 255)),
                  static_cast<int>(std::min<int64_t>(decimals, 255)));
    char out[256];
    if (std::snprintf(out, sizeof out, format, value) < 0)
        out[0] = '\0';
    Text(r, out);
}

void F_StringHashToNewline(RValue& r, CInstance*, CInstance*, int, Args a)
{
    std::string out;
    uint32_t previous = 0;
    for (const char* p = TextArg(a, 0); *p != '\0';) {
        const char* start = p;
        uint32_t c = UTF8_Decode(p);
        // A '#' right after a backslash stays, and so does the backslash, since both are copied
        // through.
        if (c == '#' && previous != '\\')
            out += "\r\n";
        else
            out.append(start, p);
        previous = c;
    }
    Text(r, out);
}

void F_Chr(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Room for the longest UTF-8 sequence, four bytes, and a terminator. Code point 0 gives the
    // empty text.
    char buffer[5] = {};
    char* cursor = buffer;
    UTF8_Encode(cursor, static_cast<uint32_t>(ZqGI32(a, 0)));
    Text(r, buffer);
}

void F_AnsiChar(RValue& r, CInstance*, CInstance*, int, Args a)
{
    // Keeps the low eight bits as one raw byte, with no UTF-8 encoding, unlike chr.
    char buffer[2] = {static_cast<char>(ZqGI32(a, 0) & 0xff), '\0'};
    Text(r, buffer);
}

void F_Ord(RValue& r, CInstance*, CInstance*, int, Args a)
{
    const char* text = TextArg(a, 0);
    Number(r, static_cast<double>(UTF8_Decode(text)));
}

// Pairs each script name with its routine; Math_StringRoutines hands out only what is listed here.
constexpr BuiltinRoutine kRoutines[] = {
    {"string_format", F_StringFormat}, {"chr", F_Chr, kPure}, {"ansi_char", F_AnsiChar, kPure}, {"ord", F_Ord},
    {"string_length", F_StringLength}, {"string_pos", F_StringPos}, {"string_pos_ext", F_StringPosExt},
    {"string_last_pos", F_StringLastPos}, {"string_last_pos_ext", F_StringLastPosExt},
    {"string_copy", F_StringCopy}, {"string_char_at", F_StringCharAt}, {"string_ord_at", F_StringOrdAt},
    {"string_byte_length", F_StringByteLength}, {"string_byte_at", F_StringByteAt},
    {"string_set_byte_at", F_StringSetByteAt}, {"string_delete", F_StringDelete},
    {"string_insert", F_StringInsert}, {"string_lower", F_StringLower}, {"string_upper", F_StringUpper},
    {"string_repeat", F_StringRepeat}, {"string_letters", F_StringLetters}, {"string_digits", F_StringDigits},
    {"string_lettersdigits", F_StringLettersDigits}, {"string_replace", F_StringReplace},
    {"string_replace_all", F_StringReplaceAll}, {"string_count", F_StringCount},
    {"string_hash_to_newline", F_StringHashToNewline},
};

} // namespace

BuiltinRoutines Math_StringRoutines()
{
    return kRoutines;
}
