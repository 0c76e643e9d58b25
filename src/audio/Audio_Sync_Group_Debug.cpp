// The sync-group page of the debug overlay: the group's queued blocks with the play position,
// then one line per member with its stream, its length and where the group is in it.
#include "audio/AL_Api.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Sound.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "audio/Ogg_Sync_Group.h"
#include "game/Debug_Text.h"

#include <vector>

using namespace ZqOpenAL;

namespace {

constexpr uint32_t kMarker = 0xFF0000FF;
constexpr uint32_t kAudible = 0xFF00FF00;
constexpr uint32_t kSilent = 0xFF0000FF;
// Shown for a member that has no sound to ask for its rate.
constexpr int32_t kDefaultRate = 44100;

// What a member line shows, copied under the group's lock.
struct MemberView
{
    // The channel's own sound, or the requested one while the channel has none; null when it has
    // neither.
    cAudio_Sound* pSound;
    int64_t length;
};

// The state is that of the group's one source, so members differ in colour just in the default
// case, where a gain above 0.01 counts as audible. A null sound takes the silent colour there.
uint32_t MemberColour(const cAudio_Sound* pSound, int32_t sourceState)
{
    switch (sourceState) {
    case AL_INITIAL: return 0xFF00FFFF;
    case AL_PAUSED: return 0xFFFF0000;
    case AL_STOPPED: return 0xFFFF00FF;
    default: return pSound != nullptr && pSound->m_gain > 0.01f ? kAudible : kSilent;
    }
}

// The queued blocks as boxes, the first marked where the source plays in it.
void DrawBlocks(int32_t source, int32_t channels, float y, float lineHeight)
{
    const int32_t queued = OggSource_Int(source, AL_BUFFERS_QUEUED);
    for (int32_t i = 0; i < queued; ++i)
        DebugRect_Draw(kAudioDebugLeft + float(i) * kAudioDebugBoxPitch, y, kAudioDebugBoxWidth, lineHeight, kAudioDebugWhite);
    // With nothing queued there is no block to mark, and the sample offset is not asked for.
    if (queued > 0) {
        const int32_t offset = OggSource_Int(source, AL_SAMPLE_OFFSET);
        // The offset counts sample frames of two bytes per channel. In stereo, offset 1000 is 4000
        // bytes into the block, so the marker stands 4000 / kOggBlockBytes of the box width from
        // its left edge.
        const float at = float(offset) * kAudioDebugBoxWidth * 2.0f * float(channels) / float(kOggBlockBytes);
        DebugRect_Draw(kAudioDebugLeft + at, y, 1.0f, lineHeight, kMarker);
    }
    DebugText_DrawOutlined(kAudioDebugLeft, y + lineHeight, kAudioDebugOutline, kAudioDebugWhite, "%d buffers queued", queued);
}

} // namespace

void Audio_SyncGroupDebugDraw()
{
    const int32_t index = g_OggAudio.m_debugSyncGroup;
    // An index of -1 switches the page off; any other index without a group behind it shows just
    // the group count.
    if (index == -1)
        return;
    SOggSyncGroup* pGroup = g_OggAudio.SyncGroup(index);
    if (pGroup == nullptr) {
        DebugText_DrawOutlined(kAudioDebugLeft, kAudioDebugTop, kAudioDebugOutline, kAudioDebugWhite, "Audio Sync Count %d", g_OggAudio.m_groupCount);
        return;
    }
    std::vector<MemberView> members;
    int64_t position = 0;
    int32_t underruns = 0;
    {
        // The lock ends with this inner block, so the group's lock is held for the copying alone
        // and not through the text drawing and stream reading below.
        OggHeld held(pGroup->pLock);
        for (int32_t m = 0; m < pGroup->added; ++m) {
            const SOggChannel& member = pGroup->pMembers[m];
            // A member whose channel has no sound of its own yet is listed under the sound
            // requested for it.
            members.push_back({member.pSound != nullptr ? member.pSound : member.pRequestedSound, member.length});
        }
        position = pGroup->position;
        underruns = pGroup->underruns;
    }
    const float h = float(g_DebugLineHeight);
    DebugText_DrawOutlined(kAudioDebugLeft, kAudioDebugTop, kAudioDebugOutline, kAudioDebugWhite, "Audio Sync Count %d Debug %d, %d channels, %d fails",
                           g_OggAudio.m_groupCount, index, int32_t(members.size()), underruns);
    const int32_t state = OggSource_Int(pGroup->source, AL_SOURCE_STATE);
    // The block marker needs a channel count, and the first member's is taken for the whole group;
    // 1 stands in when there is no first sound.
    const int32_t firstChannels = !members.empty() && members[0].pSound != nullptr ? members[0].pSound->m_channels : 1;
    DrawBlocks(pGroup->source, firstChannels, kAudioDebugTop + 2.0f * h, h);
    // A stream's length is known once the group has opened it.
    const bool opened = state == AL_PLAYING || state == AL_PAUSED || state == AL_STOPPED;
    // Row 0 holds the heading, row 2 the boxes, row 3 the queued count; the members start at row
    // 4.
    float y = kAudioDebugTop + 4.0f * h;
    for (size_t m = 0; m < members.size(); ++m, y += h) {
        cAudio_Sound* pSound = members[m].pSound;
        // A rate below 1 means the stream's header has not been read, so it is read here before
        // the line prints channels and rate.
        if (pSound != nullptr && pSound->m_sampleRate < 1)
            OggReadStreamInfo(pSound);
        const int64_t length = members[m].length;
        // The byte count stays 0 until the group has opened its streams, while synclen shows the
        // copied length at once. The last number wraps the group position into the member:
        // position 250000 in a length of 100000 prints 50000. A length of 0 would make the
        // remainder divide by zero, so the plain position is printed.
        DebugText_DrawOutlined(kAudioDebugLeft, y, kAudioDebugOutline, MemberColour(pSound, state),
                               "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)", int32_t(m),
                               pSound != nullptr ? pSound->m_fileName.c_str() : "NULL", opened ? (long long)length : 0LL,
                               pSound != nullptr ? pSound->m_channels : 1,
                               pSound != nullptr ? pSound->m_sampleRate : kDefaultRate, (long long)length,
                               (long long)(length > 0 ? position % length : position));
    }
}
