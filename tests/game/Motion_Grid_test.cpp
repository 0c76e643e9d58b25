// Motion-planning grids: creation and its refusals, cells and rectangles, the breadth-first
// search and the route it writes into a path, and the copy into a ds grid.
#include "data/Support_Data_Structures.h"
#include "support/Test_Paths.h"
#include "game/Motion_Grid.h"
#include "game/Path_Main.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Plain copy of a path point's position, so whole routes can be written as literals in the case
// tables. The speed is left out.
struct Point
{
    float x, y;
};

// Reads the path back through its accessors, in order. Speeds are dropped, so a wrong speed in a
// route would pass unnoticed here.
std::vector<Point> Points(CPath* path)
{
    std::vector<Point> points;
    for (int32_t i = 0; i < PathGetNumber(path); ++i)
        points.push_back({PathGetPoint(path, i).x, PathGetPoint(path, i).y});
    return points;
}

// Gives each test an empty grid table and one empty path to search into. Grids and paths live in
// global tables, so both are cleared before and after.
class Grids : public testing::Test
{
protected:
    void SetUp() override
    {
        // The tests count on ids starting at 0, which holds only when no grid from an earlier test
        // is left in the table.
        Grid_FreeAll();
        PathResetTable();
        path = PathGet(PathAdd());
    }
    void TearDown() override
    {
        Grid_FreeAll();
        PathFreeAll();
    }
    CPath* path = nullptr;
};

// Ids are slot numbers: two grids take 0 and 1, and after slot 0 is destroyed the next creation
// gets 0 again rather than 2.
TEST_F(Grids, CreationReusesSlotsAndRefusesBadSizes)
{
    EXPECT_EQ(Grid_Create(0, 0, 3, 1, 32, 32), 0);
    EXPECT_EQ(Grid_Create(0, 0, 3, 1, 32, 32), 1);
    Grid_Destroy(0);
    EXPECT_EQ(Grid_Create(0, 0, 2, 2, 8, 8), 0) << "an empty slot is reused";
    // The columns are left, top, cells across, cells down, cell width and cell height. In the last
    // row both counts are valid alone, but 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so
    // the product needs a check of its own.
    const int32_t refused[][6] = {
        {0, 0, 3, 3, 0, 8}, {0, 0, 3, 3, 8, 0}, {0, 0, -1, 3, 8, 8}, {0, 0, 3, -1, 8, 8}, {0, 0, 65536, 65536, 8, 8},
    };
    for (const auto& r : refused)
        EXPECT_EQ(Grid_Create(r[0], r[1], r[2], r[3], r[4], r[5]), -1) << r[2] << "x" << r[3] << " of " << r[4] << "x" << r[5];
    // The refused creations must leave no slot behind: only the reused slot 0 and slot 1 are in
    // use.
    EXPECT_EQ(Grid_Count(), 2);
}

TEST_F(Grids, RectanglesCoverTheCellsUnderThem)
{
    // The grid spans x 10..49 and y 20..49. The rectangle covers x 21..35, giving columns (21 -
    // 10) / 10 = 1 to (35 - 10) / 10 = 2, and y 31..45, giving rows 1 to 2.
    CGrid* grid = Grid_Get(Grid_Create(10, 20, 4, 3, 10, 10));
    Grid_SetRectangle(grid, 35, 45, 21, 31, -1); // corners in any order
    std::vector<int32_t> blocked;
    for (int32_t h = 0; h < 4; ++h)
        for (int32_t v = 0; v < 3; ++v)
            if (grid->Cell(h, v) == -1)
                blocked.push_back(h * 10 + v);
    // Cells are coded as column * 10 + row, so 12 is column 1, row 2. The loops run column first,
    // which yields this ascending order.
    EXPECT_EQ(blocked, (std::vector<int32_t>{11, 12, 21, 22}));
    // These corners lie 4,000,000,000 apart, more than an int32_t holds, so the range has to be
    // cut to the grid without overflow. The call also clears the four blocked cells.
    Grid_SetRectangle(grid, -2000000000, -2000000000, 2000000000, 2000000000, 0);
    Grid_SetRectangle(grid, 1000, 1000, 2000, 2000, -1); // outside: nothing
    for (int32_t cell : grid->m_cells)
        EXPECT_EQ(cell, 0);
}

