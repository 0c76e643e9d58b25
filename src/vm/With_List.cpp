#include "vm/With_List.h"

#include "vm/VM_Exec.h"

#include <cstddef>

namespace {

// A list id is held from Make until Free, or until Take finds the list empty: a record whose last
// instance was taken still names its list, so the id is not given out again before then.
struct WithLists {
    std::vector<std::vector<int32_t>> lists;
    std::vector<uint8_t> held;
    std::vector<int32_t> freeIds;
};

WithLists& Lists()
{
    static WithLists lists;
    return lists;
}

bool Held(const WithLists& all, int32_t list)
{
    return list > 0 && size_t(list) <= all.lists.size() && all.held[size_t(list) - 1] != 0;
}

void Release(WithLists& all, int32_t list)
{
    std::vector<int32_t>().swap(all.lists[size_t(list) - 1]);
    all.held[size_t(list) - 1] = 0;
    all.freeIds.push_back(list);
}

} // namespace

int32_t WithList_Make(std::vector<int32_t> handles)
{
    WithLists& all = Lists();
    if (!all.freeIds.empty()) {
        const int32_t list = all.freeIds.back();
        all.freeIds.pop_back();
        all.lists[size_t(list) - 1] = std::move(handles);
        all.held[size_t(list) - 1] = 1;
        return list;
    }
    all.lists.push_back(std::move(handles));
    all.held.push_back(1);
    return int32_t(all.lists.size());
}

int32_t WithList_Take(int32_t& list)
{
    WithLists& all = Lists();
    if (!Held(all, list))
        return 0;
    std::vector<int32_t>& handles = all.lists[size_t(list) - 1];
    if (handles.empty()) {
        Release(all, list);
        list = 0;
        return 0;
    }
    const int32_t next = handles.back();
    handles.pop_back();
    return next;
}

void WithList_Free(int32_t& list)
{
    WithLists& all = Lists();
    if (Held(all, list))
        Release(all, list);
    list = 0;
}

void WithList_FreeOfRecord(uint8_t* slot)
{
    WithRecord record = Slot_Load<WithRecord>(slot);
    WithList_Free(record.spare);
    Slot_Store(slot, record);
}

int32_t WithList_LiveCount()
{
    const WithLists& all = Lists();
    return int32_t(all.lists.size() - all.freeIds.size());
}
