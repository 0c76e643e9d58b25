// The sync-group page of the debug overlay, drawn under the offscreen driver and read back: the
// group's line, its queued blocks with the play position, and its members in the colour of the
// group's source state.
#include "Overlay_Pixels.h"
#include "support/Deadline.h"
#include "audio/Ogg_Fixture.h"
#include "audio/Voices_Fixture.h"
#include "support/Overlay_Screen.h"

#include "audio/Audio_Sync_Group_Script.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "audio/Ogg_Sync_Group.h"
#include "game/Debug_Text.h"
#include "game/Debug_Timing.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Vertex_Builder.h"

#include <chrono>
#include <thread>

using namespace ZqOpenAL;

namespace {

constexpr int kSyncScreenWidth = 800;
constexpr int kSyncScreenHeight = 240;

class SyncGroupOverlay : public VoicesTest
{
protected:
    void SetUp() override
    {
        OpenOverlayScreen(kSyncScreenWidth, kSyncScreenHeight);
        if (HasFatalFailure())
            return;
        VoicesTest::SetUp();
    }

    void TearDown() override
    {
        g_OggAudio.m_debugSyncGroup = -1;
        VoicesTest::TearDown();
        CloseOverlayScreen();
    }

    static void Draw(int32_t group)
    {
        g_OggAudio.m_debugSyncGroup = group;
        DrawClear(0xFF400000u);
        g_DebugOverlayFlags = DEBUG_OVERLAY_SYNC_GROUPS;
        DebugOverlay_Draw();
        FlushVerts();
    }

    // Whether the middle row of text line `line` (line 0 at y = 100) shows the colour anywhere
    // from x = 10 to 400.
    static bool LineShows(int line, Rgb colour)
    {
        const int y = 100 + line * g_DebugLineHeight + g_DebugLineHeight / 2;
        for (int x = 10; x < 400; ++x)
            if (PixelNear(ReadScreenPixel(x, y), colour))
                return true;
        return false;
    }

    static int Middle(int line) { return 100 + line * g_DebugLineHeight + g_DebugLineHeight / 2; }
};

TEST_F(SyncGroupOverlay, NoGroupShownDrawsNothingAndAnEmptySlotOnlyTheCount)
{
    Draw(-1);
    EXPECT_FALSE(LineShows(0, kWhite));
    Draw(5);
    EXPECT_TRUE(LineShows(0, kWhite));
    EXPECT_FALSE(LineShows(2, kWhite));
    EXPECT_FALSE(LineShows(3, kWhite));
}

TEST_F(SyncGroupOverlay, AGroupShowsItsBlocksAndItsMembersInTheColourOfItsSourceState)
{
    const int32_t sound = AddRecord(OggSound(MakeOgg("overlay", 1, 22050, 22050), false).release());
    const int32_t group = Audio_CreateSyncGroup(true);
    ASSERT_EQ(Audio_PlayInSyncGroup(group, sound), 0);

    // Not started: no blocks, the member in the colour of a source never played.
    Draw(group);
    EXPECT_TRUE(LineShows(0, kWhite));
    EXPECT_FALSE(LineShows(2, kWhite));
    EXPECT_TRUE(LineShows(3, kWhite)) << "0 buffers queued";
    EXPECT_TRUE(LineShows(4, kYellow));

    // Started: the group's thread queues its blocks; nothing has been mixed, so the marker is at
    // the start of the first.
    g_OggAudio.StartSyncGroup(group);
    const SOggSyncGroup* pGroup = g_OggAudio.SyncGroup(group);
    WaitUntil([&] {
        return OggSource_Int(pGroup->source, AL_SOURCE_STATE) == AL_PLAYING &&
               OggSource_Int(pGroup->source, AL_BUFFERS_QUEUED) > 0;
    });
    ASSERT_EQ(OggSource_Int(pGroup->source, AL_SOURCE_STATE), AL_PLAYING);
    Draw(group);
    EXPECT_TRUE(PixelIs(10, Middle(2), kRed));
    EXPECT_TRUE(PixelIs(60, Middle(2), kWhite));
    EXPECT_TRUE(PixelIs(112, Middle(2), kBackground)) << "between the boxes";
    EXPECT_TRUE(LineShows(4, kGreen));
    g_OggAudio.DestroySyncGroup(group);
}

} // namespace
