// The frame of a rollback game: poll the session, hand it the local input, simulate each
// synchronised frame once, and draw with a random stream of its own.
#include "rollback/Rollback_Game.h"

#include "core/Console.h"
#include "core/Rollback_Seed.h"
#include "core/Timing.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "game/Rollback_State.h"
#include "game/Run_Frame_Hook.h"
#include "game/Run_Loop.h"
#include "rollback/Rollback_Inputs.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Players.h"
#include "rollback/Rollback_Ref_Check.h"
#include "rollback/Rollback_Session.h"
#include "vm/ZqObjectBase.h"

namespace {

// Rollback start events after a synchronised room change.
void RaiseStartEvent(bool firstStart)
{
    ZqObjectBase* param = CreateEmptyStruct();
    SetVarInt(param, "num_players", g_RollbackGame.playerCount, RVF_DEFAULT_MEMBER);
    SetVarInt(param, "player_id", g_RollbackGame.localPlayer, RVF_DEFAULT_MEMBER);
    SetVarBool(param, "first_start", firstStart, RVF_DEFAULT_MEMBER);
    Rollback_RaiseEvent(77, 0, param);
}

// Drawing runs on its own random state, and the simulation's is put aside and restored afterwards.
// Random calls made while drawing therefore do not shift the sequence that the simulated frames
// draw from. The seed lock is lifted only for this stage.
void DrawStage()
{
    RandomState simulation;
    GetRandomState(&simulation);
    SetRandomState(&g_RollbackGame.drawRandomState);
    Rollback_RaiseActive("Managed object can't be changed during the draw event");
    g_RandomSeedLocked = false;
    try {
        Run_DrawStep();
    } catch (...) {
        // The same undoing as on the normal way out: without it the next simulated frame would go
        // on with the drawing sequence and an unlocked seed.
        Rollback_LowerActive();
        g_RandomSeedLocked = true;
        GetRandomState(&g_RollbackGame.drawRandomState);
        SetRandomState(&simulation);
        throw;
    }
    Rollback_LowerActive();
    g_RandomSeedLocked = true;
    GetRandomState(&g_RollbackGame.drawRandomState);
    SetRandomState(&simulation);
}

void PreStartUpdate()
{
    Rollback_RaiseActive("Managed object can't be changed before the game has started");
    try {
        Run_UpdateStep();
    } catch (...) {
        Rollback_LowerActive();
        throw;
    }
    Rollback_LowerActive();
}

} // namespace

void RollbackFrameHook(FrameHookRecord*)
{
    RollbackGameState& game = g_RollbackGame;
    // The reset destroys the session, so a leave asked for during an earlier frame is carried out
    // here, before this frame calls into the session.
    if (game.leaveRequested) {
        Rollback_ResetState();
        return;
    }
    if (!game.session)
        return;
    Run_FrameTimeStep();
    game.session->Poll();
    // Polling may have ended the session, so the pointer is tested again before it is used.
    if (!game.session)
        return;
    // A nonzero deadline holds this machine back: until it passes, frames only poll and collect
    // garbage, with no input, simulation or drawing. The first frame at or after it sets 0 and
    // carries on.
    if (game.timeSyncDeadline != 0) {
        if (uint64_t(Timing_Time()) < game.timeSyncDeadline) {
            Run_GCStep();
            return;
        }
        game.timeSyncDeadline = 0;
    }
    Run_InputStep();
    if (!game.running) {
        // Before the game runs, the step is taken directly, without session inputs and without
        // moving the frame counter.
        PreStartUpdate();
    } else if (game.localPlayer == -1) {
        // With no local player there is no input to hand over, so the frame goes straight to
        // reading the session's inputs.
        Rollback_Advance();
    } else {
        const uint8_t* block = SampleLocalInput();
        // Any result but 0 means the input was not taken; the frame is then drawn but not
        // simulated.
        if (game.session->PushLocalInput(game.localPlayer, block, BlockSize()) == 0)
            Rollback_Advance();
    }
    DrawStage();
    Run_GCStep();
}

