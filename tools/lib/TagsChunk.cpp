/*
 * Writes the asset tags as a list of distinct tag names followed by one record per asset, and
 * turns asset type names into their numbers. An asset's record refers to its tags by text again,
 * not by position in the first list.
 */
#include "TagsChunk.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tools {

int AssetKindFromName(const std::string& name)
{
    // The position in this list is the number returned, so the order is part of the format:
    // "script" gives 6.
    static constexpr std::array<std::string_view, 13> kNames = {
        "object", "sprite", "sound", "room", "background", "path", "script",
        "font", "timeline", "tileset", "shader", "sequence", "animcurve"};
    auto it = std::find(kNames.begin(), kNames.end(), name);
    return it == kNames.end() ? -1 : static_cast<int>(it - kNames.begin());
}

void TagsChunk::Write(GameDataWriter& out) const
{
    std::vector<std::string> names; // every tag once, in the order first met
    for (const AssetTags& asset : m_assets)
        for (const std::string& tag : asset.tags)
            if (std::find(names.begin(), names.end(), tag) == names.end())
                names.push_back(tag);

    out.U32(1); // layout version
    out.U32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names)
        out.TextRef(name);
    out.U32(static_cast<uint32_t>(m_assets.size()));
    for (size_t i = 0; i < m_assets.size(); ++i)
        out.OffsetOf("tags.asset." + std::to_string(i));
    for (size_t i = 0; i < m_assets.size(); ++i) {
        const AssetTags& asset = m_assets[i];
        out.Define("tags.asset." + std::to_string(i));
        // The kind fills the top 8 bits and the index the low 24: kind 1 with index 5 gives
        // 0x01000005.
        out.U32(uint32_t(asset.kind) << 24 | (uint32_t(asset.index) & 0xFFFFFF));
        out.U32(static_cast<uint32_t>(asset.tags.size()));
        for (const std::string& tag : asset.tags)
            out.TextRef(tag);
    }
}

} // namespace tools
