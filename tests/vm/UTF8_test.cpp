#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/UTF8.h"

namespace {

std::vector<uint32_t> DecodeAll(const std::string& text)
{
    std::vector<uint32_t> out;
    const char* cursor = text.c_str();
    while (*cursor != 0)
        out.push_back(UTF8_Decode(cursor));
    return out;
}

std::string Encode(uint32_t cp)
{
    char buffer[8] = {};
    char* cursor = buffer;
    UTF8_Encode(cursor, cp);
    return std::string(buffer, size_t(cursor - buffer));
}

TEST(UTF8, EncodeDecodeRoundTripAcrossSequenceLengths)
{
    for (uint32_t cp : {0x41u, 0x7Fu, 0x80u, 0xE9u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        const std::string bytes = Encode(cp);
        EXPECT_EQ(int(bytes.size()), UTF8_EncodedLength(cp)) << cp;
        EXPECT_EQ(DecodeAll(bytes), std::vector<uint32_t>{cp}) << cp;
    }
    EXPECT_EQ(Encode(233), "\xC3\xA9");
}

TEST(UTF8, TruncatedSequencesStopAtTheTerminator)
{
    // Each lead byte promises more bytes than the text holds.
    for (const char* text : {"\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xF0", "a\xE2"}) {
        const std::string s(text);
        const char* cursor = s.c_str();
        uint32_t last = 0;
        while (*cursor != 0)
            last = UTF8_Decode(cursor);
        EXPECT_EQ(last, UTF8_Replacement) << s;
        EXPECT_EQ(cursor, s.c_str() + s.size()) << s;
    }
    // At the terminator the decoder stays put.
    const char* end = "";
    EXPECT_EQ(UTF8_Decode(end), 0u);
    EXPECT_EQ(*end, '\0');
}

TEST(UTF8, MalformedBytesAreDecodedWithoutValidation)
{
    // A stray continuation byte as lead starts a two-byte sequence; the next byte is taken as is.
    EXPECT_EQ(DecodeAll("\x80\x41"), std::vector<uint32_t>{0x01});
    // Overlong two-byte encoding of '/' decodes to '/'.
    EXPECT_EQ(DecodeAll("\xC0\xAF"), std::vector<uint32_t>{0x2F});
}

TEST(UTF8, LengthCountsCodePointsAndNeverOverruns)
{
    EXPECT_EQ(UTF8_Length(nullptr), 0);
    EXPECT_EQ(UTF8_Length(""), 0);
    EXPECT_EQ(UTF8_Length("abc"), 3);
    EXPECT_EQ(UTF8_Length("\xC3\xA9t\xC3\xA9"), 3);
    EXPECT_EQ(UTF8_Length("\xF0\x9F\x98\x80!"), 2);
    EXPECT_EQ(UTF8_Length("ab\xF0\x9F"), 3);
    // Runs of ASCII longer than a word, broken by sequences at every offset and a cut-off one.
    EXPECT_EQ(UTF8_Length("abcdefghij\xC3\xA9klmnopqrstuvw\xE2\x82\xAC" "xyz0123456789\xF0\x9F"), 39);
}

TEST(UTF8, CompareNAndNoCase)
{
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(UTF8_CompareN("ab", "abc", 3), -'c');
    EXPECT_EQ(UTF8_CompareN("x", "y", 0), 0);
    EXPECT_EQ(UTF8_CompareN("\xC3\xA9", "e", 1), 0xE9 - 'e');
    EXPECT_EQ(UTF8_CompareNoCase("Hello", "hELLO"), 0);
    EXPECT_LT(UTF8_CompareNoCase("apple", "Banana"), 0);
    EXPECT_GT(UTF8_CompareNoCase("abc", "AB"), 0);
}

TEST(UTF8, FindLastOf)
{
    const char* path = "dir/sub\\file.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 7);
    EXPECT_EQ(UTF8_FindLastOf("name", '/', '\\'), nullptr);
    const char* accented = "\xC3\xA9/\xC3\xA9";
    EXPECT_EQ(UTF8_FindLastOf(accented, 0xE9, 0xE9), accented + 3);
}

} // namespace
