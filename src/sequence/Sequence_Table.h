#pragma once

#include <cstdint>

struct ChunkReader;
// The sequence table: what shutdown asks of it.

void Sequence_FreeAll();

// The ACRV and SEQN chunks' readers.
bool AnimCurve_Load(const ChunkReader& chunk);
bool Sequence_Load(const ChunkReader& chunk);
