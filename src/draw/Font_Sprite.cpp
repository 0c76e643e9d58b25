/*
 * Makes fonts whose glyphs are the frames of a sprite. FromSprite pairs the given characters with
 * frames in order, works out each glyph's advance and hands the sorted list to the font. The
 * functions that take a first character build a consecutive string and go through the same path.
 * Results enter the table through Font_Append or Font_Replace, which destroy a font that is not
 * valid.
 */
#include "draw/Font_Sprite.h"

#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/UTF8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One character per frame of the sprite, counting up from `first`.
std::string ConsecutiveCharacters(int32_t sprite, int32_t first)
{
    std::string text;
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr)
        return text;
    // First character 65 and three frames give "ABC".
    for (int32_t i = 0; i < s->frameCount; ++i) {
        char bytes[8] = {};
        char* cursor = bytes;
        UTF8_Encode(cursor, uint32_t(first + i));
        text.append(bytes, size_t(cursor - bytes));
    }
    return text;
}

} // namespace

// Returns a font even when the sprite cannot be used, with m_valid false.
CFontTQ* CFontTQ::FromSprite(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    auto* font = new CFontTQ();
    font->m_valid = true;
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr) {
        font->m_valid = false;
        return font;
    }
    font->m_name = Sprite_GetName(sprite);
    if (s->frames == nullptr || s->frameCount < 1 || s->frames[0] == nullptr) {
        font->m_valid = false;
        return font;
    }
    font->m_spriteIndex = sprite;

    std::vector<uint16_t> codes;
    for (const char* cursor = characters != nullptr ? characters : ""; *cursor != '\0';)
        codes.push_back(uint16_t(UTF8_Decode(cursor)));
    const bool addedSpace = std::find(codes.begin(), codes.end(), uint16_t(' ')) == codes.end();
    // Characters beyond the last frame are dropped: five characters on three frames leave three
    // glyphs, and an added space makes four.
    int32_t m = std::min<int32_t>(int32_t(codes.size()), s->frameCount);
    codes.resize(size_t(m));
    if (addedSpace) {
        codes.push_back(' ');
        ++m;
    }

    std::vector<FontGlyph*> glyphs;
    int16_t widest = 0;
    bool others = false;
    for (int32_t j = 0; j < m; ++j) {
        float shift = float(s->width + separation);
        float offset = 0;
        // The frame check matters for the added space, whose index can equal the frame count.
        // Proportional glyphs are cut to their visible part: xoffset 3, crop width 10 and
        // separation 2 give shift 12 and offset -3.
        if (proportional && j < s->frameCount) {
            float left = 0;
            float right = 0;
            if (s->kind == SPRITE_KIND_VECTOR) {
                float box[4];
                s->GetFrameBoundingBox(j, box);
                left = box[0];
                right = box[2];
            } else if (const TexturePageEntry* e = s->frames[j]; e != nullptr) {
                left = e->xoffset;
                right = float(e->xoffset) + float(e->cropWidth);
            }
            shift = right - left + float(separation);
            offset = -left;
        }
        // The frame number goes into w, where the drawing code looks for it.
        FontGlyph* g = font->AddOwnedGlyph(0);
        *g = FontGlyph{codes[size_t(j)], 0, 0, int16_t(j), int16_t(s->height), int16_t(shift), int16_t(offset), 0};
        if (g->ch != ' ') {
            widest = others ? std::max(widest, g->shift) : g->shift;
            others = true;
        }
        glyphs.push_back(g);
    }
    // The added space becomes as wide as the widest other glyph. This must come before the sort,
    // while that space is still last.
    if (addedSpace && others)
        glyphs.back()->shift = widest;
    std::stable_sort(glyphs.begin(), glyphs.end(), [](const FontGlyph* a, const FontGlyph* b) { return a->ch < b->ch; });
    font->SetGlyphs(std::move(glyphs));
    font->m_lineHeight = s->height;
    // The smallest character, thanks to the sort. The list holds at least one glyph, since a space
    // is added when none was given.
    font->m_first = font->m_glyphs.front()->ch;
    // The count of glyphs past the first, not the largest character.
    font->m_last = font->m_first + m;
    return font;
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation)
{
    return Font_Append(CFontTQ::FromSprite(sprite, characters, proportional, separation));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_AddSpriteExt(sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional, separation);
}

// Checks the slot before building a font. If the sprite cannot be used, Font_Replace leaves the
// old font in place.
bool Font_ReplaceSpriteExt(int32_t font, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation)
{
    if (font < 0 || font >= Font_Count())
        return false;
    return Font_Replace(font, CFontTQ::FromSprite(sprite, characters, proportional, separation));
}

bool Font_ReplaceSprite(int32_t font, int32_t sprite, int32_t first, bool proportional, int32_t separation)
{
    return Font_ReplaceSpriteExt(font, sprite, ConsecutiveCharacters(sprite, first).c_str(), proportional,
                                 separation);
}
