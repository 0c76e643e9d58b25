// The font built-ins: a font's face, size, style and character range read, fonts added from font
// files or sprites, replaced and deleted.
#include "game/Function_Resource_Routines.h"

#include "draw/Font_Class.h"
#include "draw/Font_File.h"
#include "draw/Font_Main.h"
#include "draw/Font_Sprite.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

namespace {

// Scripts name a font by its index in the font table, and the routines here either read a field of
// that font, change the table through the Font_ functions, or set the smoothing flag used when
// adding. Readers get null for a missing font and answer with a fallback value, while deleting,
// replacing and making fonts from sprites raise an error for a missing font or sprite. The
// routines are offered to the resource family through a function pointer set at start-up.
const CFontTQ* FontArg(RValue* args)
{
    return FontGet(ZqGI32(args, 0));
}

RESOURCE_ROUTINE(F_FontExists)
{
    RValue_SetReal(&result, FontExists(ZqGI32(args, 0)) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_FontGetName)
{
    // This is the name of the font asset, looked up by index; font_get_fontname gives the face
    // name stored in the font.
    RValue_SetString(&result, Font_GetName(ZqGI32(args, 0)));
}

RESOURCE_ROUTINE(F_FontGetFontName)
{
    const CFontTQ* font = FontArg(args);
    RValue_SetString(&result, font ? font->m_name.c_str() : "");
}

RESOURCE_ROUTINE(F_FontGetSize)
{
    const CFontTQ* font = FontArg(args);
    // A missing font has size 0, where the range built-ins use -1.
    RValue_SetReal(&result, font ? double(font->m_size) : 0.0);
}

// One body serves bold and italic, with the field chosen by a member pointer at compile time. The
// null test comes first, so a missing font gives 0 without being dereferenced.
template <bool CFontTQ::*Field> RESOURCE_ROUTINE(F_FontGetStyle)
{
    const CFontTQ* font = FontArg(args);
    RValue_SetReal(&result, font && font->*Field ? 1.0 : 0.0);
}

template <int32_t CFontTQ::*Field> RESOURCE_ROUTINE(F_FontGetRange)
{
    const CFontTQ* font = FontArg(args);
    // -1 marks a missing font, since 0 could be a real character code.
    RValue_SetReal(&result, font ? double(font->*Field) : -1.0);
}

RESOURCE_ROUTINE(F_FontAddEnableAA)
{
    g_FontAddAntialias = ZqGB(args, 0);
}

RESOURCE_ROUTINE(F_FontAddGetEnableAA)
{
    RValue_SetReal(&result, g_FontAddAntialias ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_FontAdd)
{
    RValue_SetReal(&result, double(Font_AddFile(ZqGS(args, 0), ZqGF(args, 1), ZqGB(args, 2), ZqGB(args, 3),
                                                ZqGI32(args, 4), ZqGI32(args, 5))));
}

RESOURCE_ROUTINE(F_FontDelete)
{
    // A number is stored before the check, so the result is already 0 when the error is raised.
    RValue_SetReal(&result, 0.0);
    const int32_t index = ZqGI32(args, 0);
    if (!FontExists(index))
        RuntimeError("Trying to delete non-existing font.");
    // Reports what Font_Delete says, so 1 means the font was really removed.
    RValue_SetReal(&result, Font_Delete(index) ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_FontAddSprite)
{
    const int32_t sprite = ZqGI32(args, 0);
    // The sprite is checked before the other arguments are read.
    if (!Sprite_Exists(sprite))
        RuntimeError("Trying to create font from non-existing sprite.");
    // An existing sprite can still give -1, for instance when it has no frame page entries.
    RValue_SetReal(&result, double(Font_AddSprite(sprite, ZqGI32(args, 1), ZqGB(args, 2), ZqGI32(args, 3))));
}

RESOURCE_ROUTINE(F_FontAddSpriteExt)
{
    const int32_t sprite = ZqGI32(args, 0);
    if (!Sprite_Exists(sprite))
        RuntimeError("Trying to create font from non-existing sprite.");
    // The characters come as a string here, in place of the first character code.
    RValue_SetReal(&result, double(Font_AddSpriteExt(sprite, ZqGS(args, 1), ZqGB(args, 2), ZqGI32(args, 3))));
}

// The font and sprite of a replacement, after its checks.
void ReplaceChecks(RValue* args)
{
    // The font is checked before the sprite. Font_ReplaceSprite could fill an empty slot, but
    // scripts get an error for one.
    if (!FontExists(ZqGI32(args, 0)))
        RuntimeError("Trying to replace non-existing font.");
    if (!Sprite_Exists(ZqGI32(args, 1)))
        RuntimeError("Trying to replace font from non-existing sprite.");
}

RESOURCE_ROUTINE(F_FontReplaceSprite)
{
    RValue_SetReal(&result, 0.0);
    ReplaceChecks(args);
    const bool done = Font_ReplaceSprite(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), ZqGB(args, 3),
                                         ZqGI32(args, 4));
    // 0 means the old font was left in place.
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

RESOURCE_ROUTINE(F_FontReplaceSpriteExt)
{
    RValue_SetReal(&result, 0.0);
    ReplaceChecks(args);
    const bool done = Font_ReplaceSpriteExt(ZqGI32(args, 0), ZqGI32(args, 1), ZqGS(args, 2), ZqGB(args, 3),
                                            ZqGI32(args, 4));
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

constexpr BuiltinRoutine kRoutines[] = {
    {"font_exists", F_FontExists},
    {"font_get_name", F_FontGetName},
    {"font_get_fontname", F_FontGetFontName},
    {"font_get_size", F_FontGetSize},
    {"font_get_bold", F_FontGetStyle<&CFontTQ::m_bold>},
    {"font_get_italic", F_FontGetStyle<&CFontTQ::m_italic>},
    {"font_get_first", F_FontGetRange<&CFontTQ::m_first>},
    {"font_get_last", F_FontGetRange<&CFontTQ::m_last>},
    {"font_add_enable_aa", F_FontAddEnableAA},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA},
    {"font_add", F_FontAdd},
    {"font_add_sprite", F_FontAddSprite},
    {"font_add_sprite_ext", F_FontAddSpriteExt},
    {"font_replace_sprite", F_FontReplaceSprite},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt},
    {"font_delete", F_FontDelete},
};

BuiltinRoutines ResourceFont_Routines()
{
    return kRoutines;
}

// Initialising this flag stores the pointer as a side effect; the comma expression then yields
// true.
const bool s_RoutinesOffered = (g_pResourceFontRoutines = ResourceFont_Routines, true);

} // namespace
