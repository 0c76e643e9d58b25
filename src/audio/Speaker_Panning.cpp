// Speaker layouts: which logical channels each output format carries, at which angles, and the
// 512-row panning table that spreads a direction over the two speakers either side of it.
#include "audio/Speaker_Panning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/AL_Device.h"
#include "core/Console.h"

namespace ZqOpenAL {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The values index a row of the panning table and fill outputChannels, so renumbering them changes
// which gain belongs to which output.
enum LogicalChannel : int32_t
{
    FrontLeft = 0, FrontRight = 1, FrontCentre = 2, LowFrequency = 3, BackLeft = 4, BackRight = 5,
    BackCentre = 6, SideLeft = 7, SideRight = 8
};

struct SpeakerName
{
    const char* shortName;
    const char* longName;
    int32_t channel;
};

constexpr SpeakerName kSpeakerNames[] = {
    {"fl", "front-left", FrontLeft},  {"fr", "front-right", FrontRight}, {"fc", "front-center", FrontCentre},
    {"bl", "back-left", BackLeft},    {"br", "back-right", BackRight},   {"bc", "back-center", BackCentre},
    {"sl", "side-left", SideLeft},    {"sr", "side-right", SideRight},
};

struct Speaker
{
    int32_t channel;
    int32_t degrees;
};

// speakerCount covers every output, pannedCount just those with a direction: k51 has 6 outputs and
// 5 panned, the difference being LowFrequency. Angles are 0 straight ahead and negative to the
// left.
struct Layout
{
    int32_t speakerCount;
    int32_t pannedCount;
    Speaker panned[8];
    int32_t outputCount;            // 0: the output list is the sorted panned list
    int32_t output[8];
};

constexpr Layout kMono = {1, 1, {{FrontCentre, 0}}, 0, {}};
constexpr Layout kStereo = {2, 2, {{FrontLeft, -90}, {FrontRight, 90}}, 0, {}};
constexpr Layout kQuad = {4, 4, {{BackLeft, -135}, {FrontLeft, -45}, {FrontRight, 45}, {BackRight, 135}}, 0, {}};
constexpr Layout k51 = {6, 5,
                        {{BackLeft, -110}, {FrontLeft, -30}, {FrontCentre, 0}, {FrontRight, 30}, {BackRight, 110}},
                        6, {FrontLeft, FrontRight, FrontCentre, LowFrequency, BackLeft, BackRight}};
constexpr Layout k71 = {8, 7,
                        {{BackLeft, -150}, {SideLeft, -90}, {FrontLeft, -30}, {FrontCentre, 0}, {FrontRight, 30},
                         {SideRight, 90}, {BackRight, 150}},
                        8, {FrontLeft, FrontRight, FrontCentre, LowFrequency, SideLeft, SideRight, BackLeft, BackRight}};

const Layout& LayoutFor(int32_t format)
{
    switch (AL_FormatChannels(format)) {
    case 2: return kStereo;
    case 4: return kQuad;
    case 6: return k51;
    case 8: return k71;
    default: return kMono;
    }
}

// Matching is exact and case-sensitive, against either spelling; -1 means unknown, since 0 is
// FrontLeft.
int32_t ChannelNamed(const std::string& name)
{
    for (const SpeakerName& speaker : kSpeakerNames)
        if (name == speaker.shortName || name == speaker.longName)
            return speaker.channel;
    return -1;
}

std::string Trimmed(const char* pBegin, const char* pEnd)
{
    while (pBegin < pEnd && *pBegin == ' ')
        ++pBegin;
    while (pEnd > pBegin && pEnd[-1] == ' ')
        --pEnd;
    return std::string(pBegin, pEnd);
}

// The direction of a table row, in radians: rows 0, 128, 256 and 384 are ahead, right, behind
// and left.
double RowAngle(int32_t pos)
{
    // Within a quarter, the angle is the arctangent of the rows passed over the rows remaining:
    // row 64 gives atan(64 / 64), 45 degrees. The bounds keep each divisor at 1 or more. Results
    // jump from nearly pi at row 255 to -pi at row 256.
    const double p = pos;
    if (pos < 128)
        return std::atan(p / (128 - p));
    if (pos < 256)
        return kPi / 2 + std::atan((p - 128) / (256 - p));
    if (pos < 384)
        return std::atan((p - 256) / (384 - p)) - kPi;
    return std::atan((p - 384) / (512 - p)) - kPi / 2;
}

// Gives the two speakers around theta the gains cos(a) and sin(a), whose squares add up to 1, so
// the power stays even as a sound moves. pAngles must ascend. For stereo at theta 0, a is 90 * 90
// / 180 = 45 degrees and both sides get about 0.707.
void FillRow(float* pRow, double theta, const int32_t* pChannels, const double* pAngles, int32_t count)
{
    std::fill(pRow, pRow + AL_LOGICAL_CHANNELS, 0.0f);
    // With one speaker the wrap-round step would write the same entry twice, leaving the sine;
    // mono gets full gain from every direction instead.
    if (count == 1) {
        pRow[pChannels[0]] = 1.0f;
        return;
    }
    for (int32_t k = 0; k + 1 < count; ++k) {
        // The upper bound is exclusive, so two speakers at one angle make an empty span and its
        // zero width is never divided by.
        if (pAngles[k] <= theta && theta < pAngles[k + 1]) {
            const double a = (theta - pAngles[k]) * (kPi / 2) / (pAngles[k + 1] - pAngles[k]);
            pRow[pChannels[k]] = static_cast<float>(std::cos(a));
            pRow[pChannels[k + 1]] = static_cast<float>(std::sin(a));
            return;
        }
    }
    // Between the last speaker and the first, round the back.
    const int32_t last = count - 1;
    // Moves theta past the last speaker's angle so the difference below stays positive. In quad,
    // -180 becomes 180 and the first speaker counts as -135 + 360 = 225, so a is 45 * 90 / 90 = 45
    // degrees and both back speakers get about 0.707.
    if (theta < pAngles[0])
        theta += 2 * kPi;
    const double a = (theta - pAngles[last]) * (kPi / 2) / (pAngles[0] + 2 * kPi - pAngles[last]);
    pRow[pChannels[last]] = static_cast<float>(std::cos(a));
    pRow[pChannels[0]] = static_cast<float>(std::sin(a));
}

} // namespace

