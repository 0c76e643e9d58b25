// The mixer's page of the debug overlay, drawn by the renderer under the offscreen driver and read
// back: one line per started source in its state's colour, a box per queued buffer and a marker
// at the play position.
#include "Overlay_Pixels.h"
#include "audio/Mixer_Fixture.h"
#include "support/Overlay_Screen.h"
#include "core/CommandLine_Switches.h"
#include "game/Debug_Overlay.h"
#include "game/Debug_Text.h"
#include "game/Debug_Timing.h"
#include "game/Game_Header.h"
#include "game/Room.h"
#include "gfx/Embedded_Blocks.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"

using namespace ZqOpenAL;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 200;

class MixerOverlay : public MixerByHand
{
protected:
    void SetUp() override
    {
        OpenOverlayScreen(kWidth, kHeight);
        if (HasFatalFailure())
            return;
        MixerByHand::SetUp();
    }

    void TearDown() override
    {
        MixerByHand::TearDown();
        CloseOverlayScreen();
    }

    // A source in a state with its own queue of buffers of 100 frames.
    int32_t QueuedSource(int buffers, void (*state)(int32_t))
    {
        const int32_t id = NewSource();
        for (int i = 0; i < buffers; ++i) {
            const int32_t buffer = NewBuffer(AL_FORMAT_MONO16, m_samples, sizeof m_samples, 48000);
            alSourceQueueBuffers(id, 1, &buffer);
        }
        if (state != nullptr)
            state(id);
        return id;
    }

    int16_t m_samples[100] = {};
};

} // namespace

TEST_F(MixerOverlay, SourcesAreListedInTheirStatesColourWithTheirQueues)
{
    const int32_t playing = QueuedSource(2, alSourcePlay);
    Source(playing)->offset = 80;
    QueuedSource(1, alSourcePause);
    QueuedSource(1, [](int32_t id) { alSourcePlay(id); alSourceStop(id); });
    QueuedSource(1, nullptr);   // never started: no line

    DrawClear(0xFF400000u);
    g_DebugOverlayFlags = DEBUG_OVERLAY_AUDIO;
    DebugOverlay_Draw();
    FlushVerts();

    const int h = g_DebugLineHeight;
    const int a = DebugText_Width("MMM");
    const int b = DebugText_Width("MMMMM");
    const int c = DebugText_Width("MMMMMMMM");
    const int boxes = 10 + 4 * a + b + 3 * c;
    ASSERT_LT(boxes + 200, kWidth);
    auto Middle = [&](int line) { return 100 + (2 + line) * h + h / 2; };
    EXPECT_TRUE(PixelIs(boxes + 5, Middle(0), kWhite));
    EXPECT_TRUE(PixelIs(boxes + 79, Middle(0), kWhite));
    EXPECT_TRUE(PixelIs(boxes + 80, Middle(0), kBlue)) << "the play position on the current buffer";
    EXPECT_TRUE(PixelIs(boxes + 102, Middle(0), kBackground)) << "between the boxes";
    EXPECT_TRUE(PixelIs(boxes + 110, Middle(0), kWhite)) << "the second queued buffer";
    EXPECT_TRUE(PixelIs(boxes + 5, Middle(1), kYellow));
    EXPECT_TRUE(PixelIs(boxes + 5, Middle(2), kRed));
    EXPECT_TRUE(PixelIs(boxes + 5, Middle(3), kBackground));
}
