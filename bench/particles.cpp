// 100,000 particles of one built-in shape, stepped and drawn each frame, against the same 100,000
// quads written straight into the vertex batch. Real time counts: the rasteriser's own threads do
// much of the work.
#include "core/Game_Data_Reader.h"
#include "draw/Particle_Draw.h"
#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Vertex.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Window_Main.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kTarget = 256;
constexpr int kParticles = 100000;

// Both benchmarks call this, but the setup runs once per process and later calls return the first
// outcome. The started flag is set before any work, so a failed attempt is remembered as false and
// not tried again.
bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started)
        return ok;
    started = true;
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kTarget, kTarget);
    ok = g_hMainWindow != nullptr && GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) && BeginFrame();
    if (ok) {
        SetEmbeddedBlocks(EmbeddedBlocks_Image());
        Particles_CreateTextures();
    }
    return ok;
}

// Finish waits until GL has completed its work, so the drawing of a frame is counted in the
// iteration that issued it.
void EndFrame()
{
    FlushVerts();
    BatchEndFrame();
    g_GL.Finish();
}

// Small moving discs that live for the whole run, in the view.
int32_t MakeSystem()
{
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count; the reset lets each call start anew instead of adding another 100,000
    // particles.
    Particles_Reset();
    const int32_t ps = ParticleSystem_Create(-1, true);
    const int32_t t = ParticleType_Create();
    ParticleType_Shape(t, 1);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    // Minimum and maximum are both 1073741824, far beyond the updates of a run, so the count stays
    // at kParticles.
    ParticleType_Life(t, 1 << 30, 1 << 30);
    ParticleType_Speed(t, 0.0f, 0.5f, 0, 0);
    ParticleType_Direction(t, 0, 360, 1, 0);
    const int32_t e = ParticleEmitter_Create(ps);
    ParticleEmitter_SetRegion(ps, e, 0, kTarget, 0, kTarget, 0, 0);
    ParticleEmitter_Burst(ps, e, t, kParticles);
    return ps;
}

void BM_ParticlesStepAndDraw(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    g_IsVersion2Data = false;
    const int32_t ps = MakeSystem();
    for (auto _ : state) {
        ParticleSystem_Update(ps);
        ParticleSystem_Draw(ps);
        EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    Particles_Reset();
}
BENCHMARK(BM_ParticlesStepAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SameQuadsThroughAllocVerts(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    // Shape 1 is also the one MakeSystem gives its type, so both rows draw with the same shape.
    GR_Texture* texture = Particles_ShapeTexture(1);
    for (auto _ : state) {
        for (int i = 0; i < kParticles; ++i) {
            auto* v = static_cast<GR_Vertex24*>(AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
            // Spreads the quads over the target without random numbers: i = 100 gives x = 700 %
            // 256 = 188 and y = 1300 % 256 = 20, a quad from (183, 15) to (193, 25).
            const float x = float((i * 7) % kTarget), y = float((i * 13) % kTarget);
            v[0] = GR_Vertex24{0, 0, 0xFFFFFFFF, x - 5, y - 5, 0};
            v[1] = GR_Vertex24{1, 0, 0xFFFFFFFF, x + 5, y - 5, 0};
            v[2] = GR_Vertex24{1, 1, 0xFFFFFFFF, x + 5, y + 5, 0};
            // The list has no shared vertices, so the second triangle repeats both ends of the
            // diagonal: corners 2 and 0.
            v[3] = v[2];
            v[4] = GR_Vertex24{0, 1, 0xFFFFFFFF, x - 5, y + 5, 0};
            v[5] = v[0];
        }
        EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_SameQuadsThroughAllocVerts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