const char* AL_ConfigValue(const char*, const char* defaultValue) { return defaultValue; }

void AL_ApplySpeakerLayout(const char* key, const char* text, const int32_t* pChannels, double* pAngles, int32_t count)
{
    const char* p = text;
    while (p != nullptr && *p != '\0') {
        const char* pEnd = std::strchr(p, ',');
        if (pEnd == nullptr)
            pEnd = p + std::strlen(p);
        const char* pEquals = std::find(p, pEnd, '=');
        if (pEquals != pEnd) {
            const std::string name = Trimmed(p, pEquals);
            const std::string value = Trimmed(pEquals + 1, pEnd);
            const int32_t channel = ChannelNamed(name);
            const long degrees = std::strtol(value.c_str(), nullptr, 10);
            if (channel < 0) {
                g_pDebugConsole->Printf("Unknown speaker for %s: \"%s\"\n", key, name.c_str());
            } else if (degrees < -180 || degrees > 180) {
                g_pDebugConsole->Printf("Invalid angle for speaker \"%s\": %ld\n", name.c_str(), degrees);
            } else {
                // A known speaker that this layout lacks matches nothing and is passed over
                // without a message.
                for (int32_t i = 0; i < count; ++i)
                    if (pChannels[i] == channel)
                        pAngles[i] = degrees * kPi / 180.0;
            }
        }
        // Without a comma p lands on the terminator, which ends the loop.
        p = *pEnd == ',' ? pEnd + 1 : pEnd;
    }
}

void InitSpeakerPanning(ALCdevice_struct* pDevice)
{
    const Layout& layout = LayoutFor(pDevice->format);
    int32_t channels[8];
    double angles[8];
    for (int32_t i = 0; i < layout.pannedCount; ++i) {
        channels[i] = layout.panned[i].channel;
        angles[i] = layout.panned[i].degrees * kPi / 180.0;
    }
    AL_ApplySpeakerLayout("layout", AL_ConfigValue("layout", ""), channels, angles, layout.pannedCount);

    // Sorted by angle, each channel moving with its angle.
    int32_t order[8];
    for (int32_t i = 0; i < layout.pannedCount; ++i)
        order[i] = i;
    // FillRow needs ascending angles, and a layout text may have changed their order. Sorting
    // indexes keeps the two arrays paired; a tie keeps the layout's order.
    std::stable_sort(order, order + layout.pannedCount, [&](int32_t a, int32_t b) { return angles[a] < angles[b]; });
    int32_t sortedChannels[8];
    double sortedAngles[8];
    for (int32_t i = 0; i < layout.pannedCount; ++i) {
        sortedChannels[i] = channels[order[i]];
        sortedAngles[i] = angles[order[i]];
    }

    for (int32_t pos = 0; pos < AL_PANNING_ROWS; ++pos)
        FillRow(pDevice->panning[pos], RowAngle(pos), sortedChannels, sortedAngles, layout.pannedCount);

    pDevice->speakerCount = layout.speakerCount;
    std::fill(std::begin(pDevice->outputChannels), std::end(pDevice->outputChannels), 0);
    // Without a list of its own, a layout's output order follows the angles: quad at its default
    // angles comes out as back left, front left, front right, back right. k51 and k71 keep a fixed
    // order whatever the angles.
    const int32_t* pOutput = layout.outputCount > 0 ? layout.output : sortedChannels;
    const int32_t outputCount = layout.outputCount > 0 ? layout.outputCount : layout.pannedCount;
    std::copy(pOutput, pOutput + outputCount, pDevice->outputChannels);
}

} // namespace ZqOpenAL
