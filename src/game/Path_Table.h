#pragma once
// The path and motion-grid tables: what shutdown asks of them.

void Path_ClearTable();
