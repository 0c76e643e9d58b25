// Grid cells, regions, disks, grid-to-grid copies, reductions and sorting.
#include "DsFixture.h"

#include "core/Random_Numbers.h"

namespace {
// Each cell gets x + 10 * y, so for these small grids a moved value tells its source: 31 came from
// column 1, row 3.
void Fill(CDS_Grid& g)
{
    for (int32_t y = 0; y < g.m_Height; ++y)
        for (int32_t x = 0; x < g.m_Width; ++x)
            RValue_SetReal(g.Cell(x, y), x + 10 * y);
}

// Lists the nonzero cells column by column, the order the expected lists must follow. A cell
// holding 0 counts as untouched.
std::vector<std::pair<int, int>> Touched(CDS_Grid& g)
{
    std::vector<std::pair<int, int>> cells;
    for (int32_t x = 0; x < g.m_Width; ++x)
        for (int32_t y = 0; y < g.m_Height; ++y)
            if (g.Cell(x, y)->val != 0)
                cells.emplace_back(x, y);
    return cells;
}
} // namespace

TEST_F(DsTest, DisksHoldTheCellsWithinTheRadius)
{
    CDS_Grid g(5, 5);
    RValue one = Number(1);
    g.SetDisk(1, 2, 2, 1, &one);
    EXPECT_EQ(Touched(g), (std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}));
    // The diagonal neighbours lie about 1.414 away, so 1.5 takes them in and fills the 3 by 3
    // block, while cells at distance 2 stay out.
    g.SetDisk(1, 2, 2, 1.5, &one);
    EXPECT_EQ(Touched(g).size(), 9u);
}

TEST_F(DsTest, SelfOverlappingCopiesNeverSmear)
{
    CDS_Grid g(5, 1);
    Fill(g);
    // Columns 0 to 3 move one to the right within the same grid, giving 0, 0, 1, 2, 3. Copying
    // upwards in place would spread the first 0 over the row.
    g.CopyRegion(1, &g, 0, 0, 3, 0, 1, 0);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(g.Cell(x, 0)->val, x == 0 ? 0 : x - 1) << x;

    CDS_Grid down(1, 4);
    Fill(down);
    down.CopyRegion(1, &down, 0, 0, 0, 2, 0, 1);
    EXPECT_EQ(down.Cell(0, 3)->val, 20);

    CDS_Grid target(5, 1);
    Fill(g);
    // With the target starting at -2, source columns 0 and 1 fall outside and are skipped; columns
    // 2 to 4 land on 0 to 2.
    target.CopyRegion(1, &g, 0, 0, 4, 0, -2, 0);
    EXPECT_EQ(target.Cell(0, 0)->val, 2) << "source column 2 lands on target column 0";
    EXPECT_EQ(target.Cell(2, 0)->val, 4);
    EXPECT_EQ(target.Cell(3, 0)->val, 0);
}

TEST_F(DsTest, CellOperationsFollowTheKinds)
{
    CDS_Grid g(3, 1);
    Owned a(Text("ab")), b(Text("cd"));
    RValue two = Number(2);
    // The second argument picks the operation: 1 sets, 2 adds and 3 multiplies. The first is only
    // the grid number shown in messages.
    g.SetCellChecked(0, 1, 0, 0, &a);
    g.SetCellChecked(0, 2, 0, 0, &b);
    EXPECT_EQ(StringOf(g.Cell(0, 0)), "abcd");
    g.SetCellChecked(0, 3, 0, 0, &two);
    EXPECT_EQ(StringOf(g.Cell(0, 0)), "abcd") << "strings are not multiplied";
    g.SetCellChecked(0, 2, 0, 0, &two);
    EXPECT_EQ(g.Cell(0, 0)->val, 2) << "a number added to a string replaces it";
    g.SetCellChecked(0, 3, 0, 0, &two);
    EXPECT_EQ(g.Cell(0, 0)->val, 4);

    g.SetCellChecked(3, 2, 5, 0, &two);
    EXPECT_EQ(m_errors.text, "Grid 3, index out of bounds writing [5,0] - size is [3,1]\n");
}

TEST_F(DsTest, ReductionsOverRegions)
{
    CDS_Grid g(3, 1);
    RValue one = Number(1), three = Number(3);
    Owned two(Text("2"));
    g.SetCellChecked(0, 1, 0, 0, &one);
    g.SetCellChecked(0, 1, 1, 0, &two);
    g.SetCellChecked(0, 1, 2, 0, &three);
    Owned out(Undefined());
    // The text "2" counts as a number here, so the mean is (1 + 2 + 3) / 3 = 2.
    g.RegionMean(&out, 0, 0, 2, 0);
    EXPECT_EQ(out.v.val, 2);
    // The corners are given in reverse, and the region is the same.
    g.RegionSum(&out, 2, 0, 0, 0);
    EXPECT_EQ(out.v.val, 6);
    g.RegionValueX(&out, 0, 0, 2, 0, &three);
    EXPECT_EQ(out.v.val, 2);
    g.RegionValueX(&out, 5, 5, 9, 9, &three);
    EXPECT_EQ(out.v.val, -1);

    Owned max(Undefined());
    g.RegionMax(&max, 0, 0, 2, 0);
    EXPECT_EQ(m_errors.text, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    Owned none(Undefined());
    g.RegionMin(&none, 7, 7, 9, 9);
    EXPECT_EQ(none.v.kind, VALUE_UNDEFINED);
}

TEST_F(DsTest, ResizeKeepsTheSharedCornerAndHugeSizesAreRefused)
{
    CDS_Grid g(4, 4);
    Fill(g);
    // Cells are stored row by row, so a new width changes where each one lies. The shared corner
    // keeps its values and the added rows are 0.
    ASSERT_TRUE(g.Resize(2, 6));
    EXPECT_EQ(g.Cell(1, 3)->val, 31);
    EXPECT_EQ(g.Cell(1, 4)->val, 0);
    EXPECT_EQ(g.Cell(0, 5)->val, 0);

    EXPECT_FALSE(g.Resize(100000, 100000));
    EXPECT_EQ(g.m_Width, 2) << "a refused resize keeps the grid";
    // 65536 * 65536 is 2^32, which becomes 0 in 32 bits, so a size check done in 32 bits would let
    // it through.
    CDS_Grid huge(65536, 65536);
    EXPECT_EQ(huge.m_pCells, nullptr);
    EXPECT_EQ(huge.m_Width, 0);
    CDS_Grid empty(0, 3);
    SetRandomSeed(1);
    empty.Shuffle();
    RValue v = Number(1);
    empty.SetRegion(1, 0, 0, 5, 5, &v);
    EXPECT_EQ(empty.m_Height, 3);
}

TEST_F(DsTest, SortingAColumnMovesWholeRows)
{
    CDS_Grid g(2, 3);
    const double column[] = {3, 1, 2};
    for (int y = 0; y < 3; ++y) {
        RValue_SetReal(g.Cell(0, y), column[y]);
        // The second column is ten times the first, which shows whether whole rows move together.
        RValue_SetReal(g.Cell(1, y), column[y] * 10);
    }
    g.SortColumn(0, 1);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(g.Cell(0, y)->val, y + 1);
        EXPECT_EQ(g.Cell(1, y)->val, (y + 1) * 10);
    }
    g.SortColumn(0, -1);
    EXPECT_EQ(g.Cell(1, 0)->val, 30);
}
