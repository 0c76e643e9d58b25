#pragma once

#include <cstdint>

struct ChunkReader;
// The sequence and timeline tables: what shutdown asks of them.

void Sequence_FreeAll();
void Timeline_FreeAll();

// The TMLN, ACRV and SEQN chunks' readers, and the empty timeline table before a game is read.
bool TimeLine_Load(const ChunkReader& chunk);
bool AnimCurve_Load(const ChunkReader& chunk);
bool Sequence_Load(const ChunkReader& chunk);
void TimeLine_Init();

// A timeline moment: its time and what it runs (an event, or a script index when the event value's
// low bit is set). False when the timeline or the moment does not exist.
bool TimeLine_GetMoment(int32_t timeline, int32_t moment, float* time, uintptr_t* eventValue);
