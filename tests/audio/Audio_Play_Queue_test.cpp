// Play queues: buffers fed to one voice, each reported to the game as it finishes (Other event
// 74) with its buffer sound freed; freeing a queue reports what it still held; a queue that gets
// no voice queues nothing; the queue keeps working when the voice pool is rebuilt under it.
#include "Runtime_Sounds_Fixture.h"
#include "support/Recording_Console.h"

#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Play_Queue.h"
#include "audio/Audio_Sound.h"
#include "vm/RuntimeError.h"

using namespace ZqOpenAL;

namespace {

// Time is driven by hand here: Period mixes a given number of samples and Audio_Tick lets the
// runtime notice what has ended, so played buffers are looked for after a tick.
class PlayQueues : public RuntimeSounds
{
protected:
    // A queue of 16-bit mono at the device's rate, and `count` buffers of 480 samples.
    int32_t MakeQueue()
    {
        // Creating a queue writes a "create queue" line; it is caught here so that it stays out of
        // the output.
        RecordingConsole quiet;
        return Audio_CreatePlayQueue(kBufferSoundS16, 48000, kBufferSoundMono);
    }

    std::vector<int32_t> MakeBuffers(int32_t count)
    {
        std::vector<int32_t> buffers;
        // For three buffers the second argument is 0, 480 and 960, so each gets a ramp of its own.
        for (int32_t i = 0; i < count; ++i)
            buffers.push_back(NewScriptBuffer(Ramp16(480, 480 * i)));
        return buffers;
    }

    bool NoBufferSoundLeft() const
    {
        // A freed sound leaves a null slot, so the table's length alone tells nothing and each
        // slot is looked at. An empty table passes too.
        for (int32_t slot = 0; slot < g_AudioBufferSounds.Length(); ++slot)
            if (g_AudioBufferSounds[slot] != nullptr)
                return false;
        return true;
    }

