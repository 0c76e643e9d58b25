/*
 * Runs the string built-ins from tables of texts, numbers and an expected result. Do puts the
 * texts before the numbers in the argument list, makes the call and turns a string, a number or an
 * error into one text, so one comparison serves all rows. Character positions count from 1 and
 * differ from byte positions after a multi-byte character, which is why many rows use such text.
 */
#include "Builtin_Call.h"

#include <string>

namespace {

// Serves both tables, so the expected value is text even where the built-in returns a number.
struct StringCase {
    const char* name;
    std::vector<std::string> texts; // string arguments, then numbers
    std::vector<double> numbers;
    std::string expected;
};

class MathStrings : public BuiltinTest {
protected:
    // Calls name with the texts first and the numbers after; the result as text (numbers printed).
    std::string Do(const char* name, const std::vector<std::string>& texts, const std::vector<double>& numbers,
                    bool numberResult)
    {
        Call call;
        for (const std::string& t : texts)
            call.args.push_back(Text(t.c_str()));
        for (double d : numbers)
            call.args.push_back(Number(d));
        Run(call, name);
        // Comes before the kind checks, because a failed call need not have a string or number as
        // its result. The prefix lets a table row expect an error like any other result.
        if (!call.error.empty())
            return "error: " + call.error;
        if (numberResult) {
            EXPECT_EQ(RValue_Kind(&call.result), VALUE_REAL) << name;
            // The cast drops any fraction, so rows for number results can only state whole
            // numbers.
            return std::to_string(static_cast<long long>(call.result.val));
        }
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_STRING) << name;
        return StringOf(&call.result);
    }
};

