// The text and font built-ins called as the interpreter calls them.
#include "Text_Fixture.h"

#include "draw/Function_Text.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <cstring>
#include <string>

namespace {

// Looks the routine up by name in the table and runs it with up to four arguments. A string, when
// given, goes first and the numbers follow; an empty string still counts as an argument, while
// null means there is none. The arguments are freed here, but the result belongs to the caller,
// who must free it when it holds an array.
RValue Call(const char* name, std::initializer_list<double> numbers, const char* text = nullptr)
{
    TRoutine routine = nullptr;
    for (const BuiltinRoutine& r : Text_Routines())
        if (std::strcmp(r.name, name) == 0)
            routine = r.routine;
    EXPECT_NE(routine, nullptr) << name;
    RValue args[4] = {};
    int count = 0;
    if (text != nullptr)
        RValue_SetString(&args[count++], text);
    for (double d : numbers)
        RValue_SetReal(&args[count++], d);
    RValue result;
    RValue_SetUndefined(&result);
    routine(result, nullptr, nullptr, count, args);
    for (int i = 0; i < count; ++i)
        RValue_Free(&args[i]);
    return result;
}

// Reads the real number without checking the kind, so it suits only built-ins that return a real.
double Number(const RValue& v)
{
    return v.val;
}

using TextBuiltins = TextFixture;

// An unknown alignment, 3, leaves the horizontal one at 0. The font index was valid until the
// deletion, so setting it again shows that presence is checked at the call and that -1 results.
TEST_F(TextBuiltins, StateKeepsOnlyKnownAlignmentsAndPresentFonts)
{
    Call("draw_set_halign", {3});
    EXPECT_EQ(Number(Call("draw_get_halign", {})), 0);
    Call("draw_set_valign", {2});
    EXPECT_EQ(Number(Call("draw_get_valign", {})), 2);
    EXPECT_EQ(Number(Call("draw_get_font", {})), fontIndex);
    ASSERT_TRUE(Font_Delete(fontIndex));
    Call("draw_set_font", {double(fontIndex)});
    EXPECT_EQ(Number(Call("draw_get_font", {})), -1);
}

TEST_F(TextBuiltins, MeasuringInTheCurrentFont)
{
    EXPECT_EQ(Number(Call("string_height", {}, "")), 0);
    EXPECT_EQ(Number(Call("string_width", {}, "ab")), 20);
    // The separation of 40 does not count for a single line, and the width of -1 turns wrapping
    // off.
    EXPECT_EQ(Number(Call("string_height_ext", {40, -1}, "ab")), 12); // one line: the font height
    // "ab cd" would be 50 wide, so a width of 25 breaks it into two lines of 20.
    EXPECT_EQ(Number(Call("string_width_ext", {0, 25}, "ab cd")), 20);
}

TEST_F(TextBuiltins, UvsOfThePageOrTheWholeTexture)
{
    RValue uvs = Call("font_get_uvs", {double(fontIndex), 0});
    ASSERT_EQ(RValue_Kind(&uvs), uint32_t(VALUE_ARRAY));
    // The fixture's page entry starts at (4, 8) and is 50 x 50 on a 64-pixel texture, so the far
    // corner is at (54, 58).
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[0].val, 4.0 / 64);
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[1].val, 8.0 / 64);
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[2].val, 54.0 / 64);
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[3].val, 58.0 / 64);
    // The array must be released before the variable takes the second result.
    RValue_Free(&uvs);

    // With no page entry the coordinates span the whole texture, from 0 to 1.
    font->m_pTPE = nullptr;
    uvs = Call("font_get_uvs", {double(fontIndex), 0});
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[0].val, 0);
    EXPECT_DOUBLE_EQ(uvs.pArray->m_elements[2].val, 1);
    RValue_Free(&uvs);
}

TEST_F(TextBuiltins, TextureOfAPageIsTheCheckedHandle)
{
    const RValue texture = Call("font_get_texture", {double(fontIndex)});
    EXPECT_EQ(RValue_Kind(&texture), uint32_t(VALUE_PTR));
    EXPECT_EQ(texture.v64, TexturePageEntry_ToScriptValue(font->m_pTPE));
    EXPECT_GE(texture.v64, 16385);
}

TEST_F(TextBuiltins, MissingFontsRaise)
{
    // The fixture adds a single font, so five past its index names none. All three get the same
    // two numbers, though 65 matters as a character only to the glyph call.
    for (const char* name : {"font_cache_glyph", "font_get_uvs", "font_get_texture"}) {
        SCOPED_TRACE(name);
        try {
            Call(name, {double(fontIndex + 5), 65});
            ADD_FAILURE() << "no error";
        } catch (const ZqTQLException& e) {
            EXPECT_NE(std::string(e.what()).find("trying to get texture from non-existing font"), std::string::npos);
        }
    }
    // Asking for the font's information does not raise; it gives undefined.
    const RValue info = Call("font_get_info", {double(fontIndex + 5)});
    EXPECT_EQ(RValue_Kind(&info), uint32_t(VALUE_UNDEFINED));
}

} // namespace
