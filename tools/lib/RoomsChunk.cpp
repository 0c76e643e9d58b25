#include "RoomsChunk.h"

#include "ProgramLayout.h"

#include <algorithm>

namespace tools {

namespace {

int CodeOrNone(GameDataWriter& out, const std::string& name)
{
    return name.empty() ? -1 : out.Layout().CodeIndex(name);
}

} // namespace

uint32_t RoomsChunk::LargestInstanceId() const
{
    uint32_t largest = 0;
    for (const RoomDef& room : m_rooms)
        for (const RoomInstanceDef& inst : room.instances)
            if (inst.id > 0)
                largest = std::max(largest, static_cast<uint32_t>(inst.id));
    return largest;
}

void RoomsChunk::Write(GameDataWriter& out) const
{
    const std::string p = "room.";
    out.U32(static_cast<uint32_t>(m_rooms.size()));
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        if (m_rooms[i].present)
            out.OffsetOf(p + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_rooms.size(); ++i) {
        const RoomDef& r = m_rooms[i];
        if (!r.present)
            continue;
        const std::string id = p + std::to_string(i);
        out.Define(id);
        out.TextRef(r.name);
        out.TextRef(r.caption);
        out.I32(r.width);
        out.I32(r.height);
        out.I32(r.speed);
        out.U32(r.persistent);
        out.U32(r.colour);
        out.U32(r.showColour);
        out.I32(CodeOrNone(out, r.creationCode));
        out.U32(r.flags);
        out.OffsetOf(id + ".backgrounds");
        out.OffsetOf(id + ".views");
        out.OffsetOf(id + ".instances");
        out.OffsetOf(id + ".tiles");
        for (int w = 0; w < 5; ++w)
            out.U32(0); // physics off and the four unread words
        out.F32(0.0f);
        out.F32(10.0f);
        out.F32(0.1f);
        out.U32(0); // layers
        out.U32(0); // sequences
        out.Define(id + ".backgrounds");
        out.U32(0);
        out.Define(id + ".views");
        out.U32(0);
        out.Define(id + ".tiles");
        out.U32(0);
        out.Define(id + ".instances");
        out.U32(static_cast<uint32_t>(r.instances.size()));
        for (size_t k = 0; k < r.instances.size(); ++k)
            out.OffsetOf(id + ".i" + std::to_string(k));
        for (size_t k = 0; k < r.instances.size(); ++k) {
            const RoomInstanceDef& e = r.instances[k];
            out.Define(id + ".i" + std::to_string(k));
            out.I32(e.x);
            out.I32(e.y);
            out.I32(e.object);
            out.I32(e.id);
            out.I32(CodeOrNone(out, e.creationCode));
            out.F32(e.xscale);
            out.F32(e.yscale);
            out.F32(e.imageSpeed);
            out.I32(e.imageIndex);
            out.U32(e.colour);
            out.F32(e.angle);
            out.I32(CodeOrNone(out, e.preCreateCode));
        }
    }
}

std::unique_ptr<ChunkWriter> ReadRoomsChunk(const JsonField& value)
{
    std::vector<RoomDef> rooms;
    for (const JsonField& item : value.Array()) {
        RoomDef r;
        if (item.IsNull()) {
            r.present = false;
            rooms.push_back(r);
            continue;
        }
        for (const auto& [key, v] : item.Members({"name", "caption", "width", "height", "speed", "persistent",
                                                   "creation_code", "instances"})) {
            if (key == "name")
                r.name = v.String();
            else if (key == "caption")
                r.caption = v.String();
            else if (key == "width")
                r.width = static_cast<int>(v.Int(0, INT32_MAX));
            else if (key == "height")
                r.height = static_cast<int>(v.Int(0, INT32_MAX));
            else if (key == "speed")
                r.speed = static_cast<int>(v.Int(0, INT32_MAX));
            else if (key == "persistent")
                r.persistent = v.Bool();
            else if (key == "creation_code")
                r.creationCode = v.String();
            else
                for (const JsonField& e : v.Array()) {
                    RoomInstanceDef d;
                    for (const auto& [ek, ev] : e.Members({"x", "y", "object", "id", "creation_code"})) {
                        if (ek == "x")
                            d.x = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "y")
                            d.y = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "object")
                            d.object = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "id")
                            d.id = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else
                            d.creationCode = ev.String();
                    }
                    r.instances.push_back(d);
                }
        }
        rooms.push_back(std::move(r));
    }
    return std::make_unique<RoomsChunk>(std::move(rooms));
}

} // namespace tools