TEST_F(MathStrings, TextResults)
{
    // Index 0 reads the first character in string_char_at but deletes nothing in string_delete.
    // Replacing "a" by "aa" in "aaa" gives six letters, because the search goes on after the
    // inserted text. In string_format the width covers the part before the point: 3 places, the
    // point and 2 decimals make "  3.14", and no decimals means no point. ansi_char keeps the low
    // byte, so 0x141 becomes 0x41, "A".
    const StringCase cases[] = {
        {"string_char_at", {"abc"}, {0}, "a"}, {"string_char_at", {"abc"}, {1}, "a"},
        {"string_char_at", {"abc"}, {4}, ""}, {"string_char_at", {"añb"}, {2}, "ñ"},
        {"string_copy", {"éab"}, {1, 1}, "é"}, {"string_copy", {"h€llo"}, {2, 3}, "€ll"},
        {"string_copy", {"abc"}, {2, -1}, ""}, {"string_copy", {"abc"}, {9, 2}, ""},
        {"string_copy", {"abc"}, {2, 99}, "bc"},
        {"string_delete", {"abcdef"}, {0, 2}, "abcdef"}, {"string_delete", {"abcdef"}, {2, 2}, "adef"},
        {"string_delete", {"aé€z"}, {2, 2}, "az"}, {"string_delete", {"abc"}, {3, 10}, "ab"},
        {"string_delete", {"abc"}, {4, 1}, "abc"},
        {"string_insert", {"XY", "abc"}, {100}, "abcXY"}, {"string_insert", {"XY", "abc"}, {-3}, "XYabc"},
        {"string_insert", {"-", "ñññ"}, {3}, "ññ-ñ"},
        {"string_replace", {"a.b.c", ".", "::"}, {}, "a::b.c"},
        {"string_replace_all", {"a.b.c", ".", "::"}, {}, "a::b::c"},
        {"string_replace_all", {"aaa", "a", "aa"}, {}, "aaaaaa"},
        {"string_replace_all", {"abc", "", "x"}, {}, "abc"},
        {"string_replace_all", {"ñañ", "ñ", "n"}, {}, "nan"},
        {"string_repeat", {"ab"}, {3}, "ababab"}, {"string_repeat", {"ab"}, {0}, ""},
        {"string_repeat", {"ab"}, {-2}, ""},
        {"string_letters", {"a1-B2é"}, {}, "aB"}, {"string_digits", {"a1-B2é"}, {}, "12"},
        {"string_lettersdigits", {"a1-B2é"}, {}, "a1B2"},
        {"string_upper", {"abc xyz"}, {}, "ABC XYZ"}, {"string_lower", {"ABC Xyz"}, {}, "abc xyz"},
        {"string_hash_to_newline", {"a#b\\#c"}, {}, "a\r\nb\\#c"},
        {"string_set_byte_at", {"abc"}, {2, 0x5a}, "aZc"},
        {"string_set_byte_at", {"abc"}, {4, 65}, "error: string_set_byte_at : index beyond end of string"},
        {"string_set_byte_at", {"abc"}, {0, 65}, "error: string_set_byte_at : index beyond end of string"},
        {"string_format", {}, {3.14159, 3, 2}, "  3.14"}, {"string_format", {}, {5, 0, 0}, "5"},
        {"string_format", {}, {-1.5, 6, 1}, "    -1.5"},
        {"string_format", {"keep"}, {1, 1}, "keep"},
        {"chr", {}, {233}, "\xC3\xA9"}, {"chr", {}, {0x1F600}, "\xF0\x9F\x98\x80"},
        {"ansi_char", {}, {233}, "\xE9"}, {"ansi_char", {}, {0}, ""}, {"ansi_char", {}, {0x141}, "A"},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(Do(c.name, c.texts, c.numbers, false), c.expected)
            << c.name << "(" << (c.texts.empty() ? "" : c.texts[0]) << ")";
}

TEST_F(MathStrings, NumberResults)
{
    // The four characters in the first rows take 1, 2, 3 and 4 bytes, hence length 4 and byte
    // length 10. string_pos_ext looks after the start position, so from 2 it skips the "b" at 2
    // and finds the one at 4; string_last_pos_ext includes its start. string_byte_at moves an
    // index outside the text to the nearest end: 0 reads "a", 97, and 9 reads "b", 98.
    const StringCase cases[] = {
        {"string_length", {"añ€😀"}, {}, "4"}, {"string_byte_length", {"añ€😀"}, {}, "10"},
        {"string_length", {""}, {}, "0"},
        {"string_pos", {"b", "abcb"}, {}, "2"}, {"string_last_pos", {"b", "abcb"}, {}, "4"},
        {"string_pos_ext", {"b", "abcb"}, {2}, "4"}, {"string_pos_ext", {"b", "abcb"}, {4}, "0"},
        {"string_pos", {"€", "a€b€"}, {}, "2"}, {"string_last_pos", {"€", "a€b€"}, {}, "4"},
        {"string_pos", {"", "abc"}, {}, "0"}, {"string_pos", {"x", ""}, {}, "0"},
        {"string_pos", {"zz", "abc"}, {}, "0"},
        {"string_last_pos_ext", {"b", "abcb"}, {3}, "2"}, {"string_last_pos_ext", {"b", "abcb"}, {4}, "4"},
        {"string_last_pos_ext", {"cb", "abcb"}, {9}, "3"}, {"string_last_pos_ext", {"b", "abcb"}, {-1}, "0"},
        {"string_last_pos_ext", {"a", "abc"}, {0}, "1"}, {"string_last_pos_ext", {"abcd", "abc"}, {2}, "0"},
        {"string_count", {"aa", "aaaa"}, {}, "3"}, {"string_count", {"ñ", "ñañ"}, {}, "2"},
        {"string_count", {"", "abc"}, {}, "3"},
        {"string_ord_at", {"a€"}, {2}, "8364"}, {"string_ord_at", {"a€"}, {3}, "-1"},
        {"string_byte_at", {"a€"}, {2}, "226"}, {"string_byte_at", {"ab"}, {0}, "97"},
        {"string_byte_at", {"ab"}, {9}, "98"}, {"string_byte_at", {""}, {1}, "0"},
        {"ord", {"€x"}, {}, "8364"}, {"ord", {""}, {}, "0"},
    };
    for (const StringCase& c : cases)
        EXPECT_EQ(Do(c.name, c.texts, c.numbers, true), c.expected)
            << c.name << "(" << (c.texts.empty() ? "" : c.texts[0]) << ", " << (c.texts.size() > 1 ? c.texts[1] : "")
            << ")";
}

// However wide the request, the result stops at 255 characters. The largest 32-bit values are
// tried because adding to them would overflow, and 1e300 because its 301 digits are too long even
// with a width of 0.
TEST_F(MathStrings, FormatStaysInsideItsBuffer)
{
    std::string wide = Do("string_format", {}, {1.5, 100000, 100000}, false);
    EXPECT_EQ(wide.size(), 255u);
    std::string huge = Do("string_format", {}, {1.5, 2147483647, 2147483647}, false);
    EXPECT_EQ(huge.size(), 255u);
    EXPECT_EQ(Do("string_format", {}, {1e300, 0, 200}, false).size(), 255u);
}

TEST_F(MathStrings, NumbersAreReadAsTheirText)
{
    Call call;
    // An argument that is not a string is turned into text first, and a fraction is printed with
    // two decimals.
    Invoke(call, "string_length", {Number(12.5)});
    EXPECT_EQ(call.result.val, 5.0); // "12.50"
}

TEST_F(MathStrings, RepeatRefusesATextTooLongToHold)
{
    // 8 bytes repeated 1e9 times need 8e9 bytes, more than a 32-bit size can count. Only the start
    // of the message is compared, together with the prefix added by Do.
    EXPECT_NE(Do("string_repeat", {"abcdefgh"}, {1e9}, false).find("error: Memory allocation failed"),
              std::string::npos);
}

} // namespace
