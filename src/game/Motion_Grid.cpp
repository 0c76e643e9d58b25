/*
 * Keeps a table of grids addressed by id, marks their cells as blocked from rectangles or
 * instances, and searches them for routes. A search numbers the cells outwards from the start in
 * the grid's own cell array, using one shared queue, then follows the numbers down from the goal
 * to build the path. It wipes its numbers before returning, so the next search again finds 0 in
 * the open cells. Because the cells and the queue are both working storage, two searches must not
 * overlap. The remaining functions copy the cells into a data-structure grid, draw them, or free
 * the whole table.
 */
#include "game/Motion_Grid.h"

#include "data/Support_Data_Structures.h"
#include "game/Instance.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Option_Main.h"
#include "game/Path_Main.h"
#include "gfx/Graphics_Primitive.h"
#include "vm/RuntimeError.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace {

// An id is an index into this table. Destroyed grids leave a null slot, so the ids of the others
// stay valid and the slot can be reused.
std::vector<CGrid*> g_Grids;

// The search's queue of cell indices: a ring that doubles when it is one slot from full, kept
// for the whole process so that a search allocates nothing once it has reached its working size.
struct GridSearchQueue
{
    // The size must stay a power of two, since the ring wraps with a mask of size - 1; it starts
    // at 4096 and only doubles.
    std::vector<int32_t> buffer;
    size_t head = 0, tail = 0, count = 0;

    void Clear()
    {
        // The buffer is sized on first use, so Clear must run before the first Push. Later calls
        // keep whatever size it has grown to.
        if (buffer.empty())
            buffer.resize(4096);
        head = tail = count = 0;
    }
    void Push(int32_t index)
    {
        // The entries are copied oldest first to the front of the new buffer, so head becomes 0
        // and tail becomes count. The mask in the copy has to be that of the old size, which is
        // why the swap comes after it. With 4096 slots the growth happens on the push that finds
        // 4095 entries waiting.
        if (count + 1 >= buffer.size()) {
            std::vector<int32_t> grown(buffer.size() * 2);
            for (size_t i = 0; i < count; ++i)
                grown[i] = buffer[(head + i) & (buffer.size() - 1)];
            buffer.swap(grown);
            head = 0;
            tail = count;
        }
        buffer[tail] = index;
        tail = (tail + 1) & (buffer.size() - 1);
        ++count;
    }
    // Doesn't check for an empty ring: the caller must have seen count above 0.
    int32_t Pop()
    {
        const int32_t index = buffer[head];
        head = (head + 1) & (buffer.size() - 1);
        --count;
        return index;
    }
};
GridSearchQueue g_Queue;

// Whole-number division toward zero in 64 bits, clamped into int32 range.
int32_t Div(int64_t a, int64_t b)
{
    // The difference of two 32-bit coordinates can need 33 bits, and with a cell size of 1 the
    // quotient is just as large; without the clamp the cast would wrap to an unrelated cell.
    return int32_t(std::clamp<int64_t>(a / b, INT32_MIN, INT32_MAX));
}

float Centre(int32_t cell, int32_t size, int32_t origin)
{
    // The half size is a whole number: cell 2 of size 32 from origin 0 gives 64 + 16 = 80, while a
    // size of 15 adds 7.
    return float(int64_t(cell) * size + origin + size / 2);
}

} // namespace

// Expects counts already checked by Grid_Create, as the 32-bit product for m_cellTotal would
// otherwise overflow.
CGrid::CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
    : m_left(left), m_top(top), m_cellWidth(cellWidth), m_cellHeight(cellHeight), m_hcells(hcells), m_vcells(vcells),
      m_cells(size_t(int64_t(hcells) * vcells), 0), m_cellTotal(hcells * vcells)
{
}

