#pragma once

// The audio system's chunk readers.
struct ChunkReader;

// The SOND and AGRP chunks' readers, and the sounds of an audio group read from AUDO (the main
// group, 0) or from the group's own file.
bool Audio_Load(const ChunkReader& chunk);
bool AudioGroup_Load(const ChunkReader& chunk);
bool Audio_WAVs(const ChunkReader& chunk, int audioGroup);
