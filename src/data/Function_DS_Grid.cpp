// ds_grid built-ins. None of them takes "DsMutex".
#include "data/Function_DS_Routines.h"

#include "core/Console.h"
#include "vm/GC_Object.h"

namespace {
// Raises the missing-container error itself, so callers only test for null and return without a
// message of their own.
CDS_Grid* Grid(const RValue* args, int index = 0) { return DsArg(g_DSGrids, args, index); }

// Shared by create, copy and resize; the name of the running built-in in the message tells them
// apart.
void TooLarge(int32_t width, int32_t height)
{
    RuntimeError("%s: a grid of %d by %d cells is too large", g_CurrentBuiltinName, width, height);
}

// ds_grid_set and its _pre and _post forms: store one cell, checked. False when outside.
bool StoreCell(RValue& result, const RValue* a, bool post)
{
    CDS_Grid* g = Grid(a);
    if (!g)
        return false;
    int32_t x = ZqGI32(a, 1), y = ZqGI32(a, 2);
    if (!g->InGrid(x, y)) {
        g_pErrorConsole->Printf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", ZqGI32(a, 0), x, y,
                                g->m_Width, g->m_Height);
        return false;
    }
    // Takes the address of the grid's proxy pointer, so it may fill it in. It has to run before
    // the scope below, which reads that pointer.
    DS_AttachProxy(&g->m_pProxy, DS_KIND_GRID, g, &a[3]);
    // The old value must be copied out before the store overwrites it: a cell holding 3 that is
    // set to 4 answers 3 here.
    if (post)
        DS_ResultCopy(result, g->Cell(x, y));
    // Lives until the function returns, so the proxy stays on the context stack for the whole
    // store.
    ContextStackScope scope(g->m_pProxy);
    DS_StoreValue(g->Cell(x, y), &a[3]);
    return true;
}
} // namespace

DS_ROUTINE(F_DsGridCreate)
{
    DsArgs a(argc, args, 2);
    int32_t width = ZqGI32(a(), 0), height = ZqGI32(a(), 1);
    // A negative handle means the size was refused; the error is raised then and result is left as
    // it came.
    int32_t handle = DsGrid_Create(width, height);
    if (handle < 0)
        TooLarge(width, height);
    else
        DS_ResultReal(result, handle);
}
DS_ROUTINE(F_DsGridDestroy)
{
    DsArgs a(argc, args, 1);
    int32_t handle = ZqGI32(a(), 0);
    // The handle is checked here, so DsGrid_Destroy is only called for one that names a grid.
    // Unlike lists and maps, destroying the same grid twice raises the error.
    if (!g_DSGrids.Valid(handle))
        DS_MissingError();
    else
        DsGrid_Destroy(handle);
}
DS_ROUTINE(F_DsGridCopy)
{
    DsArgs a(argc, args, 2);
    CDS_Grid* target = Grid(a());
    // The source is looked up only once the target is found, so two bad handles raise one error,
    // not two.
    CDS_Grid* source = target ? Grid(a(), 1) : nullptr;
    // On failure the message gives the source's size, as that is the size the target was asked to
    // take.
    if (source && !target->Copy(source))
        TooLarge(source->m_Width, source->m_Height);
}
DS_ROUTINE(F_DsGridResize)
{
    DsArgs a(argc, args, 3);
    if (CDS_Grid* g = Grid(a())) {
        int32_t width = ZqGI32(a(), 1), height = ZqGI32(a(), 2);
        // Resize reports a refused size by returning false, and the message then shows the size
        // asked for, not the current one.
        if (!g->Resize(width, height))
            TooLarge(width, height);
    }
}
DS_ROUTINE(F_DsGridWidth)
{
    // Zero is stored first, so that a bad handle still leaves a number as the answer.
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 1);
    if (CDS_Grid* g = Grid(a()))
        DS_ResultReal(result, g->m_Width);
}
DS_ROUTINE(F_DsGridHeight)
{
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 1);
    if (CDS_Grid* g = Grid(a()))
        DS_ResultReal(result, g->m_Height);
}
DS_ROUTINE(F_DsGridClear)
{
    DsArgs a(argc, args, 2);
    if (CDS_Grid* g = Grid(a()))
        g->SetAll(&a[1]);
}
DS_ROUTINE(F_DsGridSet)
{
    DsArgs a(argc, args, 4);
    StoreCell(result, a(), false);
}
DS_ROUTINE(F_DsGridSetPre)
{
    DsArgs a(argc, args, 4);
    // The new value is answered only after a successful store; a bad handle or an outside cell
    // leaves result untouched.
    if (StoreCell(result, a(), false))
        DS_ResultCopy(result, &a[3]);
}
DS_ROUTINE(F_DsGridSetPost)
{
    DsArgs a(argc, args, 4);
    StoreCell(result, a(), true);
}

