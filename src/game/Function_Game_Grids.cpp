// The motion-planning grid built-ins of the game family.
#include "game/Function_Game_Grids.h"

#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "game/Motion_Grid.h"
#include "game/Path_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/RuntimeError.h"

#include <algorithm>

namespace {

// Carries out the grid built-ins that scripts call, with the macro giving each routine the same
// signature. Routines that work on cells look the grid up by the index in the first argument and
// do nothing to it when Grid_Get gives null. A cell is set to 0 when cleared and to -1 when added,
// so the clear and add forms share SetCell and SetRectangle and differ only in the value.
// GridRoutines hands the table of names to the game family.
#define GRID_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

GRID_ROUTINE(F_MpGridCreate)
{
    // The number returned is the index that scripts pass back as the first argument of the other
    // grid built-ins.
    RValue_SetReal(&result, double(Grid_Create(ZqGI32(args, 0), ZqGI32(args, 1), ZqGI32(args, 2), ZqGI32(args, 3),
                                               ZqGI32(args, 4), ZqGI32(args, 5))));
}

GRID_ROUTINE(F_MpGridDestroy)
{
    Grid_Destroy(ZqGI32(args, 0));
}

GRID_ROUTINE(F_MpGridClearAll)
{
    if (CGrid* grid = Grid_Get(ZqGI32(args, 0)))
        std::fill(grid->m_cells.begin(), grid->m_cells.end(), 0);
}

void SetCell(RValue* args, int32_t value)
{
    CGrid* grid = Grid_Get(ZqGI32(args, 0));
    const int32_t h = ZqGI32(args, 1);
    const int32_t v = ZqGI32(args, 2);
    // A position outside the grid is ignored, as is a missing grid; the bounds test must come
    // before Cell is used for writing.
    if (grid && grid->InGrid(h, v))
        grid->Cell(h, v) = value;
}

GRID_ROUTINE(F_MpGridClearCell)
{
    SetCell(args, 0);
}

GRID_ROUTINE(F_MpGridAddCell)
{
    SetCell(args, -1);
}

GRID_ROUTINE(F_MpGridGetCell)
{
    CGrid* grid = Grid_Get(ZqGI32(args, 0));
    const int32_t h = ZqGI32(args, 1);
    const int32_t v = ZqGI32(args, 2);
    // A missing grid and a position outside it both give -1, the same number that an added cell
    // holds.
    RValue_SetReal(&result, grid && grid->InGrid(h, v) ? double(grid->Cell(h, v)) : -1.0);
}

void SetRectangle(RValue* args, int32_t value)
{
    if (CGrid* grid = Grid_Get(ZqGI32(args, 0)))
        Grid_SetRectangle(grid, ZqGI32(args, 1), ZqGI32(args, 2), ZqGI32(args, 3), ZqGI32(args, 4), value);
}

GRID_ROUTINE(F_MpGridClearRectangle)
{
    SetRectangle(args, 0);
}

GRID_ROUTINE(F_MpGridAddRectangle)
{
    SetRectangle(args, -1);
}

GRID_ROUTINE(F_MpGridAddInstances)
{
    CGrid* grid = Grid_Get(ZqGI32(args, 0));
    const int32_t target = ZqGI32(args, 1);
    const bool precise = ZqGB(args, 2);
    if (!grid)
        return;
    WithIterator it(target, self, other, false);
    for (CInstance* inst = it.Current(); inst; inst = it.Current()) {
        // The iterator steps on before the instance is used, so it no longer depends on that
        // instance while the grid is being marked.
        it.Advance();
        if (!(inst->m_instFlags & INST_NOT_LIVE))
            Grid_AddInstance(grid, inst, precise);
    }
}

GRID_ROUTINE(F_MpGridPath)
{
    const int32_t pathIndex = ZqGI32(args, 1);
    // The path is checked before the grid is looked up, so a bad path raises the error even when
    // the grid is missing too.
    if (!PathExists(pathIndex))
        RuntimeError("Trying to assign to a non-existing path.");
    CGrid* grid = Grid_Get(ZqGI32(args, 0));
    // A missing grid cuts the test short: no search runs and the script gets 0, the same answer as
    // when no path is found.
    const bool found = grid && Grid_FindPath(grid, PathGet(pathIndex), ZqGI32(args, 2), ZqGI32(args, 3), ZqGI32(args, 4),
                                             ZqGI32(args, 5), ZqGB(args, 6));
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

GRID_ROUTINE(F_MpGridDraw)
{
    if (CGrid* grid = Grid_Get(ZqGI32(args, 0)))
        Grid_Draw(grid);
}

// Registered with one argument but reads two: a missing second names no ds grid.
GRID_ROUTINE(F_MpGridToDsGrid)
{
    Grid_ToDsGrid(ZqGI32(args, 0), argc > 1 ? ZqGI32(args, 1) : -1);
}

} // namespace

// Each name must match its row in kGameBuiltins, which holds the argument count; the order here
// does not affect ids.
const BuiltinRoutine kGridRoutines[] = {
    {"mp_grid_create", F_MpGridCreate},
    {"mp_grid_destroy", F_MpGridDestroy},
    {"mp_grid_clear_all", F_MpGridClearAll},
    {"mp_grid_clear_cell", F_MpGridClearCell},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle},
    {"mp_grid_add_cell", F_MpGridAddCell},
    {"mp_grid_get_cell", F_MpGridGetCell},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle},
    {"mp_grid_add_instances", F_MpGridAddInstances},
    {"mp_grid_path", F_MpGridPath},
    {"mp_grid_draw", F_MpGridDraw},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid},
};

BuiltinRoutines GridRoutines()
{
    return kGridRoutines;
}
