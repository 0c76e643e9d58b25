#pragma once
// The rest of a with block's instances beyond the first two, held for popenv by a list id
// (0: none). Take gives the next object slot handle and, when none is left, frees the list and
// clears the id.

#include <cstdint>
#include <vector>

// The with record pushenv leaves on the stack for popenv: 16 bytes of object-table indices
// (stored + 1, so 0 is none): the next instance, the list id of the rest, the saved other and
// the saved self.
struct WithRecord {
    int32_t next;
    int32_t spare;
    int32_t savedOther;
    int32_t savedSelf;
};

int32_t WithList_Make(std::vector<int32_t> handles);
int32_t WithList_Take(int32_t& list);
void WithList_Free(int32_t& list);
// Frees the list of a with record that an error left on the stack at slot.
void WithList_FreeOfRecord(uint8_t* slot);
// The lists made and not yet freed.
int32_t WithList_LiveCount();