namespace {
// The op codes are shared by the four helpers below as their callers pass them: 1 sets, 2 adds, 3
// multiplies. Only 2 and 3 come here, since setting a single cell goes through StoreCell. The
// handle is passed on beside the grid because the grid pointer alone does not give the number the
// script used.
void CellOp(int argc, RValue* args, int32_t op)
{
    DsArgs a(argc, args, 4);
    if (CDS_Grid* g = Grid(a()))
        g->SetCellChecked(ZqGI32(a(), 0), op, ZqGI32(a(), 1), ZqGI32(a(), 2), &a[3]);
}
// Arguments 1 to 4 are read as whole numbers and the value is argument 5, handed over by pointer
// so that the grid sees its kind.
void RegionOp(int argc, RValue* args, int32_t op)
{
    DsArgs a(argc, args, 6);
    if (CDS_Grid* g = Grid(a()))
        g->SetRegion(op, ZqGI32(a(), 1), ZqGI32(a(), 2), ZqGI32(a(), 3), ZqGI32(a(), 4), &a[5]);
}
// The three disk numbers are read as reals, so fractions such as a radius of 2.5 are kept, where
// region coordinates are whole numbers. The value follows them as argument 4.
void DiskOp(int argc, RValue* args, int32_t op)
{
    DsArgs a(argc, args, 5);
    if (CDS_Grid* g = Grid(a()))
        g->SetDisk(op, ZqGR(a(), 1), ZqGR(a(), 2), ZqGR(a(), 3), &a[4]);
}
// Needs eight arguments, which is exactly as many as DsArgs can pad. A routine needing more would
// read the caller's array directly, without protection against missing arguments.
void GridRegionOp(int argc, RValue* args, int32_t op)
{
    DsArgs a(argc, args, 8);
    CDS_Grid* target = Grid(a());
    CDS_Grid* source = target ? Grid(a(), 1) : nullptr;
    if (source)
        target->CopyRegion(op, source, ZqGI32(a(), 2), ZqGI32(a(), 3), ZqGI32(a(), 4), ZqGI32(a(), 5), ZqGI32(a(), 6),
                           ZqGI32(a(), 7));
}

using RegionReduce = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskReduce = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The two overloads are told apart by the type of the member pointer: &CDS_Grid::RegionSum takes
// four int32_t and selects this one, &CDS_Grid::DiskSum takes three doubles and selects the next.
// A new reduction must match one of these signatures exactly, const included.
void Reduce(RValue& result, int argc, RValue* args, RegionReduce f)
{
    DsArgs a(argc, args, 5);
    if (CDS_Grid* g = Grid(a()))
        (g->*f)(&result, ZqGI32(a(), 1), ZqGI32(a(), 2), ZqGI32(a(), 3), ZqGI32(a(), 4));
}
// The grid method writes the answer through the pointer to result; after a bad handle it is not
// called and result stays as it was.
void Reduce(RValue& result, int argc, RValue* args, DiskReduce f)
{
    DsArgs a(argc, args, 4);
    if (CDS_Grid* g = Grid(a()))
        (g->*f)(&result, ZqGR(a(), 1), ZqGR(a(), 2), ZqGR(a(), 3));
}
// Chosen by member pointer type like Reduce, with the value to look for passed last: argument 5
// after a region, argument 4 after a disk.
void Find(RValue& result, int argc, RValue* args, RegionSearch f)
{
    DsArgs a(argc, args, 6);
    if (CDS_Grid* g = Grid(a()))
        (g->*f)(&result, ZqGI32(a(), 1), ZqGI32(a(), 2), ZqGI32(a(), 3), ZqGI32(a(), 4), &a[5]);
}
void Find(RValue& result, int argc, RValue* args, DiskSearch f)
{
    DsArgs a(argc, args, 5);
    if (CDS_Grid* g = Grid(a()))
        (g->*f)(&result, ZqGR(a(), 1), ZqGR(a(), 2), ZqGR(a(), 3), &a[4]);
}
} // namespace

