#pragma once
// The players of a rollback game: their records, the player objects made for them in the room,
// and what rollback_get_info tells of one.
#include <cstdint>

class ZqObjectBase;

// Creates (or makes anew) the player's record: "player <n>", a placeholder avatar, "JOINED".
void CreatePlayerRecord(int32_t player, bool guest);
void SetPlayerState(int32_t player, const char* state);
// One managed instance of the player object per known player, named before its Create runs.
void CreatePlayerObjects();
// Every known player has an avatar that has arrived (not 1 x 1).
bool PlayersReady();
ZqObjectBase* BuildPlayerInfo(int32_t player);
