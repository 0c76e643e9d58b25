#include "vm/ZqObjectBase.h"

#include "vm/GC_Object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t INITIAL_CAPACITY = 128;

struct SlotTable {
    ZqObjectBase** entries = nullptr;
    // Beside each entry, a lower bound of its object's generation (see GC_Object.h).
    uint8_t* generations = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
    int64_t entered = 0;
    int32_t scanHint = 0;
    std::vector<int32_t> freeStack;  // top is the next index to hand out
    // The range the collector packs over several steps: nothing new goes into it, and what is
    // freed inside it stays a hole the packing passes over.
    int32_t packStart = 0;
    int32_t packEnd = 0;

    bool InPacking(int32_t i) const { return i >= packStart && i < packEnd; }

    void Grow(int32_t newCapacity)
    {
        entries = static_cast<ZqObjectBase**>(std::realloc(entries, sizeof(ZqObjectBase*) * static_cast<size_t>(newCapacity)));
        std::memset(entries + capacity, 0, sizeof(ZqObjectBase*) * static_cast<size_t>(newCapacity - capacity));
        generations = static_cast<uint8_t*>(std::realloc(generations, static_cast<size_t>(newCapacity)));
        std::memset(generations + capacity, 0, static_cast<size_t>(newCapacity - capacity));
        // Room for every index up front: growing the stack while a sweep gives slots back would
        // copy millions of entries inside one collector step.
        freeStack.reserve(static_cast<size_t>(newCapacity));
        // And every page of that room written now, while the table grows anyway: the stack is
        // filled inside collector steps (a sweep's releases),
        // where the first write to each fresh page would cost a fault (over ten microseconds on a
        // virtual machine).
        const size_t inUse = freeStack.size();
        freeStack.resize(static_cast<size_t>(newCapacity));
        freeStack.resize(inUse);
        for (int32_t i = newCapacity - 1; i >= capacity; --i)
            freeStack.push_back(i);
        capacity = newCapacity;
    }

    // The first empty slot from the hint on, wrapping once; the packed range is passed in one
    // jump (it can hold most of the table).
    int32_t Scan() const
    {
        int32_t i = scanHint >= 0 && scanHint < capacity ? scanHint : 0;
        for (int32_t walked = 0; walked < capacity;) {
            if (InPacking(i)) {
                int32_t skipTo = packEnd < capacity ? packEnd : capacity;
                walked += skipTo - i;
                i = skipTo < capacity ? skipTo : 0;
                continue;
            }
            if (!entries[i])
                return i;
            ++walked;
            i = i + 1 < capacity ? i + 1 : 0;
        }
        return -1;
    }
};

SlotTable& Table()
{
    static SlotTable table;
    if (!table.entries)
        table.Grow(INITIAL_CAPACITY);
    return table;
}
}  // namespace

int32_t ObjectSlotTable_Add(ZqObjectBase* obj)
{
    SlotTable& t = Table();
    // A full table grows at once. Free slots inside the packed range are not known by count, and
    // are many after a large collection: the scan below passes the range and the table grows only
    // when nothing outside it is free. A free slot inside a collection's scan range is handed out:
    // the collection keeps what takes it (GC_KeepNewObject).
    if (t.count >= t.capacity)
        t.Grow(t.capacity * 3 / 2);
    int32_t index = -1;
    while (!t.freeStack.empty()) {
        int32_t candidate = t.freeStack.back();
        t.freeStack.pop_back();
        if (t.entries[candidate] || t.InPacking(candidate))
            continue;
        index = candidate;
        break;
    }
    if (index < 0)
        index = t.Scan();
    if (index < 0) {
        t.Grow(t.capacity * 3 / 2);
        index = t.Scan();
    }
    t.entries[index] = obj;
    // The generation the object is about to be given as a new one.
    t.generations[index] = static_cast<uint8_t>(GC_NewObjectGeneration());
    ++t.count;
    ++t.entered;
    t.scanHint = index;
    return index;
}

void ObjectSlotTable_Release(int32_t index)
{
    SlotTable& t = Table();
    if (index < 0 || index >= t.capacity || !t.entries[index])
        return;
    t.entries[index] = nullptr;
    if (!t.InPacking(index))
        t.freeStack.push_back(index);
    --t.count;
    if (index < t.scanHint)
        t.scanHint = index;
}

ZqObjectBase* ObjectSlotTable_Get(int32_t index)
{
    SlotTable& t = Table();
    return index >= 0 && index < t.capacity ? t.entries[index] : nullptr;
}

int32_t ObjectSlotTable_Capacity() { return Table().capacity; }
ZqObjectBase* const* ObjectSlotTable_Entries() { return Table().entries; }
int32_t ObjectSlotTable_Count() { return Table().count; }
int64_t ObjectSlotTable_Entered() { return Table().entered; }

void ObjectSlotTable_Move(int32_t from, int32_t to)
{
    SlotTable& t = Table();
    if (from < 0 || from >= t.capacity || to < 0 || to >= t.capacity || t.entries[to] || !t.entries[from])
        return;
    ZqObjectBase* obj = t.entries[from];
    t.entries[from] = nullptr;
    t.entries[to] = obj;
    t.generations[to] = t.generations[from];
    obj->m_slotIndex = to;
}

const uint8_t* ObjectSlotTable_Generations() { return Table().generations; }

void ObjectSlotTable_SetGeneration(int32_t index, int32_t generation)
{
    SlotTable& t = Table();
    if (index >= 0 && index < t.capacity)
        t.generations[index] = static_cast<uint8_t>(generation);
}

int32_t ObjectSlotTable_FreeStackSize() { return static_cast<int32_t>(Table().freeStack.size()); }

void ObjectSlotTable_HandOutLowestFirst(int32_t from)
{
    std::vector<int32_t>& stack = Table().freeStack;
    if (from >= 0 && static_cast<size_t>(from) < stack.size())
        std::reverse(stack.begin() + from, stack.end());
}

void ObjectSlotTable_BeginPacking(int32_t start, int32_t end)
{
    SlotTable& t = Table();
    // What the stack holds lies mostly inside the range; the slots above it are found by scanning.
    t.freeStack.clear();
    t.packStart = start;
    t.packEnd = end > start ? end : start;
    t.scanHint = t.packEnd < t.capacity ? t.packEnd : 0;
}

void ObjectSlotTable_ExtendPacking(int32_t end)
{
    SlotTable& t = Table();
    if (end <= t.packEnd)
        return;
    t.packEnd = end;
    t.scanHint = end < t.capacity ? end : 0;
}

void ObjectSlotTable_EndPacking(int32_t lowestFree)
{
    SlotTable& t = Table();
    t.freeStack.clear();
    t.packStart = t.packEnd = 0;
    t.scanHint = lowestFree >= 0 && lowestFree < t.capacity ? lowestFree : 0;
}
