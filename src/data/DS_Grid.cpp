// ds_grid: a fixed-size rectangle of cells with region, disk and grid-to-grid operations.
#include "data/Support_Data_Structures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Memory_Manager.h"
#include "core/Console.h"
#include "vm/Builtin_Args.h"
#include "vm/GC_Object.h"
#include "vm/Value_Convert.h"

// Stores a rectangle of values row by row in one block and applies writes, copies and queries to
// single cells, rectangles and disks of it. Writes attach the proxy, push it for the collector and
// then store; those that take an op code do so through CellOp. Queries pass a small functor to
// VisitRegion or VisitDisk, which clamp the shape to the grid and call it cell by cell. The width
// and height tell how many cells the block holds, so block and dimensions must change together.
// This constructor goes through SetSize as well, which reads the members first, so they must
// already describe an empty grid.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid()
{
    SetSize(0, 0);
    DS_ReleaseProxy(&m_pProxy);
}

namespace {
// The cell count of a width and height, 0 when either is below 1, -1 when too many.
int64_t CellCount(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    // Multiplying in 64 bits keeps the limit test exact: 65536 by 65536 is 4294967296 here but
    // would wrap to 0 in 32 bits.
    int64_t n = int64_t(width) * int64_t(height);
    return n > DS_MAX_SLOTS ? -1 : n;
}

// The count must match the block: each value is freed before the memory that holds it. Callers
// turn a count of -1 into 0 first.
void ReleaseCells(RValue* cells, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
        RValue_Free(&cells[i]);
    MM_FREE(cells);
}

// Rectangle corners in any order, clamped to the grid.
struct Span {
    // Both ends are inclusive, and lo above hi means an empty span.
    int32_t lo, hi;
};
// With size 10, corners 12 and 7 give 7 to 9. Corners 12 and 15 give lo 12 and hi 9, so a loop
// over the span does not run at all.
Span Clamp(int32_t a, int32_t b, int32_t size)
{
    return {std::max(0, std::min(a, b)), std::min(size - 1, std::max(a, b))};
}
} // namespace

// Drops the old contents first, so a failure leaves a 0 by 0 grid, unlike Resize. A size such as 0
// by 5 succeeds: it keeps both numbers but has no block, which is why other methods test m_pCells
// rather than the dimensions.
bool CDS_Grid::SetSize(int32_t width, int32_t height)
{
    ReleaseCells(m_pCells, CellCount(m_Width, m_Height) > 0 ? CellCount(m_Width, m_Height) : 0);
    // Cleared before the allocation, so the failure return below does not leave a pointer to the
    // freed block.
    m_pCells = nullptr;
    int64_t count = CellCount(width, height);
    RValue* cells = count > 0 ? static_cast<RValue*>(MM_ALLOC(size_t(count) * sizeof(RValue), true)) : nullptr;
    if (count < 0 || (count > 0 && !cells)) {
        m_Width = m_Height = 0;
        return false;
    }
    m_pCells = cells;
    m_Width = width;
    m_Height = height;
    return true;
}

// Keeps the cells that old and new size share: going from 4 by 3 to 2 by 5 keeps 2 by 3 of them.
// The new block is taken before the old one is touched, so a false result leaves the grid as it
// was.
bool CDS_Grid::Resize(int32_t width, int32_t height)
{
    int64_t count = CellCount(width, height);
    RValue* cells = count > 0 ? static_cast<RValue*>(MM_ALLOC(size_t(count) * sizeof(RValue), true)) : nullptr;
    if (count < 0 || (count > 0 && !cells))
        return false;
    int32_t w = std::min(width, m_Width), h = std::min(height, m_Height);
    if (m_pCells) {
        ContextStackScope scope(m_pProxy);
        // The target index uses the new width while Cell still uses the old one, so the members
        // may change only after this loop. From width 4 to width 2, cell (1,2) moves from slot 9
        // to slot 5.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                DS_StoreValue(&cells[int64_t(x) + int64_t(y) * width], Cell(x, y));
    }
    int64_t old = CellCount(m_Width, m_Height);
    ReleaseCells(m_pCells, old > 0 ? old : 0);
    m_pCells = cells;
    m_Width = width;
    m_Height = height;
    return true;
}

