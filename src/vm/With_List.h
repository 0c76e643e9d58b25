#pragma once
// The rest of a with block's instances beyond the first two, held for popenv by a list id
// (0: none). Take gives the next object slot handle and, when none is left, frees the list and
// clears the id.

#include <cstdint>
#include <vector>

int32_t WithList_Make(std::vector<int32_t> handles);
int32_t WithList_Take(int32_t& list);
void WithList_Free(int32_t& list);
