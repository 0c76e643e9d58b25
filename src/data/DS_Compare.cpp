// The sorts and shuffles of lists and grids, built on the value ordering.
#include "data/Support_Data_Structures.h"

#include <vector>

#include "core/Memory_Manager.h"
#include "core/Random_Numbers.h"
#include "vm/Value_Compare.h"

double g_DSPrecision = 1e-08;

namespace {
// A stable merge sort of a permutation: any comparison, even an inconsistent one across kinds,
// stays inside the arrays, and a comparison that raises leaves the container untouched.
template <class Less> void SortIndices(std::vector<int32_t>& order, Less less)
{
    std::vector<int32_t> scratch(order.size());
    size_t n = order.size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                scratch[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
}

// Moves records as raw 16-byte copies into the sorted order: no reference changes.
void Permute(RValue* records, int32_t count, int32_t stride, const std::vector<int32_t>& order)
{
    size_t bytes = sizeof(RValue) * size_t(count) * size_t(stride);
    auto* scratch = static_cast<RValue*>(MM_ALLOC(bytes, false));
    std::memcpy(scratch, records, bytes);
    for (int32_t j = 0; j < count; ++j)
        if (order[size_t(j)] != j)
            std::memcpy(&records[size_t(j) * size_t(stride)], &scratch[size_t(order[size_t(j)]) * size_t(stride)],
                        sizeof(RValue) * size_t(stride));
    MM_FREE(scratch);
}

std::vector<int32_t> Identity(int32_t count)
{
    std::vector<int32_t> order(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = i;
    return order;
}
} // namespace

void CDS_List::Sort(bool ascending)
{
    if (m_count < 2)
        return;
    int direction = ascending ? 1 : -1;
    std::vector<int32_t> order = Identity(m_count);
    SortIndices(order, [&](int32_t a, int32_t b) {
        return DS_CompareValues(&m_pElements[a], &m_pElements[b], g_DSPrecision, false) * direction < 0;
    });
    Permute(m_pElements, m_count, 1, order);
}

void CDS_Grid::SortColumn(int32_t column, int32_t direction)
{
    if (column < 0 || column >= m_Width || m_Height < 2 || !m_pCells)
        return;
    std::vector<int32_t> rows = Identity(m_Height);
    SortIndices(rows, [&](int32_t r, int32_t s) {
        return DS_CompareValues(Cell(column, r), Cell(column, s), g_DSPrecision, false) * direction < 0;
    });
    Permute(m_pCells, m_Height, m_Width, rows);
}

void CDS_List::Shuffle()
{
    if (m_count <= 0)
        return;
    int64_t swaps = int64_t(m_count) * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        int32_t a = RandomInt(m_count);
        int32_t b = RandomInt(m_count);
        RValue t = m_pElements[a];
        m_pElements[a] = m_pElements[b];
        m_pElements[b] = t;
    }
}

void CDS_Grid::Shuffle()
{
    if (m_Width <= 0 || m_Height <= 0 || !m_pCells)
        return;
    int64_t swaps = int64_t(m_Width) * m_Height * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        int32_t x1 = RandomInt(m_Width);
        int32_t x2 = RandomInt(m_Width);
        int32_t y1 = RandomInt(m_Height);
        int32_t y2 = RandomInt(m_Height);
        if (x1 == x2 && y1 == y2)
            continue;
        // Whole records change places: the two values keep their references as they are.
        RValue t = *Cell(x1, y1);
        *Cell(x1, y1) = *Cell(x2, y2);
        *Cell(x2, y2) = t;
    }
}
