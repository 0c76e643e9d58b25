/*
 * Keeps the players' records, makes their objects in the room and describes them to scripts. Two
 * tables in g_RollbackGame carry the data: playerRecords holds names, avatars and states, while
 * playerInstances maps each player to an instance id, or -1 before an object exists.
 * CreatePlayerObjects and BuildPlayerInfo both describe a player through PlayerName and
 * SetRecordMembers, which have fallbacks for a player without a record.
 */
#include "rollback/Rollback_Players.h"

#include "core/Console.h"
#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Room.h"
#include "rollback/Rollback_Game.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

#include <string>

namespace {

// Looks up with find, so asking about an unknown player adds no entry to the table.
const RollbackPlayerRecord* RecordOf(int32_t player)
{
    const auto it = g_RollbackGame.playerRecords.find(player);
    return it == g_RollbackGame.playerRecords.end() ? nullptr : &it->second;
}

// The record's name; without a record, a local game names the player itself.
std::string PlayerName(int32_t player)
{
    // A record's name wins even in a local game.
    if (const RollbackPlayerRecord* record = RecordOf(player))
        return record->name;
    if (g_RollbackGame.playerCount == 1 || g_RollbackGame.syncTest)
        return "local player " + std::to_string(player);
    // Raised as it stands: the text is never a format.
    RuntimeError("%s", "Failed to get user info for player_id %.");
    return "";
}

// The members every player description carries after its name; a player without a record has
// none of its own, so it reads as an unseen guest.
void SetRecordMembers(ZqObjectBase* obj, int32_t player)
{
    const RollbackPlayerRecord* record = RecordOf(player);
    SetVarString(obj, "player_avatar_url", record ? record->avatarUrl.c_str() : "", RVF_DEFAULT_MEMBER);
    SetVarInt(obj, "player_avatar_sprite", record ? record->avatarSprite : -1, RVF_DEFAULT_MEMBER);
    SetVarString(obj, "player_type", record && !record->guest ? "User" : "Guest", RVF_DEFAULT_MEMBER);
    SetVarString(obj, "player_user_id", record ? record->userId.c_str() : "", RVF_DEFAULT_MEMBER);
}

} // namespace

// Every field is set again, so nothing of an earlier record under the same number remains.
void CreatePlayerRecord(int32_t player, bool guest)
{
    RollbackPlayerRecord& record = g_RollbackGame.playerRecords[player];
    record.name = "player " + std::to_string(player);
    record.avatarUrl.clear();
    record.avatarSprite = Sprite_MakePlaceholder(Sprite_AddEmpty());
    record.state = "JOINED";
    record.guest = guest;
    record.userId.clear();
}

// A player without a record is ignored; indexing the map here would create a blank one.
void SetPlayerState(int32_t player, const char* state)
{
    const auto it = g_RollbackGame.playerRecords.find(player);
    if (it != g_RollbackGame.playerRecords.end())
        it->second.state = state;
}

// Needs playerInstances filled beforehand, because it makes one object for each entry. A player
// object of -1 leaves the making to scripts, and then the ids in the table stay as they are.
void CreatePlayerObjects()
{
    RollbackGameState& game = g_RollbackGame;
    g_pDebugConsole->Printf("Creating %d player objects in room.\n", int(game.playerInstances.size()));
    if (game.playerObject == -1) {
        g_pDebugConsole->Printf("If player objects are created manually, make sure they are managed or multiplayer "
                                "may not work correctly.\n");
        return;
    }
    if (!ObjectExists(game.playerObject)) {
        g_pDebugConsole->Printf("Could not find the provided player object: %d.\n", game.playerObject);
        return;
    }
    CRoom* room = g_pCurrentRoom;
    // An empty layer name falls back to "Instances"; without a room there is no layer, so the
    // check below also guards the use of room.
    CLayer* layer = room ? GetLayerFromName(room, game.playerLayer.empty() ? "Instances" : game.playerLayer.c_str())
                         : nullptr;
    if (layer == nullptr) {
        RuntimeError("Could not get the layer to create players. You should pass layer name to the "
                     "rollback_define_player function or create Instances layer.");
        return;
    }
    // instanceId refers to the map's own value, so assigning it below records the new object for
    // its player.
    for (auto& [player, instanceId] : game.playerInstances) {
        CInstance* inst = NewInstanceObject(0.0f, 0.0f, ++g_LastInstanceId, game.playerObject, true);
        inst->i_depth = float(layer->m_depth);
        inst->m_layerId = layer->m_id;
        room->AddExistingInstance(inst);
        if (!(inst->m_instFlags & INST_MANAGED))
            RuntimeError("Player objects must be managed when running multiplayer games.");
        instanceId = inst->i_id;
        ZqObjectBase* obj = AsObject(inst);
        SetVarString(obj, "player_name", PlayerName(player).c_str(), RVF_DEFAULT_MEMBER);
        SetVarInt(obj, "player_id", player, RVF_DEFAULT_MEMBER);
        SetVarBool(obj, "player_local", player == game.localPlayer, RVF_DEFAULT_MEMBER);
        SetRecordMembers(obj, player);
        // The events come after all the player variables are set, so that Pre-Create and Create
        // code can already read player_id, player_local and the rest.
        PerformEvent(inst, inst, EVENT_PRECREATE, 0);
        PerformEvent(inst, inst, EVENT_CREATE, 0);
        inst->m_instFlags |= INST_CREATED;
    }
}

// Goes by the players in playerInstances, not by the records: one without a record counts as not
// ready, and an empty table as ready.
bool PlayersReady()
{
    for (const auto& [player, instanceId] : g_RollbackGame.playerInstances) {
        const RollbackPlayerRecord* record = RecordOf(player);
        const CSprite* sprite = record ? Sprite_Data(record->avatarSprite) : nullptr;
        // Both sides must be 1 for the avatar to count as still missing; one of 1 x 64 has
        // arrived.
        if (sprite == nullptr || (sprite->width == 1 && sprite->height == 1))
            return false;
    }
    return true;
}

// With two players, 0 and 1 are accepted. The struct is made before the check, so a number out of
// range still gets an empty one back.
ZqObjectBase* BuildPlayerInfo(int32_t player)
{
    ZqObjectBase* obj = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    if (player < 0 || player >= g_RollbackGame.playerCount) {
        RuntimeError("Info player_id %d is out of range.", player);
        return obj;
    }
    SetVarString(obj, "player_name", PlayerName(player).c_str(), RVF_DEFAULT_MEMBER);
    SetRecordMembers(obj, player);
    return obj;
}
