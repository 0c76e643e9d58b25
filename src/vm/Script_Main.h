#pragma once
// The script table, read from the SCPT chunk: one slot per script, a script's function id being
// 100000 + its slot.

#include <cstdint>
#include <memory>

struct ChunkReader;
class CCode;
class CInstance;
struct RValue;
class ZqObjectBase;

class CScript
{
public:
    virtual ~CScript();

    CCode* m_pCode = nullptr;
    ZqObjectBase* m_pStaticStruct = nullptr;
    int32_t m_codeId = 0;        // bit 31: constructor; bits 0-30: code index
    const char* m_pName = "";    // in the image
};

bool Script_Load(const ChunkReader& chunk);
void Script_Init();
void Script_Free();
int Script_Count();
// Slot index (not id) of the last script of exactly that name, or -1.
int Script_FindIndex(const char* name);
// Script id of a name with or without the "tql_Script_" prefix, or -1.
int Script_Find(const char* name);
// The table's slots, kept beside it so that a script call finds its script without a function
// call; both change only when the table is cleared or loaded.
extern std::unique_ptr<CScript>* g_pScriptSlots;
extern int32_t g_ScriptSlotCount;
// The script of a slot, or null for an empty or unknown slot.
inline CScript* Script_Data(int index)
{
    if (uint32_t(index) >= uint32_t(g_ScriptSlotCount))
        return nullptr;
    return g_pScriptSlots[index].get();
}
bool Script_Exists(int id);
const char* Script_GetName(int id);

// Gives every script its code entry and runs the global-initialisation code; false (after the
// report) when the game data has no code to prepare.
bool Script_Prepare();
// Filled by the frame loop: true once game_end was asked for, which stops the remaining
// global-initialisation code. Null: never.
extern bool (*g_pGameEndRequested)();
// Deletes the code entries of the global-initialisation code.
void Script_FreeGlobalInit();
// Runs a script from native code; false for a missing script.
bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
