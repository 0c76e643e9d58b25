// Distance models, the panning table and the gains a positioned source gets.
#include <cmath>

#include "Mixer_Fixture.h"
#include "audio/Speaker_Panning.h"
#include "support/Recording_Console.h"

using namespace ZqOpenAL;

// Checks the numbers behind a source's loudness in each speaker, from the distance formula alone,
// through the device's panning table, to CalcSourceGains, which combines both and adds the Doppler
// pitch. The distance and speaker layout tests call plain functions and need no device, while the
// other two use the fixture's stereo device. In the distance table, inputs a formula cannot
// handle, such as a zero reference distance, fall back to a gain of 1.
TEST(MixerGains, DistanceModelsFollowTheirTable)
{
    struct Case
    {
        // A model the function does not know, such as 0x1234, gives a gain of 1 just as AL_NONE
        // does.
        int32_t model;
        float d, r, maxDistance, f;
        float gain;
    };
    // Worked out by hand from the models' formulas.
    const Case cases[] = {
        {AL_NONE, 5.0f, 1.0f, 10.0f, 1.0f, 1.0f},
        {0x1234, 5.0f, 1.0f, 10.0f, 1.0f, 1.0f},
        {AL_INVERSE_DISTANCE, 2.0f, 1.0f, 10.0f, 1.0f, 0.5f},
        {AL_INVERSE_DISTANCE, 0.5f, 1.0f, 10.0f, 1.0f, 2.0f},
        {AL_INVERSE_DISTANCE, 2.0f, 0.0f, 10.0f, 1.0f, 1.0f},            // no reference distance
        {AL_INVERSE_DISTANCE, 0.25f, 1.0f, 10.0f, 2.0f, 1.0f},           // denominator below 0
        {AL_INVERSE_DISTANCE_CLAMPED, 0.5f, 1.0f, 10.0f, 1.0f, 1.0f},
        {AL_INVERSE_DISTANCE_CLAMPED, 20.0f, 1.0f, 10.0f, 1.0f, 0.1f},
        {AL_INVERSE_DISTANCE_CLAMPED, 20.0f, 1.0f, 0.5f, 1.0f, 1.0f},     // maximum below reference
        {AL_LINEAR_DISTANCE, 5.5f, 1.0f, 10.0f, 1.0f, 0.5f},
        {AL_LINEAR_DISTANCE, 20.0f, 1.0f, 10.0f, 1.0f, 0.0f},
        {AL_LINEAR_DISTANCE, 0.5f, 1.0f, 10.0f, 1.0f, 1.0555556f},       // not clamped at the near side
        {AL_LINEAR_DISTANCE, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f},              // maximum equals reference
        {AL_LINEAR_DISTANCE_CLAMPED, 0.5f, 1.0f, 10.0f, 1.0f, 1.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 5.5f, 1.0f, 10.0f, 1.0f, 0.5f},
        {AL_LINEAR_DISTANCE_CLAMPED, 20.0f, 1.0f, 10.0f, 1.0f, 0.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 5.0f, 1.0f, 0.5f, 1.0f, 1.0f},
        {AL_LINEAR_DISTANCE_CLAMPED, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {AL_EXPONENT_DISTANCE, 2.0f, 1.0f, 10.0f, 2.0f, 0.25f},
        {AL_EXPONENT_DISTANCE, 0.5f, 1.0f, 10.0f, 2.0f, 4.0f},
        {AL_EXPONENT_DISTANCE, 0.0f, 1.0f, 10.0f, 2.0f, 1.0f},           // at the listener
        {AL_EXPONENT_DISTANCE, 2.0f, 0.0f, 10.0f, 2.0f, 1.0f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 0.5f, 1.0f, 10.0f, 2.0f, 1.0f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 20.0f, 1.0f, 10.0f, 2.0f, 0.01f},
        {AL_EXPONENT_DISTANCE_CLAMPED, 20.0f, 1.0f, 0.5f, 2.0f, 1.0f},
        {AL_INVERSE_DISTANCE_FADE, 5.5f, 1.0f, 10.0f, 1.0f, 0.1241855f},
        {AL_INVERSE_DISTANCE_FADE, 10.0f, 1.0f, 10.0f, 1.0f, 0.0f},      // silent at the maximum
        {AL_INVERSE_DISTANCE_FADE, 20.0f, 1.0f, 10.0f, 1.0f, 0.0f},
        {AL_INVERSE_DISTANCE_FADE, 5.0f, 1.0f, 1.0f, 1.0f, 1.0f},        // maximum not above reference
        {AL_INVERSE_DISTANCE_FADE, 5.0f, 0.0f, 10.0f, 1.0f, 1.0f},
        {AL_INVERSE_DISTANCE_FADE, 5.0f, 1.0f, 10.0f, -1.0f, 1.0f},      // denominator below 0
        {AL_EXPONENT_DISTANCE_FADE, 5.5f, 1.0f, 10.0f, 2.0f, 0.0225792f},
        {AL_EXPONENT_DISTANCE_FADE, 10.0f, 1.0f, 10.0f, 2.0f, 0.0f},
        {AL_EXPONENT_DISTANCE_FADE, 5.0f, 1.0f, 1.0f, 2.0f, 1.0f},
        {AL_EXPONENT_DISTANCE_FADE, 5.0f, -1.0f, 10.0f, 2.0f, 1.0f},
    };
    // The inverse model at distance 2 gives 1 / (1 + 1 * (2 - 1)) = 0.5, and the exponent model
    // with f of 2 gives 2 to the power -2 = 0.25. At 5.5 both fading models scale their plain gain
    // by the same 0.683: 1 / 5.5 becomes 0.124 and 1 / 30.25 becomes 0.0226.
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceGain(c.model, c.d, c.r, c.maxDistance, c.f), c.gain, 1e-5)
            << std::hex << c.model << std::dec << " at " << c.d << " r " << c.r << " max " << c.maxDistance << " f " << c.f;
}

