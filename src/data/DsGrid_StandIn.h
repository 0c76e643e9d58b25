#pragma once
// STAND-IN: the ds grid and its table, until the data-structure containers are built. Only what
// the CSV reader needs: a grid of value cells in the first free slot of one table.
#include <cstdint>

#include "vm/RValue.h"

class ZqObjectBase;

class CDS_Grid
{
public:
    // width x height cells of the number 0 (none when either is below 1).
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    RValue* m_pCells = nullptr;          // cell (x, y) at x + y * width
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    ZqObjectBase* m_pProxy = nullptr;    // the collector proxy, made when a container value is stored
};

// A new grid in the first free slot of the grid table; its index, or -1 when it cannot be made.
int32_t DsGrid_Create(int32_t width, int32_t height);
// The grid table and its slot count.
CDS_Grid** DsGridPool_Get(int32_t* count);
// Destroys the grid in the slot (nothing for an empty or invalid slot).
void DsGrid_Destroy(int32_t index);