// Op 1 sets, 2 adds and 3 multiplies; another code changes nothing. The caller attaches the proxy
// and opens the collector scope beforehand, since this runs once per cell.
void CDS_Grid::CellOp(int32_t op, RValue* cell, const RValue* value)
{
    uint32_t ck = cell->kind & KIND_MASK, vk = value->kind & KIND_MASK;
    switch (op) {
    case 1:
        DS_StoreValue(cell, value);
        break;
    case 2:
        if (ck == VALUE_STRING && vk == VALUE_STRING) {
            // The text is joined in a local buffer because a may point into the very string that
            // the cell is about to give up.
            char text[1024];
            const char* a = RValue_GetString(cell);
            const char* b = RValue_GetString(value);
            std::snprintf(text, sizeof(text), "%s%s", a ? a : "", b ? b : "");
            RValue_SetString(cell, text);
        } else if (ck != VALUE_STRING && vk != VALUE_STRING && ck != VALUE_OBJECT && vk != VALUE_OBJECT) {
            double x = ck == VALUE_REAL ? cell->val : RValue_ToReal(cell);
            double y = vk == VALUE_REAL ? value->val : RValue_ToReal(value);
            RValue sum;
            RValue_SetReal(&sum, x + y);
            DS_StoreValue(cell, &sum);
        } else {
            // A string meeting a number, or an object on either side, cannot be added, so the add
            // acts as a set: 5 plus "a" leaves "a".
            DS_StoreValue(cell, value);
        }
        break;
    case 3:
        // A string on either side leaves the cell as it was, where the add would have replaced it.
        if (ck != VALUE_STRING && vk != VALUE_STRING) {
            double x = ck == VALUE_REAL ? cell->val : RValue_ToReal(cell);
            double y = vk == VALUE_REAL ? value->val : RValue_ToReal(value);
            RValue product;
            RValue_SetReal(&product, x * y);
            DS_StoreValue(cell, &product);
        }
        break;
    default:
        break;
    }
}

// A position outside the grid is reported and dropped before the value touches the proxy. The
// handle serves the message alone.
void CDS_Grid::SetCellChecked(int32_t handle, int32_t op, int32_t x, int32_t y, const RValue* value)
{
    if (!InGrid(x, y)) {
        g_pErrorConsole->Printf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y,
                                m_Width, m_Height);
        return;
    }
    // DS_AttachProxy gets the address of m_pProxy and may fill it in, so it has to come before the
    // scope that reads it. The other writers keep the same order.
    DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, value);
    ContextStackScope scope(m_pProxy);
    CellOp(op, Cell(x, y), value);
}

void CDS_Grid::SetAll(const RValue* value)
{
    if (!m_pCells)
        return;
    DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, value);
    ContextStackScope scope(m_pProxy);
    int64_t n = int64_t(m_Width) * m_Height;
    for (int64_t i = 0; i < n; ++i)
        DS_StoreValue(&m_pCells[i], value);
}

