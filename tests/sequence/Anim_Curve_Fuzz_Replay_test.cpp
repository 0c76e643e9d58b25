// Replays the ACRV fuzz harness's seed corpus through its entry in every build (g++, with the
// sanitizers), every prefix and every single-byte change too; the seeds are remade by the disabled
// test below.
#include "../../fuzz/anim_curves/AnimCurve_Fuzz_Input.h"

#include "support/Fuzz_Replay.h"
#include "support/Recording_Console.h"

#include "AnimCurvesChunk.h"
#include "GameDataBuilder.h"

namespace {

TEST(AnimCurveFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    RecordingConsole quiet;
    const int32_t objects = ObjectSlotTable_Count();
    EXPECT_GE(ReplayFuzzCorpus(FuzzCorpus("anim_curves"), AnimCurveFuzz_OneInput, 8), 1u);
    EXPECT_EQ(g_AnimCurveTable.m_used, 0);
    // The collector stays off in the harness: every object an input made, damaged or not, is gone
    // again, or a long fuzzing run runs out of memory.
    EXPECT_EQ(ObjectSlotTable_Count(), objects);
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_sequence --gtest_also_run_disabled_tests --gtest_filter='*WriteSeedCorpus*'
TEST(AnimCurveFuzzCorpus, DISABLED_WriteSeedCorpus)
{
    tools::GameDataBuilder builder;
    std::vector<tools::AnimCurveDef> curves = {
        {"line", {{"x", 0, 16, {{0, 0}, {1, 10}}}}},
        {"bends", {{"c", 1, 3, {{0, 1}, {0.5f, -2}, {1, 4}}}, {"b", 2, 2, {{0, 0, 0, 0, 0.2f, 1}, {1, 1, -0.2f, 0, 0, 0}}}}},
        {std::nullopt, {{std::nullopt, 5, 1, {{0.5f, 3}}}}},
    };
    builder.AddChunk(std::make_unique<tools::AnimCurvesChunk>(std::move(curves)));
    const std::vector<uint8_t> image = builder.Build();
    std::ofstream file(FuzzCorpus("anim_curves") / "three_curves", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

} // namespace
