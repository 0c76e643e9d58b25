// STAND-IN: timelines, until they are built: they have no moments.
#include "sequence/Sequence_Table.h"

void Timeline_FreeAll() {}
// STAND-IN: timelines read TMLN; the chunk is taken and nothing more.
bool TimeLine_Load(const ChunkReader&) { return true; }
void TimeLine_Init() {}

// STAND-IN: timelines read TMLN and keep their moments; until then no timeline exists.
bool TimeLine_GetMoment(int32_t, int32_t, float*, uintptr_t*) { return false; }