namespace {
// Visits the cells of a rectangle, column by column; f returns false to stop.
template <class F> void VisitRegion(const CDS_Grid* g, int32_t x1, int32_t y1, int32_t x2, int32_t y2, F f)
{
    // A grid can have a height and still no block, as with 0 by 5.
    if (!g->m_pCells)
        return;
    Span cols = Clamp(x1, x2, g->m_Width), rows = Clamp(y1, y2, g->m_Height);
    for (int32_t x = cols.lo; x <= cols.hi; ++x)
        for (int32_t y = rows.lo; y <= rows.hi; ++y)
            if (!f(x, y, g->Cell(x, y)))
                return;
}

// Written as a negated test so that NaN also gives lo. With lo 0, -1.5 floors to -2 and gives 0,
// while 2.7 gives 2. The upper cap comes before the cast because converting an out-of-range double
// to an integer is undefined.
int32_t FloorClamp(double d, int32_t lo)
{
    double f = std::floor(d);
    if (!(f > lo))
        return lo;
    return f > 2147483647.0 ? INT32_MAX : int32_t(f);
}
// The mirror of FloorClamp: NaN gives hi, and with hi 9 a value of 6.2 gives 7 while 12.1 gives 9.
int32_t CeilClamp(double d, int32_t hi)
{
    double c = std::ceil(d);
    if (!(c < hi))
        return hi;
    return c < -2147483648.0 ? INT32_MIN : int32_t(c);
}

// Walks the disk's bounding box and keeps the cells whose integer coordinates lie within r, the
// edge included. Centre (2,2) with r 1 scans 1 to 3 both ways and visits five cells, since the
// corner (1,1) has squared distance 2. A NaN argument widens the box, but then the distance test
// fails for each cell.
template <class F> void VisitDisk(const CDS_Grid* g, double xm, double ym, double r, F f)
{
    if (!g->m_pCells)
        return;
    int32_t x0 = FloorClamp(xm - r, 0), x1 = CeilClamp(xm + r, g->m_Width - 1);
    int32_t y0 = FloorClamp(ym - r, 0), y1 = CeilClamp(ym + r, g->m_Height - 1);
    for (int32_t x = x0; x <= x1; ++x)
        for (int32_t y = y0; y <= y1; ++y) {
            double dx = x - xm, dy = y - ym;
            if (r * r >= dx * dx + dy * dy && !f(x, y, g->Cell(x, y)))
                return;
        }
}

// Sums, means, found flags and positions all leave as plain reals through here.
void SetNumber(RValue* out, double d)
{
    RValue n;
    RValue_SetReal(&n, d);
    RValue_Assign(out, &n);
}
} // namespace

// The proxy is attached once for the whole rectangle, even when clamping leaves no cell to write.
void CDS_Grid::SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value)
{
    DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, value);
    ContextStackScope scope(m_pProxy);
    VisitRegion(this, x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        CellOp(op, cell, value);
        return true;
    });
}

void CDS_Grid::SetDisk(int32_t op, double xm, double ym, double r, const RValue* value)
{
    DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, value);
    ContextStackScope scope(m_pProxy);
    VisitDisk(this, xm, ym, r, [&](int32_t, int32_t, RValue* cell) {
        CellOp(op, cell, value);
        return true;
    });
}

// Copies, adds or multiplies a source rectangle into this grid with its low corner at (x, y). The
// source may be this grid itself, which is why the direction of the walk matters.
void CDS_Grid::CopyRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                          int32_t x, int32_t y)
{
    if (!source || !source->m_pCells || !m_pCells)
        return;
    // Positions in 64 bits: corners and targets come from scripts.
    int64_t tx = std::max(x, 0), ty = std::max(y, 0);
    // A negative target cuts columns off the source instead: columns 0 to 3 sent to x -2 give sx0
    // 2 and tx 0, so columns 2 and 3 land in 0 and 1.
    int64_t sx0 = std::max(std::min(x1, x2), 0) + (x < 0 ? -int64_t(x) : 0);
    int64_t sx1 = std::min(std::max(x1, x2), source->m_Width - 1);
    // Cuts what would pass the right edge. With width 5, tx 3 and source columns 0 to 3, the last
    // target would be 6, so sx1 becomes 0 + 5 - 3 - 1 = 1 and columns 0 and 1 fill 3 and 4. A
    // target beyond the grid puts sx1 below sx0, and nothing is copied.
    if (sx1 + (tx - sx0) > m_Width - 1)
        sx1 = sx0 + m_Width - tx - 1;
    int64_t sy0 = std::max(std::min(y1, y2), 0) + (y < 0 ? -int64_t(y) : 0);
    int64_t sy1 = std::min(std::max(y1, y2), source->m_Height - 1);
    if (sy1 + (ty - sy0) > m_Height - 1)
        sy1 = sy0 + m_Height - ty - 1;
    // A source with a proxy may hold values that need an owner, so this grid gets a proxy too.
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, nullptr);
    if (sx0 > sx1 || sy0 > sy1)
        return;
    // Walking away from the target keeps an overlapping copy right. Moving columns 0 to 2 one to
    // the right goes 2, 1, 0; the other way round, column 0 would be read again from column 1
    // after it was overwritten.
    bool right = sx0 < tx, down = sy0 < ty;
    ContextStackScope scope(m_pProxy);
    for (int64_t i = 0; i <= sx1 - sx0; ++i) {
        int64_t sx = right ? sx1 - i : sx0 + i;
        for (int64_t j = 0; j <= sy1 - sy0; ++j) {
            int64_t sy = down ? sy1 - j : sy0 + j;
            int64_t dx = sx + (tx - sx0), dy = sy + (ty - sy0);
            if (sx < 0 || sx >= source->m_Width || sy < 0 || sy >= source->m_Height || dx < 0 || dx >= m_Width ||
                dy < 0 || dy >= m_Height)
                continue;
            CellOp(op, Cell(int32_t(dx), int32_t(dy)), source->Cell(int32_t(sx), int32_t(sy)));
        }
    }
}

