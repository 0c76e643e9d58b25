/*
 * Answers the session's callbacks by packing the game into a byte block, restoring it, stepping
 * frames and passing session events on to scripts. SaveState and LoadState share one layout, which
 * both must keep: a 64-bit frame number, the instance section, the synchronised inputs, then the
 * random state. The instance ids travel beside it in a list of their own. OnEvent keeps the player
 * table in g_RollbackGame up to date as peers come and go, and its Running case starts the game
 * through GameStart.
 */
#include "rollback/Rollback_Listener.h"

#include "core/Console.h"
#include "core/Frame_Timer.h"
#include "core/Random_Numbers.h"
#include "core/Timing.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Function_Game_Routines.h"
#include "game/Room.h"
#include "game/Run_Frame_Hook.h"
#include "rollback/Rollback_Game.h"
#include "rollback/Rollback_Inputs.h"
#include "rollback/Rollback_Players.h"
#include "rollback/Rollback_Ref_Check.h"
#include "rollback/Rollback_Restore.h"
#include "rollback/Rollback_Serialize.h"
#include "rollback/Rollback_Session.h"
#include "rollback/Rollback_State_Report.h"
#include "vm/ZqObjectBase.h"

#include <cstring>

namespace {

// The copy belongs to whoever receives it and must come back through FreeState, whose delete[]
// matches this new[].
uint8_t* CopyOut(const void* bytes, size_t size)
{
    auto* out = new uint8_t[size > 0 ? size : 1];
    std::memcpy(out, bytes, size);
    return out;
}

// Runs once the session reports Running. The player table must be complete before
// CreatePlayerObjects, which makes one object per entry, and the seed must be set before it too,
// so that random numbers drawn in Create code follow from the shared seed.
void GameStart(ZqObjectBase* param)
{
    RollbackGameState& game = g_RollbackGame;
    game.playerInstances[game.localPlayer] = -1;
    // A sync test enters every player here; otherwise the remote players were entered by their
    // ConnectedToPeer events.
    if (game.syncTest)
        for (int32_t p = 0; p < game.playerCount; ++p)
            game.playerInstances[p] = -1;
    game.running = true;
    SizeInputBuffers(game.playerCount);
    game.currentFrame = 0;
    Rollback_SetFrame(0);
    // Kept before the next line replaces the generator's state with the game's seed.
    GetRandomState(&game.drawRandomState);
    SetRandomSeed(game.randomSeed);
    CheckPersistentReferences();
    CreatePlayerObjects();
    // Managed instances already in the room may have animated for a while, so their image index
    // goes back to 0 and the game starts from the same picture.
    if (g_pCurrentRoom != nullptr)
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            if ((inst->m_instFlags & INST_MANAGED) && !(inst->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED)))
                inst->i_imageindex = 0.0f;
    Rollback_RaiseEvent(77, 0, param);
}

// An id of -1 means no object was made for the player, so there is nothing to destroy. Erasing the
// entry takes the player out of later walks over the table, such as that of PlayersReady; the
// player's record stays and only changes its state.
void Disconnected(int32_t player)
{
    RollbackGameState& game = g_RollbackGame;
    const auto it = game.playerInstances.find(player);
    if (it != game.playerInstances.end()) {
        if (it->second != -1)
            DestroyInstances(nullptr, nullptr, it->second, true, false);
        game.playerInstances.erase(player);
    }
    SetPlayerState(player, "DISCONNECTED");
}

} // namespace

// The order of the result matters to SaveState, which writes the ids and the instance section from
// the same vector. Without a current room the result is empty.
std::vector<CInstance*> CollectManagedInstances()
{
    std::vector<CInstance*> out;
    if (g_pCurrentRoom == nullptr)
        return out;
    for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
        if ((inst->m_instFlags & INST_MANAGED) && !(inst->m_instFlags & (INST_DEAD | INST_DESTROY_DEFERRED)))
            out.push_back(inst);
    return out;
}

