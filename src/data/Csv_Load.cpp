/*
 * Turns comma-separated text into a new grid of strings. The text is cut into lines in place, the
 * first line fixes the width, the number of non-empty lines fixes the height, and each field then
 * goes into its cell. Fields beyond the width are dropped by the bounds check of
 * DsGrid_SetCellString. The caller gets the grid's index, or -1 when there is nothing to load or
 * the grid cannot be made.
 */
#include "data/Csv_Load.h"

#include "core/Memory_Manager.h"
#include "data/Support_Data_Structures.h"
#include "data/Save_Area.h"
#include "vm/GC_Object.h"

#include <string>
#include <vector>

namespace {

// Beyond this many cells a grid would take gigabytes; such a file is refused, not loaded.
constexpr int64_t CSV_MAX_CELLS = int64_t{1} << 26;

// Splits one line into its fields and hands each to store (with its column).
template <class Store>
void SplitFields(const char* line, size_t length, Store store)
{
    std::string out;
    bool inQuotes = false;
    bool pending = false;
    bool fieldStart = true;
    int32_t column = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = line[i];
        if (c == ',' && !inQuotes) {
            store(column++, out);
            out.clear();
            fieldStart = true;
            continue;
        }
        bool wasFieldStart = fieldStart;
        fieldStart = false;
        if (c != '"') {
            out += c;
            continue;
        }
        // A quote closes the field only before a comma or the line's end, so "a,b",c gives a,b and
        // then c. Inside a field a doubled quote gives one: the first sets pending, the second
        // adds the character.
        if (inQuotes && (i + 1 == length || line[i + 1] == ','))
            inQuotes = false;
        else if (wasFieldStart)
            inQuotes = true;
        else if (!pending)
            pending = true;
        else {
            out += '"';
            pending = false;
        }
    }
    // The last field has no comma after it; a line ending in a comma stores an empty one here.
    store(column, out);
}

} // namespace

void DsGrid_SetCellString(CDS_Grid* grid, int32_t col, int32_t row, const char* text)
{
    if (grid == nullptr || text == nullptr || col < 0 || row < 0 || col >= grid->m_Width || row >= grid->m_Height)
        return;
    RValue value;
    RValue_SetUndefined(&value);
    RValue_SetString(&value, text);
    // Cells lie row by row: in a grid 4 wide, column 1 of row 2 is cell 9.
    RValue* cell = &grid->m_pCells[size_t(col) + size_t(row) * size_t(grid->m_Width)];
    // Kept in a local so that the pop below always matches the push.
    bool pushed = grid->m_pProxy != nullptr && g_GCEnabled;
    if (pushed)
        PushContextStack(grid->m_pProxy);
    RValue_Free(cell);
    *cell = value;
    if (pushed)
        PopContextStack(1);
}

int32_t LoadCsvTextToGrid(char* text, size_t size)
{
    std::vector<std::pair<char*, size_t>> lines;
    size_t start = 0;
    size_t i = 0;
    for (; i < size && text[i] != '\0'; ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Skips empty lines, which also makes a carriage return and line feed count as one
            // break.
            if (i > start)
                lines.emplace_back(text + start, i - start);
            text[i] = '\0';
            start = i + 1;
        }
    }
    if (i > start)
        lines.emplace_back(text + start, i - start);
    if (lines.empty())
        return -1;

    int32_t width = 0;
    // Each call overwrites the width, so the last field's column plus one remains.
    SplitFields(lines[0].first, lines[0].second, [&](int32_t column, const std::string&) { width = column + 1; });
    int64_t height = static_cast<int64_t>(lines.size());
    if (height > INT32_MAX || int64_t{width} * height > CSV_MAX_CELLS)
        return -1;
    int32_t index = DsGrid_Create(width, static_cast<int32_t>(height));
    int32_t count = 0;
    CDS_Grid** grids = DsGridPool_Get(&count);
    if (index < 0 || index >= count || grids[index] == nullptr) {
        DsGrid_Destroy(index);
        return -1;
    }
    CDS_Grid* grid = grids[index];
    for (size_t row = 0; row < lines.size(); ++row)
        SplitFields(lines[row].first, lines[row].second, [&](int32_t column, const std::string& field) {
            DsGrid_SetCellString(grid, column, static_cast<int32_t>(row), field.c_str());
        });
    return index;
}

int32_t LoadCsvToGrid(const char* name)
{
    size_t size = 0;
    uint8_t* data = LoadFileSaveAreaFirst(name, &size);
    if (data == nullptr)
        return -1;
    int32_t index = size > 0 ? LoadCsvTextToGrid(reinterpret_cast<char*>(data), size) : -1;
    // The lines pointed into this block, so it is released only after the grid is filled.
    MM_FREE(data);
    return index;
}
