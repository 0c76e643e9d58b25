#pragma once
// The backgrounds chunk BGND: background entries with their page entries and, for tileset
// version 2, the tile grid and the tile frame table.
#include "GameDataWriter.h"

#include <string>
#include <vector>

namespace tools {

struct BackgroundDef
{
    bool present = true;
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    int pageEntry = -1; // index into the TPAG chunk's entries; -1: none
    int tilesetVersion = 2;
    int tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0;
    int framesPerTile = 1;
    int tileCount = 0;
    int64_t frameTime = 0;
    std::vector<uint32_t> frames; // tile count x frames per tile; empty: tile t shows image t
};

class BackgroundsChunk : public ChunkWriter
{
public:
    explicit BackgroundsChunk(std::vector<BackgroundDef> backgrounds) : m_backgrounds(std::move(backgrounds)) {}
    std::string Tag() const override { return "BGND"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<BackgroundDef> m_backgrounds;
};

} // namespace tools
