// STAND-IN: see the header. The real grid table grows like the other ds tables and is guarded
// with them; this one is a plain vector of slots.
#include "data/DsGrid_StandIn.h"

#include "core/Memory_Manager.h"

#include <vector>

namespace {
// The index is the handle, and a null entry is a free slot.
std::vector<CDS_Grid*> s_grids;
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return;
    size_t count = size_t(width) * size_t(height);
    m_pCells = static_cast<RValue*>(MM_ALLOC(count * sizeof(RValue), true));
    // Width and height stay 0 when the cells cannot be had, so the destructor releases no values
    // and DsGrid_Create sees a null block.
    if (m_pCells == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        RValue_SetReal(&m_pCells[i], 0.0);
    m_Width = width;
    m_Height = height;
}

CDS_Grid::~CDS_Grid()
{
    size_t count = size_t(m_Width) * size_t(m_Height);
    for (size_t i = 0; i < count; ++i)
        RValue_Free(&m_pCells[i]);
    MM_FREE(m_pCells);
}

int32_t DsGrid_Create(int32_t width, int32_t height)
{
    auto* grid = new CDS_Grid(width, height);
    // Sides below 1 also leave the cells null but are allowed: 0 by 5 gets a handle, while 4 by 4
    // without cells gives -1.
    if (grid->m_pCells == nullptr && width > 0 && height > 0) {
        delete grid;
        return -1;
    }
    for (size_t i = 0; i < s_grids.size(); ++i) {
        if (s_grids[i] == nullptr) {
            s_grids[i] = grid;
            return static_cast<int32_t>(i);
        }
    }
    s_grids.push_back(grid);
    return static_cast<int32_t>(s_grids.size() - 1);
}

CDS_Grid** DsGridPool_Get(int32_t* count)
{
    *count = static_cast<int32_t>(s_grids.size());
    // Points into the vector's storage, which a later DsGrid_Create may move by appending, so the
    // table must be fetched again after one.
    return s_grids.data();
}

void DsGrid_Destroy(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_grids.size())
        return;
    delete s_grids[index];
    s_grids[index] = nullptr;
}
