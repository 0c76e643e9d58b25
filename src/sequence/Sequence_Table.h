#pragma once

struct ChunkReader;
// The sequence and timeline tables: what shutdown asks of them.

void Sequence_FreeAll();
void Timeline_FreeAll();

// The TMLN, ACRV and SEQN chunks' readers, and the empty timeline table before a game is read.
bool TimeLine_Load(const ChunkReader& chunk);
bool AnimCurve_Load(const ChunkReader& chunk);
bool Sequence_Load(const ChunkReader& chunk);
void TimeLine_Init();
