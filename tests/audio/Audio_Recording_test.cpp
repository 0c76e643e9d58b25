// Recording from the disk driver's reader: the device list, starting and stopping, and the
// samples the audio tick hands to the game, event by event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Capture_Fixture.h"
#include "audio/Audio_Recording.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"
#include "support/Recording_Console.h"
#include "support/Scoped_Environment.h"
#include "support/TempDir.h"

namespace {

// A copy of one event, needed because its map and buffer are gone once TakeEvent returns.
struct PostedRecording
{
    int32_t subtype;
    double bufferId, channelIndex, dataLength;
    std::vector<int16_t> samples;
};

// The poster is a plain function with no object to write to, so events gather here and the test
// clears the list before it starts.
std::vector<PostedRecording> s_posted;

// Gives -999 when the map or key is missing, a number that none of the checks expects, so a lost
// key shows as a failed comparison. Meant for keys that hold numbers.
double MapReal(int32_t map, const char* key)
{
    CDS_Map* pMap = DsMap_Find(map);
    if (pMap == nullptr)
        return -999.0;
    RValue k;
    RValue_SetUndefined(&k);
    RValue_SetString(&k, key);
    const DsMapEntry* pEntry = pMap->FindValue(&k);
    // Only the lookup key is freed; the entry found belongs to the map and can still be read.
    RValue_Free(&k);
    return pEntry != nullptr ? pEntry->m_value.val : -999.0;
}

// Takes what the event would carry, then frees the map and the buffer as the event does.
void TakeEvent(int32_t map, int32_t buffer, int32_t subtype)
{
    PostedRecording posted{subtype, MapReal(map, "buffer_id"), MapReal(map, "channel_index"),
                           MapReal(map, "data_len"), {}};
    const IBuffer* pBuffer = Buffer_Get(buffer);
    if (pBuffer != nullptr) {
        // The size is in bytes and a sample takes two, so 3200 bytes give 1600 samples. Without a
        // buffer the list stays empty.
        posted.samples.resize(size_t(pBuffer->m_UsedSize) / 2);
        std::memcpy(posted.samples.data(), pBuffer->m_pData, posted.samples.size() * 2);
    }
    s_posted.push_back(std::move(posted));
    DsMap_Destroy(map);
    Buffer_Delete(buffer);
}

} // namespace

TEST(AudioRecording, DeliversEachGatheredStretchOfTheDeviceAsAnEvent)
{
    DiskDriverRecording disk;
    const std::vector<int16_t>& expected = disk.expected;
    RecordingConsole console;
    s_posted.clear();
    // The poster is global, so the former one is kept and put back after the recording stops.
    auto* previousPoster = g_pPostAsyncEventWithBuffer;
    g_pPostAsyncEventWithBuffer = TakeEvent;

    ASSERT_EQ(Audio_EnumerateRecorders(), 1);
    const int32_t info = Audio_GetRecorderInfo(0);
    EXPECT_EQ(MapReal(info, "index"), 0.0);
    EXPECT_EQ(MapReal(info, "data_format"), 4.0);
    EXPECT_EQ(MapReal(info, "sample_rate"), 16000.0);
    EXPECT_EQ(MapReal(info, "channels"), 0.0);
    DsMap_Destroy(info);

    const int32_t id = Audio_StartRecording(0);
    ASSERT_EQ(id, 0);
    // A device records once at a time: the second start is refused and the first recording goes
    // on.
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_NE(console.text.find("audio_start_recording: device 0 already recording\n"), std::string::npos);
    // Sixty frames a second for a second and a half.
    for (int frame = 0; frame < 90; ++frame) {
        // The wait is in real time, as the disk driver hands out samples by the clock; 90 waits of
        // 16667 microseconds make 1.5 seconds.
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        Audio_DeliverRecordings();
    }
    EXPECT_EQ(Audio_StopRecording(id), 0);
    EXPECT_EQ(Audio_StopRecording(id), -1);
    EXPECT_NE(console.text.find("audio_stop_recording : recorder 0 is not currently recording\n"), std::string::npos);
    g_pPostAsyncEventWithBuffer = previousPoster;

    ASSERT_GE(s_posted.size(), 5u);
    std::vector<int16_t> all;
    for (const PostedRecording& posted : s_posted) {
        EXPECT_EQ(posted.subtype, kAudioRecordingEvent);
        EXPECT_EQ(posted.channelIndex, double(id));
        // At 16000 samples a second, 3200 bytes are a tenth of a second, far more than one frame
        // brings, so the tick gathers several frames before it posts.
        EXPECT_GT(posted.dataLength, 3200.0);
        EXPECT_EQ(posted.dataLength, double(posted.samples.size() * 2));
        // Joined in order of arrival, the stretches are checked as one unbroken recording.
        all.insert(all.end(), posted.samples.begin(), posted.samples.end());
    }
    ExpectSilenceThenStretch(all, expected, 4000);
}

TEST(AudioRecording, OutOfRangeAndVanishedDevicesAreReported)
{
    ScopedEnvironment environment;
    environment.Set("SDL_AUDIODRIVER", "disk");
    TempDir dir;
    // This input file is not created here, yet the list still holds one device.
    environment.Set("SDL_DISKAUDIOFILEIN", (dir / "none.raw").string());
    environment.Set("SDL_DISKAUDIOFILE", (dir / "out.raw").string());
    RecordingConsole console;
    const int32_t count = Audio_EnumerateRecorders();
    ASSERT_EQ(count, 1);
    struct Case
    {
        // With one device listed, index 1 is just past the end and gets other messages than 2 and
        // -1, which share theirs.
        int32_t index;
        const char* infoMessage;
        const char* startMessage;
    } const cases[] = {
        {count, "audio_get_recorder_info: device %d no longer attached\n", "audio_start_recording: device %d not available\n"},
        {count + 1, "audio_get_recorder_info: device %d not available\n", "audio_start_recording: device %d out of range\n"},
        {-1, "audio_get_recorder_info: device %d not available\n", "audio_start_recording: device %d out of range\n"},
    };
    for (const Case& c : cases) {
        console.text.clear();
        char info[128], start[128];
        std::snprintf(info, sizeof info, c.infoMessage, c.index);
        std::snprintf(start, sizeof start, c.startMessage, c.index);
        EXPECT_EQ(Audio_GetRecorderInfo(c.index), -1);
        EXPECT_EQ(Audio_StartRecording(c.index), -1);
        // The expected text joins both messages in call order, so the info call has to come before
        // the start, and neither may write anything else.
        EXPECT_EQ(console.text, std::string(info) + start) << c.index;
    }
}
