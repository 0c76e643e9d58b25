#pragma once
// Asset tags: short texts attached to assets, read from the TAGS chunk and changed by scripts.
// Every tag text is interned once, so tag lists hold and compare pointers.

#include <cstdint>
#include <vector>

struct ChunkReader;

struct TagList
{
    std::vector<const char*> tags; // interned texts; no duplicates, no nulls
};

// The key of an asset: kind << 24 | (index & 0xFFFFFF).
inline uint32_t Tags_AssetKey(int32_t index, int32_t kind)
{
    return uint32_t(kind) << 24 | (uint32_t(index) & 0xFFFFFFu);
}

bool Tags_Load(const ChunkReader& chunk);
void Tags_Reset();
// Replaces each text by its interned text and packs the array; returns the new count.
int Tags_Intern(const char** texts, int count, bool add);
bool Tags_Add(int32_t index, int32_t kind, const char* const* texts, int count);
bool Tags_Remove(int32_t index, int32_t kind, const char* const* texts, int count);
bool Tags_Clear(int32_t index, int32_t kind);
bool Tags_HasTags(int32_t index, int32_t kind, const char* const* texts, int count, bool all);
const TagList* Tags_Find(int32_t index, int32_t kind);
// Indices of the assets (of a kind, or -1 for all) that carry any of the texts.
std::vector<int32_t> Tags_GetAssetIds(const char* const* texts, int kind, int count);
// Names of the assets that carry any of the texts.
std::vector<const char*> Tags_GetAssetNames(const char* const* texts, int count);
