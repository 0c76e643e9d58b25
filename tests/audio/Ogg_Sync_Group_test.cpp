// Sync groups on their own threads, with the mixer's periods driven by hand: the blocks the
// group's source plays are the clamped, gain-weighted sum of its members; the group plays on
// while one member lasts, refuses a second start and a 33rd member, and a member that cannot be
// opened fails the group at the next tick.
#include "Mixer_Fixture.h"
#include "support/Deadline.h"
#include "Ogg_Fixture.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Sync_Group.h"
#include "support/Recording_Console.h"

namespace {

// The test thread stands in for the audio device while each group's own thread feeds its source. A
// test must therefore wait for that thread's work before checking it, and take the context lock
// before reading a source's queue.
class OggSyncGroup : public MixerByHand
{
protected:
    void SetUp() override
    {
        MixerByHand::SetUp();
        g_OggAudio.Init(4, 128, nullptr);
    }

    void TearDown() override
    {
        g_OggAudio.Shutdown();
        MixerByHand::TearDown();
    }

    // Needs a living group: SyncGroup gives null once the slot is destroyed.
    int32_t GroupSource(int32_t slot) { return g_OggAudio.SyncGroup(slot)->source; }

    // Plays the group out period by period, keeping every block its source is given, in order,
    // and counting the frames (at the blocks' rate) that the source played.
    // afterKeeping runs while the thread waits for the next block to be played.
    std::vector<int16_t> PlayOut(int32_t slot, int32_t rate, double* pFramesPlayed,
                                 const std::function<void(size_t)>& afterKeeping = {})
    {
        bool ended = false;
        const int32_t source = GroupSource(slot);
        std::vector<int16_t> played;
        int32_t lastHead = 0;
        auto keep = [&](const ZqOpenAL::ALbuffer* pBuffer) {
            const int16_t* p = reinterpret_cast<const int16_t*>(pBuffer->pData);
            played.insert(played.end(), p, p + pBuffer->size / 2);
        };
        for (int period = 0; period < 400; ++period) {
            // The thread refills what has played before the next period, unless the group is ending.
            EXPECT_TRUE(WaitUntil([&] {
                const bool playing = g_OggAudio.SyncGroupIsPlaying(slot);
                ZqOpenAL::ContextLock held;
                const ZqOpenAL::ALsource* pSource = Source(source);
                // Two blocks queued and none processed means the thread has caught up. A group no
                // longer playing may never get back to two, so that ends the wait as well.
                return (pSource->buffersProcessed == 0 && pSource->buffersQueued == 2) || !playing;
            }));
            if (!ended && !g_OggAudio.SyncGroupIsPlaying(slot)) {
                // Every member has ended; the thread gets time to act before the queue plays out.
                ended = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
            {
                ZqOpenAL::ContextLock held;
                const ZqOpenAL::ALsource* pSource = Source(source);
                if (pSource->pQueueHead == nullptr)
                    break;
                // A period is 1024 device frames, or 940.8 frames of a 44100 Hz block on a 48000
                // Hz device. It is counted whole if the source is playing at its start, so the
                // total can run over by part of a period.
                if (pSource->state == ZqOpenAL::AL_PLAYING)
                    *pFramesPlayed += 1024.0 * rate / device->frequency;
                // A new head id means that one block has left the queue and one has joined. The
                // first visit keeps both blocks; later ones keep just the tail, since the new head
                // was kept as an earlier tail. This relies on a stereo block of 4096 frames
                // outlasting a period, so that the head cannot move twice between visits.
                if (pSource->buffersProcessed == 0 && pSource->buffersQueued == 2 && pSource->pQueueHead->id != lastHead) {
                    if (lastHead == 0)
                        keep(pSource->pQueueHead);
                    keep(pSource->pQueueTail);
                    lastHead = pSource->pQueueHead->id;
                    // The queue is full here, so a change made by the callback reaches the block
                    // after those counted. The count is in stereo blocks of 8192 samples and is 2
                    // at the first call.
                    if (afterKeeping)
                        afterKeeping(played.size() / 8192);
                }
            }
            // The mixed output is dropped, because the checks are on the queued blocks. Advancing
            // the source is what lets the thread see a block as processed.
            Mix16(1024);
            ZqOpenAL::AudioAdvanceSources(device, 1024);
        }
        return played;
    }
};

// The longer member's 44100 frames fill 10.77 blocks of 4096, so at least 11 blocks are played and
// the eleventh ends in 956 silent frames. From frame 15000 on, only the longer member is left in
// the sum.
TEST_F(OggSyncGroup, MembersMixToTheirGainWeightedSumAndTheGroupOutlastsTheShorter)
{
    const OggFile& longer = MakeOgg("sync_long", 2, 44100, 44100, 300.0);
    const OggFile& shorter = MakeOgg("sync_short", 2, 44100, 15000, 520.0);
    auto a = OggSound(longer, false, 0.9f);
    auto b = OggSound(shorter, true, 0.8f);
    const int32_t slot = g_OggAudio.CreateSyncGroup(false);
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(g_OggAudio.PlaySound(a.get(), nullptr, slot), 0);
    EXPECT_EQ(g_OggAudio.PlaySound(b.get(), nullptr, slot), 1);
    g_OggAudio.StartSyncGroup(slot);
    EXPECT_TRUE(g_OggAudio.SyncGroupIsPlaying(slot));
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(GroupSource(slot), ZqOpenAL::AL_SOURCE_STATE) == ZqOpenAL::AL_PLAYING; }));

    double framesPlayed = 0;
    const std::vector<int16_t> played = PlayOut(slot, 44100, &framesPlayed);
    EXPECT_FALSE(g_OggAudio.SyncGroupIsPlaying(slot));
    // The last block with data plays to its end before the group's source stops.
    EXPECT_GE(framesPlayed, 44100.0);
    EXPECT_TRUE(WaitUntil([&] { return SourceInt(GroupSource(slot), ZqOpenAL::AL_BUFFERS_QUEUED) == 0; }));
    EXPECT_NEAR(g_OggAudio.SyncGroupTrackPosition(slot), 1.0, 1e-6); // the longer member's length
    // Whole blocks: the longer member's last samples are followed by silence.
    ASSERT_EQ(played.size() % 8192, 0u);
    ASSERT_GE(played.size(), longer.pcm.size());
    for (size_t i = 0; i < played.size(); ++i) {
        const float first = i < longer.pcm.size() ? 0.9f * longer.pcm[i] : 0.0f;
        const float second = i < shorter.pcm.size() ? 0.8f * shorter.pcm[i] : 0.0f;
        // Two members at full scale would reach 0.9 + 0.8 = 1.7 times the 16-bit range, so the mix
        // has to clamp. The low end is -32767, not -32768.
        const float want = std::clamp(first + second, -32767.0f, 32767.0f);
        // The gain test allows one member 2 steps of error; two members at gains 0.9 and 0.8 could
        // add up to 3.4, and rounding takes the rest.
        ASSERT_NEAR(played[i], want, 4.0) << "sample " << i;
    }
}

