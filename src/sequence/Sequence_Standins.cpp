// Timelines stand in here until they are built.
#include "sequence/Sequence_Table.h"

// STAND-IN: timelines read TMLN; the chunk is taken and nothing more, so there is nothing to free.
void Timeline_FreeAll() {}
bool TimeLine_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*) { return false; }
