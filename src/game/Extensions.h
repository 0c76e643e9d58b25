#pragma once
// Native extensions: the functions of the game's extension packages.

struct ChunkReader;

// The EXTN chunk's reader.
bool Extension_Load(const ChunkReader& chunk);
