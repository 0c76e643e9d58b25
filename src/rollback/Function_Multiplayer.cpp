// Built-in family: rollback multiplayer. The order fixes the ids.
#include "rollback/Function_Multiplayer.h"

#include "core/Console.h"
#include "core/Rollback_Seed.h"
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "game/Rollback_State.h"
#include "game/Run_Frame_Hook.h"
#include "rollback/Rollback_Game.h"
#include "rollback/Rollback_Inputs.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Players.h"
#include "rollback/Rollback_Session.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/Value_Convert.h"
#include "vm/ZqObjectBase.h"

#include <cmath>

namespace {

// Every name here has a routine under the same name, in the same order, in kMultiplayerRoutines
// below. A built-in is added to both tables, and at the end, since an insertion would shift the
// ids after it.
constexpr BuiltinSpec kMultiplayerBuiltins[] = {
    {"rollback_define_player", 1}, {"rollback_define_input", 1}, {"rollback_define_mock_input", 1},
    {"rollback_define_input_frame_delay", 1}, {"rollback_create_game", 1}, {"rollback_join_game", 1},
    {"rollback_start_game", 1}, {"rollback_leave_game", 1}, {"rollback_get_input", 1},
    {"rollback_get_info", 1}, {"rollback_use_random_input", 1}, {"rollback_display_events", 1},
    {"rollback_sync_on_frame", 1},
};

// The definitions are fixed once a game is created or joined.
bool RefusedAfterCreation(const char* name)
{
    // The flag is raised by EnterRollbackMode, so creating and joining lock the definitions alike.
    if (!g_RollbackGame.created)
        return false;
    RuntimeError("%s must be called before rollback_create_game and rollback_join_game", name);
    return true;
}

// Yields null for a missing argument, a value that is not an object, a null object, and an
// instance. The define routines then leave the definitions as they were and raise no error.
ZqObjectBase* StructArgument(int argc, RValue* args, int index)
{
    if (argc <= index || RValue_Kind(&args[index]) != VALUE_OBJECT || args[index].pObj == nullptr ||
        args[index].pObj->m_kind == OBJECT_KIND_INSTANCE)
        return nullptr;
    return args[index].pObj;
}

// A null obj still gives a result of object kind. The getters store that first, so their error
// paths leave a defined value behind.
void SetObjectResult(RValue& result, ZqObjectBase* obj)
{
    result.pObj = obj;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

// Entering a game, created or joined: the world's managed instances become the session's.
void EnterRollbackMode()
{
    // F_RollbackLeaveGame switches the mode and the collision filter off again, but does not
    // itself touch the created flag or the seed lock.
    Rollback_SetMode(true);
    Collision_EnableRollbackFilter();
    g_RollbackGame.created = true;
    g_RandomSeedLocked = true;
}

// Records count from 0 and player numbers from 1: a count of 3 makes records 0, 1, 2 for players
// 1, 2, 3. Player 1 is the local one and the others join as remote. The session must already be
// open, and the handles it returns are not kept.
void JoinPlayers(RollbackSession& session, int32_t count, bool guestsAfterFirst)
{
    for (int32_t i = 0; i < count; ++i) {
        CreatePlayerRecord(i, guestsAfterFirst && i != 0);
        RollbackPlayer player;
        player.kind = i == 0 ? RollbackPlayer::Local : RollbackPlayer::Remote;
        player.playerNumber = i + 1;
        int handle = 0;
        session.JoinPlayer(player, handle);
    }
}

// The player number of get_input and get_info: the argument, else the caller's player_id.
int32_t PlayerArgument(CInstance* self, int argc, RValue* args, const char* function)
{
    // An explicit argument wins even when the calling instance has a player_id of its own.
    if (argc > 0)
        return ZqGI32(args, 0);
    // The variable is looked up only on a real instance; any other caller takes the same error
    // path as an instance without player_id.
    RValue* id = InstanceOf(self) ? AsObject(self)->FindVarByName("player_id") : nullptr;
    if (id == nullptr) {
        RuntimeError("Could not find player_id on this instance, you need to pass it in to %s().", function);
        return 0;
    }
    return int32_t(RValue_ToReal(id));
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t object = ZqGI32(args, 0);
    // Naming the same object again is let through after creation, so a repeated call can still
    // change the layer. Only a different object is refused.
    if (object != g_RollbackGame.playerObject && RefusedAfterCreation("rollback_define_player"))
        return;
    g_RollbackGame.playerObject = object;
    // Without a string here the layer from an earlier call stays in force.
    if (argc > 1 && RValue_Kind(&args[1]) == VALUE_STRING)
        g_RollbackGame.playerLayer = ZqGS(args, 1);
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_input"))
        return;
    if (ZqObjectBase* definition = StructArgument(argc, args, 0))
        DefineInput(definition);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_mock_input"))
        return;
    // The fraction is cut toward zero, so 1.7 selects player 1.
    const int32_t player = int32_t(std::trunc(RValue_ToReal(&args[0])));
    if (ZqObjectBase* definition = StructArgument(argc, args, 1))
        DefineMockInput(player, definition);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (RefusedAfterCreation("rollback_define_input_frame_delay"))
        return;
    const int32_t frames = ZqGI32(args, 0);
    // A negative delay selects 5 and anything above 9 becomes 10: -1 gives 5, 9 stays 9, 25 gives
    // 10.
    g_RollbackGame.inputDelay = frames < 0 ? 5 : frames > 9 ? 10 : frames;
}

void F_RollbackCreateGame(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    RollbackGameState& game = g_RollbackGame;
    EnterRollbackMode();
    // This is only a warning; the game is still created.
    if (InstanceOf(self) != nullptr && !(self->m_instFlags & INST_MANAGED))
        g_pDebugConsole->Printf("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    game.playerCount = ZqGI32(args, 0);
    if (game.playerCount < 1 || game.playerCount > 4) {
        RuntimeError("rollback_create_game, number of players set to %d but must be in the range 1 to 4",
                     game.playerCount);
        return;
    }
    // The sync test is the default: a call with just a player count runs locally, and a false
    // second argument is needed to leave that mode.
    game.syncTest = argc < 2 ? true : ZqGB(args, 1);
    if (argc > 2)
        ZqGS(args, 2);
    // An empty definition is filled in before either branch below passes BlockSize() to the
    // session.
    if (InputDefinitionEmpty())
        InstallDefaultInput();
    if (game.syncTest) {
        g_pDebugConsole->Printf("Starting in local synctest mode\n");
        game.session = std::make_unique<RollbackSession>();
        game.session->OpenSyncTest(Rollback::Listener(), "tesserant", game.playerCount, BlockSize());
        // The script may have chosen random input before a session existed, so the stored choice
        // is handed over here. Later changes reach the session through F_RollbackUseRandomInput.
        game.session->SetRandomInput(game.useRandomInput ? 1 : 0);
        Run_SetFrameHook(RollbackFrameHook);
        Run_SetRollbackRunning(true);
        game.localPlayer = 0;
        JoinPlayers(*game.session, game.playerCount, true);
    } else if (game.playerCount == 1) {
        // A single player without the sync test gets an ordinary session whose only member is
        // local.
        game.session = std::make_unique<RollbackSession>();
        game.session->OpenGame(Rollback::Listener(), "tesserant", 1, BlockSize(), 0, 0, 0);
        Run_SetFrameHook(RollbackFrameHook);
        game.localPlayer = 0;
        JoinPlayers(*game.session, 1, false);
    } else {
        // Two to four players without the sync test end here, and no session is opened.
        RuntimeError("Multiplayer rollback is only supported in the quintex target.");
    }
}

void F_RollbackJoinGame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetBool(&result, false);
    EnterRollbackMode();
    g_pDebugConsole->Printf("Warning: You can only join multiplayer games in the quintex target.\n");
}

void F_RollbackStartGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Without a session, or once the game runs, the call does nothing and reports nothing.
    if (g_RollbackGame.session && !g_RollbackGame.running)
        g_RollbackGame.session->StartGame();
}

void F_RollbackLeaveGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Rollback_SetMode(false);
    Collision_DisableRollbackFilter();
    // The session is not destroyed here; the flag only records the request.
    g_RollbackGame.leaveRequested = true;
}

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetObjectResult(result, nullptr);
    if (!g_RollbackGame.running) {
        RuntimeError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerArgument(self, argc, args, "rollback_get_input");
    SetObjectResult(result, DecodeInput(player, g_RollbackGame.syncTest));
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetObjectResult(result, nullptr);
    if (!g_RollbackGame.running) {
        RuntimeError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    SetObjectResult(result, BuildPlayerInfo(PlayerArgument(self, argc, args, "rollback_get_info")));
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The choice is stored even without a session, so that a sync test created later picks it up.
    g_RollbackGame.useRandomInput = ZqGB(args, 0);
    if (g_RollbackGame.session)
        g_RollbackGame.session->SetRandomInput(g_RollbackGame.useRandomInput ? 1 : 0);
}

void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments turns the display on.
    g_RollbackGame.displayEvents = argc > 0 ? ZqGB(args, 0) : true;
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    bool synced = false;
    if (g_RollbackGame.session) {
        // The session answers 0 for success. A failure raises syncOnFrameFailed, which a later
        // success does not clear here; having no session returns false without raising it.
        synced = g_RollbackGame.session->SyncOnFrame() == 0;
        if (!synced)
            g_RollbackGame.syncOnFrameFailed = true;
    }
    RValue_SetBool(&result, synced);
}

constexpr BuiltinRoutine kMultiplayerRoutines[] = {
    {"rollback_define_player", F_RollbackDefinePlayer},
    {"rollback_define_input", F_RollbackDefineInput},
    {"rollback_define_mock_input", F_RollbackDefineMockInput},
    {"rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay},
    {"rollback_create_game", F_RollbackCreateGame},
    {"rollback_join_game", F_RollbackJoinGame},
    {"rollback_start_game", F_RollbackStartGame},
    {"rollback_leave_game", F_RollbackLeaveGame},
    {"rollback_get_input", F_RollbackGetInput},
    {"rollback_get_info", F_RollbackGetInfo},
    {"rollback_use_random_input", F_RollbackUseRandomInput},
    {"rollback_display_events", F_RollbackDisplayEvents},
    {"rollback_sync_on_frame", F_RollbackSyncOnFrame},
};

} // namespace

void Function_Multiplayer_Init()
{
    FUNCTION_ADD_TABLE(kMultiplayerBuiltins, kMultiplayerRoutines);
}
