/*
 * Writes the GEN8 payload as a fixed run of 32-bit words, numbered in the margin, followed by the
 * room order and, for version-2 data, a tail. Fields have no tags, so each must stay in its place,
 * and the zero words hold the positions of those after them.
 */
#include "HeaderChunk.h"

namespace tools {

void HeaderChunk::Write(GameDataWriter& out) const
{
    const GameHeader& h = m_header;
    if (h.bytecodeVersion < 15)
        throw ToolError("bytecode version " + std::to_string(h.bytecodeVersion) +
                        " asks for the older code layouts, which this builder does not write");
    // Points into m_header rather than at a copy, so the pointer stays good for the call.
    auto text = [](const std::optional<std::string>& value) { return value ? &*value : nullptr; };

    // Version 17 with debuggingOff 1 gives 0x1101.
    out.U32(h.debuggingOff | uint32_t(h.bytecodeVersion) << 8);  // word 0
    out.TextRefOrNone(text(h.name));                               // 1
    out.TextRefOrNone(text(h.config));                             // 2
    // Rooms are not looked at here; an unset value simply becomes the constant.
    out.U32(h.lastInstanceId.value_or(kDefaultLastInstanceId)); // 3
    out.U32(h.lastTileId);                                         // 4
    out.U32(h.gameId);                                             // 5
    for (int i = 6; i <= 9; ++i)
        out.U32(0);
    out.TextRefOrNone(text(h.projectName));                        // 10
    for (int32_t v : h.version)                                    // 11-14
        out.I32(v);
    out.U32(h.windowWidth);                                        // 15
    out.U32(h.windowHeight);                                       // 16
    out.U32(h.windowFlags);                                        // 17
    for (int i = 18; i <= 24; ++i)
        out.U32(0);
    out.TextRefOrNone(text(h.displayName));                        // 25
    out.U64(0);                                                    // 26-27
    out.U64(h.gameFlags);                                          // 28-29
    out.U32(0);                                                    // 30
    out.U32(h.debuggerPort);                                       // 31
    out.U32(static_cast<uint32_t>(h.roomOrder.size()));            // 32: the room order
    for (int32_t room : h.roomOrder)
        out.I32(room);
    // The tail moves with the room count: with one room the zeros are words 34-43 and the speed is
    // word 44.
    if (h.version[0] >= 2) {
        for (int i = 0; i < 10; ++i)
            out.U32(0);
        out.F32(h.gameSpeed);
    }
}

} // namespace tools
