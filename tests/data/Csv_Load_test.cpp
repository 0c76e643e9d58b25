/*
 * Loads small CSV files written by each test and checks the grids that come out, cell by cell.
 * LoadCsvToGrid returns an index into the grid pool or -1, GridAt turns it into a pointer, and
 * Cell gives a printable form of one value. Each loaded grid stays in the pool until the test
 * destroys it by index.
 */
#include "File_Fixture.h"

#include "data/Support_Data_Structures.h"
#include "data/Csv_Load.h"

namespace {

CDS_Grid* GridAt(int32_t index)
{
    int32_t count = 0;
    CDS_Grid** grids = DsGridPool_Get(&count);
    return index >= 0 && index < count ? grids[index] : nullptr;
}

std::string Cell(CDS_Grid* grid, int x, int y)
{
    RValue* cell = &grid->m_pCells[x + y * grid->m_Width];
    // The # mark tells a numeric cell from text, so an unfilled 0 is not taken for the field "0".
    if (RValue_Kind(cell) == VALUE_REAL)
        return "#" + std::to_string(static_cast<int>(cell->val));
    const char* text = RValue_GetString(cell);
    return text != nullptr ? text : "";
}

} // namespace

using CsvTest = FileLayerTest;

TEST_F(CsvTest, FieldsQuotesAndLinesFillTheGrid)
{
    // The short line leaves a numeric 0 in its third cell, the blank line adds no row, and the
    // fourth field is dropped because the width is 3.
    m_root.WriteFile("game/t.csv", "a,b,c\r\n1,2\r\n\r\nx,\"y,z\",\"q\"\"r\",extra\r\n");
    int32_t index = LoadCsvToGrid("t.csv");
    CDS_Grid* grid = GridAt(index);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_Width, 3);
    EXPECT_EQ(grid->m_Height, 3);
    const char* expected[3][3] = {{"a", "b", "c"}, {"1", "2", "#0"}, {"x", "y,z", "q\"r"}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Cell(grid, x, y), expected[y][x]) << x << "," << y;
    DsGrid_Destroy(index);
}

TEST_F(CsvTest, SaveAreaCopyWinsAndEmptyFilesGiveNoGrid)
{
    m_root.WriteFile("game/s.csv", "game");
    m_root.WriteFile("data/P/s.csv", "save,1");
    int32_t index = LoadCsvToGrid("s.csv");
    ASSERT_NE(GridAt(index), nullptr);
    EXPECT_EQ(Cell(GridAt(index), 0, 0), "save");
    DsGrid_Destroy(index);

    m_root.WriteFile("game/empty.csv", "");
    // A file of line ends alone has no rows, so it gives -1 like an empty or missing one.
    m_root.WriteFile("game/blank.csv", "\r\n\n\r");
    EXPECT_EQ(LoadCsvToGrid("empty.csv"), -1);
    EXPECT_EQ(LoadCsvToGrid("blank.csv"), -1);
    EXPECT_EQ(LoadCsvToGrid("missing.csv"), -1);

    // The trailing comma makes an empty second field, and text after a closing quote joins the
    // quoted part.
    m_root.WriteFile("game/last.csv", "p,\n\"stray\"quote");
    index = LoadCsvToGrid("last.csv");
    ASSERT_NE(GridAt(index), nullptr);
    EXPECT_EQ(Cell(GridAt(index), 1, 0), "");
    EXPECT_EQ(Cell(GridAt(index), 0, 1), "strayquote");
    DsGrid_Destroy(index);
}
