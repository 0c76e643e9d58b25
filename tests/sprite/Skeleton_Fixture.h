#pragma once
// The hand-written skeleton of tests/sprite/fixtures ("hero": bones root and arm, a rotated region
// on arm, a clipping slot, a weighted mesh, an additive region and a bounding box) and its 64 x 64
// page: the arm's rotated picture (8 x 16 at the origin) red, the cape's square green, the glow's
// square blue, everything else transparent.
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "SpritesChunk.h"

#include <string>
#include <vector>

inline std::string SkeletonFixtureText(const char* name)
{
    return ReadWholeFile(TestsSourceDir() / "sprite" / "fixtures" / name);
}

inline std::vector<uint8_t> SkeletonPagePng()
{
    PngSpec png;
    png.width = png.height = 64;
    png.colourType = 6;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t rgba[4] = {0, 0, 0, 0};
            if (x < 8 && y < 16)
                rgba[0] = rgba[3] = 255;
            else if (x >= 16 && x < 32 && y < 16)
                rgba[1] = rgba[3] = 255;
            else if (x >= 32 && x < 44 && y < 12)
                rgba[2] = rgba[3] = 255;
            for (uint8_t c : rgba)
                png.samples.push_back(c);
        }
    return EncodePng(png);
}

// A skeleton sprite entry holding the fixture (or the given texts) as the sub-version writes it.
inline tools::SpriteSpec SkeletonSpriteSpec(int subVersion, const std::string& json, const std::string& atlas,
                                            std::vector<tools::SkeletonPage> pages)
{
    tools::SpriteSpec s;
    s.name = "spr_hero";
    s.width = s.height = 64;
    s.kind = 2;
    s.playbackSpeed = 30;
    s.skeletonPayload = tools::SkeletonPayload(subVersion, json, atlas, pages);
    return s;
}

// A skeleton JSON text whose stored (scrambled) form ends in text and its zero byte, while its
// de-scrambled form has no zero byte from there on: once the payload is de-scrambled where it
// lies, that text would run on past the JSON's end. Its length is a multiple of 4, so that
// nothing pads a payload it ends.
inline std::string SkeletonJsonStoringText(const std::string& text)
{
    const std::string head = "{\"skeleton\":";
    for (size_t length = (head.size() + text.size() + 4) / 4 * 4;; length += 4) {
        std::vector<uint8_t> key(length, 0);
        tools::ScrambleSkeletonText(key.data(), key.size());
        const size_t at = length - text.size() - 1;
        std::string json = head + std::string(at - head.size(), ' ');
        bool runsOn = key[length - 1] != 0;
        for (size_t i = 0; i < text.size(); ++i) {
            json += char(uint8_t(text[i]) ^ key[at + i]);
            runsOn = runsOn && json.back() != 0;
        }
        json += char(key[length - 1]);
        if (runsOn)
            return json;
    }
}