// The gain changes once three blocks are kept, so blocks 0 to 2 stay at full gain, block 3 slides
// from 1.0 towards 0.2 and block 4 holds 0.2. A sudden jump at the start of block 3 would fail.
TEST_F(OggSyncGroup, GainChangeRampsAcrossTheNextBlock)
{
    const OggFile& file = MakeOgg("sync_long", 2, 44100, 44100, 300.0);
    auto sound = OggSound(file, false, 1.0f);
    const int32_t slot = g_OggAudio.CreateSyncGroup(false);
    g_OggAudio.PlaySound(sound.get(), nullptr, slot);
    g_OggAudio.StartSyncGroup(slot);
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(GroupSource(slot), ZqOpenAL::AL_SOURCE_STATE) == ZqOpenAL::AL_PLAYING; }));
    double framesPlayed = 0;
    const std::vector<int16_t> played = PlayOut(slot, 44100, &framesPlayed, [&](size_t blocks) {
        if (blocks == 3)
            sound->m_gain = 0.2f;
    });
    ASSERT_GE(played.size(), 5u * 8192);
    for (size_t i = 0; i < 5 * 8192; ++i) {
        const size_t block = i / 8192;
        // Halfway through the block, at sample 4096, the gain is 1.0 - 0.8 * 0.5 = 0.6.
        const float ramp = 1.0f - 0.8f * static_cast<float>(i % 8192) / 8192.0f;
        const float gain = block < 3 ? 1.0f : block == 3 ? ramp : 0.2f;
        ASSERT_NEAR(played[i], gain * file.pcm[i], 2.0) << "sample " << i;
    }
}

// The first member added sets the layout, so the order of the two PlaySound calls matters. The odd
// one neither fails the group nor disturbs the stereo member's samples.
TEST_F(OggSyncGroup, MemberOfAnotherLayoutIsLeftOutRatherThanMixedAsNoise)
{
    const OggFile& first = MakeOgg("sync_short", 2, 44100, 15000, 520.0);
    const OggFile& other = MakeOgg("sync_mono", 1, 22050, 15000, 300.0);
    auto a = OggSound(first, false);
    auto b = OggSound(other, false);
    const int32_t slot = g_OggAudio.CreateSyncGroup(false);
    g_OggAudio.PlaySound(a.get(), nullptr, slot);
    g_OggAudio.PlaySound(b.get(), nullptr, slot);
    g_OggAudio.StartSyncGroup(slot);
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(GroupSource(slot), ZqOpenAL::AL_SOURCE_STATE) == ZqOpenAL::AL_PLAYING; }));
    double framesPlayed = 0;
    const std::vector<int16_t> played = PlayOut(slot, 44100, &framesPlayed);
    ASSERT_GE(played.size(), first.pcm.size());
    EXPECT_EQ(FirstMismatch(played.data(), first.pcm.data(), first.pcm.size(), 2), -1);
    // The message is held until the group is destroyed, so a console made only now still catches
    // it.
    RecordingConsole console;
    g_OggAudio.DestroySyncGroup(slot);
    EXPECT_EQ(console.text, "Sync group member 1 has 1 channels at 22050 Hz, unlike the first member; not played\n");
}

