// The ACRV chunk of a builder-made game: curves in chunk order with their channels and points,
// found by name among the assets; damaged chunks fail the load by chunk and offset.
#include "support/Game_Data_Load.h"
#include "support/Sample_Programs.h"
#include "game/Game_Data_Test_Util.h"

#include "AnimCurvesChunk.h"
#include "GameDataBuilder.h"
#include "game/Function_Resource.h"
#include "sequence/Anim_Curve.h"
#include "sequence/Sequence_Table.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds small games holding an ACRV chunk, loads them and checks the curves that come out, then
// damages the same image and checks that the load is refused. SampleCurves supplies the
// definitions and BuildCurves turns them into a file image; the fixture keeps that image and
// clears the sequence tables after a test. The damage test edits words at offsets worked out from
// an undamaged image, so it depends on the layout of the first sample curve.
std::vector<tools::AnimCurveDef> SampleCurves()
{
    tools::AnimCurveChannelDef line{"x", 0, 16, {{0, 0}, {1, 10}}};
    tools::AnimCurveChannelDef bend{"y", 2, 4, {{0, 1, 0, 0, 0.25f, 0}, {1, 3, -0.25f, 0, 0, 0}}};
    return {
        {"ramp", {line, bend}},
        {"Ramp", {tools::AnimCurveChannelDef{std::nullopt, 1, 8, {{0, 2}, {0.5f, 4}, {1, 2}}}}},
        {std::nullopt, {}},
        {"ramp", {line}},
    };
}

std::vector<uint8_t> BuildCurves(std::vector<tools::AnimCurveDef> curves, bool curvesLast = false)
{
    tools::GameDataBuilder game;
    game.AddAssembly(kSampleProgram);
    // Puts ACRV at the end of the file, so that cutting bytes off the image cuts into the curve
    // data and no other chunk.
    if (curvesLast)
        game.SetChunkOrder({"GEN8", "SCPT", "GLOB", "TQEN", "TAGS", "FUNC", "CODE", "STRG", "VARI", "ACRV"});
    game.AddChunk(std::make_unique<tools::AnimCurvesChunk>(std::move(curves)));
    return game.Build();
}

class CurveLoad : public ::testing::Test
{
protected:
    // Runs before the fixture's members are destroyed, so the tables are emptied while the image
    // still exists.
    void TearDown() override { Sequence_FreeAll(); }
    std::vector<uint8_t> image;
};

TEST_F(CurveLoad, CurvesTakeTheirChunkNumbersAndAreFoundByExactName)
{
    image = BuildCurves(SampleCurves());
    const LoadOutcome outcome = LoadImage(image);
    ASSERT_TRUE(outcome.loaded) << outcome.error;

    ASSERT_EQ(g_AnimCurveTable.m_used, 4);
    for (int32_t i = 0; i < 4; ++i) {
        const CAnimCurve* curve = AnimCurve_Data(i);
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(curve->m_id, i);
        EXPECT_EQ(curve->m_isEditorAsset, 1);
    }
    // Curves 0 and 3 are both named "ramp"; the lookup gives the lower number.
    EXPECT_EQ(AnimCurve_FindByName("ramp"), 0);
    EXPECT_EQ(AnimCurve_FindByName("Ramp"), 1);
    EXPECT_EQ(AnimCurve_FindByName("RAMP"), -1);
    EXPECT_EQ(AnimCurve_Name(2), nullptr);
    EXPECT_FALSE(AnimCurve_Exists(4));
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("Ramp", &type), 1);
    EXPECT_EQ(type, ASSET_ANIMCURVE);
    EXPECT_STREQ(Asset_GetName(0, ASSET_ANIMCURVE), "ramp");

    const CAnimCurve* ramp = AnimCurve_Data(0);
    ASSERT_EQ(ramp->m_channelCount, 2);
    CAnimCurveChannel* bend = ramp->m_pChannels[1];
    EXPECT_STREQ(bend->m_pName, "y");
    EXPECT_EQ(bend->m_type, CURVE_TYPE_BEZIER);
    EXPECT_EQ(bend->m_iterations, 4);
    ASSERT_EQ(bend->m_pointCount, 2);
    EXPECT_EQ(bend->m_pPoints[0]->m_outX, 0.25f);
    EXPECT_EQ(bend->m_pPoints[1]->m_inX, -0.25f);
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(ramp->m_pChannels[0], 0.5f), 5.0f);
    // The bend runs from (0, 1) to (1, 3) with mirrored handles, so its middle is x 0.5, y (1 + 3)
    // / 2 = 2.
    EXPECT_FLOAT_EQ(AnimCurveChannel_Evaluate(bend, 0.5f), 2.0f);
    EXPECT_EQ(AnimCurve_Data(1)->m_pChannels[0]->m_pName, nullptr);
}

TEST_F(CurveLoad, DamagedChunksFailTheLoadByChunkAndOffset)
{
    const std::vector<uint8_t> good = BuildCurves(SampleCurves());
    const size_t payload = ChunkPayload(good, "ACRV");
    const size_t firstCurve = WordAt(good, payload + 8);
    // Each case overwrites one word. The counts are large enough to pass 32 bits when scaled:
    // 0x40000000 entries of 4 bytes come to 0x100000000, which a 32-bit product would turn into 0.
    const struct
    {
        const char* what;
        size_t at;
        uint32_t value;
    } damages[] = {
        {"curve count", payload + 4, 0x40000000u},
        {"curve offset", payload + 8, 0xFFFFFF00u},
        {"channel count", firstCurve + 8, 0x10000000u},
        {"point count", firstCurve + 24, 0x00FFFFFFu},
        {"name offset", firstCurve, 0x7FFFFFF0u},
    };
    for (const auto& damage : damages) {
        // Starting again from the good image keeps the damage of one case out of the next.
        image = good;
        SetWord(image, damage.at, damage.value);
        const LoadOutcome outcome = LoadImage(image);
        EXPECT_FALSE(outcome.loaded) << damage.what;
        EXPECT_NE(outcome.error.find("chunk ACRV at offset"), std::string::npos) << damage.what << ": " << outcome.error;
        EXPECT_EQ(g_AnimCurveTable.m_used, 0) << damage.what << ": nothing is made from a damaged chunk";
        Sequence_FreeAll();
    }

    // The file ends inside the last point record.
    image = BuildCurves(SampleCurves(), true);
    const size_t last = ChunkPayload(image, "ACRV");
    image.resize(image.size() - 8);
    // The word just before the payload is the chunk's length. It is lowered to the bytes that are
    // left, so the error has to come from reading the point record and not from a chunk longer
    // than its file.
    SetWord(image, last - 4, uint32_t(image.size() - last));
    FixLength(image);
    const LoadOutcome outcome = LoadImage(image);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_NE(outcome.error.find("chunk ACRV at offset"), std::string::npos) << outcome.error;
    EXPECT_NE(outcome.error.find("runs past the end of the chunk"), std::string::npos) << outcome.error;
}

} // namespace
