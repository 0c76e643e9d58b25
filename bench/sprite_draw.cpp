// 100,000 sprite draws a frame, half of them outside the view and culled, against the textured
// quads of the visible half drawn straight through the page-entry drawer. Real time counts: the
// rasteriser's own threads do much of the work. Both run after a warm-up, since the first frames
// of a fresh context pay for shader compilation and the rasteriser's code generation, which would
// otherwise land on whichever benchmark runs first.
#include "Bench_Support.h"

#include "shell/Window_Main.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_TextureDraw.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kTarget = 256;
constexpr int kDraws = 100000;

bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started)
        return ok;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kTarget, kTarget);
    ok = g_hMainWindow != nullptr && GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) && BeginFrame();
    return ok;
}

// One 16 x 16 frame on its own texture, through a page entry as sprites from the game data have.
CSprite* TheSprite()
{
    static CSprite* sprite = Bench_SolidSprite(0xFF80C0FF);
    return sprite;
}

// Draw i's position: even draws inside the view, odd ones far outside it.
inline float X(int i) { return (i & 1) ? -1000.0f - float(i % 97) : float((i * 7) % (kTarget - 16) + 8); }
inline float Y(int i) { return float((i * 13) % (kTarget - 16) + 8); }

void BM_SpriteDraw(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    CSprite* sprite = TheSprite();
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i)
            sprite->Draw(0, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
        FlushVerts();
        BatchEndFrame();
        g_GL.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_SpriteDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

void BM_PageEntryDrawVisibleHalf(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    TexturePageEntry* entry = TheSprite()->frames[0];
    for (auto _ : state) {
        for (int i = 0; i < kDraws; i += 2)
            TPE_Draw(entry, 8, 8, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
        FlushVerts();
        BatchEndFrame();
        g_GL.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws / 2);
}
BENCHMARK(BM_PageEntryDrawVisibleHalf)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
