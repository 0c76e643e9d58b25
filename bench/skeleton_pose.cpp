// The skeleton layer's share of a frame of skeleton sprites: 1,000 skeletons of 20 bones and 20
// region slots, each advanced one step, applied, given its world transform and its corners
// computed, as the skeleton draw does before it hands vertices to the renderer.
#include "sprite/Skeleton_Runtime.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times the skeleton runtime alone, with no window or renderer started. The generated JSON and a
// small atlas are read into one SkSkeletonData, which all skeletons and their animation states
// share. In the timed loop the order matters: the state advances, its pose is applied to the
// bones, world transforms are derived from that pose, and only then can corners be computed.
constexpr int kBones = 20;
constexpr int kSkeletons = 1000;

std::string ChainJson()
{
    std::string bones = "{\"name\": \"b0\"}", slots, attachments, timelines;
    for (int i = 1; i < kBones; ++i)
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                 "\", \"length\": 10, \"x\": 10}";
    // Starts at 0, unlike the bone loop, because the root needs a slot, an attachment and
    // timelines too.
    for (int i = 0; i < kBones; ++i) {
        const std::string n = std::to_string(i);
        slots += std::string(i ? ", " : "") + "{\"name\": \"s" + n + "\", \"bone\": \"b" + n + "\", \"attachment\": \"r\"}";
        attachments += std::string(i ? ", " : "") + "\"s" + n + "\": {\"r\": {\"width\": 8, \"height\": 8}}";
        timelines += std::string(i ? ", " : "") + "\"b" + n +
                     "\": {\"rotate\": [{\"value\": 0}, {\"time\": 0.5, \"value\": 20}, {\"time\": 1, \"value\": 0}]," +
                     " \"translate\": [{\"x\": 0}, {\"time\": 1, \"x\": 5, \"y\": 3}]}";
    }
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": [{\"name\": \"default\", " +
           "\"attachments\": {" + attachments + "}}], \"animations\": {\"wave\": {\"bones\": {" + timelines + "}}}}";
}

void BM_PoseThousandSkeletons(benchmark::State& state)
{
    // The length passed below is sizeof minus 1, which leaves out the terminating zero.
    static const char kAtlas[] = "page.png\nsize: 64, 64\nr\nbounds: 0, 0, 8, 8\n";
    SkAtlas* atlas = SkAtlas_Create(kAtlas, sizeof(kAtlas) - 1, "");
    SkJsonReader* reader = SkJsonReader_Create(atlas);
    const std::string json = ChainJson();
    SkSkeletonData* data = SkJsonReader_ReadData(reader, json.data(), json.size());
    if (!data) {
        state.SkipWithError(reader->error.c_str());
        return;
    }
    SkAnimationStateData* stateData = SkAnimationStateData_Create(data);
    std::vector<SkSkeleton*> skeletons;
    std::vector<SkAnimationState*> states;
    for (int i = 0; i < kSkeletons; ++i) {
        skeletons.push_back(SkSkeleton_Create(data));
        states.push_back(SkAnimationState_Create(stateData, nullptr, nullptr));
        states.back()->SetAnimation(0, data->animations[0], true);
        // Staggers the starting times from 0 to 0.999 s across the one-second animation, so the
        // skeletons do not all share a pose; number 250 starts at 0.25 s.
        states.back()->Update(0.001f * static_cast<float>(i));
    }
    // Four corners of x and y, written with a stride of 2 and overwritten for each slot.
    float corners[8];
    for (auto _ : state) {
        for (int i = 0; i < kSkeletons; ++i) {
            states[i]->Update(1.0f / 60);
            states[i]->Apply(*skeletons[i]);
            skeletons[i]->UpdateWorldTransform();
            for (const SkSlot* slot : skeletons[i]->drawOrder) {
                // The unchecked cast holds because ChainJson gives every slot a region attachment
                // and animates only bones.
                static_cast<const SkRegionAttachment*>(slot->attachment)->ComputeWorldVertices(*slot->bone, corners, 0, 2);
                // Keeps the compiler from dropping the corner computation, whose result is
                // otherwise unused.
                benchmark::DoNotOptimize(corners);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kSkeletons);
    for (int i = 0; i < kSkeletons; ++i) {
        // States and skeletons go before the shared data they were created from.
        SkAnimationState_Dispose(states[i]);
        SkSkeleton_Dispose(skeletons[i]);
    }
    SkAnimationStateData_Dispose(stateData);
    SkSkeletonData_Dispose(data);
    SkJsonReader_Dispose(reader);
    SkAtlas_Dispose(atlas);
}
BENCHMARK(BM_PoseThousandSkeletons)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