// A null source or the grid itself counts as success and changes nothing. When the new size cannot
// be had, the old contents are already gone.
bool CDS_Grid::Copy(const CDS_Grid* source)
{
    if (!source || source == this)
        return true;
    if (!SetSize(source->m_Width, source->m_Height))
        return false;
    if (source->m_pProxy)
        DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, nullptr);
    if (!m_pCells)
        return true;
    ContextStackScope scope(m_pProxy);
    int64_t n = int64_t(m_Width) * m_Height;
    for (int64_t i = 0; i < n; ++i)
        DS_StoreValue(&m_pCells[i], &source->m_pCells[i]);
    return true;
}

namespace {
// Minimum or maximum over visited cells, with the mixed-kind warning while checks are on.
struct Extreme {
    // Picks the maximum when set, otherwise the minimum.
    bool highest;
    // Points into the grid rather than holding a copy, so Finish must run before the cells change.
    const RValue* candidate = nullptr;
    bool mixed = false;

    bool operator()(int32_t, int32_t, RValue* cell)
    {
        if (!candidate) {
            candidate = cell;
            return true;
        }
        // Compares the cell with the current candidate: a mix is one string against one value that
        // is not a string.
        if (g_DSChecksEnabled && (((candidate->kind & KIND_MASK) == VALUE_STRING) != ((cell->kind & KIND_MASK) == VALUE_STRING)))
            mixed = true;
        int c = DS_CompareValues(candidate, cell, g_DSPrecision, false);
        // Ties keep the cell visited first. With candidate 3 and cell 5 the comparison is
        // negative, so the maximum moves to 5 and the minimum stays at 3.
        if (highest ? c < 0 : c >= 1)
            candidate = cell;
        return true;
    }

    void Finish(RValue* out, const char* name)
    {
        // No cell was visited, so out keeps what the caller put there.
        if (!candidate)
            return;
        if (mixed)
            g_pErrorConsole->Printf("Warning:: %s called on grid with mix of strings and numerical values\n", name);
        RValue_Assign(out, candidate);
    }
};

// Sum and count of the plain numbers among visited cells.
struct PlainSum {
    double sum = 0;
    int64_t count = 0;
    bool operator()(int32_t, int32_t, RValue* cell)
    {
        // The kind is tested without its mask, so marked handles and other number kinds are left
        // out along with strings.
        if (cell->kind == VALUE_REAL) {
            sum += cell->val;
            ++count;
        }
        return true;
    }
    // Cells 2, "a" and 4 give 6 over 2, a mean of 3; no plain number at all gives 0 rather than a
    // division by zero.
    double Mean() const { return count > 0 ? sum / double(count) : 0.0; }
};

// The first visited cell equal to a value.
struct Search {
    const RValue* value;
    bool found = false;
    // The -1 values stay when nothing matches, and the position queries return them as they are.
    int32_t x = -1, y = -1;
    bool operator()(int32_t cx, int32_t cy, RValue* cell)
    {
        if (DS_CompareValues(cell, value, g_DSPrecision, false) != 0)
            return true;
        found = true;
        x = cx;
        y = cy;
        return false;
    }
};
} // namespace

