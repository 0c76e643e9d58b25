#pragma once
// Splitting a text into the lines that are drawn: old-data "#" line breaks, CR/LF pairs and
// wrapping at a width in the active font's advances.
#include <cstdint>
#include <vector>

struct TStringLine
{
    uint32_t* text = nullptr; // into the list's code points, ended by a 0
    float x = 0;              // block layout only
    float y = 0;
    float extraPerSpace = 0;
    float width = 0;
    bool paragraphEnd = false;
    int32_t words = 0;
};

struct TStringList
{
    std::vector<TStringLine> lines;
    std::vector<uint32_t> codes; // the decoded text the lines point into

    void Clear()
    {
        lines.clear();
        codes.clear();
    }
    int32_t Count() const { return int32_t(lines.size()); }
};

bool Text_IsSpace(uint32_t c);
int32_t Utf32Length(const uint32_t* text);

// Decodes the text (with the old "#" newlines for data before version 2) into the list's code
// points; answers their number.
int32_t Text_Decode(const char* text, TStringList& list);

// A negative width does not wrap. Lines that cannot be wrapped (the first character wider than
// the width) are reported and end the split.
void TextSplitLines(const char* text, int32_t width, TStringList& list);
