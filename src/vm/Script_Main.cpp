/*
 * Keeps the game's scripts in a table indexed by slot, filled from the script list of the game
 * data and searched by id or by name. Parallel vectors hold the script, a copy of its name and
 * whether the slot is filled; the script vector is also published as a bare pointer and count,
 * which Script_Data reads. Clearing and loading publish the table again, so the pair follows the
 * vector. Scripts leave here with a code id only; Script_Prepare gives them the code entry that
 * they then own.
 */
#include "vm/Script_Main.h"

#include "vm/Code_Entry.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Console.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

std::unique_ptr<CScript>* g_pScriptSlots = nullptr;
int32_t g_ScriptSlotCount = 0;

namespace {

// A script with an empty name and an empty slot both store an empty string, so named is what tells
// them apart in the name searches.
struct ScriptTable
{
    std::vector<std::unique_ptr<CScript>> scripts; // null for an empty slot
    std::vector<std::string> names;      // copies; empty for an empty slot
    std::vector<bool> named;
};

ScriptTable s_table;

// Has to follow each change of the script vector's size: its array moves, and Script_Data would go
// on reading the old one.
void ShowSlots()
{
    Code_Changed();
    g_pScriptSlots = s_table.scripts.data();
    g_ScriptSlotCount = int32_t(s_table.scripts.size());
}

constexpr const char kPrefix[] = "tql_Script_";
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

// Accepts an id or a bare slot: 100003 and 3 both give 3. Negative values pass through and fail
// Script_Data's unsigned range check.
int SlotOf(int id)
{
    return id >= 100000 ? id - 100000 : id;
}

void Clear()
{
    s_table = ScriptTable();
    ShowSlots();
}

} // namespace

CScript::~CScript()
{
    delete m_pCode;
}

void Script_Init()
{
    if (!s_table.scripts.empty())
        g_pErrorConsole->Printf("Script_Init called with Script_Main_number %d\n", int(s_table.scripts.size()));
    Clear();
}

void Script_Free()
{
    g_pErrorConsole->Printf("Script_Free called with %d and global %d\n", int(s_table.scripts.size()), int(g_GlobalInitCodes.count));
    Clear();
    Script_FreeGlobalInit();
}

// A bad offset table leaves the old scripts in place. A bad entry is found after clearing, so the
// slots before it stay loaded and the rest stay empty.
bool Script_Load(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start, count, offsets, "script list"))
        return false;
    Clear();
    s_table.scripts.resize(count);
    // Published before the slots are filled, which works because the vector is not resized again
    // below.
    ShowSlots();
    s_table.names.assign(count, std::string());
    s_table.named.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ReadU32LE(offsets + 4 * size_t(i));
        if (entry == 0)
            continue;
        if (!chunk.Need(entry, 8, "script entry"))
            return false;
        const char* name = nullptr;
        if (!chunk.Text(ReadU32LE(chunk.base + entry), name, "script name"))
            return false;
        auto script = std::make_unique<CScript>();
        script->m_pName = name != nullptr ? name : "";
        // Without a CODE chunk the word is the offset of source text, which this runner cannot
        // compile; the script then fails at preparation.
        script->m_codeId = int32_t(ReadU32LE(chunk.base + entry + 4));
        s_table.names[i] = script->m_pName;
        s_table.scripts[i] = std::move(script);
        s_table.named[i] = true;
    }
    return true;
}

int Script_Count()
{
    return int(s_table.scripts.size());
}

bool Script_Exists(int id)
{
    return Script_Data(SlotOf(id)) != nullptr;
}

// The result points into the table's own copy, past the 11 characters of the prefix if present, so
// it is valid only until the table is cleared or loaded.
const char* Script_GetName(int id)
{
    const int slot = SlotOf(id);
    if (Script_Data(slot) == nullptr)
        return "<undefined>";
    const char* name = s_table.names[size_t(slot)].c_str();
    return std::strncmp(name, kPrefix, kPrefixLength) == 0 ? name + kPrefixLength : name;
}

int Script_FindIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    for (int i = Script_Count() - 1; i >= 0; --i)
        if (s_table.named[size_t(i)] && s_table.names[size_t(i)] == name)
            return i;
    return -1;
}

int Script_Find(const char* name)
{
    if (name == nullptr)
        return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kPrefix, name);
    // Searched from the end, so the highest slot wins among duplicates; a match in slot 3 gives
    // 100003.
    for (int i = Script_Count() - 1; i >= 0; --i) {
        if (!s_table.named[size_t(i)])
            continue;
        const std::string& stored = s_table.names[size_t(i)];
        if (stored == prefixed || stored == name)
            return 100000 + i;
    }
    return -1;
}
