// Games whose collections must keep up with what the frames make, played by the real runner as
// players have it and under the collector's step cap (Collector_Games.h): a busy machine gives the
// collector less time, and may make frames longer, never memory larger nor dispose methods later
// in frames.
#include "Collector_Games.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kPaceObjectsPerFrame = 700;

class CollectorPace : public ::testing::TestWithParam<CollectorSetting> {};

} // namespace

// tests/fixtures/collector/weak_refs_and_instances.asm for 10,000 frames: every dispose method runs within 120 frames of its object's
// drop, once, and the young generations hold what some frames made, not what the run has made.
// How many frames the sanitizer build takes here is not worth the time its run would cost.
TEST_P(CollectorPace, WeakReferencesInstancesAndADisposableEveryFrameKeepTheYoungGenerationsSmall)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "10,000 frames of 700 objects: played by the release build";
#endif
    constexpr int kFrames = 10000;
    const ProcessResult result = PlayCollectorGame(CollectorFixtureGame("weak_refs_and_instances", kFrames), GetParam());
    ASSERT_TRUE(CollectorGameEnded(result));
    const std::vector<double> n = CollectorGameNumbers(result.err, 6);
    ASSERT_EQ(n.size(), 6u) << result.err;
    const std::string report = "frames " + std::to_string(n[0]) + ", ran " + std::to_string(n[1]) + ", twice " +
                               std::to_string(n[2]) + ", most frames late " + std::to_string(n[3]) + ", not run " +
                               std::to_string(n[4]) + ", most young " + std::to_string(n[5]);
    std::cout << report << std::endl;
    EXPECT_EQ(n[0], kFrames);
    EXPECT_EQ(n[2], 0.0) << "no method ran twice: " << report;
    EXPECT_LE(n[3], 120.0) << "every method ran within 120 frames of its object's drop: " << report;
    EXPECT_EQ(n[4], 0.0) << "the method of every object dropped 120 frames before the end ran: " << report;
    EXPECT_LT(n[5], 60.0 * kPaceObjectsPerFrame) << "the young generations hold what 60 frames make at most: " << report;
}

INSTANTIATE_TEST_SUITE_P(Settings, CollectorPace, ::testing::Values(CollectorSetting::AsPlayed, CollectorSetting::StepCap),
                         [](const ::testing::TestParamInfo<CollectorSetting>& info) {
                             return std::string(CollectorSettingName(info.param));
                         });
