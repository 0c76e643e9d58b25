#pragma once
// The path table: paths by index with their names. A deleted slot stays empty; indices are never
// reused.
#include "game/Path_Class.h"

#include <cstdint>

struct ChunkReader;

// Null for an index outside the table or an empty slot.
CPath* PathGet(int32_t index);
bool PathExists(int32_t index);
// "<undefined>" for an index that names no path.
const char* PathGetName(int32_t index);
// The first filled slot whose name matches byte for byte; -1 when none.
int32_t PathFind(const char* name);
// A new empty path at the end of the table, named "__newpath<index>".
int32_t PathAdd();
// A copy of a path at the end of the table; -1 when index names no path.
int32_t PathDuplicate(int32_t index);
bool PathAssign(int32_t dest, int32_t src);
bool PathDelete(int32_t index);
// Slots, filled or not.
int32_t PathCount();
int32_t PathCountUsed();

// The PATH chunk's reader.
bool Path_Load(const ChunkReader& chunk);
// Deletes every path; runs before PATH is read and when the game data is released.
void PathFreeAll();
// At the start of each run.
void PathResetTable();
