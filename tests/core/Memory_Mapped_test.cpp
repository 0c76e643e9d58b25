#include "core/Memory_Mapped.h"

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

// Doubling within the first reservation leaves the array where it is (nothing is copied, which
// is what keeps a growing mark queue from stalling a collector step); growing past it moves the
// array and keeps what it held. Only a few pages are ever touched.
TEST(MappedArray, GrowsInPlaceThenMovesPastItsReservationKeepingItsEntries)
{
    auto* first = static_cast<uint64_t*>(MappedArray_Grow(nullptr, 4096 * sizeof(uint64_t)));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first[0], 0u) << "new room is zeroed";
    first[0] = 11;
    first[4095] = 22;

    uint64_t* array = first;
    size_t bytes = 4096 * sizeof(uint64_t);
    while (bytes < (size_t{1} << 27)) {
        bytes *= 2;
        array = static_cast<uint64_t*>(MappedArray_Grow(array, bytes));
        ASSERT_EQ(array, first) << "grown to " << bytes << " bytes";
    }
    size_t last = bytes / sizeof(uint64_t) - 1;
    array[last] = 33;

    // Past the reservation: a larger span, the entries carried over.
    array = static_cast<uint64_t*>(MappedArray_Grow(array, size_t{3} << 30));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array[0], 11u);
    EXPECT_EQ(array[4095], 22u);
    EXPECT_EQ(array[last], 33u);
    array[(size_t{3} << 30) / sizeof(uint64_t) - 1] = 44;
    EXPECT_EQ(array[(size_t{3} << 30) / sizeof(uint64_t) - 1], 44u);
    MappedArray_Free(array);
    MappedArray_Free(nullptr);
}