void CDS_Grid::RegionMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme e{true};
    // The visitors take the functor by value; std::ref makes them fill e itself instead of a copy
    // whose result would be lost.
    VisitRegion(this, x1, y1, x2, y2, std::ref(e));
    e.Finish(out, "ds_grid_get_max");
}

void CDS_Grid::RegionMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    Extreme e{false};
    VisitRegion(this, x1, y1, x2, y2, std::ref(e));
    e.Finish(out, "ds_grid_get_min");
}

void CDS_Grid::DiskMax(RValue* out, double xm, double ym, double r) const
{
    Extreme e{true};
    VisitDisk(this, xm, ym, r, std::ref(e));
    e.Finish(out, "ds_grid_get_disk_max");
}

void CDS_Grid::DiskMin(RValue* out, double xm, double ym, double r) const
{
    Extreme e{false};
    VisitDisk(this, xm, ym, r, std::ref(e));
    e.Finish(out, "ds_grid_get_disk_min");
}

void CDS_Grid::RegionMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    PlainSum s;
    VisitRegion(this, x1, y1, x2, y2, std::ref(s));
    SetNumber(out, s.Mean());
}

void CDS_Grid::DiskMean(RValue* out, double xm, double ym, double r) const
{
    PlainSum s;
    VisitDisk(this, xm, ym, r, std::ref(s));
    SetNumber(out, s.Mean());
}

void CDS_Grid::DiskSum(RValue* out, double xm, double ym, double r) const
{
    PlainSum s;
    VisitDisk(this, xm, ym, r, std::ref(s));
    SetNumber(out, s.sum);
}

// Takes in each visited cell, where DiskSum and the means skip those that are not plain reals.
void CDS_Grid::RegionSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    double sum = 0;
    // Each cell goes through the number argument getter, whose message names argument 1.
    VisitRegion(this, x1, y1, x2, y2, [&](int32_t, int32_t, RValue* cell) {
        sum += ZqGR(cell, 0);
        return true;
    });
    SetNumber(out, sum);
}

void CDS_Grid::RegionExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    Search s{value};
    VisitRegion(this, x1, y1, x2, y2, std::ref(s));
    SetNumber(out, s.found ? 1 : 0);
}

// The walk goes column by column, so the match with the lowest x wins, then the lowest y. With
// matches at (3,0) and (1,4) this gives 1 and RegionValueY gives 4.
void CDS_Grid::RegionValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    Search s{value};
    VisitRegion(this, x1, y1, x2, y2, std::ref(s));
    SetNumber(out, s.x);
}

void CDS_Grid::RegionValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const
{
    Search s{value};
    VisitRegion(this, x1, y1, x2, y2, std::ref(s));
    SetNumber(out, s.y);
}

void CDS_Grid::DiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    Search s{value};
    VisitDisk(this, xm, ym, r, std::ref(s));
    SetNumber(out, s.found ? 1 : 0);
}

// DiskValueY repeats the same search, so the two results belong to one cell as long as the grid
// does not change between the calls.
void CDS_Grid::DiskValueX(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    Search s{value};
    VisitDisk(this, xm, ym, r, std::ref(s));
    SetNumber(out, s.x);
}

void CDS_Grid::DiskValueY(RValue* out, double xm, double ym, double r, const RValue* value) const
{
    Search s{value};
    VisitDisk(this, xm, ym, r, std::ref(s));
    SetNumber(out, s.y);
}
