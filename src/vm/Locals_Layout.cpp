/*
 * Builds the hash tables that map a code entry's variable ids to dense slots, and remembers which
 * layout each code index uses. The loader clears the per-code list, adds layouts and assigns them
 * to code indexes, and LocalsLayout_ApplyToEntries then hands them to the entries already made.
 * The tables stay for the life of the process, while the per-code list can be cleared.
 * g_LocalsLayouts is set again after each addition, because the vector behind it may have moved.
 */
#include "vm/Locals_Layout.h"

#include "vm/Code_Entry.h"
#include "vm/VMBuffer.h"

#include <deque>
#include <map>

const LocalsLayoutTable* g_LocalsLayouts = nullptr;

namespace {

struct Registry {
    std::deque<std::vector<LocalsSlotEntry>> entries;  // a deque: a table never moves once made
    std::vector<LocalsLayoutTable> tables{LocalsLayoutTable{0, 0, nullptr}};
    // Layouts are never taken back, so a game started again (or another game in the same
    // process) reuses the layout of an id list already seen instead of adding another.
    std::map<std::vector<int32_t>, int32_t> byIds;
};

Registry& Layouts()
{
    static Registry registry;
    return registry;
}

struct CodeLayout {
    int32_t layout = LOCALS_LAYOUT_PLAIN;
    int32_t slotsAtEntry = 0;
};

std::vector<CodeLayout>& CodeLayouts()
{
    static std::vector<CodeLayout> codes;
    return codes;
}

} // namespace

int32_t LocalsLayout_Add(const std::vector<int32_t>& ids)
{
    Registry& r = Layouts();
    if (const auto known = r.byIds.find(ids); known != r.byIds.end())
        return known->second;
    // At least twice as many cells as ids, so a probe is sure to meet an empty cell and stop.
    // Three ids give 8 cells and mask 7.
    uint32_t size = 4;
    while (size < 2 * ids.size())
        size *= 2;
    std::vector<LocalsSlotEntry>& table = r.entries.emplace_back(size, LocalsSlotEntry{LOCALS_NO_ID, -1});
    const uint32_t mask = size - 1;
    int32_t slots = 0;
    for (const int32_t id : ids) {
        if (id == LOCALS_NO_ID)
            continue;
        uint32_t h = uint32_t(id) & mask;
        // Linear probing: with mask 7, ids 100001 and 100009 both start at cell 1, so the later
        // one moves on to cell 2.
        while (table[h].id != LOCALS_NO_ID && table[h].id != id)
            h = (h + 1) & mask;
        // A repeated id does not advance slots, which keeps the numbering dense: ids 7, 9, 7 give
        // slots 0 and 1 and a slotCount of 2.
        if (table[h].id == id)
            continue;
        table[h] = LocalsSlotEntry{id, slots++};
    }
    r.tables.push_back(LocalsLayoutTable{mask, slots, table.data()});
    g_LocalsLayouts = r.tables.data();
    const int32_t layout = int32_t(r.tables.size() - 1);
    r.byIds.emplace(ids, layout);
    return layout;
}

int32_t LocalsLayout_SlotCount(int32_t layout)
{
    const Registry& r = Layouts();
    if (layout <= LOCALS_LAYOUT_PLAIN || size_t(layout) >= r.tables.size())
        return 0;
    return r.tables[size_t(layout)].slotCount;
}

void LocalsLayout_ClearCodes()
{
    CodeLayouts().clear();
}

void LocalsLayout_SetCode(uint32_t codeIndex, int32_t layout, int32_t slotsAtEntry)
{
    auto& codes = CodeLayouts();
    // Indexes skipped by the growth get the default CodeLayout, which is the plain layout.
    if (codes.size() <= codeIndex)
        codes.resize(size_t(codeIndex) + 1);
    codes[codeIndex] = CodeLayout{layout, slotsAtEntry};
}

int32_t LocalsLayout_OfCode(uint32_t codeIndex)
{
    const auto& codes = CodeLayouts();
    return codeIndex < codes.size() ? codes[codeIndex].layout : LOCALS_LAYOUT_PLAIN;
}

int32_t LocalsLayout_SlotsAtEntry(uint32_t codeIndex, int32_t entryLocals)
{
    const auto& codes = CodeLayouts();
    if (codeIndex >= codes.size() || codes[codeIndex].layout == LOCALS_LAYOUT_PLAIN)
        return entryLocals;
    return codes[codeIndex].slotsAtEntry;
}

void LocalsLayout_ApplyToEntries()
{
    for (CCode* code = g_pFirstCode; code; code = code->m_pNext)
        Code_TakeLocalsLayout(code);
}