bool Rollback_Advance()
{
    RollbackGameState& game = g_RollbackGame;
    if (!game.session)
        return false;
    int disconnectFlags = 0;
    // On failure nothing has been shifted yet, so the previous and current inputs still belong to
    // the last frame that ran.
    if (game.session->ReadInputs(IncomingInputs(), AllInputsSize(), disconnectFlags) != 0)
        return false;
    // The shift must come before the step, because DecodeInput reads the buffers it fills.
    ShiftInputs();
    Run_UpdateStep();
    if (game.leaveRequested)
        return false;
    // The frame is not counted, and its room request is dropped too, so the rerun begins with no
    // room change pending.
    if (game.syncOnFrameFailed) {
        g_pDebugConsole->Printf("sync_on_frame called from user, so rerun frame: %d.\n", int(game.currentFrame));
        game.syncOnFrameFailed = false;
        g_PendingRoom = ROOM_REQUEST_NONE;
        return false;
    }
    if (g_PendingRoom != ROOM_REQUEST_NONE) {
        // A room change needs the session's agreement, given as 0. Otherwise the request is
        // dropped and the frame number stays, as above.
        if (game.session->SyncOnFrame() != 0) {
            g_pDebugConsole->Printf("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                                    long(game.currentFrame), g_PendingRoom);
            g_PendingRoom = ROOM_REQUEST_NONE;
            return false;
        }
        g_pDebugConsole->Printf("Success sync_on_frame: %ld, change room to %d.\n", long(game.currentFrame),
                                g_PendingRoom);
    }
    // The counter moves before the room change, so the players created and the start event raised
    // below already see the new frame number.
    game.currentFrame += 1;
    Rollback_SetFrame(int64_t(game.currentFrame));
    Rollback_SetFrame2(int64_t(game.session->ConfirmedFrame()));
    if (g_PendingRoom != ROOM_REQUEST_NONE) {
        if (Run_HandleRoomRequest())
            return false;
        CheckPersistentReferences();
        CreatePlayerObjects();
        RaiseStartEvent(false);
    }
    if (game.session)
        game.session->FinishFrame();
    return true;
}

namespace {

// What both a reset and the end of the runner's game empty.
void ClearGame()
{
    // Settings such as the input delay, the player object and its layer are left alone here, so
    // they outlast a reset; Rollback_Shutdown puts them back itself.
    RollbackGameState& game = g_RollbackGame;
    if (game.session)
        game.session->Close();
    game.session.reset();
    game.created = game.leaveRequested = game.running = false;
    game.playerCount = 0;
    game.playerInstances.clear();
    game.playerRecords.clear();
    game.localPlayer = -1;
    game.randomSeed = 0;
    game.syncTest = false;
    game.currentFrame = 0;
    game.eventId = 0;
    // Passing null also takes the old parameter out of the collector's container.
    Rollback_SetEventParam(nullptr);
    Run_SetFrameHook(nullptr);
    Run_SetRollbackRunning(false);
    ClearInputs();
}

} // namespace

void Rollback_ResetState()
{
    g_pDebugConsole->Printf("Resetting the game state\n");
    ClearGame();
}

void Rollback_Shutdown()
{
    ClearGame();
    RollbackGameState& game = g_RollbackGame;
    game.playerObject = -1;
    game.playerLayer.clear();
    game.inputDelay = 5;
    game.displayEvents = game.useRandomInput = true;
    game.syncOnFrameFailed = false;
    game.timeSyncDeadline = 0;
    Rollback_SetMode(false);
    g_RandomSeedLocked = false;
    // The collision tree went with the game: the filter is dropped without a rebuild.
    g_CollisionExcludeFlags &= ~INST_MANAGED;
    Rollback_SetFrame(0);
    Rollback_SetFrame2(0);
}