// An error text need not mean a failed group: the second start leaves its message with the group,
// and a tick passes it over while the group plays.
TEST_F(OggSyncGroup, SecondStartIsReportedOnlyWhenTheGroupIsDestroyed)
{
    const OggFile& file = MakeOgg("sync_long", 2, 44100, 44100, 300.0);
    auto sound = OggSound(file, false);
    const int32_t slot = g_OggAudio.CreateSyncGroup(true);
    g_OggAudio.PlaySound(sound.get(), nullptr, slot);
    g_OggAudio.StartSyncGroup(slot);
    const int32_t source = GroupSource(slot);
    ASSERT_TRUE(WaitUntil([&] { return SourceInt(source, ZqOpenAL::AL_SOURCE_STATE) == ZqOpenAL::AL_PLAYING; }));

    RecordingConsole console;
    g_OggAudio.StartSyncGroup(slot);
    // Without this wait the tick could run before the thread has written the error, and the empty
    // console would prove nothing.
    ASSERT_TRUE(WaitUntil([&] { return g_OggAudio.SyncGroup(slot)->errors.hasText != 0; }));
    cArray<CNoise*> voices;
    g_OggAudio.Tick(voices);
    EXPECT_TRUE(g_OggAudio.SyncGroupIsPlaying(slot));
    EXPECT_EQ(SourceInt(source, ZqOpenAL::AL_SOURCE_STATE), ZqOpenAL::AL_PLAYING);
    EXPECT_EQ(console.text, "");
    g_OggAudio.DestroySyncGroup(slot);
    EXPECT_EQ(console.text, "OggSyncThread already playing, ignoring new play request\n");
    EXPECT_EQ(g_OggAudio.SyncGroup(slot), nullptr);
    EXPECT_EQ(g_OggAudio.SyncGroupTrackPosition(slot), -1.0);
}

// One sound may fill many places, each add getting its own index from 0 to 31. The refused add
// returns 32, so the console text and the unchanged count are what show the refusal.
TEST_F(OggSyncGroup, ThirtyThirdSoundIsRefused)
{
    const OggFile& file = MakeOgg("sync_short", 2, 44100, 15000, 520.0);
    auto sound = OggSound(file, false);
    const int32_t slot = g_OggAudio.CreateSyncGroup(false);
    for (int32_t i = 0; i < 32; ++i)
        ASSERT_EQ(g_OggAudio.PlaySound(sound.get(), nullptr, slot), i);
    RecordingConsole console;
    EXPECT_EQ(g_OggAudio.PlaySound(sound.get(), nullptr, slot), 32);
    EXPECT_EQ(console.text, "Too many sounds added to sync group, not adding this one.\n");
    EXPECT_EQ(g_OggAudio.SyncGroup(slot)->added, 32);
}

// The failure takes two steps: the thread stops and leaves its messages, then the main thread's
// tick prints them and destroys the group. One bad member is enough, even beside a good one.
TEST_F(OggSyncGroup, MemberThatCannotBeOpenedFailsTheGroupAtTheNextTick)
{
    const OggFile& file = MakeOgg("sync_short", 2, 44100, 15000, 520.0);
    auto good = OggSound(file, false);
    cAudio_Sound missing;
    missing.m_streamed = missing.m_compressed = true;
    // A path already resolved takes the sound past PlaySound's own lookup, so that the open fails
    // later, on the thread.
    missing.m_resolvedPath = "/nonexistent/layer.ogg";
    // Holds slot 0, so the checks below can tell that the tick removes the failing group in slot 1
    // and leaves this one.
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(false), 0);
    const int32_t slot = g_OggAudio.CreateSyncGroup(false);
    ASSERT_EQ(slot, 1);
    g_OggAudio.PlaySound(good.get(), nullptr, slot);
    g_OggAudio.PlaySound(&missing, nullptr, slot);
    g_OggAudio.StartSyncGroup(slot);
    ASSERT_TRUE(WaitUntil([&] { return g_OggAudio.SyncGroup(slot)->running == 0; }));
    RecordingConsole console;
    cArray<CNoise*> voices;
    g_OggAudio.Tick(voices);
    EXPECT_EQ(console.text, "ThreadIndex:(1): Could not open Ogg file /nonexistent/layer.ogg\nfailed to open stream file!");
    EXPECT_EQ(g_OggAudio.SyncGroup(slot), nullptr);
    EXPECT_NE(g_OggAudio.SyncGroup(0), nullptr);
    EXPECT_EQ(g_OggAudio.CreateSyncGroup(true), 1); // the first free slot again
}

} // namespace
