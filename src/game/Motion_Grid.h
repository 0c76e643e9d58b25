#pragma once
// Motion-planning grids: cells of free (0) and blocked (-1) space over a room, and the
// breadth-first search that writes the shortest route it finds into a path.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
struct CPath;

class CGrid
{
public:
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    // Cell (h, v) is element v + h * vcells: the cells of one column are adjacent.
    int32_t& Cell(int32_t h, int32_t v) { return m_cells[size_t(v) + size_t(h) * size_t(m_vcells)]; }
    bool InGrid(int32_t h, int32_t v) const { return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells; }

    int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_hcells, m_vcells;
    std::vector<int32_t> m_cells;
    int32_t m_cellTotal;
};

// A new grid in the first empty slot; -1 (and no grid) for a cell size below 1, a negative cell
// count, or more cells than 32 bits count.
int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
CGrid* Grid_Get(int32_t id);
void Grid_Destroy(int32_t id);
// Live grids; slots, when asked, receives the size of the table, empty slots included.
int32_t Grid_Count(int32_t* slots = nullptr);
// Sets every cell under the rectangle to value.
void Grid_SetRectangle(CGrid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
void Grid_AddInstance(CGrid* grid, CInstance* instance, bool precise);
bool Grid_FindPath(CGrid* grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal);
// Raises "Invalid source or destination grid" or the size message.
void Grid_ToDsGrid(int32_t gridId, int32_t dsGridId);
void Grid_Draw(CGrid* grid);
void Grid_FreeAll();
