// Preparing a loaded game to run.
#include "core/Frame_Timer.h"
#include "core/Game_Data.h"
#include "game/Event_Dispatch.h"
#include "game/Extensions.h"
#include "game/Frame_Hooks.h"
#include "game/Game_Header.h"
#include "game/Instance_Commands.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "core/Console.h"
#include "core/Message_Box.h"
#include "game/Game_Load.h"
#include "vm/Script_Main.h"

namespace {

bool Fail(const char* message)
{
    ShowMessage(message);
    return false;
}

} // namespace

// The steps run in a fixed order and the first failure ends them, with its message already shown
// by Fail. Nothing done before the failure is undone here.
bool PrepareGame()
{
    g_FrameAudioHooks.init();
    if (g_IsVersion2Data) {
        SetDrawColour(g_GameOptions.initialDrawColour);
        // Uses the speed kept by GeneralInfo_Load, so the header's second pass must have run by
        // now.
        g_FrameTimer.SetFPS(g_GameHeader.gameSpeed);
    }
    // These globals outlive a game, so without the reset a game prepared later in the same process
    // would start with the previous one's values.
    g_Score = 0;
    g_Lives = -1;
    g_CursorSprite = -1;
    g_TransitionKind = 0;
    g_FrameNumber = 0;
    g_FrameWindowHooks.setCursor(g_GameOptions.showCursor ? 0 : -1); // the arrow, or none
    SetTextureInterpolation(GetTextureInterpolation());

    g_pTraceConsole->Printf("Extension_Prepare() \n");
    if (!Extension_Prepare())
        return Fail("Failed to prepare extension packages.");
    g_pTraceConsole->Printf("Script_Prepare() \n");
    if (!Script_Prepare())
        return Fail("Failed to compile the scripts.");
    g_pTraceConsole->Printf("TimeLine_Prepare() \n");
    // The time line hook may be left null, which skips the step. The audio, window and sequence
    // hooks are called without a test and must be filled before this runs.
    if (g_TimelineHooks.prepare && !g_TimelineHooks.prepare())
        return Fail("Failed to compile the actions in the time lines.");
    g_pTraceConsole->Printf("Object_Prepare() \n");
    g_pTraceConsole->Printf("Preparing %d objects:\n", g_ObjectTypeCount);
    g_pTraceConsole->Printf("Room_Prepare() \n");
    if (!g_FrameSequenceHooks.prepare())
        return Fail("Failed to prepare Sequences");
    g_FrameAudioHooks.prepare();
    g_pTraceConsole->Printf("InitGraphics() \n");
    PushGPUState();
    g_pTraceConsole->Printf("Finished PrepareGame() \n");
    return true;
}
