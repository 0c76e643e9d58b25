#pragma once
// The asset tags chunk TAGS.
#include "GameDataWriter.h"

namespace tools {

struct AssetTags
{
    int kind = 0;  // asset type number (0 object type, 1 sprite, ... 6 script, ...)
    int index = 0; // the asset's index in its table
    std::vector<std::string> tags;
};

class TagsChunk : public ChunkWriter
{
public:
    explicit TagsChunk(std::vector<AssetTags> assets) : m_assets(std::move(assets)) {}
    std::string Tag() const override { return "TAGS"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<AssetTags> m_assets;
};

// Asset type number of a name ("object", "sprite", ... "animcurve"); -1 when unknown.
int AssetKindFromName(const std::string& name);

} // namespace tools