namespace Rollback {

TQSessionListener* Listener()
{
    // Never destroyed: a session that outlives the statics at exit still frees its saved states
    // through it.
    static TQSessionListener* const listener = new TQSessionListener;
    return listener;
}

// Both buffers are fresh copies that the receiver owns, with their lengths given in bytes.
bool TQSessionListener::SaveState(uint8_t** buffer, int* length, uint8_t** idList, int* idListLength)
{
    // Consecutive frames save states of about one size: room for the last one saves the growing.
    static size_t s_lastSize = 128;
    RollbackWriteBuffer out(s_lastSize);
    out.Put<uint64_t>(g_RollbackGame.currentFrame);
    const std::vector<CInstance*> instances = CollectManagedInstances();
    std::vector<int32_t> ids;
    ids.reserve(instances.size() + 1);
    // The list starts with its count: two instances with ids 100007 and 100012 give {2, 100007,
    // 100012}, so 12 bytes.
    ids.push_back(int32_t(instances.size()));
    for (CInstance* inst : instances)
        ids.push_back(inst->i_id);
    WriteInstanceSection(out, instances);
    // The next ShiftInputs turns these into the previous inputs, so a frame simulated again after
    // a load needs the ones that belonged to its time.
    out.PutBytes(SynchronisedInputs(), size_t(AllInputsSize()));
    RandomState random;
    GetRandomState(&random);
    out.PutBytes(&random, sizeof random);
    s_lastSize = out.Size();
    *buffer = CopyOut(out.Bytes().data(), out.Size());
    *length = int(out.Size());
    *idList = CopyOut(ids.data(), ids.size() * sizeof(int32_t));
    *idListLength = int(ids.size() * sizeof(int32_t));
    return true;
}

// Reads the fields in the order SaveState wrote them, since nothing in the block marks where a
// field starts. Negative lengths count as 0.
bool TQSessionListener::LoadState(const uint8_t* buffer, int length, uint8_t* idList, int idListLength)
{
    RollbackReadBuffer in(buffer, size_t(length > 0 ? length : 0));
    uint64_t frame = 0;
    in.Get(frame);
    g_RollbackGame.currentFrame = frame;
    // The frame number is held in two places, and both must go back together.
    Rollback_SetFrame(int64_t(frame));
    std::vector<int32_t> ids(size_t(idListLength > 0 ? idListLength : 0) / sizeof(int32_t));
    if (!ids.empty())
        std::memcpy(ids.data(), idList, ids.size() * sizeof(int32_t));
    // This consumes the instance section and so leaves the reader at the inputs; when it fails,
    // the position can't be relied on and the load ends here.
    if (!RestoreInstances(in, ids))
        return false;
    in.GetBytes(SynchronisedInputs(), size_t(AllInputsSize()));
    RandomState random;
    if (in.GetBytes(&random, sizeof random))
        SetRandomState(&random);
    return true;
}

bool TQSessionListener::LogState(const char*, const uint8_t* buffer, int length)
{
    WriteStateLog(buffer, length);
    return false;
}

// The answer is true whether or not the states differ; the differences themselves go to the
// report.
bool TQSessionListener::CompareStates(const uint8_t* first, int firstLength, const uint8_t* second,
                                      int secondLength)
{
    DiffRollbackStates(first, firstLength, second, secondLength);
    return true;
}

// Takes only blocks made by CopyOut, both states and id lists.
void TQSessionListener::FreeState(void* buffer)
{
    delete[] static_cast<uint8_t*>(buffer);
}

bool TQSessionListener::StepFrame()
{
    return Rollback_Advance();
}

// Most cases fill the struct and break, so that event 78 is raised at the end with the session's
// code as its sub-event. Running and TimeSync return early instead: the first raises event 77
// through GameStart, the second raises nothing.
void TQSessionListener::OnEvent(const RollbackEvent* event)
{
    RollbackGameState& game = g_RollbackGame;
    ZqObjectBase* param = CreateEmptyStruct();
    // Read ahead for the cases that name a peer; Running, TimeSync and the relay cases don't use
    // it.
    const int32_t player = event->u.connected.player;
    auto setPlayer = [&] { SetVarInt(param, "player_id", player, RVF_DEFAULT_MEMBER); };
    switch (event->code) {
    case RollbackEvent::ConnectedToPeer:
        g_pDebugConsole->Printf("Connected to player %d.\n", player);
        setPlayer();
        // Connected, but without an object until CreatePlayerObjects fills in the id.
        game.playerInstances[player] = -1;
        break;
    case RollbackEvent::SynchronizingWithPeer: {
        const int32_t count = event->u.synchronizing.count, total = event->u.synchronizing.total;
        // Only the first step is printed, so the progress is 100 / total: with 5 steps it reads
        // 20%.
        if (count == 1)
            g_pDebugConsole->Printf("Synchronizing with player %d, progress: %d%%\n", player,
                                    total != 0 ? 100 / total : 0);
        setPlayer();
        SetVarInt(param, "count", count, RVF_DEFAULT_MEMBER);
        SetVarInt(param, "total", total, RVF_DEFAULT_MEMBER);
        break;
    }
    case RollbackEvent::SynchronizedWithPeer:
        g_pDebugConsole->Printf("Synchronized with player %d.\n", player);
        setPlayer();
        break;
    case RollbackEvent::Running:
        g_pDebugConsole->Printf("Game is running! You are player %u.\n", unsigned(game.localPlayer));
        SetVarInt(param, "num_players", game.playerCount, RVF_DEFAULT_MEMBER);
        SetVarInt(param, "player_id", game.localPlayer, RVF_DEFAULT_MEMBER);
        SetVarBool(param, "first_start", true, RVF_DEFAULT_MEMBER);
        GameStart(param);
        return;
    case RollbackEvent::DisconnectedFromPeer:
        g_pDebugConsole->Printf("Disconnected from player %u.\n", unsigned(player));
        setPlayer();
        // Runs before event 78 is raised, so the script's handler finds the player already out of
        // the table.
        Disconnected(player);
        break;
    case RollbackEvent::TimeSync: {
        const int32_t frames = event->u.timesync.framesAhead;
        const double fps = g_FrameTimer.GetFPS();
        // The time that the frames ahead take, in microseconds: 3 frames at 60 fps give 3000000 /
        // 60 = 50000. A rate of 0 gives no wait.
        const double wait = fps != 0.0 ? double(int32_t(frames * 1000000)) / fps : 0.0;
        game.timeSyncDeadline = uint64_t(double(Timing_Time()) + wait);
        return;
    }
    case RollbackEvent::ConnectionInterrupted:
        g_pDebugConsole->Printf("Connection to player %u interrupted, timeout: %d\n", unsigned(player),
                                event->u.interrupted.disconnectTimeout);
        setPlayer();
        SetVarInt(param, "timeout", event->u.interrupted.disconnectTimeout, RVF_DEFAULT_MEMBER);
        SetPlayerState(player, "INTERRUPTED");
        break;
    case RollbackEvent::ConnectionResumed:
        g_pDebugConsole->Printf("Connection to player %u resumed.\n", unsigned(player));
        setPlayer();
        SetPlayerState(player, "RESUMED");
        break;
    case RollbackEvent::RelayGameFull:
        g_pDebugConsole->Printf("Game is full!\n");
        break;
    case RollbackEvent::RelayPlayerAssigned:
        g_pDebugConsole->Printf("Server says you are player %d of total %d players.\n",
                                event->u.assigned.localPlayer, event->u.assigned.numPlayers);
        SetVarInt(param, "player_id", event->u.assigned.localPlayer, RVF_DEFAULT_MEMBER);
        SetVarInt(param, "num_players", event->u.assigned.numPlayers, RVF_DEFAULT_MEMBER);
        // The assigned number and count replace the earlier ones before the delay is set, because
        // the delay is applied to the local player's number.
        game.localPlayer = event->u.assigned.localPlayer;
        game.playerCount = event->u.assigned.numPlayers;
        if (game.session)
            game.session->SetInputDelay(game.localPlayer, game.inputDelay);
        break;
    case RollbackEvent::RelayConnectionRejected:
        g_pDebugConsole->Printf("Client version unsupported\n");
        break;
    case RollbackEvent::RelayProtocolNotSupported: {
        // The extra zeroed byte ends the string even when the message fills its whole array.
        char text[sizeof event->u.notSupported.text + 1] = {};
        std::memcpy(text, event->u.notSupported.text, sizeof event->u.notSupported.text);
        g_pDebugConsole->Printf("Unsupported protocol version. Error: %s\n", text);
        // Only a request is left here; the session isn't closed from within its own callback.
        game.leaveRequested = true;
        break;
    }
    // Codes without a case still reach scripts, with an empty struct.
    default:
        break;
    }
    Rollback_RaiseEvent(78, event->code, param);
}

bool TQSessionListener::PlayersReady()
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::PlayersReady();
}

} // namespace Rollback