TEST_F(MixerByHand, StereoPanningTableSpreadsEachDirectionOverTheFrontPair)
{
    struct Row
    {
        int row;
        float left, right;
    };
    // The squares of the two gains add up to 1, so a direction shared by both speakers carries the
    // same power as one that a single speaker plays.
    const float half = std::sqrt(0.5f);
    // A quarter turn is 128 rows. Row 128 is fully right and row 384 fully left, while rows 0 and
    // 256, on the axis between them, share the sound equally.
    const Row rows[] = {{0, half, half}, {128, 0.0f, 1.0f}, {256, half, half}, {384, 1.0f, 0.0f}};
    ASSERT_EQ(device->speakerCount, 2);
    // Slot 0 must be left and slot 1 right, since the columns read below depend on it.
    EXPECT_EQ(device->outputChannels[0], 0);
    EXPECT_EQ(device->outputChannels[1], 1);
    for (const Row& r : rows) {
        EXPECT_NEAR(device->panning[r.row][0], r.left, 1e-5) << "row " << r.row;
        EXPECT_NEAR(device->panning[r.row][1], r.right, 1e-5) << "row " << r.row;
    }
}

TEST_F(MixerByHand, PositionedSourcesArePannedAndAttenuated)
{
    // One source is changed step by step, so each check builds on the last: the velocity check
    // still has the source five units to the right.
    const int32_t id = NewSource();
    SourceGains gains;
    // At the listener: no direction, every speaker gets the ambient share.
    CalcSourceGains(Source(id), context, device, 1.0f, &gains, 1);
    EXPECT_NEAR(gains.gains[0], std::sqrt(0.5f), 1e-5);
    EXPECT_NEAR(gains.gains[1], std::sqrt(0.5f), 1e-5);
    EXPECT_EQ(gains.pitchFactor, 1.0f);
    // Five units to the right: only the right speaker, at the inverse-distance gain 1 / 5.
    alSource3f(id, AL_POSITION, 5.0f, 0.0f, 0.0f);
    CalcSourceGains(Source(id), context, device, 1.0f, &gains, 1);
    EXPECT_NEAR(gains.gains[0], 0.0f, 1e-5);
    // With a reference distance and rolloff of 1, the inverse model gives 1 / (1 + (5 - 1)) = 0.2,
    // and the panning passes all of it to the right.
    EXPECT_NEAR(gains.gains[1], 0.2f, 1e-5);
    // Without panning every slot gets the plain gain.
    CalcSourceGains(Source(id), context, device, 1.0f, &gains, 0);
    EXPECT_NEAR(gains.gains[0], 0.2f, 1e-5);
    // Approaching at half the speed of sound raises the pitch to 2.
    alSource3f(id, AL_VELOCITY, -343.3f / 2, 0.0f, 0.0f);
    CalcSourceGains(Source(id), context, device, 1.0f, &gains, 1);
    // The source sits at positive x and moves towards the origin, so the factor is 343.3 / (343.3
    // - 171.65) = 2.
    EXPECT_NEAR(gains.pitchFactor, 2.0f, 1e-4);
}

TEST(MixerGains, SpeakerLayoutTextReplacesAnglesAndReportsBadEntries)
{
    RecordingConsole console;
    // Entries of both arrays belong together: the angle at index 0 is for channel 0, set by "fl",
    // and index 1 is for channel 1, set by "fr".
    const int32_t channels[2] = {0, 1};
    double angles[2] = {-1.0, 1.0};
    // Spaces around names and values are ignored, and an entry without an equals sign is skipped
    // without a message. A bad entry does not stop the ones after it, so the last one still sets
    // the right speaker. Angles are written in degrees and stored in radians.
    AL_ApplySpeakerLayout("layout", " fl = -45 ,nothing, front-right=200, xx=10, fr=30", channels, angles, 2);
    EXPECT_NEAR(angles[0], -M_PI / 4, 1e-9);
    EXPECT_NEAR(angles[1], M_PI / 6, 1e-9);
    EXPECT_EQ(console.text, "Invalid angle for speaker \"front-right\": 200\nUnknown speaker for layout: \"xx\"\n");
    EXPECT_STREQ(AL_ConfigValue("layout", ""), "");
}