    // `index` counts from the test's first event, as the list keeps growing between checks.
    // `shutdown` is 0 for a buffer played to its end and 1 for one the queue still held when it
    // was stopped or freed.
    void ExpectFinished(size_t index, int32_t queue, int32_t buffer, int32_t shutdown)
    {
        // A failed ASSERT leaves only this helper, not the test, but it keeps the access below
        // inside the list.
        ASSERT_LT(index, Posted().size());
        const PostedEvent& event = Posted()[index];
        EXPECT_EQ(event.subtype, 74);
        // Exactly three keys: an additional one fails here, and at() throws on a missing one.
        EXPECT_EQ(event.values.size(), 3u);
        EXPECT_EQ(event.values.at("queue_id"), std::to_string(queue));
        EXPECT_EQ(event.values.at("buffer_id"), std::to_string(buffer));
        EXPECT_EQ(event.values.at("queue_shutdown"), std::to_string(shutdown));
    }
};

TEST_F(PlayQueues, CreateNumbersQueuesAndChecksItsArguments)
{
    RecordingConsole console;
    EXPECT_EQ(Audio_CreatePlayQueue(kBufferSoundU8, 500, kBufferSoundStereo), kSoundIdQueues);
    EXPECT_EQ(Audio_CreatePlayQueue(kBufferSoundS16, 96000, kBufferSound3D), kSoundIdQueues + 1);
    EXPECT_EQ(console.text, "create queue 200000\ncreate queue 200001\n");
    // A rate out of range is corrected, not refused: 500 becomes 1000 and 96000 becomes 48000.
    EXPECT_EQ(Audio_GetSound(kSoundIdQueues)->m_sampleRate, 1000);
    EXPECT_EQ(Audio_GetSound(kSoundIdQueues + 1)->m_sampleRate, 48000);
    EXPECT_TRUE(Audio_GetSound(kSoundIdQueues)->m_isQueue);
    // A bad format or mode, unlike a bad rate, throws.
    for (const auto& [format, mode] : {std::pair{2, 0}, std::pair{4, 3}})
        EXPECT_THROW(Audio_CreatePlayQueue(format, 44100, mode), ZqTQLException);
    // Only a live queue gives 1; freeing it again, or passing an id from the streams' range, gives
    // 0.
    EXPECT_EQ(Audio_FreePlayQueue(kSoundIdQueues), 1);
    EXPECT_EQ(Audio_FreePlayQueue(kSoundIdQueues), 0);
    EXPECT_EQ(Audio_FreePlayQueue(kSoundIdStreams), 0);
    // The first empty slot is taken again.
    EXPECT_EQ(Audio_CreatePlayQueue(kBufferSoundS16, 44100, kBufferSoundMono), kSoundIdQueues);
}

// Three buffers of 480 samples make 1440. The period of 600 ends the first and plays 120 samples
// of the second; the next 1000 bring the total to 1600, past the end, so the other two are
// reported at the same tick.
TEST_F(PlayQueues, EachPlayedBufferIsReportedAndItsSoundFreed)
{
    const int32_t queue = MakeQueue();
    const std::vector<int32_t> buffers = MakeBuffers(3);
    int32_t handle = -1;
    for (const int32_t buffer : buffers) {
        // The later buffers join the voice that the first one got, so all three calls give the
        // same handle.
        const int32_t queued = Audio_QueueSound(queue, buffer, 0, 0);
        EXPECT_TRUE(handle == -1 || queued == handle);
        handle = queued;
    }
    EXPECT_GT(handle, kSoundIdVoices);
    // A queued sound holds the script's buffer; the count is back at 0 once the sound is freed.
    EXPECT_EQ(Buffer_Get(buffers[0])->m_RefCount, 1);
    // Queued, not yet played: nothing is finished.
    Audio_Tick();
    EXPECT_TRUE(Posted().empty());

    // Playing the queue starts its voice under a new handle.
    EXPECT_GT(Audio_PlaySoundSimple(queue, 1.0, 0), handle);
    Audio_Tick();
    Period(600); // the first buffer and part of the second
    Audio_Tick();
    ASSERT_EQ(Posted().size(), 1u);
    ExpectFinished(0, queue, buffers[0], 0);
    Period(1000);
    Audio_Tick();
    ASSERT_EQ(Posted().size(), 3u);
    ExpectFinished(1, queue, buffers[1], 0);
    ExpectFinished(2, queue, buffers[2], 0);
    EXPECT_TRUE(NoBufferSoundLeft());
    for (const int32_t buffer : buffers)
        EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
}

TEST_F(PlayQueues, FreeingAQueueReportsWhatItStillHeld)
{
    const int32_t queue = MakeQueue();
    const std::vector<int32_t> buffers = MakeBuffers(2);
    for (const int32_t buffer : buffers)
        Audio_QueueSound(queue, buffer, 0, 0);
    // No tick is needed: the free call itself posts an event for each held buffer, in the order
    // they were queued.
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    ASSERT_EQ(Posted().size(), 2u);
    ExpectFinished(0, queue, buffers[0], 1);
    ExpectFinished(1, queue, buffers[1], 1);
    EXPECT_EQ(Audio_GetSound(queue), nullptr);
    EXPECT_TRUE(NoBufferSoundLeft());
    EXPECT_EQ(Buffer_Get(buffers[1])->m_RefCount, 0);
}

TEST_F(PlayQueues, FreeingASoundAQueueHoldsStopsTheQueue)
{
    const int32_t queue = MakeQueue();
    const std::vector<int32_t> buffers = MakeBuffers(2);
    for (const int32_t buffer : buffers)
        Audio_QueueSound(queue, buffer, 0, 0);
    Audio_PlaySoundSimple(queue, 1.0, 0);
    // The two queued sounds sit in slots 0 and 1, so this id is the second one's. Freeing it ends
    // the whole queue, and the first buffer is reported and freed along with it.
    EXPECT_EQ(Audio_FreeBufferSound(kSoundIdBufferSounds + 1), 1);
    ASSERT_EQ(Posted().size(), 2u);
    ExpectFinished(0, queue, buffers[0], 1);
    ExpectFinished(1, queue, buffers[1], 1);
    EXPECT_TRUE(NoBufferSoundLeft());
    // The bytes may go now: nothing plays them any more.
    Buffer_Delete(buffers[1]);
    m_buffers.pop_back();
    // 1000 samples are more than the 960 the two buffers held, so anything left of the queue would
    // show up here.
    const std::vector<int16_t> out = Period(1000);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0) << "sample " << k;
}

TEST_F(PlayQueues, BadQueueOrBufferQueuesNothing)
{
    const int32_t queue = MakeQueue();
    RecordingConsole console;
    // The queue id is checked first, so the buffer id draws no message.
    EXPECT_EQ(Audio_QueueSound(kSoundIdQueues + 5, 0, 0, 0), -1);
    // A missing buffer gives two lines: making its sound fails with -1, and the queue then reports
    // that -1 as the sound id.
    EXPECT_EQ(Audio_QueueSound(queue, 999, 0, 0), -1);
    EXPECT_EQ(console.text, "audio_queue_buffer_sound : Invalid queue id: 200005\n"
                            "audio_create_buffer_sound: Invalid buffer id: 999\n"
                            "audio_queue_buffer_sound : Invalid buffer sound id: -1\n");
    // Queue and buffer are both good this time, so the -1 comes from the audio option alone.
    g_GameOptions.audioOn = false;
    EXPECT_EQ(Audio_QueueSound(queue, NewScriptBuffer(Ramp16(10)), 0, 0), -1);
    g_GameOptions.audioOn = true;
    EXPECT_TRUE(NoBufferSoundLeft());
}

