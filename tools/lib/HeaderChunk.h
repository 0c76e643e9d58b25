#pragma once
// The header chunk GEN8: the game-wide facts the runner reads before anything else.
#include "GameDataWriter.h"

#include <optional>

namespace tools {

constexpr uint32_t kDefaultLastInstanceId = 100000;

struct GameHeader
{
    // Byte 0 of the first word: any bit set turns debugging off (no debugger server, no
    // profiler); debug_mode reads bit 0 alone. Tests keep the default so that nothing listens.
    uint8_t debuggingOff = 1;
    uint8_t bytecodeVersion = 17; // 15 or later: the code layouts this builder writes
    std::optional<std::string> name = "Game";
    std::optional<std::string> config;       // none: the runner reports "Default"
    // None: the largest instance id placed in any room, or 100000 when none is larger, so that
    // new instances never take a placed instance's id.
    std::optional<uint32_t> lastInstanceId;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::optional<std::string> projectName = "Game";
    int32_t version[4] = {2, 0, 0, 0};       // major (2 or more: version-2 data), minor, release, build
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t windowFlags = 2;
    std::optional<std::string> displayName = "Game";
    uint64_t gameFlags = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float gameSpeed = 60.0f;                 // written for version-2 data only
};

class HeaderChunk : public ChunkWriter
{
public:
    explicit HeaderChunk(GameHeader header) : m_header(std::move(header)) {}
    std::string Tag() const override { return "GEN8"; }
    void Write(GameDataWriter& out) const override;

private:
    GameHeader m_header;
};

} // namespace tools
