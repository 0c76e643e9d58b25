#pragma once
// The filter and effect descriptions that layer effects are made from.

struct ChunkReader;

// The FEDS chunk's reader.
bool FilterEffect_Load(const ChunkReader& chunk);