int32_t Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight)
{
    // The product is taken in 64 bits so the limit test itself can't overflow. A count of 0 is
    // accepted and gives a grid without cells, in which no search succeeds because no point lies
    // inside it.
    if (cellWidth < 1 || cellHeight < 1 || hcells < 0 || vcells < 0 || int64_t(hcells) * vcells > INT32_MAX)
        return -1;
    CGrid* grid = nullptr;
    try {
        grid = new CGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    } catch (const std::bad_alloc&) {
        // The table has not been touched yet, so running out of memory for the cells leaves it as
        // it was.
        return -1;
    }
    auto slot = std::find(g_Grids.begin(), g_Grids.end(), nullptr);
    if (slot != g_Grids.end()) {
        *slot = grid;
        return int32_t(slot - g_Grids.begin());
    }
    g_Grids.push_back(grid);
    return int32_t(g_Grids.size() - 1);
}

CGrid* Grid_Get(int32_t id)
{
    return id >= 0 && size_t(id) < g_Grids.size() ? g_Grids[size_t(id)] : nullptr;
}

void Grid_Destroy(int32_t id)
{
    if (CGrid* grid = Grid_Get(id)) {
        delete grid;
        // The slot is cleared rather than erased; erasing would shift every later id.
        g_Grids[size_t(id)] = nullptr;
    }
}

int32_t Grid_Count(int32_t* slots)
{
    if (slots)
        *slots = int32_t(g_Grids.size());
    return int32_t(std::count_if(g_Grids.begin(), g_Grids.end(), [](CGrid* g) { return g != nullptr; }));
}

