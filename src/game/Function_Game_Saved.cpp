// The saved-game built-ins of the game family: saving happens at once, loading at the start of
// the next frame. Each leaves its result undefined.
#include "game/Function_Game_Saved.h"

#include "game/Saved_Game.h"
#include "vm/Builtin_Args.h"

namespace {

#define SAVED_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

SAVED_ROUTINE(F_GameSave) { Game_Save(ZqGS(args, 0)); }
SAVED_ROUTINE(F_GameLoad) { Game_Load(ZqGS(args, 0)); }
SAVED_ROUTINE(F_GameSaveBuffer) { Game_SaveBuffer(ZqGI32(args, 0)); }
SAVED_ROUTINE(F_GameLoadBuffer) { Game_LoadBuffer(ZqGI32(args, 0)); }

const BuiltinRoutine kSavedGameRoutines[] = {
    {"game_save", F_GameSave},
    {"game_load", F_GameLoad},
    {"game_save_buffer", F_GameSaveBuffer},
    {"game_load_buffer", F_GameLoadBuffer},
};

} // namespace

BuiltinRoutines SavedGameRoutines()
{
    return kSavedGameRoutines;
}
