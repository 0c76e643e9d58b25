// Text drawing in a font of version-2 game data against drawing as many page-entry quads
// directly: what decoding, splitting, glyph lookup and placement add on top of writing the quads.
#include "core/Game_Data_Reader.h"
#include "draw/Font_Class.h"
#include "draw/Font_Main.h"
#include "draw/Text_Draw.h"
#include "draw/Text_State.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Compares one Text_Draw call on a 10,000-character string with 10,000 direct TPE_Draw calls. Both
// benchmarks share the page, font and entry that Setup builds on its first call, and both flush
// once per iteration and count characters as items, so their rates compare directly.
constexpr int kCharacters = 10000;

TexturePageEntry g_entry{};

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    g_IsVersion2Data = true; // "#" is a character, not a line break
    std::vector<uint32_t> pixels(256 * 256, 0xFFFFFFFFu);
    const int page = TextureCreateFromMemory(256, 256, pixels.data(), uint32_t(pixels.size() * 4));
    g_entry = TexturePageEntry{0, 0, 8, 12, 0, 0, 8, 12, 8, 12, int16_t(page)};
    auto* font = new CFontTQ();
    font->m_ownedTPE = TexturePageEntry{0, 0, 256, 256, 0, 0, 256, 256, 256, 256, int16_t(page)};
    font->m_pTPE = &font->m_ownedTPE;
    std::vector<FontGlyph*> glyphs;
    for (uint32_t c = 32; c < 127; ++c) {
        // Glyphs sit on a grid of 10 x 14 cells, 16 to a row: "A" (65) lands at x 10, y 56. The
        // last one, 126, ends at 148, 110, well inside the 256 x 256 page.
        FontGlyph* g = font->AddOwnedGlyph(0);
        *g = FontGlyph{uint16_t(c), int16_t((c % 16) * 10), int16_t((c / 16) * 14), 8, 12, 9, 0, 0};
        glyphs.push_back(g);
    }
    font->SetGlyphs(std::move(glyphs));
    font->m_valid = true;
    Text_SetFont(Font_Append(font));
}

// Cycles through codes 33 to 122, all of which have a glyph from Setup. There is no space among
// them, but "#" (35) does occur.
std::string Text()
{
    std::string text;
    for (int i = 0; i < kCharacters; ++i)
        text += char(33 + i % 90);
    return text;
}

void BM_TextDraw(benchmark::State& state)
{
    Setup();
    const std::string text = Text();
    for (auto _ : state) {
        Text_Draw(0, 0, text.c_str(), -1, -1);
        FlushVerts();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_TextDraw);

void BM_PageEntryQuads(benchmark::State& state)
{
    Setup();
    for (auto _ : state) {
        // The step of 9 equals the 9 given to each glyph in Setup.
        for (int i = 0; i < kCharacters; ++i)
            TPE_Draw(&g_entry, 0, 0, float(i * 9), 0, 1, 1, 0, 0xFFFFFF, 1);
        FlushVerts();
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PageEntryQuads);

} // namespace

BENCHMARK_MAIN();