DS_ROUTINE(F_DsGridAdd) { CellOp(argc, args, 2); }
DS_ROUTINE(F_DsGridMultiply) { CellOp(argc, args, 3); }
DS_ROUTINE(F_DsGridSetRegion) { RegionOp(argc, args, 1); }
DS_ROUTINE(F_DsGridAddRegion) { RegionOp(argc, args, 2); }
DS_ROUTINE(F_DsGridMultiplyRegion) { RegionOp(argc, args, 3); }
DS_ROUTINE(F_DsGridSetDisk) { DiskOp(argc, args, 1); }
DS_ROUTINE(F_DsGridAddDisk) { DiskOp(argc, args, 2); }
DS_ROUTINE(F_DsGridMultiplyDisk) { DiskOp(argc, args, 3); }
DS_ROUTINE(F_DsGridSetGridRegion) { GridRegionOp(argc, args, 1); }
DS_ROUTINE(F_DsGridAddGridRegion) { GridRegionOp(argc, args, 2); }
DS_ROUTINE(F_DsGridMultiplyGridRegion) { GridRegionOp(argc, args, 3); }
DS_ROUTINE(F_DsGridGet)
{
    DsArgs a(argc, args, 3);
    CDS_Grid* g = Grid(a());
    if (!g)
        return;
    int32_t x = ZqGI32(a(), 1), y = ZqGI32(a(), 2);
    // A read outside the grid only logs to the console and leaves result as it came; it is not a
    // runtime error, so the script goes on.
    if (!g->InGrid(x, y)) {
        g_pErrorConsole->Printf("Grid %d, index out of bounds reading [%d,%d] - size is [%d,%d]\n", ZqGI32(a(), 0), x, y,
                                g->m_Width, g->m_Height);
        return;
    }
    DS_ResultCopy(result, g->Cell(x, y));
}
DS_ROUTINE(F_DsGridGetSum) { Reduce(result, argc, args, &CDS_Grid::RegionSum); }
DS_ROUTINE(F_DsGridGetMax) { Reduce(result, argc, args, &CDS_Grid::RegionMax); }
DS_ROUTINE(F_DsGridGetMin) { Reduce(result, argc, args, &CDS_Grid::RegionMin); }
DS_ROUTINE(F_DsGridGetMean) { Reduce(result, argc, args, &CDS_Grid::RegionMean); }
DS_ROUTINE(F_DsGridGetDiskSum) { Reduce(result, argc, args, &CDS_Grid::DiskSum); }
DS_ROUTINE(F_DsGridGetDiskMax) { Reduce(result, argc, args, &CDS_Grid::DiskMax); }
DS_ROUTINE(F_DsGridGetDiskMin) { Reduce(result, argc, args, &CDS_Grid::DiskMin); }
DS_ROUTINE(F_DsGridGetDiskMean) { Reduce(result, argc, args, &CDS_Grid::DiskMean); }
DS_ROUTINE(F_DsGridValueExists) { Find(result, argc, args, &CDS_Grid::RegionExists); }
DS_ROUTINE(F_DsGridValueX) { Find(result, argc, args, &CDS_Grid::RegionValueX); }
DS_ROUTINE(F_DsGridValueY) { Find(result, argc, args, &CDS_Grid::RegionValueY); }
DS_ROUTINE(F_DsGridValueDiskExists) { Find(result, argc, args, &CDS_Grid::DiskExists); }
DS_ROUTINE(F_DsGridValueDiskX) { Find(result, argc, args, &CDS_Grid::DiskValueX); }
DS_ROUTINE(F_DsGridValueDiskY) { Find(result, argc, args, &CDS_Grid::DiskValueY); }
DS_ROUTINE(F_DsGridShuffle)
{
    DsArgs a(argc, args, 1);
    if (CDS_Grid* g = Grid(a()))
        g->Shuffle();
}
DS_ROUTINE(F_DsGridWrite)
{
    DsArgs a(argc, args, 1);
    // The buffer from WriteText passes to DS_ResultText, which frees it.
    if (CDS_Grid* g = Grid(a()))
        DS_ResultText(result, g->WriteText());
}
DS_ROUTINE(F_DsGridRead)
{
    DsArgs a(argc, args, 2);
    // The legacy test gets the real argument count, not the padded one: a call with (grid, text,
    // 1) turns the flag on, while (grid, text) leaves it off without looking at a third argument.
    if (CDS_Grid* g = Grid(a()))
        g->ReadText(DS_TextArg(a(), 1), DS_LegacyArg(argc, a()));
}
DS_ROUTINE(F_DsGridSort)
{
    DsArgs a(argc, args, 3);
    // The boolean becomes a direction: true gives 1 and false gives -1.
    if (CDS_Grid* g = Grid(a()))
        g->SortColumn(ZqGI32(a(), 1), ZqGB(a(), 2) ? 1 : -1);
}

// Release mode's accessors skip the messages but still never reach outside a grid: a handle
// naming no grid, or a cell outside it, reads undefined and writes nothing.
DS_ROUTINE(F_DsGridSetUnchecked)
{
    DsArgs a(argc, args, 4);
    // Get is used in place of Grid because it raises no error; its null is caught together with
    // the bounds test below.
    CDS_Grid* g = g_DSGrids.Get(ZqGI32(a(), 0));
    int32_t x = ZqGI32(a(), 1), y = ZqGI32(a(), 2);
    if (!g || !g->InGrid(x, y))
        return;
    // Same order as in StoreCell: proxy first, then the scope that reads it, then the store.
    DS_AttachProxy(&g->m_pProxy, DS_KIND_GRID, g, &a[3]);
    ContextStackScope scope(g->m_pProxy);
    DS_StoreValue(g->Cell(x, y), &a[3]);
}
DS_ROUTINE(F_DsGridGetUnchecked)
{
    DsArgs a(argc, args, 3);
    CDS_Grid* g = g_DSGrids.Get(ZqGI32(a(), 0));
    int32_t x = ZqGI32(a(), 1), y = ZqGI32(a(), 2);
    if (g && g->InGrid(x, y))
        DS_ResultCopy(result, g->Cell(x, y));
}

void DsGrid_SelectAccessors(int32_t checked)
{
    // Both names are switched in one call so that reading and writing follow the same mode. The
    // _pre and _post forms are not switched and stay checked.
    Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
    Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}
