// One frame's draw of a sequence element of 500 graphic tracks, each placed by its own position
// track, against 500 direct draws of the same sprite frame under the same world matrices. Each
// track sets its own world matrix, and setting one flushes the batch, so both draw one quad per
// batch. Target: the element within 1.3 times the direct draws. Real time counts: the
// rasteriser's own threads do much of the work; both run after a warm-up (see sprite_draw.cpp).
#include "Bench_Support.h"

#include "core/Frame_Timer.h"
#include "core/Matrix.h"
#include "game/Room.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Vertex_Builder.h"
#include "platform/gpu/GL_Api.h"
#include "platform/window/Main_Window.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Draw.h"
#include "sequence/Sequence_Factory.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Track_Eval.h"
#include "sequence/Track_Eval_Node.h"
#include "shell/Window_Main.h"
#include "sprite/Sprite_Class.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kTarget = 256;
constexpr int kTracks = 500;

// The renderer, the collector's globals and one element playing the sequence, evaluated once.
struct Scene
{
    CSprite* sprite = nullptr;
    CLayer* layer = nullptr;
    CLayerSequenceElement* element = nullptr;
    std::vector<Matrix> worlds; // each track's world matrix, as its node gives it
};

// A keyframe of 60 frames at 0 holding one key per channel.
template <class Key>
void AddKeys(CSequenceBaseTrack* track, std::vector<Key*> keys)
{
    auto* channels = new KeyChannelMap(int32_t(keys.size()));
    for (size_t c = 0; c < keys.size(); ++c) {
        keys[c]->m_channel = int32_t(c);
        channels->Insert(int32_t(c), keys[c]);
    }
    static_cast<CKeyFrameStore<Key*>*>(track->KeyframeStore())->AddKeyframe(0.0f, 60.0f, false, channels);
}

CRealTrackKey* RealKey(float value)
{
    auto* key = new CRealTrackKey();
    key->m_value = value;
    return key;
}

// Track i shows the sprite at its own place inside the target.
CSequence* MakeSequence(const CSprite* sprite)
{
    CSequence* sequence = g_SequenceManager.NewSequence();
    sequence->m_length = 60.0f;
    sequence->m_loopMode = 1;
    sequence->m_playbackSpeed = 0.0f;
    sequence->m_playbackSpeedType = 1;
    for (int i = 0; i < kTracks; ++i) {
        CSequenceBaseTrack* graphic = Track_New(TRACK_TYPE_GRAPHIC);
        auto* key = new CGraphicTrackKey();
        key->m_spriteIndex = sprite->index;
        AddKeys<CGraphicTrackKey>(graphic, {key});
        CSequenceBaseTrack* position = Track_New(TRACK_TYPE_REAL);
        position->m_builtinName = PARAM_POSITION;
        AddKeys<CRealTrackKey>(position, {RealKey(float(8 + (i * 7) % (kTarget - 16))),
                                          RealKey(float(8 + (i * 13) % (kTarget - 16)))});
        graphic->AppendChild(position);
        sequence->AppendTrack(graphic);
    }
    return sequence;
}

const Scene* TheScene()
{
    static Scene scene;
    static bool started = false, ok = false;
    if (started)
        return ok ? &scene : nullptr;
    started = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    CreateMainWindow(kTarget, kTarget);
    if (g_hMainWindow == nullptr || !GR_D3D_Init(g_hMainWindow, kTarget, kTarget, 0) || !BeginFrame())
        return nullptr;
    Bench_MakeGlobalObject();
    g_FrameTimer.SetFPS(60);
    scene.sprite = Bench_SolidSprite(0xFF80C0FF);
    CSequence* sequence = MakeSequence(scene.sprite);
    auto* room = new CRoom();
    scene.layer = CreateLayer(room, 0, "sequences");
    scene.element = NewSequenceElement();
    scene.element->m_sequenceIndex = sequence->m_index;
    AddElementToLayer(room, scene.layer, scene.element, true);
    g_SequenceManager.UpdateElements(room);
    const CSequenceInstance* instance = SequenceInstance_Data(scene.element->m_instanceIndex);
    for (const TrackEvalNode* node = instance ? instance->m_pActiveNodes : nullptr; node; node = node->m_pNext) {
        Matrix world;
        std::memcpy(world.m, node->m_transform, sizeof world.m);
        scene.worlds.push_back(world);
    }
    ok = scene.worlds.size() == size_t(kTracks);
    return ok ? &scene : nullptr;
}

void EndOfFrame()
{
    FlushVerts();
    BatchEndFrame();
    g_GL.Finish();
}

void BM_SequenceElementDraw(benchmark::State& state)
{
    const Scene* scene = TheScene();
    if (!scene) {
        state.SkipWithError("no GL context or no evaluated element");
        return;
    }
    const GR_Bounds view{0, 0, float(kTarget), float(kTarget)};
    const int32_t calls = g_DrawCallCount;
    for (auto _ : state) {
        SequenceElement_Draw(view, scene->layer, scene->element);
        EndOfFrame();
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
    state.counters["draw_calls"] = double(g_DrawCallCount - calls) / double(state.iterations());
}
BENCHMARK(BM_SequenceElementDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);

void BM_DirectSpriteDrawsUnderOwnMatrices(benchmark::State& state)
{
    const Scene* scene = TheScene();
    if (!scene) {
        state.SkipWithError("no GL context or no evaluated element");
        return;
    }
    Matrix identity;
    MatrixIdentity(identity);
    CSprite* sprite = scene->sprite;
    const int32_t calls = g_DrawCallCount;
    for (auto _ : state) {
        for (const Matrix& world : scene->worlds) {
            SetMatrix(MATRIX_WORLD, world.m);
            sprite->Draw(0, float(sprite->xOrigin), float(sprite->yOrigin), 1, 1, 0, 0xFFFFFF, 1);
        }
        SetMatrix(MATRIX_WORLD, identity.m);
        EndOfFrame();
    }
    state.SetItemsProcessed(state.iterations() * kTracks);
    state.counters["draw_calls"] = double(g_DrawCallCount - calls) / double(state.iterations());
}
BENCHMARK(BM_DirectSpriteDrawsUnderOwnMatrices)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(1.0)
    ->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
