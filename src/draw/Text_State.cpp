/*
 * Holds the text settings shared by all drawing and turns the font number into a font object on
 * demand. Text_SelectFont does that lookup and remembers the result, which Text_ActiveFont then
 * returns without checking it again.
 */
#include "draw/Text_State.h"

#include "draw/Font_Class.h"
#include "draw/Font_Default.h"
#include "draw/Font_Main.h"
#include "game/Option_Main.h"
#include "gfx/Graphics_Primitive.h"

#include <memory>

namespace {

int32_t s_font = -1;
int32_t s_halign = 0;
int32_t s_valign = 0;
CFontTQ* s_active = nullptr;
std::unique_ptr<CFontTQ> s_default;

int32_t Alignment(int32_t align)
{
    return align == 1 || align == 2 ? align : 0;
}

} // namespace

int32_t Text_GetFont()
{
    return s_font;
}

void Text_SetFont(int32_t font)
{
    if (FontExists(font)) {
        s_font = font;
        return;
    }
    Text_CreateDefaultFont();
    s_font = -1;
}

int32_t Text_GetHAlign()
{
    return s_halign;
}

void Text_SetHAlign(int32_t align)
{
    s_halign = Alignment(align);
}

int32_t Text_GetVAlign()
{
    return s_valign;
}

void Text_SetVAlign(int32_t align)
{
    s_valign = Alignment(align);
}

CFontTQ* Text_SelectFont()
{
    // The number is looked up on every call, so a font removed since it was set falls back to the
    // default without s_font changing.
    if (FontExists(s_font)) {
        s_active = FontGet(s_font);
    } else {
        Text_CreateDefaultFont();
        s_active = s_default.get();
    }
    return s_active;
}

CFontTQ* Text_ActiveFont()
{
    return s_active;
}

void Text_CreateDefaultFont()
{
    if (!s_default)
        s_default.reset(Font_MakeDefault());
}

void Text_ResetState()
{
    s_font = -1;
    s_halign = 0;
    s_valign = 0;
    SetDrawColour(g_GameOptions.initialDrawColour);
    SetDrawAlpha(1.0f);
}

void Text_Shutdown()
{
    // The active pointer does not own its font, so it must be cleared before the default font is
    // destroyed.
    if (s_active == s_default.get())
        s_active = nullptr;
    s_default.reset();
    Font_ForgetDefaultPage();
    Text_ResetState();
}
