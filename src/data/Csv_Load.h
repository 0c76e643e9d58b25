#pragma once
// CSV files into ds grids of strings (load_csv).
#include <cstddef>
#include <cstdint>

class CDS_Grid;

// A new grid holding the file's fields (the save area's copy wins over the game's); its index,
// or -1 for a missing or empty file, a file without a non-empty line, or a grid too large.
int32_t LoadCsvToGrid(const char* name);
// The same over bytes already in memory (changed in place; size bytes, or up to a zero byte).
int32_t LoadCsvTextToGrid(char* text, size_t size);
// Sets one cell to a new string; ignores a null grid or text and any cell outside the grid.
void DsGrid_SetCellString(CDS_Grid* grid, int32_t col, int32_t row, const char* text);
