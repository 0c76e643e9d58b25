/*
 * Turns a text into code points and cuts them into zero-ended lines inside that same array, so a
 * line is only a pointer and nothing is copied per line. Decoding always leaves a 0 after the last
 * code point, which lets the splitter read and overwrite the position just past the text. Wrapping
 * measures with the active font, so a caller selects its font before splitting.
 */
#include "draw/Text_Lines.h"

#include "draw/Font_Class.h"
#include "draw/Text_State.h"
#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "data/Support_Text.h"
#include "vm/RValue.h"
#include "vm/RuntimeError.h"
#include "vm/UTF8.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kCR = 13;
constexpr uint32_t kLF = 10;

bool IsBreak(uint32_t c)
{
    return c == kCR || c == kLF;
}

// A CR directly after a line ended by LF, or an LF after CR, belongs to that line's ending.
bool Pairs(uint32_t terminator, uint32_t c)
{
    return (terminator == kCR && c == kLF) || (terminator == kLF && c == kCR);
}

void ReportUnfit(const char* text, int32_t width)
{
    char* stack = BuildCallStackText();
    g_pErrorConsole->Printf("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, width,
                            stack != nullptr ? stack : "");
    StringFree(stack);
}

} // namespace

// The terminating 0 counts as a space, so a scan for the end of a word also stops there. The
// non-breaking spaces 0xA0, 0x2007 and 0x202F are left out.
bool Text_IsSpace(uint32_t c)
{
    if (c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E)
        return true;
    if ((c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D))
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

int32_t Utf32Length(const uint32_t* text)
{
    int32_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

int32_t Text_Decode(const char* text, TStringList& list)
{
    list.Clear();
    if (text == nullptr)
        return 0;
    // Version-2 data keeps "#" as a character, so its text is decoded where it lies.
    std::string copy;
    const char* cursor = text;
    if (!g_IsVersion2Data) {
        copy = text;
        ConvertOldNewlines(copy.data());
        cursor = copy.c_str();
    }
    // The byte length is an upper bound for the code points, provided each UTF8_Decode call moves
    // the cursor by at least one byte. A two-byte character first reserves 3 entries and ends with
    // 2: its code and the 0.
    list.codes.resize(std::strlen(cursor) + 1);
    size_t n = 0;
    while (*cursor != '\0')
        list.codes[n++] = UTF8_Decode(cursor);
    list.codes[n] = 0;
    list.codes.resize(n + 1);
    return int32_t(n);
}

void TextSplitLines(const char* text, int32_t width, TStringList& list)
{
    const int32_t n = Text_Decode(text, list);
    if (n == 0)
        return;
    CFontTQ* font = Text_ActiveFont();
    uint32_t* c = list.codes.data();
    const bool wrap = width >= 0;
    int32_t s = 0;
    // Holds the character that ended the previous line. In "a", CR, LF, "b" the CR ends the first
    // line, and the LF is then skipped rather than making an empty one. Two LFs in a row do not
    // pair and keep the blank line.
    uint32_t t = c[0];
    while (s < n) {
        int32_t i = s;
        if (!wrap) {
            while (i < n && !IsBreak(c[i]))
                ++i;
            if (i == s && i < n && Pairs(t, c[i])) {
                s = i + 1;
                continue;
            }
            t = c[i];
            c[i] = 0;
            list.lines.push_back(TStringLine{c + s});
            s = i + 1;
            continue;
        }
        // Leading spaces are not measured but stay in the line.
        while (i < n && c[i] == ' ')
            ++i;
        const int32_t measureStart = i;
        int32_t sum = 0;
        while (i < n && sum < width && !IsBreak(c[i])) {
            sum += font != nullptr ? font->GlyphShift(c[i]) : 0;
            ++i;
        }
        if (i != measureStart)
            t = c[i];
        if (i == s && i < n && Pairs(t, c[i])) {
            s = i + 1;
            continue;
        }
        // The loop stops once the sum reaches the width, so the last character may have overshot.
        // With advances of 10 and width 25 it stops at 30 after three characters and gives one
        // back; at width 20 both characters stay.
        if (sum > width)
            --i;
        int32_t end = i;
        if (i < n && IsBreak(c[i])) {
            end = i;
        } else if (i == s) {
            // Not even one character fits, so continuing would never advance. Lines already split
            // stay in the list.
            ReportUnfit(text, width);
            return;
        } else if (i != n && !Text_IsSpace(c[i])) {
            // The cut fell inside a word, so it moves back to the last space. "hello world" with
            // room for 8 characters stops at the r and goes back to index 5, giving "hello" and
            // restarting at the w.
            int32_t back = i - 1;
            while (back > s && c[back] != ' ')
                --back;
            if (back > s) {
                end = back;
            } else {
                // A word wider than the width stays whole.
                end = i;
                while (end < n && !Text_IsSpace(c[end]))
                    ++end;
            }
        }
        // Trailing spaces are dropped from the line, except when it holds nothing else.
        int32_t trimmed = end;
        while (trimmed > s && Text_IsSpace(c[trimmed - 1]))
            --trimmed;
        if (trimmed == s)
            trimmed = end;
        c[trimmed] = 0;
        list.lines.push_back(TStringLine{c + s});
        s = end + 1;
    }
}
