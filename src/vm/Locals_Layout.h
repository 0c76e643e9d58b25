#pragma once
// Where a code entry's local variables live in its locals object. A local is named by its
// variable id, and ids lie wherever the game's variable list put them (usually far above an
// entry's own few locals), so each entry gets a layout: a small table from each of its locals'
// ids to a dense slot of the locals object. A locals object records the layout it was made
// with, so that any code reaching it (its own, a closure through the enclosing chain) finds the
// same slots. An id the layout does not hold lives in the object's property map under its id,
// so every id can be stored and read.
//
// Layout 0 is the plain numbering of files without a code-locals table: a local's slot is its
// id less 100000.

#include "vm/Code_Variable.h"
#include "vm/ZqObjectBase.h"

#include <cstdint>
#include <vector>

constexpr int32_t LOCALS_LAYOUT_PLAIN = 0;

// An empty entry of a layout's table.
constexpr int32_t LOCALS_NO_ID = -1;

struct LocalsSlotEntry {
    int32_t id;
    int32_t slot;
};

struct LocalsLayoutTable {
    uint32_t mask;  // the entries' count less one (a power of two less one)
    int32_t slotCount;
    const LocalsSlotEntry* entries;
};

// Every layout made since the process started, by layout id; they are never taken back, so a
// locals object that outlives a game still finds its own.
extern const LocalsLayoutTable* g_LocalsLayouts;

// The slot of id in a layout, or -1 when the layout has none for it (the plain layout answers
// for every id: its caller checks the slot against the object's slot count).
inline int32_t LocalsLayout_Slot(int32_t layout, int32_t id)
{
    if (layout == LOCALS_LAYOUT_PLAIN)
        return id - FIRST_USER_VARIABLE_ID;
    const LocalsLayoutTable& table = g_LocalsLayouts[layout];
    // Ids of one entry's locals are mostly neighbours: their low bits spread them well.
    for (uint32_t h = uint32_t(id) & table.mask;; h = (h + 1) & table.mask) {
        const LocalsSlotEntry& e = table.entries[h];
        if (e.id == id)
            return e.slot;
        if (e.id == LOCALS_NO_ID)
            return -1;
    }
}

// The dense slot of local id in a locals object, or null when its layout gives the id none (the
// local then lives in the object's map, which only the general paths reach).
inline RValue* LocalSlotCell(const ZqObjectBase* locals, int32_t id)
{
    const int32_t slot = LocalsLayout_Slot(locals->m_localsLayout, id);
    if (!locals->m_slots || uint32_t(slot) >= uint32_t(locals->m_numSlots))
        return nullptr;
    return &locals->m_slots[slot];
}

// A new layout giving ids[k] slot k (repeated ids keep their first slot); its id.
int32_t LocalsLayout_Add(const std::vector<int32_t>& ids);
// The number of slots a locals object of the layout has (0 for the plain layout).
int32_t LocalsLayout_SlotCount(int32_t layout);

// The layout of each code index of the loaded game, set by the loader from the code-locals
// table; the plain layout for every index it does not name.
void LocalsLayout_ClearCodes();
void LocalsLayout_SetCode(uint32_t codeIndex, int32_t layout, int32_t slotsAtEntry);
int32_t LocalsLayout_OfCode(uint32_t codeIndex);
// How many slots a call of the code index makes its locals object with; 0 when the call makes
// none (its code uses no local but the arguments).
int32_t LocalsLayout_SlotsAtEntry(uint32_t codeIndex, int32_t entryLocals);
// Gives every code entry made so far the layout of its code index.
void LocalsLayout_ApplyToEntries();
