/*
 * Reads the "paths" array of a game description into path definitions and writes them as an offset
 * table followed by the path records. The two passes in Write are tied together by labels: the
 * table asks for the offset of a label that the second pass defines. A path's array position is
 * its index, in the JSON as in the table.
 */
#include "PathsChunk.h"

namespace tools {

void PathsChunk::Write(GameDataWriter& out) const
{
    const std::string p = "path.";
    out.U32(static_cast<uint32_t>(m_paths.size()));
    // An absent path keeps its slot, so later indices don't shift: [a, null, b] gives an offset, 0
    // and an offset, under the labels path.0 and path.2.
    for (size_t i = 0; i < m_paths.size(); ++i) {
        if (m_paths[i].present)
            out.OffsetOf(p + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_paths.size(); ++i) {
        const PathDef& path = m_paths[i];
        if (!path.present)
            continue;
        // Has to be the same string as in the table above, built from the slot index and not from
        // a running count of present paths.
        out.Define(p + std::to_string(i));
        out.TextRef(path.name);
        out.I32(path.kind);
        out.U32(path.closed ? 1 : 0);
        out.I32(path.precision);
        out.U32(static_cast<uint32_t>(path.points.size()));
        for (const PathPointDef& point : path.points) {
            out.F32(point.x);
            out.F32(point.y);
            out.F32(point.speed);
        }
    }
}

std::unique_ptr<ChunkWriter> ReadPathsChunk(const JsonField& value)
{
    std::vector<PathDef> paths;
    for (const JsonField& item : value.Array()) {
        PathDef path;
        if (item.IsNull()) {
            path.present = false;
            paths.push_back(path);
            continue;
        }
        for (const auto& [key, v] : item.Members({"name", "kind", "closed", "precision", "points"})) {
            if (key == "name")
                path.name = v.String();
            else if (key == "kind")
                path.kind = static_cast<int>(v.Int(INT32_MIN, INT32_MAX));
            else if (key == "closed")
                path.closed = v.Bool();
            else if (key == "precision")
                path.precision = static_cast<int>(v.Int(INT32_MIN, INT32_MAX));
            else
                for (const JsonField& point : v.Array()) {
                    // A point needs all three numbers; the speed default in PathPointDef doesn't
                    // stand in for a missing third one.
                    const std::vector<JsonField> xys = point.Array();
                    if (xys.size() != 3)
                        point.Fail("expected [x, y, speed]");
                    path.points.push_back({static_cast<float>(xys[0].Number()), static_cast<float>(xys[1].Number()),
                                           static_cast<float>(xys[2].Number())});
                }
        }
        paths.push_back(std::move(path));
    }
    return std::make_unique<PathsChunk>(std::move(paths));
}

} // namespace tools