// A route starts and ends at the exact points asked for, and the cells between contribute their
// centres. On the open 3 x 1 grid of 32-pixel cells the middle cell adds (48, 16), while the end
// cells add no centres.
TEST_F(Grids, SearchesWriteTheRouteThroughCellCentres)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> blocked;
        int hcells, vcells;
        int xs, ys, xg, yg;
        bool diagonal;
        bool found;
        std::vector<Point> route;
    };
    // Edge values matter here. An x of -1 divided by 32 truncates to cell 0, so it must be refused
    // as a coordinate, and 96 is the first x past three cells. With cell (1, 0) blocked, the
    // diagonal would clip its corner, so the route goes through cell (0, 1), centre (16, 48). The
    // last case fixes the choice between two routes of equal length.
    const Case cases[] = {
        {"open 3 x 1", {}, 3, 1, 5, 5, 90, 10, false, true, {{5, 5}, {48, 16}, {90, 10}}},
        {"same cell", {}, 3, 1, 5, 5, 20, 30, false, true, {{5, 5}, {20, 30}}},
        {"start outside", {}, 3, 1, -1, 5, 90, 10, false, false, {}},
        {"goal outside", {}, 3, 1, 5, 5, 96, 10, false, false, {}},
        {"blocked goal", {{2, 0}}, 3, 1, 5, 5, 90, 10, false, false, {}},
        {"walled off", {{1, 0}}, 3, 1, 5, 5, 90, 10, false, false, {}},
        {"diagonal taken", {}, 2, 2, 5, 5, 40, 40, true, true, {{5, 5}, {40, 40}}},
        {"no corner cut", {{1, 0}}, 2, 2, 5, 5, 40, 40, true, true, {{5, 5}, {16, 48}, {40, 40}}},
        {"no diagonals: left is tried first", {}, 2, 2, 5, 5, 40, 40, false, true, {{5, 5}, {16, 48}, {40, 40}}},
    };
    for (const Case& c : cases) {
        Grid_FreeAll();
        CGrid* grid = Grid_Get(Grid_Create(0, 0, c.hcells, c.vcells, 32, 32));
        for (auto [h, v] : c.blocked)
            grid->Cell(h, v) = -1;
        PathClear(path);
        // A marker point: a failed search has to leave it in place, and a successful one has to
        // replace it with the route.
        PathAddPoint(path, 1, 2, 3);
        EXPECT_EQ(Grid_FindPath(grid, path, c.xs, c.ys, c.xg, c.yg, c.diagonal), c.found) << c.what;
        const std::vector<Point> route = Points(path);
        const std::vector<Point> expected = c.found ? c.route : std::vector<Point>{{1, 2}};
        ASSERT_EQ(route.size(), expected.size()) << c.what << (c.found ? "" : ": the path is left as it was");
        for (size_t i = 0; i < route.size(); ++i) {
            EXPECT_EQ(route[i].x, expected[i].x) << c.what << " point " << i;
            EXPECT_EQ(route[i].y, expected[i].y) << c.what << " point " << i;
        }
        // Free cells hold 0 and blocked ones -1, so a positive value would be a mark left by the
        // search, which could spoil the next search on the same grid.
        for (size_t i = 0; i < grid->m_cells.size(); ++i)
            EXPECT_LE(grid->m_cells[i], 0) << c.what << ": visited cells are put back";
        if (c.found) {
            EXPECT_FALSE(PathGetClosed(path)) << c.what;
        }
    }
}

