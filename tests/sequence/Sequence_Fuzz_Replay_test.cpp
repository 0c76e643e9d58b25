// Replays the SEQN fuzz harness's seed corpus through its entry in every build (g++, with the
// sanitizers), every prefix and every single-byte change too; the seeds are remade by the disabled
// test below.
#include "../../fuzz/sequences/Sequence_Fuzz_Input.h"

#include "support/Fuzz_Replay.h"
#include "support/Recording_Console.h"

#include "GameDataBuilder.h"
#include "SequencesChunk.h"

namespace {

TEST(SequenceFuzzCorpus, EverySeedLoadsOrFailsCleanly)
{
    RecordingConsole quiet;
    const int32_t objects = ObjectSlotTable_Count();
    EXPECT_GE(ReplayFuzzCorpus(FuzzCorpus("sequences"), SequenceFuzz_OneInput, 8), 1u);
    EXPECT_EQ(Sequence_Data(0), nullptr);
    EXPECT_EQ(g_AnimCurveTable.m_used, 0);
    // The collector stays off in the harness: every object an input made, damaged or not, is gone
    // again, or a long fuzzing run runs out of memory.
    EXPECT_EQ(ObjectSlotTable_Count(), objects);
}

// Run by hand to remake the seeds:
//   build/asan/tests/test_sequence --gtest_also_run_disabled_tests --gtest_filter='*SequenceFuzzCorpus.DISABLED*'
TEST(SequenceFuzzCorpus, DISABLED_WriteSeedCorpus)
{
    using tools::SeqInt;
    using tools::SeqReal;
    using tools::SeqText;
    tools::SequenceDef s;
    s.name = "seed";
    tools::SequenceKeyframeDef message;
    message.keys = {tools::MessageKey(0, {"a", "b"})};
    s.messages = {message};
    tools::SequenceKeyframeDef moment;
    moment.keys = {tools::MomentKey(1, "f")};
    s.moments = {moment};
    tools::SequenceTrackDef real;
    real.type = "RealTrack";
    real.name = "r";
    real.tags = {{0, 1}, {2, 0}};
    real.resources = {{std::string("TQAnimCurve"), tools::AnimCurveDef{std::nullopt, {{"c", 0, 2, {{0, 0}, {1, 1}}}}}}};
    tools::SequenceKeyframeDef curved;
    curved.keys = {{0, {SeqReal(1), SeqInt(1), SeqInt(-1)}, tools::AnimCurveDef{std::nullopt, {{"k", 1, 2, {{0, 1}}}}}}};
    real.keyframes = {curved};
    tools::SequenceTrackDef text;
    text.type = "TextTrack";
    tools::SequenceKeyframeDef words;
    words.keys = {{0, {SeqText("t"), SeqInt(1), SeqInt(0x101), SeqInt(-1)}, std::nullopt}};
    text.keyframes = {words};
    tools::SequenceTrackDef group;
    group.type = "GroupTrack";
    group.children = {text};
    s.tracks = {real, group};
    s.eventFunctions = {{0, "f"}};
    tools::GameDataBuilder builder;
    builder.AddChunk(std::make_unique<tools::SequencesChunk>(std::vector<tools::SequenceDef>{s}));
    const std::vector<uint8_t> image = builder.Build();
    std::ofstream file(FuzzCorpus("sequences") / "tracks_keys_curves", std::ios::binary);
    file.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

} // namespace
