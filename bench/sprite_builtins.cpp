// 100,000 sprite draws a frame through draw_sprite_ext called from bytecode, against the same
// CSprite::Draw calls made natively. Half the draws fall outside the view and are culled. Both
// compute the positions the same way, so the difference is the interpreter's loop and the
// built-in's argument reading.
#include "GameDataBuilder.h"

#include "core/Memory_Manager.h"
#include "game/Runner_Form.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/Script_Main.h"
#include "vm/VM_Exec.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Start prepares both sides once: it builds a small game image from the assembly, loads it, looks
// up the script's code, brings up an offscreen renderer and registers one sprite. The results stay
// in the s_ variables. The native benchmark loops in C++, while the bytecode one runs the whole
// loop inside a single VM::Exec per frame. The draw count and the position formulas are written
// out in both the assembly and the C++, so a change to one must be made in the other.
constexpr int kTarget = 256;
constexpr int kDraws = 100000;

// Draw i: x = (i & 1) * -1008 + i mod 240 + 8, y = i mod 240 + 8; odd draws land far left of the
// view.
const char* const kAssembly = R"(
.code main args=1
    pushi.e 0
    pop.v.i local.i
again:
    pushi.e 1
    conv.i.v
    push.i 16777215
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 1
    conv.i.v
    pushi.e 1
    conv.i.v
    push.v local.i
    pushi.e 240
    mod.i.v
    pushi.e 8
    add.i.v
    push.v local.i
    pushi.e 1
    and.i.v
    pushi.e -1008
    mul.i.v
    push.v local.i
    pushi.e 240
    mod.i.v
    add.v.v
    pushi.e 8
    add.i.v
    pushi.e 0
    conv.i.v
    push.v args.argument0
    call.i draw_sprite_ext, 9
    popz.v
    push.v local.i
    pushi.e 1
    add.i.v
    pop.v.v local.i
    push.v local.i
    push.i 100000
    set.i.v <
    bt again
.script bench_main main
)";

// With a 16-wide sprite centred on its origin, i = 4 gives 12 and covers 4 to 20, inside the view.
// i = 5 gives -1008 + 5 + 8 = -995. The rightmost odd position is -761, still far outside.
inline float X(int i)
{
    return float((i & 1) * -1008 + i % 240 + 8);
}
inline float Y(int i)
{
    return float(i % 240 + 8);
}

// Kept at file scope so that the image outlives Start, which only loads it.
std::vector<uint8_t> s_image;
CCode* s_main = nullptr;
// Pointer and index name the same sprite: the native loop uses the pointer, the script receives
// the index.
CSprite* s_sprite = nullptr;
int32_t s_spriteIndex = -1;

bool Start()
{
    static bool started = false;
    static bool ok = false;
    if (started)
        return ok;
    // Marked first, while ok turns true only at the very end, so a failure at any step makes every
    // later call return false.
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    MemoryManager::Init();
    if (!g_pGCObjectContainer)
        g_pGCObjectContainer = new GCObjectContainer(0, int32_t(VALUE_UNSET));
    tools::GameDataBuilder game;
    game.AddAssembly(kAssembly);
    s_image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    if (!LoadChunkHeaders(s_image.data(), s_image.size()) || !ProcessChunks(s_image.data(), s_image.size()))
        return false;
    Script_Prepare();
    const int id = Script_Find("bench_main");
    // The id from Script_Find is reduced by 100000 before it indexes Script_Data. This number is
    // unrelated to kDraws, although the two are equal.
    if (id < 0 || !Script_Data(id - 100000) || !Script_Data(id - 100000)->m_pCode)
        return false;
    s_main = Script_Data(id - 100000)->m_pCode;

    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kTarget, kTarget);
    if (g_hMainWindow == nullptr || !GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) || !BeginFrame())
        return false;
    // One 16 x 16 frame on its own texture, through a page entry as sprites from the game data have.
    static TexturePageEntry entry{};
    // Static because the sprite holds on to this array after Start returns.
    static TexturePageEntry* frames[1] = {&entry};
    std::vector<uint32_t> pixels(16 * 16, 0xFF80C0FF);
    const int texture = TextureCreateFromMemory(16, 16, pixels.data(), uint32_t(pixels.size() * 4));
    entry = TexturePageEntry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(texture)};
    s_spriteIndex = Sprite_AddEmpty();
    s_sprite = Sprite_Data(s_spriteIndex);
    s_sprite->frames = frames;
    s_sprite->frameCount = 1;
    s_sprite->width = s_sprite->height = 16;
    // Puts the origin at the centre, so a draw at 8, the smallest even-draw position, begins
    // exactly at the view's edge.
    s_sprite->xOrigin = s_sprite->yOrigin = 8;
    s_sprite->ComputeBoundingRadius();
    ok = true;
    return ok;
}

void EndOfFrame()
{
    FlushVerts();
    BatchEndFrame();
    g_GL.Finish();
}

void BM_DrawSpriteExtNative(benchmark::State& state)
{
    if (!Start()) {
        state.SkipWithError("no GL context or game");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i)
            s_sprite->Draw(0, X(i), Y(i), 1, 1, 0, 0xFFFFFF, 1);
        EndOfFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawSpriteExtNative)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

void BM_DrawSpriteExtBytecode(benchmark::State& state)
{
    if (!Start()) {
        state.SkipWithError("no GL context or game");
        return;
    }
    // A separate code object made from the script's code index; this function owns it and deletes
    // it after the loop.
    CCode* code = new CCode(s_main->m_index, 0);
    RValue sprite;
    RValue_SetReal(&sprite, s_spriteIndex);
    // Collects before timing begins, so garbage left by the setup is not charged to the measured
    // frames.
    GC_Collect();
    for (auto _ : state) {
        RValue result;
        RValue_SetUndefined(&result);
        // The single argument is the sprite index, which the script reads as argument0. Entering
        // the interpreter is paid for once per 100,000 draws.
        VM::Exec(code, g_pGlobalObject, g_pGlobalObject, &result, nullptr, 1, &sprite);
        RValue_Free(&result);
        EndOfFrame();
        // Runs inside the timed loop, so the collector's step counts towards the bytecode side;
        // the native loop has no counterpart.
        GC_Step(-1);
    }
    delete code;
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DrawSpriteExtBytecode)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
