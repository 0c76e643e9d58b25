/*
 * Reads object definitions from JSON and writes them as a table of offsets followed by the
 * objects, each with its physics values and one event list per event type. Write links the nested
 * parts through labels, so every offset is written before the part it points to. Events without
 * code need named entries of their own: EmptyEventEntries lists those names, and Write looks the
 * same names up in the layout, which must know them by then.
 */
#include "ObjectsChunk.h"

#include "ProgramLayout.h"

namespace tools {

namespace {
// Valid types are 0 to 14. The reader's range check and the writer's loops both rest on this, so
// an event accepted from JSON finds a list.
constexpr int kEventTypes = 15;

// Both EmptyEventEntries and Write build the name here, since a difference between them would
// break the lookup. An unnamed object uses its index: object 3 with type 1 and subtype 0 gives
// "tql_Object_3_1_0".
std::string EmptyEventEntry(const ObjectDef& o, size_t index, const ObjectEventDef& ev)
{
    return "tql_Object_" + (o.name.empty() ? std::to_string(index) : o.name) + "_" + std::to_string(ev.type) + "_" +
           std::to_string(ev.subtype);
}
} // namespace

// Does not look at the layout kind; under LocalsFirst Write gives these events no action and never
// asks for the names.
std::vector<std::string> ObjectsChunk::EmptyEventEntries() const
{
    std::vector<std::string> names;
    for (size_t i = 0; i < m_objects.size(); ++i)
        if (m_objects[i].present)
            for (const ObjectEventDef& ev : m_objects[i].events)
                if (ev.code.empty())
                    names.push_back(EmptyEventEntry(m_objects[i], i, ev));
    return names;
}

void ObjectsChunk::Write(GameDataWriter& out) const
{
    const std::string p = "objt.";
    out.U32(static_cast<uint32_t>(m_objects.size()));
    for (size_t i = 0; i < m_objects.size(); ++i) {
        // An absent object keeps its slot with offset 0, so the objects after it keep their
        // indexes.
        if (m_objects[i].present)
            out.OffsetOf(p + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_objects.size(); ++i) {
        const ObjectDef& o = m_objects[i];
        if (!o.present)
            continue;
        // Root of the object's labels: for object 4, "objt.4" is the object, "objt.4.t3" its list
        // for type 3, and "objt.4.e0" and "objt.4.a0" its first event and that event's action.
        const std::string id = p + std::to_string(i);
        out.Define(id);
        out.TextRef(o.name);
        out.I32(o.sprite);
        out.U32(o.visible);
        out.U32(o.managed);
        out.U32(o.solid);
        out.I32(o.depth);
        out.U32(o.persistent);
        out.I32(o.parent);
        out.I32(o.mask);
        const ObjectPhysicsDef& ph = o.physics;
        out.U32(ph.enabled);
        out.U32(ph.sensor);
        out.I32(ph.shape);
        out.F32(ph.density);
        out.F32(ph.restitution);
        out.I32(ph.group);
        out.F32(ph.linearDamping);
        out.F32(ph.angularDamping);
        // The point count comes before the last three physics values, but the points themselves
        // come after them.
        out.U32(static_cast<uint32_t>(ph.points.size()));
        out.F32(ph.friction);
        out.U32(ph.awake);
        out.U32(ph.kinematic);
        for (const auto& [x, y] : ph.points) {
            out.F32(x);
            out.F32(y);
        }
        out.U32(kEventTypes);
        // All 15 lists are written, those without events as a bare count of 0.
        for (int t = 0; t < kEventTypes; ++t)
            out.OffsetOf(id + ".t" + std::to_string(t));
        for (int t = 0; t < kEventTypes; ++t) {
            out.Define(id + ".t" + std::to_string(t));
            // Holds positions in the object's whole event list, not within the type. That keeps
            // the ".e" and ".a" labels unique across types, which Define insists on, and keeps the
            // order of the description.
            std::vector<size_t> mine;
            for (size_t e = 0; e < o.events.size(); ++e)
                if (o.events[e].type == t)
                    mine.push_back(e);
            out.U32(static_cast<uint32_t>(mine.size()));
            for (size_t e : mine)
                out.OffsetOf(id + ".e" + std::to_string(e));
            for (size_t e : mine) {
                const ObjectEventDef& ev = o.events[e];
                out.Define(id + ".e" + std::to_string(e));
                out.I32(ev.subtype);
                // The compiler gives an event with no code an action all the same, running an entry of
                // 0 bytes; the older layout gives it none.
                if (ev.code.empty() && out.Layout().kind == VariableLayout::LocalsFirst) {
                    // The action count is 0, and the event ends here with no action offset or
                    // action block.
                    out.U32(0);
                    continue;
                }
                out.U32(1);
                // The action directly follows its own offset. For an event at 500 the count is at
                // 504, the offset at 508, the action at 512 and the code index at 544.
                out.OffsetOf(id + ".a" + std::to_string(e));
                out.Define(id + ".a" + std::to_string(e));
                for (int w = 0; w < 8; ++w)
                    out.U32(0);
                // byte 32: the code entry
                out.I32(out.Layout().CodeIndex(ev.code.empty() ? EmptyEventEntry(o, i, ev) : ev.code));
            }
        }
    }
}

namespace {

// The mere presence of the "physics" key turns physics on, even with an empty object. Keys left
// out keep the defaults of ObjectPhysicsDef.
ObjectPhysicsDef ReadPhysics(const JsonField& value)
{
    ObjectPhysicsDef ph;
    ph.enabled = true;
    for (const auto& [key, v] : value.Members({"sensor", "shape", "density", "restitution", "group", "linear_damping",
                                               "angular_damping", "friction", "awake", "kinematic", "points"})) {
        if (key == "sensor")
            ph.sensor = v.Bool();
        else if (key == "shape")
            ph.shape = static_cast<int>(v.Int(0, 2));
        else if (key == "density")
            ph.density = static_cast<float>(v.Number());
        else if (key == "restitution")
            ph.restitution = static_cast<float>(v.Number());
        else if (key == "group")
            ph.group = static_cast<int>(v.Int(-32768, 32767));
        else if (key == "linear_damping")
            ph.linearDamping = static_cast<float>(v.Number());
        else if (key == "angular_damping")
            ph.angularDamping = static_cast<float>(v.Number());
        else if (key == "friction")
            ph.friction = static_cast<float>(v.Number());
        else if (key == "awake")
            ph.awake = v.Bool();
        else if (key == "kinematic")
            ph.kinematic = v.Bool();
        else
            for (const JsonField& point : v.Array()) {
                // Members has refused unknown keys, so only "points" is left here. A key added to
                // the list above needs its own branch before this one.
                const std::vector<JsonField> xy = point.Array();
                // Fails on the point rather than on the whole list, so the message carries the
                // point's index.
                if (xy.size() != 2)
                    point.Fail("a point is [x, y]");
                ph.points.emplace_back(static_cast<float>(xy[0].Number()), static_cast<float>(xy[1].Number()));
            }
    }
    return ph;
}

} // namespace

std::unique_ptr<ChunkWriter> ReadObjectsChunk(const JsonField& value)
{
    std::vector<ObjectDef> objects;
    for (const JsonField& item : value.Array()) {
        ObjectDef o;
        // A null item makes an absent object, which still takes up an index.
        if (item.IsNull()) {
            o.present = false;
            objects.push_back(o);
            continue;
        }
        // Only keys that are given change the object; the rest keep the defaults of ObjectDef.
        for (const auto& [key, v] : item.Members({"name", "sprite", "visible", "managed", "solid", "depth",
                                                   "persistent", "parent", "mask", "physics", "events"})) {
            if (key == "name")
                o.name = v.String();
            else if (key == "sprite")
                o.sprite = static_cast<int>(v.Int(-1, 0x7fffffff));
            else if (key == "visible")
                o.visible = v.Bool();
            else if (key == "managed")
                o.managed = v.Bool();
            else if (key == "solid")
                o.solid = v.Bool();
            else if (key == "depth")
                o.depth = static_cast<int>(v.Int(INT32_MIN, INT32_MAX));
            else if (key == "persistent")
                o.persistent = v.Bool();
            else if (key == "parent")
                o.parent = static_cast<int>(v.Int(-1, INT32_MAX));
            else if (key == "mask")
                o.mask = static_cast<int>(v.Int(-1, INT32_MAX));
            else if (key == "physics")
                o.physics = ReadPhysics(v);
            else
                for (const JsonField& e : v.Array()) {
                    // "events" is the one key left for this branch. As with objects, a key missing
                    // from an event leaves its default.
                    ObjectEventDef ev;
                    for (const auto& [ek, evalue] : e.Members({"type", "subtype", "code"})) {
                        if (ek == "type")
                            ev.type = static_cast<int>(evalue.Int(0, kEventTypes - 1));
                        else if (ek == "subtype")
                            ev.subtype = static_cast<int>(evalue.Int(INT32_MIN, INT32_MAX));
                        else
                            ev.code = evalue.String();
                    }
                    o.events.push_back(ev);
                }
        }
        objects.push_back(std::move(o));
    }
    return std::make_unique<ObjectsChunk>(std::move(objects));
}

} // namespace tools
