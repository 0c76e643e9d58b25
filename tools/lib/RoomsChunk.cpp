/*
 * Reads the "rooms" value of a game description into room definitions and writes them as nested
 * lists of records. Nearly every list has the same shape: a count, one offset per record, then the
 * records, with labels joining each offset to the place defined later. Labels grow from the room's
 * index ("room.2", then "room.2.views"), which keeps those of different rooms apart. Names of code
 * entries become indices through the program layout, so that layout must be complete before Write
 * runs. Two queries report on the stored instances without writing anything.
 */
#include "RoomsChunk.h"

#include "ProgramLayout.h"

#include <algorithm>

namespace tools {

namespace {

// No name gives -1. A name that is given must exist, as CodeIndex raises ToolError for an unknown
// one.
int CodeOrNone(GameDataWriter& out, const std::string& name)
{
    return name.empty() ? -1 : out.Layout().CodeIndex(name);
}

// Writes one list of placed assets; a layer's sprites and sequences share this record form. An
// empty list still defines its label and writes a count of 0, because the caller has already
// written an offset to it.
void WriteAssets(GameDataWriter& out, const std::string& label, const std::vector<LayerAssetDef>& assets)
{
    out.Define(label);
    out.U32(static_cast<uint32_t>(assets.size()));
    for (size_t k = 0; k < assets.size(); ++k)
        out.OffsetOf(label + "." + std::to_string(k));
    for (size_t k = 0; k < assets.size(); ++k) {
        const LayerAssetDef& a = assets[k];
        out.Define(label + "." + std::to_string(k));
        out.TextRef(a.name);
        out.I32(a.index);
        out.I32(a.x);
        out.I32(a.y);
        out.F32(a.xscale);
        out.F32(a.yscale);
        out.U32(a.colour);
        out.F32(a.speed);
        out.I32(a.speedType);
        out.F32(a.imageIndex);
        out.F32(a.angle);
    }
}

// Writes a room's layer list: a common head per layer, then a part that depends on its type. The
// caller must skip this for a room without layers, in step with the 0 it writes as the offset.
void WriteLayers(GameDataWriter& out, const std::string& room, const std::vector<RoomLayerDef>& layers)
{
    out.Define(room + ".layers");
    out.U32(static_cast<uint32_t>(layers.size()));
    for (size_t k = 0; k < layers.size(); ++k)
        out.OffsetOf(room + ".layer" + std::to_string(k));
    for (size_t k = 0; k < layers.size(); ++k) {
        const RoomLayerDef& l = layers[k];
        const std::string id = room + ".layer" + std::to_string(k);
        out.Define(id);
        out.TextRef(l.name);
        out.I32(l.id);
        out.I32(l.type);
        out.I32(l.depth);
        out.F32(l.x);
        out.F32(l.y);
        out.F32(l.hspeed);
        out.F32(l.vspeed);
        out.U32(l.visible);
        out.U32(l.effectEnabled);
        // An empty effect name goes out as a 0 word instead of a text reference. Property names
        // below do the same, but a property's value is written as a reference even when empty.
        if (l.effectName.empty())
            out.U32(0);
        else
            out.TextRef(l.effectName);
        out.U32(static_cast<uint32_t>(l.properties.size()));
        for (const LayerEffectPropertyDef& p : l.properties) {
            out.I32(p.kind);
            if (p.name.empty())
                out.U32(0);
            else
                out.TextRef(p.name);
            out.TextRef(p.value);
        }
        // The type word written above tells which of these parts follows. Another type adds
        // nothing, so its layer ends with the properties.
        switch (l.type) {
        case 1: {
            const LayerBackgroundDef& b = l.background;
            out.U32(b.visible);
            out.U32(b.foreground);
            out.I32(b.sprite);
            out.U32(b.htiled);
            out.U32(b.vtiled);
            out.U32(b.stretch);
            out.U32(b.colour);
            out.F32(b.imageIndex);
            out.F32(b.imageSpeed);
            out.I32(b.speedType);
            break;
        }
        // The ids stand directly after their count, without an offset table.
        case 2:
            out.U32(static_cast<uint32_t>(l.instances.size()));
            for (int i : l.instances)
                out.I32(i);
            break;
        case 3:
            // The three offsets come first and then the lists in the same order; each list is
            // defined even when it is empty.
            out.OffsetOf(id + ".tiles");
            out.OffsetOf(id + ".sprites");
            out.OffsetOf(id + ".sequences");
            out.Define(id + ".tiles");
            out.U32(static_cast<uint32_t>(l.tiles.size()));
            for (size_t t = 0; t < l.tiles.size(); ++t)
                out.OffsetOf(id + ".tile" + std::to_string(t));
            for (size_t t = 0; t < l.tiles.size(); ++t) {
                const LayerTileDef& d = l.tiles[t];
                out.Define(id + ".tile" + std::to_string(t));
                // The order in the braces is the order in the file. Scales and colour are written
                // apart because this loop puts out signed integers only.
                for (int w : {d.x, d.y, d.sprite, d.sourceLeft, d.sourceTop, d.width, d.height, d.depth, d.id})
                    out.I32(w);
                out.F32(d.xscale);
                out.F32(d.yscale);
                out.U32(d.colour);
            }
            WriteAssets(out, id + ".sprites", l.sprites);
            WriteAssets(out, id + ".sequences", l.sequences);
            break;
        case 4:
            // No cell count is written, only the width and height. The cells must therefore number
            // width times height, 300 for a map of 20 by 15, or whatever follows is displaced.
            out.I32(l.tileset);
            out.I32(l.tilemapWidth);
            out.I32(l.tilemapHeight);
            for (uint32_t c : l.cells)
                out.U32(c);
            break;
        default:
            break;
        }
    }
}

} // namespace

// Gives 0 when no instance has a positive id. The test has to precede the cast: -1 as unsigned is
// 4294967295 and would win over every real id.
uint32_t RoomsChunk::LargestInstanceId() const
{
    uint32_t largest = 0;
    for (const RoomDef& room : m_rooms)
        for (const RoomInstanceDef& inst : room.instances)
            if (inst.id > 0)
                largest = std::max(largest, static_cast<uint32_t>(inst.id));
    return largest;
}

// Lists names in room order, then instance order, with repeats kept. An id of 0 counts here,
// unlike in LargestInstanceId, and pre-create code alone doesn't put an instance on the list.
std::vector<std::string> RoomsChunk::CreationCodeInstanceNames() const
{
    std::vector<std::string> names;
    for (const RoomDef& room : m_rooms)
        for (const RoomInstanceDef& inst : room.instances)
            if (room.present && inst.id >= 0 && !inst.creationCode.empty())
                names.push_back(inst.name);
    return names;
}

void RoomsChunk::Write(GameDataWriter& out) const
{
    const std::string p = "room.";
    out.U32(static_cast<uint32_t>(m_rooms.size()));
    // An absent room keeps its slot with offset 0, so a room's index stays its position in
    // m_rooms.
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
        // Prefix for all labels of this room. Record labels end in a letter and a number, such as
        // "room.2.b0", and so can't clash with list labels such as "room.2.backgrounds".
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
        // The entry level: 2 reads the layer list, 3 the sequence list too.
        const uint32_t level = !r.sequences.empty() ? 3u : !r.layers.empty() ? 2u : 0u;
        // The level sits in the upper half of the flag word. Flags that already have something
        // there are written as they are; otherwise level 3 with flags 1 gives 0x30001.
        out.U32((r.flags >> 16) != 0 ? r.flags : (r.flags | level << 16));
        // These four lists are present in every room, if only as a count of 0. Their data follows
        // in another order, tiles before instances, which is fine because labels and not positions
        // connect them.
        out.OffsetOf(id + ".backgrounds");
        out.OffsetOf(id + ".views");
        out.OffsetOf(id + ".instances");
        out.OffsetOf(id + ".tiles");
        out.U32(r.physics);
        for (int w = 0; w < 4; ++w)
            out.U32(0); // unread
        out.F32(r.gravityX);
        out.F32(r.gravityY);
        out.F32(r.pixelsToMetres);
        // Layers and sequences are optional, with 0 for none. The conditions must match those
        // around the definitions below, or an offset would refer to a label that is never defined.
        if (r.layers.empty())
            out.U32(0);
        else
            out.OffsetOf(id + ".layers");
        if (r.sequences.empty())
            out.U32(0);
        else
            out.OffsetOf(id + ".sequences");
        out.Define(id + ".backgrounds");
        out.U32(static_cast<uint32_t>(r.backgrounds.size()));
        for (size_t k = 0; k < r.backgrounds.size(); ++k)
            out.OffsetOf(id + ".b" + std::to_string(k));
        for (size_t k = 0; k < r.backgrounds.size(); ++k) {
            const RoomBackgroundDef& b = r.backgrounds[k];
            out.Define(id + ".b" + std::to_string(k));
            // The casts give the braced list a single element type, which it needs to compile;
            // each flag becomes a full word of 0 or 1. Reordering the list changes the file.
            for (int w : {int(b.visible), int(b.foreground), b.background, b.x, b.y, int(b.htiled), int(b.vtiled),
                          b.hspeed, b.vspeed, int(b.stretch)})
                out.I32(w);
        }
        out.Define(id + ".views");
        out.U32(static_cast<uint32_t>(r.views.size()));
        for (size_t k = 0; k < r.views.size(); ++k)
            out.OffsetOf(id + ".v" + std::to_string(k));
        for (size_t k = 0; k < r.views.size(); ++k) {
            const RoomViewDef& v = r.views[k];
            out.Define(id + ".v" + std::to_string(k));
            // Fourteen words per view, in file order.
            for (int w : {int(v.visible), v.x, v.y, v.width, v.height, v.portX, v.portY, v.portWidth, v.portHeight,
                          v.borderX, v.borderY, v.hspeed, v.vspeed, v.object})
                out.I32(w);
        }
        // The layer list goes between the views and the optional sequences; WriteLayers defines
        // the ".layers" label promised above.
        if (!r.layers.empty())
            WriteLayers(out, id, r.layers);
        if (!r.sequences.empty()) {
            // Plain indices after the count, with no records or offsets of their own.
            out.Define(id + ".sequences");
            out.U32(static_cast<uint32_t>(r.sequences.size()));
            for (int32_t index : r.sequences)
                out.I32(index);
        }
        out.Define(id + ".tiles");
        out.U32(static_cast<uint32_t>(r.tiles.size()));
        for (size_t k = 0; k < r.tiles.size(); ++k)
            out.OffsetOf(id + ".t" + std::to_string(k));
        for (size_t k = 0; k < r.tiles.size(); ++k) {
            const RoomTileDef& t = r.tiles[k];
            out.Define(id + ".t" + std::to_string(k));
            // Nine integer words, followed by two floats and the colour, the same split as for the
            // tiles of a layer.
            for (int w : {t.x, t.y, t.background, t.sourceX, t.sourceY, t.width, t.height, t.depth, t.id})
                out.I32(w);
            out.F32(t.xscale);
            out.F32(t.yscale);
            out.U32(t.colour);
        }
        // The instance records come last in the room, so the next present room's record starts
        // after them.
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
            // Written as a code index, or -1 for an instance without creation code; the pre-create
            // code at the end of the record follows the same rule.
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

// Builds the room list from a JSON array. The keys cover just part of a room: views, tiles,
// backgrounds, layers and flags aren't read here and keep what RoomDef starts with.
std::unique_ptr<ChunkWriter> ReadRoomsChunk(const JsonField& value)
{
    std::vector<RoomDef> rooms;
    for (const JsonField& item : value.Array()) {
        RoomDef r;
        // A null element still adds a room, marked absent, so the rooms after it keep their
        // indices.
        if (item.IsNull()) {
            r.present = false;
            rooms.push_back(r);
            continue;
        }
        // Each key except "instances" has its own test, and the last branch takes that one. A key
        // added to this list needs a test before that branch, or its value would be read as an
        // instance array.
        for (const auto& [key, v] : item.Members({"name", "caption", "width", "height", "speed", "persistent",
                                                   "creation_code", "physics", "gravity_x", "gravity_y",
                                                   "pixels_to_metres", "instances", "sequences"})) {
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
            else if (key == "physics")
                r.physics = v.Bool();
            else if (key == "gravity_x")
                r.gravityX = static_cast<float>(v.Number());
            else if (key == "gravity_y")
                r.gravityY = static_cast<float>(v.Number());
            else if (key == "pixels_to_metres")
                r.pixelsToMetres = static_cast<float>(v.Number());
            else if (key == "sequences")
                for (const JsonField& index : v.Array())
                    r.sequences.push_back(static_cast<int32_t>(index.Int(INT32_MIN, INT32_MAX)));
            else
                for (const JsonField& e : v.Array()) {
                    // A fresh definition for each element, so a key left out falls back to the
                    // default and not to the previous instance's value.
                    RoomInstanceDef d;
                    // The last branch here stands for "creation_code". Colour, image speed, image
                    // index and pre-create code have no key and keep their defaults.
                    for (const auto& [ek, ev] : e.Members({"x", "y", "object", "id", "xscale", "yscale", "angle",
                                                           "creation_code", "name"})) {
                        if (ek == "x")
                            d.x = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "y")
                            d.y = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "object")
                            d.object = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "id")
                            d.id = static_cast<int>(ev.Int(INT32_MIN, INT32_MAX));
                        else if (ek == "xscale")
                            d.xscale = static_cast<float>(ev.Number());
                        else if (ek == "yscale")
                            d.yscale = static_cast<float>(ev.Number());
                        else if (ek == "angle")
                            d.angle = static_cast<float>(ev.Number());
                        else if (ek == "name")
                            d.name = ev.String();
                        else
                            d.creationCode = ev.String();
                    }
                    r.instances.push_back(d);
                }
        }
        // Moved, since the instance list can be long and r isn't used again in this pass.
        rooms.push_back(std::move(r));
    }
    return std::make_unique<RoomsChunk>(std::move(rooms));
}

} // namespace tools
