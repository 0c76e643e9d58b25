// 1,000 instances of a 20-bone, 20-slot skeleton posed at a new frame and drawn, each frame,
// against 20,000 sprite draws: the same number of textured quads. Real time counts, as in the
// sprite benchmark; both run after a warm-up.
#include "shell/Window_Main.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Texture_Table.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "sprite/Skeleton_Instance.h"
#include "sprite/Skeleton_Runtime.h"
#include "sprite/Skeleton_Sprite.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two benchmarks share one offscreen renderer and one texture, so skeleton quads and sprite quads
// come from the same page. The renderer must be up before TheSkeleton or TheSprite is called,
// because the first call of either may create that texture. The fixtures are function statics,
// built once, as the library may run a benchmark function several times to settle its iteration
// count. Each timed pass ends by flushing the batch and waiting for GL, which brings the drawing
// itself into the measured time.
constexpr int kTarget = 256;
constexpr int kBones = 20;
constexpr int kInstances = 1000;
// One slot per bone and one quad per slot: 1000 * 20 = 20,000.
constexpr int kSprites = kInstances * kBones;

bool StartRenderer()
{
    static bool started = false;
    static bool ok = false;
    if (started)
        return ok;
    // Set before the steps that can fail, so a failed start is remembered and later calls return
    // false without trying again.
    started = true;
    // The last argument 0 keeps a driver the environment already names. SDL reads the variable
    // during initialisation, so it has to be set first.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    CreateMainWindow(kTarget, kTarget);
    ok = g_hMainWindow != nullptr && GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) && BeginFrame();
    return ok;
}

int PageTexture()
{
    static int texture = -1;
    if (texture < 0) {
        std::vector<uint32_t> pixels(16 * 16, 0xFF80C0FF);
        // The size is in bytes: 256 pixels * 4 = 1024.
        texture = TextureCreateFromMemory(16, 16, pixels.data(), uint32_t(pixels.size() * 4));
    }
    return texture;
}

// A chain of 20 bones, one 8 x 8 region slot on each, and a one-second animation that turns
// every bone.
std::string SkeletonJson()
{
    // The root has no parent, so it is written here; the loop appends b1 to b19, each naming the
    // bone before it.
    std::string bones = "{\"name\":\"b0\"}", slots, skin, rotations;
    for (int i = 0; i < kBones; ++i) {
        const std::string b = "b" + std::to_string(i), s = "s" + std::to_string(i);
        if (i > 0)
            bones += ",{\"name\":\"" + b + "\",\"parent\":\"b" + std::to_string(i - 1) + "\",\"x\":4}";
        slots += std::string(i ? "," : "") + "{\"name\":\"" + s + "\",\"bone\":\"" + b + "\",\"attachment\":\"r\"}";
        skin += std::string(i ? "," : "") + "\"" + s + "\":{\"r\":{\"width\":8,\"height\":8}}";
        rotations += std::string(i ? "," : "") + "\"" + b +
                     "\":{\"rotate\":[{\"value\":0},{\"time\":0.5,\"value\":20},{\"time\":1,\"value\":0}]}";
    }
    return "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":[{\"name\":\"default\",\"attachments\":{" +
           skin + "}}],\"animations\":{\"wave\":{\"bones\":{" + rotations + "}}}}";
}

CSkeletonSprite* TheSkeleton()
{
    static std::unique_ptr<CSkeletonSprite> sprite;
    static std::vector<uint8_t> payload;
    if (sprite == nullptr) {
        const std::string json = SkeletonJson();
        const std::string atlas = "page.png\nsize: 16, 16\nr\nbounds: 0, 0, 8, 8\n";
        payload.assign(json.begin(), json.end());
        payload.insert(payload.end(), atlas.begin(), atlas.end());
        // JSON and atlas go through this in separate calls, each from its own first byte, and
        // LoadFromData gets the result, with the two lengths marking where one part ends.
        Skeleton_Descramble(payload.data(), json.size());
        Skeleton_Descramble(payload.data() + json.size(), atlas.size());
        sprite = std::make_unique<CSkeletonSprite>();
        sprite->LoadFromData(payload.data(), int(json.size()), int(atlas.size()), 0, 16, 16);
        // The page gets its texture by hand, and only once the load is known to be valid.
        if (sprite->IsValid())
            sprite->GetAtlas()->pages->texture = PageTexture();
    }
    return sprite->IsValid() ? sprite.get() : nullptr;
}

CSprite* TheSprite()
{
    // Static because the sprite keeps a pointer to the frame array, which in turn points to the
    // entry.
    static TexturePageEntry entry{};
    static TexturePageEntry* frames[1] = {&entry};
    static CSprite* sprite = nullptr;
    if (sprite == nullptr) {
        entry = TexturePageEntry{0, 0, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(PageTexture())};
        sprite = Sprite_Data(Sprite_AddEmpty());
        sprite->frames = frames;
        sprite->frameCount = 1;
        sprite->width = sprite->height = 8;
        sprite->ComputeBoundingRadius();
    }
    return sprite;
}

// Both stay within 8 to 247, so positions keep 8 units from the target's edges. For i = 35, X is
// 245 % 240 + 8 = 13 and Y is 455 % 240 + 8 = 223. The pairs repeat after 240 draws.
inline float X(int i) { return float((i * 7) % (kTarget - 16) + 8); }
inline float Y(int i) { return float((i * 13) % (kTarget - 16) + 8); }

void BM_SkeletonPoseAndDraw(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    CSkeletonSprite* sprite = TheSkeleton();
    if (sprite == nullptr) {
        state.SkipWithError("the skeleton did not load");
        return;
    }
    SkBone_SetYDown(true);
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    for (int i = 0; i < kInstances; ++i)
        instances.push_back(std::make_unique<CSkeletonInstance>(sprite));
    // Advances by 1 per pass, while i % 30 spreads the instances over 30 different frames: in the
    // first pass instance 31 is posed at 1 + 1 = 2.
    float frame = 0;
    for (auto _ : state) {
        frame += 1;
        for (int i = 0; i < kInstances; ++i) {
            CSkeletonInstance& skeleton = *instances[size_t(i)];
            skeleton.Pose(frame + float(i % 30), X(i), Y(i), 1, 1, 0, nullptr, nullptr);
            sprite->DrawSkeleton(skeleton.Skeleton(), 0xFFFFFF, 1);
        }
        FlushVerts();
        BatchEndFrame();
        g_GL.Finish();
    }
    // Items are skeletons here but single sprites in the other benchmark, so compare time per
    // iteration, not items per second.
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_SkeletonPoseAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

void BM_SpriteDrawSameQuads(benchmark::State& state)
{
    if (!StartRenderer()) {
        state.SkipWithError("no GL context");
        return;
    }
    CSprite* sprite = TheSprite();
    for (auto _ : state) {
        for (int i = 0; i < kSprites; ++i)
            sprite->Draw(0, X(i), Y(i), 1, 1, float(i % 30), 0xFFFFFF, 1);
        FlushVerts();
        BatchEndFrame();
        g_GL.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_SpriteDrawSameQuads)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
