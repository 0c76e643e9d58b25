// Text and font built-ins: thin readers of their arguments over the text state, text drawing and
// the font table.
#include "draw/Function_Text.h"

#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "draw/Text_Draw.h"
#include "draw/Text_State.h"
#include "gfx/Texture_Table.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/UTF8.h"
#include "vm/Value_Text.h"
#include "vm/ZqObjectBase.h"

#include <cstdlib>
#include <memory>

namespace {

// As with the surface routines, the argument count has no name here, so the routines below rely on
// the positions they read.
#define TEXT_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

// Size given to RValue_ToNewText for each text that is drawn; the measuring routines do not use
// it.
constexpr int32_t kDrawTextSize = 1024;

void Real(RValue& result, double value)
{
    RValue_SetReal(&result, value);
}

// Holds the text of a drawn value for the length of one routine and frees it on every way out. It
// must not be copied: two holders would free the same buffer.
struct OwnedText
{
    explicit OwnedText(const RValue* value) : text(RValue_ToNewText(value, kDrawTextSize)) {}
    ~OwnedText() { std::free(text); }
    char* text;
};

// Measured texts must be strings; the getter raises its own error otherwise.
std::string StringArgument(RValue* args, int index)
{
    // The characters are copied into a std::string, so the text no longer depends on the argument
    // once later arguments are read.
    return ZqGS(args, index);
}

// Shared by the texture, UV and glyph cache routines, which return at once on null. font_get_info
// does its own lookup and stays silent for a missing font.
CFontTQ* FontOrRaise(RValue* args)
{
    CFontTQ* font = FontGet(ZqGI32(args, 0));
    if (font == nullptr)
        RuntimeError("trying to get texture from non-existing font");
    return font;
}

// Stores one number as a named member; the struct builders below use it for their numeric fields.
void PutReal(ZqObjectBase* obj, const char* name, double d)
{
    RValue v;
    RValue_SetReal(&v, d);
    PutValue(obj, &v, name, false);
}

// The page position that glyph rectangles are relative to; 0 without a page entry.
void PagePosition(const CFontTQ& font, float& x, float& y)
{
    x = font.m_pTPE != nullptr ? font.m_pTPE->x : 0;
    y = font.m_pTPE != nullptr ? font.m_pTPE->y : 0;
}

// The setters leave the result untouched, while the matching getters report the same text state as
// a real.
TEXT_ROUTINE(F_DrawSetFont) { Text_SetFont(ZqGI32(args, 0)); }
TEXT_ROUTINE(F_DrawGetFont) { Real(result, Text_GetFont()); }
TEXT_ROUTINE(F_DrawSetHAlign) { Text_SetHAlign(ZqGI32(args, 0)); }
TEXT_ROUTINE(F_DrawGetHAlign) { Real(result, Text_GetHAlign()); }
TEXT_ROUTINE(F_DrawSetVAlign) { Text_SetVAlign(ZqGI32(args, 0)); }
TEXT_ROUTINE(F_DrawGetVAlign) { Real(result, Text_GetVAlign()); }

TEXT_ROUTINE(F_DrawText)
{
    OwnedText text(&args[2]);
    // The two -1 values stand where draw_text_ext passes arguments 3 and 4. The other routines
    // without ext in their name do the same.
    Text_Draw(ZqGF(args, 0), ZqGF(args, 1), text.text, -1, -1);
}

TEXT_ROUTINE(F_DrawTextExt)
{
    OwnedText text(&args[2]);
    // Here the script fills both values, which pushes any further arguments of the ext forms two
    // places back.
    Text_Draw(ZqGF(args, 0), ZqGF(args, 1), text.text, ZqGI32(args, 3), ZqGI32(args, 4));
}

TEXT_ROUTINE(F_DrawTextColour)
{
    OwnedText text(&args[2]);
    // Colours start at argument 3 because there are no ext values before them; alpha follows the
    // four colours at 7.
    Text_DrawColour(ZqGF(args, 0), ZqGF(args, 1), text.text, -1, -1, uint32_t(ZqGI32(args, 3)), uint32_t(ZqGI32(args, 4)),
                    uint32_t(ZqGI32(args, 5)), uint32_t(ZqGI32(args, 6)), ZqGF(args, 7));
}

TEXT_ROUTINE(F_DrawTextExtColour)
{
    OwnedText text(&args[2]);
    // The same call with everything after the text moved by two: colours at 5 to 8 and alpha at 9.
    Text_DrawColour(ZqGF(args, 0), ZqGF(args, 1), text.text, ZqGI32(args, 3), ZqGI32(args, 4), uint32_t(ZqGI32(args, 5)),
                    uint32_t(ZqGI32(args, 6)), uint32_t(ZqGI32(args, 7)), uint32_t(ZqGI32(args, 8)), ZqGF(args, 9));
}

TEXT_ROUTINE(F_DrawTextTransformed)
{
    OwnedText text(&args[2]);
    // Arguments 3 to 5 are read as floats, so scales and angles may have fractions.
    Text_DrawTransformed(ZqGF(args, 0), ZqGF(args, 1), text.text, -1, -1, ZqGF(args, 3), ZqGF(args, 4), ZqGF(args, 5));
}

TEXT_ROUTINE(F_DrawTextExtTransformed)
{
    OwnedText text(&args[2]);
    Text_DrawTransformed(ZqGF(args, 0), ZqGF(args, 1), text.text, ZqGI32(args, 3), ZqGI32(args, 4), ZqGF(args, 5),
                         ZqGF(args, 6), ZqGF(args, 7));
}

TEXT_ROUTINE(F_DrawTextTransformedColour)
{
    OwnedText text(&args[2]);
    // Combines both argument groups: the transform at 3 to 5 comes before the colours at 6 to 9,
    // with alpha last at 10.
    Text_DrawTransformedColour(ZqGF(args, 0), ZqGF(args, 1), text.text, -1, -1, ZqGF(args, 3), ZqGF(args, 4),
                               ZqGF(args, 5), uint32_t(ZqGI32(args, 6)), uint32_t(ZqGI32(args, 7)),
                               uint32_t(ZqGI32(args, 8)), uint32_t(ZqGI32(args, 9)), ZqGF(args, 10));
}

TEXT_ROUTINE(F_DrawTextExtTransformedColour)
{
    OwnedText text(&args[2]);
    // The longest form, with thirteen arguments: position, text, two ext values, three transform
    // values, four colours and alpha.
    Text_DrawTransformedColour(ZqGF(args, 0), ZqGF(args, 1), text.text, ZqGI32(args, 3), ZqGI32(args, 4), ZqGF(args, 5),
                               ZqGF(args, 6), ZqGF(args, 7), uint32_t(ZqGI32(args, 8)), uint32_t(ZqGI32(args, 9)),
                               uint32_t(ZqGI32(args, 10)), uint32_t(ZqGI32(args, 11)), ZqGF(args, 12));
}

TEXT_ROUTINE(F_StringWidth) { Real(result, Text_StringWidth(StringArgument(args, 0).c_str(), -1)); }

TEXT_ROUTINE(F_StringWidthExt)
{
    const std::string text = StringArgument(args, 0);
    (void)ZqGI32(args, 1);
    // Only argument 2 reaches the measurement. Argument 1 is still read, which keeps the positions
    // in step with string_height_ext, but the width does not depend on it.
    Real(result, Text_StringWidth(text.c_str(), ZqGI32(args, 2)));
}

TEXT_ROUTINE(F_StringHeight) { Real(result, Text_StringHeight(StringArgument(args, 0).c_str(), -1, -1)); }

TEXT_ROUTINE(F_StringHeightExt)
{
    const std::string text = StringArgument(args, 0);
    // Unlike the width, the height depends on both ext values, so arguments 1 and 2 are passed on.
    Real(result, Text_StringHeight(text.c_str(), ZqGI32(args, 1), ZqGI32(args, 2)));
}

void GlyphStruct(RValue& out, const CFontTQ& font, const FontGlyph& g, float pageX, float pageY)
{
    RValue_NewStruct(&out);
    ZqObjectBase* obj = out.pObj;
    if (font.m_spriteIndex >= 0) {
        PutReal(obj, "char", g.w);
        return;
    }
    PutReal(obj, "char", g.ch);
    // Glyph positions are relative to the font's page entry: a page at x 100 and a glyph at 5 give
    // 105. Without an entry, -1 is passed through as the mark of a glyph that has no place on a
    // texture.
    PutReal(obj, "x", g.x == -1 && font.m_pTPE == nullptr ? -1 : pageX + g.x);
    PutReal(obj, "y", g.y == -1 && font.m_pTPE == nullptr ? -1 : pageY + g.y);
    PutReal(obj, "w", g.w);
    PutReal(obj, "h", g.h);
    PutReal(obj, "shift", g.shift);
    PutReal(obj, "offset", g.offset);
    // Glyphs without kerning get no "kerning" member at all, so a script has to test for it before
    // reading.
    if (g.kerningCount != 0) {
        RValue array;
        array.pArray = CreateArrayRef();
        array.flags = 0;
        array.kind = VALUE_ARRAY;
        // Pairs are stored flat, the other character first and its amount second. Two pairs give
        // four elements: other, amount, other, amount.
        array.pArray->Resize(int64_t(g.kerningCount) * 2);
        for (uint16_t k = 0; k < g.kerningCount; ++k) {
            RValue_SetReal(&array.pArray->m_elements[2 * k], g.Kerning()[k].other);
            RValue_SetReal(&array.pArray->m_elements[2 * k + 1], g.Kerning()[k].amount);
        }
        PutValue(obj, &array, "kerning", false);
    }
}

TEXT_ROUTINE(F_FontGetInfo)
{
    CFontTQ* font = FontGet(ZqGI32(args, 0));
    // A missing font is not an error here; the result is simply left unset.
    if (font == nullptr)
        return;
    RValue_NewStruct(&result);
    ZqObjectBase* info = result.pObj;
    // Lasts to the end of the routine, so the new struct stays on the context stack while the
    // nested structs and arrays are created.
    ContextStackScope owner(info);
    PutReal(info, "ascenderOffset", font->m_ascenderOffset);
    PutReal(info, "ascender", font->m_ascender);
    PutReal(info, "size", font->m_size);
    PutReal(info, "spriteIndex", font->m_spriteIndex);
    // A font placed on a texture page reports that page's texture; one without a page entry
    // reports its own texture index.
    PutReal(info, "texture", font->m_pTPE != nullptr ? font->m_pTPE->tp : font->m_textureIndex);
    RValue name;
    RValue_SetString(&name, font->m_name.c_str());
    PutValue(info, &name, "name", false);
    // The string local is released once it has been stored; the number and bool locals hold
    // nothing that needs freeing.
    RValue_Free(&name);
    RValue flag;
    RValue_SetBool(&flag, font->m_bold);
    PutValue(info, &flag, "bold", false);
    RValue_SetBool(&flag, font->m_italic);
    PutValue(info, &flag, "italic", false);

    RValue glyphs;
    RValue_NewStruct(&glyphs);
    // Attached before it is filled, so the glyph map already belongs to the info struct while
    // members are added. Later puts go through the same object pointer and show up there.
    PutValue(info, &glyphs, "glyphs", false);
    float pageX;
    float pageY;
    PagePosition(*font, pageX, pageY);
    for (int32_t i = 0; i < font->m_glyphCount; ++i) {
        const FontGlyph* g = font->GlyphAt(i);
        // Room for the longest UTF-8 character, four bytes, plus a terminator supplied by the zero
        // fill. U+00E9 becomes C3 A9 followed by zeros, and those bytes are the member name.
        char key[5] = {};
        char* cursor = key;
        UTF8_Encode(cursor, g->ch);
        RValue member;
        GlyphStruct(member, *font, *g, pageX, pageY);
        PutValue(glyphs.pObj, &member, key, false);
    }
}

TEXT_ROUTINE(F_FontGetTexture)
{
    CFontTQ* font = FontOrRaise(args);
    if (font == nullptr)
        return;
    result.flags = 0;
    result.kind = VALUE_PTR;
    // Same choice as in font_get_info, except that a page entry is returned as a script pointer
    // value instead of a texture number.
    result.v64 = font->m_pTPE != nullptr ? TexturePageEntry_ToScriptValue(font->m_pTPE) : font->m_textureIndex;
}

TEXT_ROUTINE(F_FontGetUVs)
{
    CFontTQ* font = FontOrRaise(args);
    if (font == nullptr)
        return;
    // Stays as the full texture range when the font has no page entry or the texture is missing or
    // has no size.
    double uvs[4] = {0, 0, 1, 1};
    const TexturePageEntry* e = font->m_pTPE;
    const TextureEntry* texture = e != nullptr ? TextureGetEntry(e->tp) : nullptr;
    // Testing both sides above 0 keeps the divisions below from dividing by zero.
    if (texture != nullptr && texture->width > 0 && texture->height > 0) {
        const double w = texture->width;
        const double h = texture->height;
        // Pixels become fractions of the texture. An entry at 128, 64 with a 256 by 128 crop on a
        // 1024 by 512 texture gives 0.125, 0.125, 0.375, 0.375. The sizes are doubles, so no
        // integer division happens.
        uvs[0] = e->x / w;
        uvs[1] = e->y / h;
        uvs[2] = (e->x + e->cropWidth) / w;
        uvs[3] = (e->y + e->cropHeight) / h;
    }
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    // Elements are left, top, right and bottom, in that order.
    result.pArray->Resize(4);
    for (int i = 0; i < 4; ++i)
        RValue_SetReal(&result.pArray->m_elements[i], uvs[i]);
}

TEXT_ROUTINE(F_FontCacheGlyph)
{
    CFontTQ* font = FontOrRaise(args);
    if (font == nullptr)
        return;
    // The character is given as a number, not as a string. One the font does not have leaves the
    // result unset without an error.
    const FontGlyph* g = font->FindGlyph(uint32_t(ZqGI32(args, 1)));
    if (g == nullptr)
        return;
    float pageX;
    float pageY;
    PagePosition(*font, pageX, pageY);
    RValue_NewStruct(&result);
    ContextStackScope owner(result.pObj);
    PutReal(result.pObj, "x", pageX + g->x);
    PutReal(result.pObj, "y", pageY + g->y);
}

#undef TEXT_ROUTINE

// The colour and color spellings are separate entries for one routine, so a new colour built-in
// needs both rows.
constexpr BuiltinRoutine kTextRoutines[] = {
    {"draw_set_font", F_DrawSetFont},
    {"draw_get_font", F_DrawGetFont},
    {"draw_set_halign", F_DrawSetHAlign},
    {"draw_get_halign", F_DrawGetHAlign},
    {"draw_set_valign", F_DrawSetVAlign},
    {"draw_get_valign", F_DrawGetVAlign},
    {"draw_text", F_DrawText},
    {"draw_text_ext", F_DrawTextExt},
    {"draw_text_colour", F_DrawTextColour},
    {"draw_text_color", F_DrawTextColour},
    {"draw_text_ext_colour", F_DrawTextExtColour},
    {"draw_text_ext_color", F_DrawTextExtColour},
    {"draw_text_transformed", F_DrawTextTransformed},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour},
    {"draw_text_transformed_color", F_DrawTextTransformedColour},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour},
    {"string_width", F_StringWidth},
    {"string_width_ext", F_StringWidthExt},
    {"string_height", F_StringHeight},
    {"string_height_ext", F_StringHeightExt},
    {"font_get_info", F_FontGetInfo},
    {"font_get_texture", F_FontGetTexture},
    {"font_get_uvs", F_FontGetUVs},
    {"font_cache_glyph", F_FontCacheGlyph},
};

} // namespace

// Refers to the static table above rather than to a local, so the caller may keep it.
BuiltinRoutines Text_Routines()
{
    return kTextRoutines;
}