TEST_F(PlayQueues, AQueueThatGetsNoVoiceFreesItsBufferSoundAndSaysSo)
{
    // Every voice busy at the queue's own priority: none is taken from them.
    const int32_t busy = NewScriptBuffer(Ramp16(48000));
    // This sound takes slot 0, so the one made for the queue would land in slot 1, which is
    // checked at the end.
    const int32_t sound = Audio_CreateBufferSound(busy, kBufferSoundS16, 48000, 0, 0, kBufferSoundMono);
    // No period is mixed in this test, so none of these voices can end before the queue asks for
    // one.
    for (int32_t i = 0; i < kVoices; ++i)
        ASSERT_GT(Audio_PlaySoundSimple(sound, 10.0, 1), kSoundIdVoices);
    const int32_t queue = MakeQueue();
    const int32_t buffer = NewScriptBuffer(Ramp16(480));
    RecordingConsole console;
    EXPECT_EQ(Audio_QueueSound(queue, buffer, 0, 0), -1);
    EXPECT_EQ(console.text, "audio_queue_buffer_sound : no voice available for queue 200000\n");
    EXPECT_EQ(Buffer_Get(buffer)->m_RefCount, 0);
    EXPECT_EQ(g_AudioBufferSounds[1], nullptr);
    // A buffer that never got into the queue is not reported as finished.
    EXPECT_TRUE(Posted().empty());
}

TEST_F(PlayQueues, AQueueWhoseVoiceWentToAnotherSoundGetsANewOne)
{
    const int32_t queue = MakeQueue();
    const std::vector<int32_t> buffers = MakeBuffers(2);
    const int32_t first = Audio_QueueSound(queue, buffers[0], 0, 0);
    Audio_PlaySoundSimple(queue, 1.0, 0);
    // 600 samples outlast the queue's single buffer of 480, so its voice ends and can be taken.
    Period(600);
    Audio_Tick();
    ASSERT_EQ(Posted().size(), 1u);
    // The queue has run dry: the next sound takes its ended voice.
    const int32_t other = NewScriptBuffer(Ramp16(4800));
    const int32_t sound = Audio_CreateBufferSound(other, kBufferSoundS16, 48000, 0, 0, kBufferSoundMono);
    ASSERT_GT(Audio_PlaySoundSimple(sound, 1.0, 0), first);
    ASSERT_EQ(g_AudioVoices[0]->m_soundId, sound);

    // Voice 0 now plays the other sound, so the queue must not go on using it. Queueing finds a
    // fresh voice: the pool grows to two and the handle rises.
    const int32_t second = Audio_QueueSound(queue, buffers[1], 0, 0);
    EXPECT_GT(second, first);
    ASSERT_EQ(g_AudioVoices.Length(), 2);
    EXPECT_EQ(Audio_FindQueueVoice(queue), g_AudioVoices[1]);
    EXPECT_EQ(Audio_VoiceSourceInt(g_AudioVoices[0], AL_BUFFERS_QUEUED), 0);
    Audio_PlaySoundSimple(queue, 1.0, 0);
    Period(600);
    Audio_Tick();
    ASSERT_EQ(Posted().size(), 2u);
    ExpectFinished(1, queue, buffers[1], 0);

    // Rebuilding the pool stops every voice, and the queue reports what it still held.
    Audio_QueueSound(queue, buffers[0], 0, 0);
    {
        RecordingConsole quiet;
        Audio_SetChannelCount(12);
    }
    // The rebuild posts this event itself, without a tick.
    ASSERT_EQ(Posted().size(), 3u);
    ExpectFinished(2, queue, buffers[0], 1);
    // The queue outlives the rebuild and gets a voice from the new pool with its next buffer.
    EXPECT_GT(Audio_QueueSound(queue, buffers[1], 0, 0), second);
    EXPECT_EQ(Audio_FreePlayQueue(queue), 1);
    ASSERT_EQ(Posted().size(), 4u);
    ExpectFinished(3, queue, buffers[1], 1);
}

} // namespace