// Random grids up to 64 x 64, with and without diagonals, against routes a separate model of the
// search worked out (tests/fixtures/grids/grid_model.py).
TEST_F(Grids, RandomGridsGiveTheModelsRoutes)
{
    std::ifstream in(TestsSourceDir() / "fixtures" / "grids" / "routes.txt");
    ASSERT_TRUE(in) << "routes.txt";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream header(line);
        std::string word;
        int hcells, vcells, cw, ch, left, top, diagonal, xs, ys, xg, yg;
        // Each case is one header line, then one text line per grid row, then one route line. The
        // fields are read in the order in which they are written.
        header >> word >> hcells >> vcells >> cw >> ch >> left >> top >> diagonal >> xs >> ys >> xg >> yg;
        ASSERT_EQ(word, "case");
        Grid_FreeAll();
        CGrid* grid = Grid_Get(Grid_Create(left, top, hcells, vcells, cw, ch));
        ASSERT_NE(grid, nullptr);
        for (int v = 0; v < vcells; ++v) {
            std::getline(in, line);
            // A row of another length would mean the reader is out of step with the file, and a
            // short one would be indexed past its end below.
            ASSERT_EQ(int(line.size()), hcells);
            for (int h = 0; h < hcells; ++h)
                grid->Cell(h, v) = line[size_t(h)] == '#' ? -1 : 0;
        }
        // Compared after the search, which catches lost walls as well as leftover marks.
        const std::vector<int32_t> before = grid->m_cells;
        std::getline(in, line);
        std::istringstream route(line);
        int found = 0, count = 0;
        route >> word >> found >> count;
        std::vector<Point> expected;
        for (int i = 0; i < count; ++i) {
            Point p{};
            route >> p.x >> p.y;
            expected.push_back(p);
        }
        const std::string what = "case " + std::to_string(cases);
        // A failed search keeps the path's contents, so without this the previous case's route
        // would show up as the result.
        PathClear(path);
        EXPECT_EQ(Grid_FindPath(grid, path, xs, ys, xg, yg, diagonal != 0), found != 0) << what;
        const std::vector<Point> got = Points(path);
        ASSERT_EQ(got.size(), expected.size()) << what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x, expected[i].x) << what << " point " << i;
            EXPECT_EQ(got[i].y, expected[i].y) << what << " point " << i;
        }
        EXPECT_EQ(grid->m_cells, before) << what << ": the search leaves the cells as they were";
        ++cases;
    }
    // The loop simply ends at the end of the file, so an empty or shortened file would otherwise
    // pass.
    EXPECT_EQ(cases, 40);
}

TEST_F(Grids, CopyIntoADsGrid)
{
    const int32_t id = Grid_Create(0, 0, 2, 3, 8, 8);
    Grid_Get(id)->Cell(1, 2) = -1;
    // 3 x 2 has as many cells as the 2 x 3 source, so this is refused only if width and height are
    // compared separately.
    const int32_t wrong = DsGrid_Create(3, 2);
    const int32_t right = DsGrid_Create(2, 3);
    // Returns the message of the exception, or an empty string if none came. The searches below
    // then find nothing and the check fails.
    auto raised = [](auto run) {
        try {
            run();
        } catch (const ZqTQLException& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(raised([&] { Grid_ToDsGrid(id, wrong); }).find("Error, grid sizes do not match (mp_grid_to_ds_grid) "),
              std::string::npos);
    EXPECT_NE(raised([&] { Grid_ToDsGrid(id, -1); }).find("Invalid source or destination grid"), std::string::npos);
    EXPECT_NE(raised([&] { Grid_ToDsGrid(9, right); }).find("Invalid source or destination grid"), std::string::npos);
    Grid_ToDsGrid(id, right);
    int32_t length = 0;
    // The pool is an array indexed by grid id. The cells arrive as reals at the same column and
    // row: -1.0 for blocked, 0.0 for free.
    CDS_Grid* ds = DsGridPool_Get(&length)[right];
    EXPECT_EQ(ds->Cell(1, 2)->val, -1.0);
    EXPECT_EQ(ds->Cell(0, 0)->val, 0.0);
    DsGrid_Destroy(wrong);
    DsGrid_Destroy(right);
}

} // namespace
