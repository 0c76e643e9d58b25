// A builder-made game that turns the debug overlay on: drawn through the real frame loop and read
// back in process, and run to its end by the real runner.
#include "core/Runner_State.h"
#include "game/Instance_Fixture.h"

#include "game/Debug_Overlay.h"
#include "game/Debug_Timing.h"
#include "game/Game_Header.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "gfx/Debug_Font.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "platform/window/Main_Window.h"
#include "shell/CommandLine.h"
#include "gfx/Embedded_Blocks.h"
#include "shell/Window_Main.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

namespace {

// Create turns the overlay on and sets alarm 0, which ends the game three frames later.
const char* kCode = R"(
.code create
    pushi.e 1
    conv.i.v
    call.i show_debug_overlay, 1
    popz.v
    pushi.e 3
    pushi.e 0
    pop.v.i self.alarm[]
.code finish
    call.i game_end, 0
    popz.v
)";

const char* kGame = R"({
    "objects": [{"name": "ctl", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                            {"type": 2, "subtype": 0, "code": "finish"}]}],
    "rooms": [{"name": "r", "width": 160, "height": 120,
               "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}],
    "header": {"room_order": [0]}
})";

bool Inked(const DebugFontGlyph& g, int i, int j)
{
    const int bit = (g.y + j) * DEBUG_FONT_WIDTH + g.x + i;
    return ((g_DebugFontBits[bit / 8] >> (7 - bit % 8)) & 1) != 0;
}

bool White(uint32_t pixel)
{
    return (pixel & 0xFF) > 200 && (pixel >> 8 & 0xFF) > 200 && (pixel >> 16 & 0xFF) > 200;
}

class DebugOverlayRun : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SetEmbeddedBlocks(EmbeddedBlocks_Image());
        CreateMainWindow(160, 120);
        ASSERT_NE(g_hMainWindow, nullptr);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, 160, 120, 0));
        g_WindowWidth = 160;
        g_WindowHeight = 120;
        g_DebugOverlayFlags = 0;
        // As start-up does: an earlier test's game leaves its application surface size behind.
        Runner_InitRunState();
    }

    void TearDown() override
    {
        g_DebugOverlayFlags = 0;
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

} // namespace

TEST_F(DebugOverlayRun, TheFrameRateLineIsDrawnFromTheFirstFrame)
{
    tools::GameDataBuilder game;
    game.AddAssembly(kCode);
    tools::LoadGameDescription(game, kGame);
    ASSERT_EQ(Load(game), "");
    PushGPUState(); // the game's preparation leaves its render state on the stack for the start to reset to
    Run_StartGame();
    EXPECT_EQ(g_DebugOverlayFlags, DEBUG_OVERLAY_FRAME_RATE);
    g_FpsReal = 0.0f; // the first frame shows the rate measured before it: "0fps"
    const DebugFontGlyph& zero = *DebugFont_Glyph('0');
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(BeginFrame());
        Run_Frame();
        EndFrame(false);
        if (frame == 0) {
            int white = 0;
            for (int j = 0; j < zero.height; ++j)
                for (int i = 0; i < zero.width - 1; ++i)
                    if (Inked(zero, i, j)) {
                        EXPECT_TRUE(White(ReadScreenPixel(i, j))) << i << "," << j;
                        ++white;
                    }
            EXPECT_GT(white, 10);
        }
    }
    EXPECT_GT(g_FpsReal, 0.0f);
}

TEST(DebugOverlayRunner, AGameWithTheOverlayOnRunsToItsEndAndExitsCleanly)
{
    tools::GameDataBuilder builder;
    builder.AddAssembly(kCode);
    tools::LoadGameDescription(builder, kGame, {});
    const std::vector<uint8_t> bytes = builder.Build();
    TempDir dir;
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const ProcessResult result = RunRunner({"-game", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
}
