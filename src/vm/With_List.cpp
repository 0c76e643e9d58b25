#include "vm/With_List.h"

#include <cstddef>

namespace {
std::vector<std::vector<int32_t>>& WithLists()
{
    static std::vector<std::vector<int32_t>> lists;
    return lists;
}
} // namespace

int32_t WithList_Make(std::vector<int32_t> handles)
{
    std::vector<std::vector<int32_t>>& lists = WithLists();
    for (size_t i = 0; i < lists.size(); ++i) {
        if (lists[i].empty()) {
            lists[i] = std::move(handles);
            return int32_t(i + 1);
        }
    }
    lists.push_back(std::move(handles));
    return int32_t(lists.size());
}

int32_t WithList_Take(int32_t& list)
{
    std::vector<std::vector<int32_t>>& lists = WithLists();
    if (list <= 0 || size_t(list) > lists.size())
        return 0;
    std::vector<int32_t>& handles = lists[size_t(list) - 1];
    if (handles.empty()) {
        list = 0;
        return 0;
    }
    const int32_t next = handles.back();
    handles.pop_back();
    if (handles.empty())
        std::vector<int32_t>().swap(handles);
    return next;
}

void WithList_Free(int32_t& list)
{
    std::vector<std::vector<int32_t>>& lists = WithLists();
    if (list > 0 && size_t(list) <= lists.size())
        std::vector<int32_t>().swap(lists[size_t(list) - 1]);
    list = 0;
}
