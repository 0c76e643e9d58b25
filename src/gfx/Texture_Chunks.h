#pragma once
// The readers of the texture chunks: texture groups, embedded images, the texture pages and
// their entries. The game data's second pass hands each its chunk.

struct ChunkReader;

bool TextureGroup_Load(const ChunkReader& chunk);
bool EmbeddedImage_Load(const ChunkReader& chunk);
bool TexturePages_Load(const ChunkReader& chunk);
bool TexturePageEntries_Load(const ChunkReader& chunk);