void Grid_SetRectangle(CGrid* grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
{
    // The corners may come in any order, and the cells holding either edge are included. With left
    // 0 and cells 32 wide, x from 70 to 10 covers columns 0 to 2. The max and min against the
    // grid's ends cut off what lies outside, leaving an empty loop if nothing remains.
    const int32_t h0 = std::max(0, Div(int64_t(std::min(x1, x2)) - grid->m_left, grid->m_cellWidth));
    const int32_t h1 = std::min(grid->m_hcells - 1, Div(int64_t(std::max(x1, x2)) - grid->m_left, grid->m_cellWidth));
    const int32_t v0 = std::max(0, Div(int64_t(std::min(y1, y2)) - grid->m_top, grid->m_cellHeight));
    const int32_t v1 = std::min(grid->m_vcells - 1, Div(int64_t(std::max(y1, y2)) - grid->m_top, grid->m_cellHeight));
    for (int32_t h = h0; h <= h1; ++h)
        for (int32_t v = v0; v <= v1; ++v)
            grid->Cell(h, v) = value;
}

void Grid_AddInstance(CGrid* grid, CInstance* instance, bool precise)
{
    // Shrinks the box slightly so that an edge lying exactly on a cell border doesn't claim the
    // next cell: a box from 0 to 32 over cells of 32 ends at 31.9999 and blocks column 0 alone.
    // With pixel-aligned collisions the edges are used as they are.
    const float e = g_PixelAlignedCollisions ? 0.0f : 0.0001f;
    // The box may be out of date after a move, so it is recomputed before it is read.
    if (instance->m_instFlags & INST_BBOX_DIRTY)
        instance->ComputeBoundingBox(true);
    const float* box = instance->i_bbox;
    // Clamped to the grid while still reals, so a far box cannot overflow the conversion.
    auto range = [](float from, float to, int32_t cells, int32_t& lo, int32_t& hi) {
        lo = int32_t(std::clamp(from, -1.0f, float(cells)));
        hi = int32_t(std::clamp(to, -1.0f, float(cells)));
        // A box beyond the far end gets lo = cells and hi = cells - 1, and one a full cell or more
        // before the grid gets hi = -1; either way the loops below run zero times.
        lo = std::max(lo, 0);
        hi = std::min(hi, cells - 1);
    };
    int32_t h0, h1, v0, v1;
    range((e + box[0] - float(grid->m_left)) / float(grid->m_cellWidth),
          (box[2] - e - float(grid->m_left)) / float(grid->m_cellWidth), grid->m_hcells, h0, h1);
    range((e + box[1] - float(grid->m_top)) / float(grid->m_cellHeight),
          (box[3] - e - float(grid->m_top)) / float(grid->m_cellHeight), grid->m_vcells, v0, v1);
    const CSprite* sprite = Sprite_Data(instance->i_spriteindex);
    // Without a test every cell the bounding box touches is blocked. The finer test is made on
    // request, or when the instance collides with its own sprite and that sprite has a rotated
    // rectangle, which fills less than its bounding box.
    const bool test = precise || (instance->i_maskindex < 0 && sprite && sprite->rotatedRect);
    for (int32_t h = h0; h <= h1; ++h) {
        for (int32_t v = v0; v <= v1; ++v) {
            int32_t& cell = grid->Cell(h, v);
            if (!test) {
                cell = -1;
                continue;
            }
            // A blocked cell can't change here, so the costlier collision test is skipped.
            if (cell == -1)
                continue;
            const float x = float(int64_t(h) * grid->m_cellWidth + grid->m_left);
            const float y = float(int64_t(v) * grid->m_cellHeight + grid->m_top);
            // The tested rectangle ends one short of the next cell: a 32-wide cell at 0 is tested
            // from 0 to 31.
            if (instance->CollisionRectangle(x, y, x + float(grid->m_cellWidth - 1), y + float(grid->m_cellHeight - 1), true))
                cell = -1;
        }
    }
}

bool Grid_FindPath(CGrid* grid, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal)
{
    if (!path)
        return false;
    g_Queue.Clear();
    // The far edges are exclusive and held in 64 bits, as origin plus size may pass the 32-bit
    // range.
    const int64_t right = grid->m_left + int64_t(grid->m_hcells) * grid->m_cellWidth;
    const int64_t bottom = grid->m_top + int64_t(grid->m_vcells) * grid->m_cellHeight;
    auto inside = [&](int32_t x, int32_t y) { return x >= grid->m_left && x < right && y >= grid->m_top && y < bottom; };
    if (!inside(xstart, ystart) || !inside(xgoal, ygoal))
        return false;
    const int32_t hs = Div(int64_t(xstart) - grid->m_left, grid->m_cellWidth);
    const int32_t vs = Div(int64_t(ystart) - grid->m_top, grid->m_cellHeight);
    const int32_t hg = Div(int64_t(xgoal) - grid->m_left, grid->m_cellWidth);
    const int32_t vg = Div(int64_t(ygoal) - grid->m_top, grid->m_cellHeight);
    // These early returns come before any cell is numbered, so there is nothing to wipe. The path
    // is left untouched whenever no route is found.
    if (grid->Cell(hs, vs) == -1 || grid->Cell(hg, vg) == -1)
        return false;

    const int32_t vcells = grid->m_vcells;
    const int32_t hcells = grid->m_hcells;
    int32_t* cells = grid->m_cells.data();
    const int32_t startIndex = vs + hs * vcells;
    const int32_t goalIndex = vg + hg * vcells;
    // The start gets 1 rather than 0 so that it no longer counts as open and is never queued
    // again.
    cells[startIndex] = 1;
    g_Queue.Push(startIndex);
    bool found = false;
    while (g_Queue.count > 0) {
        const int32_t index = g_Queue.Pop();
        // Cells leave the queue in order of their step numbers, so the goal is reached with the
        // fewest steps, a diagonal counting as one step like a straight move.
        if (index == goalIndex) {
            found = true;
            break;
        }
        // Undoes v + h * vcells: with 10 cells per column, index 23 is column 2, row 3.
        const int32_t h = index / vcells;
        const int32_t v = index - h * vcells;
        const int32_t n = cells[index] + 1;
        const bool hasL = h > 0, hasR = h + 1 < hcells, hasU = v > 0, hasD = v + 1 < vcells;
        // Whether each neighbour was open is read before any of them is given its step.
        const bool L = hasL && cells[index - vcells] == 0, R = hasR && cells[index + vcells] == 0;
        const bool U = hasU && cells[index - 1] == 0, D = hasD && cells[index + 1] == 0;
        auto give = [&](int32_t cell) {
            cells[cell] = n;
            g_Queue.Push(cell);
        };
        if (L)
            give(index - vcells);
        if (R)
            give(index + vcells);
        if (U)
            give(index - 1);
        if (D)
            give(index + 1);
        // A diagonal is only taken when both cells beside it were open, so the corner cells it
        // reads were never written by this step.
        if (allowDiagonal) {
            if (L && D && cells[index - vcells + 1] == 0)
                give(index - vcells + 1);
            if (L && U && cells[index - vcells - 1] == 0)
                give(index - vcells - 1);
            if (R && D && cells[index + vcells + 1] == 0)
                give(index + vcells + 1);
            if (R && U && cells[index + vcells - 1] == 0)
                give(index + vcells - 1);
        }
    }
    if (found) {
        // The route is walked back from the goal and written start first; the path is computed
        // once at the end, as adding the points one by one would leave it.
        std::vector<PathPoint>& route = path->control;
        route.clear();
        // The ends use the exact points asked for; only the cells between them contribute their
        // centres.
        route.push_back({float(xgoal), float(ygoal), 100.0f});
        // The four straight steps come first, so limiting the tries to 4 leaves out the diagonals,
        // and among equally short ways back a straight step wins.
        static const int32_t kSteps[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
        const int tries = allowDiagonal ? 8 : 4;
        int32_t h = hg, v = vg;
        while (h != hs || v != vs) {
            // A numbered cell got its value from a neighbour holding one less, so a match exists
            // at each turn until the start's 1 is reached.
            const int32_t want = grid->Cell(h, v) - 1;
            for (int k = 0; k < tries; ++k) {
                const int32_t nh = h + kSteps[k][0], nv = v + kSteps[k][1];
                // InGrid has to come first: row -1 of a column would otherwise read the last cell
                // of the column before it.
                if (grid->InGrid(nh, nv) && grid->Cell(nh, nv) == want) {
                    h = nh;
                    v = nv;
                    break;
                }
            }
            // The start cell's centre is left out because the exact start point follows. When both
            // points share a cell, the route is just those two points.
            if (h != hs || v != vs)
                route.push_back({Centre(h, grid->m_cellWidth, grid->m_left), Centre(v, grid->m_cellHeight, grid->m_top),
                                 100.0f});
        }
        route.push_back({float(xstart), float(ystart), 100.0f});
        std::reverse(route.begin(), route.end());
        path->kind = PATH_STRAIGHT;
        path->closed = false;
        PathCompute(path);
    }
    // Values above 0 are the search's step numbers; blocked cells keep their -1.
    for (int32_t& cell : grid->m_cells)
        cell = std::min(cell, 0);
    return found;
}

void Grid_ToDsGrid(int32_t gridId, int32_t dsGridId)
{
    CGrid* grid = Grid_Get(gridId);
    int32_t length = 0;
    CDS_Grid** pool = DsGridPool_Get(&length);
    CDS_Grid* ds = dsGridId >= 0 && dsGridId < length ? pool[dsGridId] : nullptr;
    if (!grid || !ds) {
        RuntimeError("Invalid source or destination grid");
        return;
    }
    if (ds->m_Width != grid->m_hcells || ds->m_Height != grid->m_vcells) {
        RuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t x = 0; x < ds->m_Width; ++x) {
        for (int32_t y = 0; y < ds->m_Height; ++y) {
            RValue* cell = ds->Cell(x, y);
            // The old value is released before being overwritten, since the cell may hold
            // something other than a number.
            RValue_Free(cell);
            RValue_SetReal(cell, double(grid->Cell(x, y)));
        }
    }
}

void Grid_Draw(CGrid* grid)
{
    for (int32_t h = 0; h < grid->m_hcells; ++h) {
        for (int32_t v = 0; v < grid->m_vcells; ++v) {
            const uint32_t colour = grid->Cell(h, v) == -1 ? 0x0000FFu : 0x008000u;
            const float x = float(int64_t(h) * grid->m_cellWidth + grid->m_left);
            const float y = float(int64_t(v) * grid->m_cellHeight + grid->m_top);
            DrawRectangleColour(x, y, x + float(grid->m_cellWidth), y + float(grid->m_cellHeight), colour, colour, colour,
                                colour, 0);
        }
    }
}

void Grid_FreeAll()
{
    for (CGrid* grid : g_Grids)
        delete grid;
    // Swapping with an empty vector gives up the storage as well as the slots, so ids begin at 0
    // again.
    std::vector<CGrid*>().swap(g_Grids);
}
