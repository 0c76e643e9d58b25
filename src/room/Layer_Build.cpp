// Building a room's layers: from the ROOM entry's layer records, as a copy of the template when
// a room starts, and from a saved game.
#include "room/Layer.h"
#include "room/Room_Layers.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "data/Saved_Values.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "game/Room.h"
#include "vm/Builtin_Args.h"
#include "vm/Number_Text.h"
#include "vm/ZqObjectBase.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- the layer records of a ROOM entry ----

// Every offset, count and payload is checked against the image before the layer is built, so a
// refused record leaves nothing behind.
struct RecordReader
{
    // Offsets handed to the methods count from the start of the image at chunk.base, not from the
    // record being read. The reader only borrows the chunk, so it must not outlive it.
    const ChunkReader& chunk;

    // Subtracting from fileSize instead of adding offset and length means a huge length cannot
    // wrap round and pass. With fileSize 100, offset 96 and length 4 fit, offset 97 and length 4
    // do not, and offset 100 fits only with length 0.
    bool Fits(uint64_t offset, uint64_t length) const { return offset <= chunk.fileSize && length <= chunk.fileSize - offset; }
    bool Need(uint64_t offset, uint64_t length, const char* what) const
    {
        return Fits(offset, length) || chunk.Fail(size_t(offset), "%s does not fit in the file", what);
    }
    // Reads without a check of its own, so a Need or List call must already have covered these
    // four bytes.
    uint32_t U32(uint64_t offset) const { return ReadU32LE(chunk.base + offset); }
    // A list: count at offset, then that many words; 0 is an empty list.
    bool List(uint32_t offset, uint32_t& count, const char* what) const
    {
        // Callers reuse one count for several lists, so it is cleared before the early return; an
        // absent list then gives their loops nothing to walk.
        count = 0;
        if (offset == 0)
            return true;
        if (!Need(offset, 4, what))
            return false;
        count = U32(offset);
        // The count is widened before the multiplication. A count of 0x40000000 would give 0 in 32
        // bits and pass, whereas here it asks for 4 GB.
        return Need(uint64_t(offset) + 4, uint64_t(count) * 4, what);
    }
    bool Text(uint32_t offset, const char*& out, const char* what) const { return chunk.Text(offset, out, what); }
    // Every entry of a list of records of a size fits.
    bool Records(uint32_t list, size_t size, const char* what) const
    {
        uint32_t count = 0;
        if (!List(list, count, what))
            return false;
        // The list holds image offsets, not the records themselves, so each word is followed and
        // the record it points at is checked for the full size.
        for (uint32_t i = 0; i < count; ++i)
            if (!Need(U32(uint64_t(list) + 4 + 4 * uint64_t(i)), size, what))
                return false;
        return true;
    }
    bool NamedRecords(uint32_t list, const char* what) const
    {
        // 44 bytes is what BuildLayer reads of a sprite or sequence record, whose last word lies
        // at 40. This check has to come first, because the loop below reads each record's first
        // word, its name offset.
        if (!Records(list, 44, what))
            return false;
        uint32_t count = 0;
        // Records has already accepted this list, so the call only fetches the count again.
        List(list, count, what);
        const char* name = nullptr;
        for (uint32_t i = 0; i < count; ++i)
            if (!Text(U32(U32(uint64_t(list) + 4 + 4 * uint64_t(i))), name, what))
                return false;
        return true;
    }
};

// Mirrors the reads of BuildLayer and BuildEffectParams, which ignore the results of their own
// Text and List calls. A field read there needs a matching check here. A record is a 48-byte head,
// 12 bytes for each effect property, then a payload whose shape depends on the word at 8.
bool CheckLayerRecord(const RecordReader& r, uint32_t at)
{
    const char* text = nullptr;
    // The order matters: the name offsets at 0 and 40 may be read only once the 48-byte head is
    // known to fit.
    if (!r.Need(at, 48, "layer record") || !r.Text(r.U32(at), text, "layer name") ||
        !r.Text(r.U32(at + 40), text, "layer effect name"))
        return false;
    const uint32_t properties = r.U32(at + 44);
    if (!r.Need(uint64_t(at) + 48, uint64_t(properties) * 12, "layer effect properties"))
        return false;
    for (uint32_t i = 0; i < properties; ++i) {
        const uint64_t p = uint64_t(at) + 48 + 12 * uint64_t(i);
        if (!r.Text(r.U32(p + 4), text, "effect property name") || !r.Text(r.U32(p + 8), text, "effect property value"))
            return false;
    }
    // The payload begins after the last property, so its place varies: with two properties it is
    // at + 48 + 24, or at + 72.
    const uint64_t payload = uint64_t(at) + 48 + 12 * uint64_t(properties);
    switch (r.U32(at + 8)) {
    case 1: return r.Need(payload, 40, "background layer");
    case 2: {
        if (!r.Need(payload, 4, "instance layer"))
            return false;
        // The payload is a count followed by that many instance ids, so three instances take 4 +
        // 12 bytes.
        return r.Need(payload + 4, uint64_t(r.U32(payload)) * 4, "instance layer");
    }
    // Three list offsets, any of which may be 0 for an empty list. Tile records are 48 bytes and
    // have no name to check; sprite and sequence records start with one.
    case 3:
        return r.Need(payload, 12, "asset layer") && r.Records(r.U32(payload), 48, "asset tile list") &&
               r.NamedRecords(r.U32(payload + 4), "asset sprite list") &&
               r.NamedRecords(r.U32(payload + 8), "asset sequence list");
    case 4: {
        if (!r.Need(payload, 12, "tilemap layer"))
            return false;
        const int32_t w = int32_t(r.U32(payload + 4)), h = int32_t(r.U32(payload + 8));
        // A negative background index means BuildLayer adds no tilemap, so neither the dimensions
        // nor the cells matter.
        if (int32_t(r.U32(payload)) < 0)
            return true;
        if (w < 0 || h < 0)
            return r.chunk.Fail(size_t(payload), "tilemap layer of %d x %d cells", w, h);
        // Both sides are known not to be negative here, so the casts keep their values. A 20 x 15
        // map needs 1200 bytes, and even two sides of 2^31 - 1 give a byte count that fits in 64
        // bits.
        return r.Need(payload + 12, uint64_t(w) * uint64_t(h) * 4, "tilemap cells");
    }
    // Other kinds have no payload that is read, so the head and the properties are all there is to
    // check. Such a layer is still built, without elements.
    default: return true;
    }
}

// Splits a packed colour: the low 24 bits are the blend and the top byte is the alpha. 0x80FF0000
// gives blend 0xFF0000 and alpha 128 / 255, about 0.5.
void SetColour(int32_t& blend, float& alpha, uint32_t colour)
{
    blend = int32_t(colour & 0xFFFFFF);
    alpha = float(colour >> 24) / 255.0f;
}

void AddLoaded(CRoom* room, CLayer* layer, CLayerElement* e)
{
    // The records carry no element ids, so one is drawn from the global counter, before the
    // insertion that enters the element in the room's maps.
    e->m_id = g_ElementIdCounter++;
    LayerInsertElement(room, layer, e, false);
}

float EffectNumber(const char* text)
{
    // Only a minus sign directly followed by a digit takes this path: "-5" does, "-.5" goes
    // through the string conversion below. The cast is needed because isdigit is undefined for
    // negative char values.
    if (text[0] == '-' && std::isdigit(static_cast<unsigned char>(text[1]))) {
        double d = 0.0;
        const char* end = nullptr;
        ParseDecimalPrefix(text, &d, &end);
        return float(d);
    }
    RValue v;
    RValue_SetUndefined(&v);
    RValue_SetString(&v, text);
    double d = 0.0;
    // The conversion may throw, and the string value has to be freed on that path too before the
    // exception travels on.
    try {
        d = ZqGR(&v, 0);
    } catch (...) {
        RValue_Free(&v);
        throw;
    }
    RValue_Free(&v);
    return float(d);
}

// The properties taken are the named ones of kind 0 to 2 whose value names no image file. Each
// distinct name gets one parameter, in order of first appearance; every property of that name
// adds its values to it.
LayerEffectParams* BuildEffectParams(const RecordReader& r, uint32_t at)
{
    const char* effectName = nullptr;
    r.Text(r.U32(at + 40), effectName, "layer effect name");
    // The block has to start zeroed, since params is left untouched when no property is taken.
    auto* params = static_cast<LayerEffectParams*>(MM_ALLOC(sizeof(LayerEffectParams), true));
    params->effectName = MM_CopyText(effectName);
    // The default for an effect; BuildLayer turns it off afterwards for layers of kind 6.
    params->affectsSingleLayer = true;
    struct Taken
    {
        int32_t kind;
        uint32_t name;
        const char* value;
    };
    // Two passes are made: the first collects the usable properties and their names, so that the
    // parameter array can be allocated once at its final size, and the second fills it.
    std::vector<Taken> taken;
    std::vector<uint32_t> names;
    const uint32_t count = r.U32(at + 44);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t p = uint64_t(at) + 48 + 12 * uint64_t(i);
        const int32_t kind = int32_t(r.U32(p));
        const uint32_t name = r.U32(p + 4);
        const char* value = nullptr;
        r.Text(r.U32(p + 8), value, "effect property value");
        // The name is tested as an offset, 0 meaning none. The image endings are matched anywhere
        // in the value and in lower case only, so "a.png.bak" is skipped while "A.PNG" is kept.
        if (kind < 0 || kind > 2 || name == 0 || !value || std::strstr(value, ".png") || std::strstr(value, ".jpg"))
            continue;
        taken.push_back(Taken{kind, name, value});
        bool seen = false;
        // Names are compared by their offset in the image, not by their characters.
        for (uint32_t n : names)
            seen = seen || n == name;
        if (!seen)
            names.push_back(name);
    }
    params->count = int32_t(names.size());
    if (!names.empty())
        params->params = static_cast<LayerEffectParam*>(MM_ALLOC(sizeof(LayerEffectParam) * names.size(), true));
    for (const Taken& t : taken) {
        size_t slot = 0;
        // The search needs no bound, because each taken property had its name put in the list by
        // the first pass.
        while (names[slot] != t.name)
            ++slot;
        LayerEffectParam& p = params->params[slot];
        // Kind 2 makes a parameter of type 4, whose values are text pointers; kinds 0 and 1 make
        // type 1, whose values are floats.
        const int32_t type = t.kind == 2 ? 4 : 1;
        // A null name marks a slot not yet used, which is why the array must start zeroed. The
        // first property to reach the slot fixes its type for the later ones.
        if (!p.name) {
            const char* text = nullptr;
            r.Text(t.name, text, "effect property name");
            p.name = MM_CopyText(text);
            p.type = type;
        } else if (p.type != type) {
            // A text value cannot join a parameter of numbers, nor a number one of texts.
            continue;
        }
        // A kind 1 property adds four floats, the others one value. A kind 0 and then a kind 1
        // property of the same name give a count of 5, with the second writing from index 1.
        const int32_t add = t.kind == 1 ? 4 : 1;
        const int32_t first = p.count;
        p.count += add;
        // The block may move as it grows, so the pointer to the new values is worked out only
        // after this call. The size of a value depends on the type, which is fixed for the slot by
        // now.
        p.values = MM_REALLOC(p.values, (type == 4 ? sizeof(char*) : sizeof(float)) * size_t(p.count));
        if (t.kind == 2) {
            static_cast<char**>(p.values)[first] = MM_CopyText(t.value);
            continue;
        }
        float* values = static_cast<float*>(p.values) + first;
        // Growing the block leaves the new part unset. These zeros are what remains of a kind 1
        // value that does not start with '#'.
        for (int32_t k = 0; k < add; ++k)
            values[k] = 0.0f;
        if (t.kind == 0) {
            values[0] = EffectNumber(t.value);
        } else if (t.value[0] == '#') {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%s", t.value + 1);
            int64_t n = 0;
            const char* end = nullptr;
            ParseIntegerPrefix(hex, 16, &n, &end);
            // The lowest byte comes first. "#FF8000FF" becomes 0xFF8000FF and yields 1.0, 0.0,
            // about 0.5 and 1.0.
            for (int32_t k = 0; k < 4; ++k)
                values[k] = float((uint64_t(n) >> (8 * k)) & 0xFF) / 255.0f;
        }
    }
    return params;
}

// Expects a record that CheckLayerRecord has accepted, and therefore has no way to fail part way
// through on a bad offset.
void BuildLayer(CRoom* room, const RecordReader& r, uint32_t at)
{
    CLayer* layer = NewLayer();
    const char* name = nullptr;
    r.Text(r.U32(at), name, "layer name");
    // The pointer from Text is stored without a copy, and the cast only satisfies the field's
    // type. BuildRoomLayers later tells such names from allocated ones with IsInGameData.
    layer->m_pName = const_cast<char*>(name);
    layer->m_id = int32_t(r.U32(at + 4));
    layer->m_depth = int32_t(r.U32(at + 12));
    // These words hold the bit pattern of a float, not an integer to convert: 0x3F800000 is 1.0.
    layer->m_xoffset = FloatFromBits(r.U32(at + 16));
    layer->m_yoffset = FloatFromBits(r.U32(at + 20));
    layer->m_hspeed = FloatFromBits(r.U32(at + 24));
    layer->m_vspeed = FloatFromBits(r.U32(at + 28));
    layer->m_visible = r.U32(at + 32) != 0;
    layer->m_effectEnabled = layer->m_effectRequested = r.U32(at + 36) != 0;
    if (r.U32(at + 40) != 0)
        layer->m_pEffectParams = BuildEffectParams(r, at);
    // The layer joins the room first: elements enter the room's maps as they are added.
    InsertLayerByDepth(room, layer);
    // Must be the same sum as in CheckLayerRecord. The properties are skipped even when the effect
    // name is 0 and they were not read.
    const uint64_t payload = uint64_t(at) + 48 + 12 * uint64_t(r.U32(at + 44));
    auto word = [&](uint64_t k) { return r.U32(payload + 4 * k); };
    switch (r.U32(at + 8)) {
    case 1: {
        CLayerBackgroundElement* e = NewBackgroundElement();
        auto* d = static_cast<LayerBackgroundData*>(MM_ALLOC(sizeof(LayerBackgroundData), true));
        d->visible = word(0) != 0;
        d->foreground = word(1) != 0;
        d->spriteIndex = int32_t(word(2));
        d->htiled = word(3) != 0;
        d->vtiled = word(4) != 0;
        d->stretch = word(5) != 0;
        SetColour(d->blend, d->alpha, word(6));
        d->imageIndex = FloatFromBits(word(7));
        d->imageSpeed = FloatFromBits(word(8));
        d->speedType = int32_t(word(9));
        // The record's ten words hold no scale, so the background starts at its natural size. A
        // saved layer, in contrast, does store both scales.
        d->xscale = d->yscale = 1.0f;
        e->m_pBackground = d;
        // The element shares the layer's name pointer instead of holding a copy.
        e->m_pName = layer->m_pName;
        AddLoaded(room, layer, e);
        break;
    }
    case 2:
        // The ids begin at word 1, after the count, and elements join the layer in the order of
        // the record. Only the id is stored here; no instance is looked up.
        for (uint32_t i = 0, n = word(0); i < n; ++i) {
            CLayerInstanceElement* e = NewInstanceElement();
            e->m_instanceID = int32_t(word(1 + i));
            AddLoaded(room, layer, e);
        }
        break;
    case 3: {
        uint32_t count = 0;
        const uint32_t tiles = word(0), sprites = word(1), sequences = word(2);
        // List sets the count again on each call, to 0 for an absent list, so nothing carries over
        // from one of the three loops to the next.
        r.List(tiles, count, "asset tile list");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t t = r.U32(uint64_t(tiles) + 4 + 4 * uint64_t(i));
            CLayerTileElement* e = NewTileElement();
            // Positions are stored as signed integers. Without the cast to int32_t, 0xFFFFFFF0
            // would become about 4.29 billion instead of -16.
            e->m_x = float(int32_t(r.U32(t)));
            e->m_y = float(int32_t(r.U32(t + 4)));
            e->m_index = int32_t(r.U32(t + 8));
            e->m_xo = int32_t(r.U32(t + 12));
            e->m_yo = int32_t(r.U32(t + 16));
            e->m_w = int32_t(r.U32(t + 20));
            e->m_h = int32_t(r.U32(t + 24));
            // The scales follow at 36; the two words at 28 and 32 are passed over.
            e->m_xscale = FloatFromBits(r.U32(t + 36));
            e->m_yscale = FloatFromBits(r.U32(t + 40));
            SetColour(e->m_blend, e->m_alpha, r.U32(t + 44));
            e->m_visible = true;
            AddLoaded(room, layer, e);
        }
        r.List(sprites, count, "asset sprite list");
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t s = r.U32(uint64_t(sprites) + 4 + 4 * uint64_t(i));
            CLayerSpriteElement* e = NewSpriteElement();
            r.Text(r.U32(s), e->m_pName, "asset sprite name");
            e->m_spriteIndex = int32_t(r.U32(s + 4));
            e->m_x = float(int32_t(r.U32(s + 8)));
            e->m_y = float(int32_t(r.U32(s + 12)));
            e->m_imageScaleX = FloatFromBits(r.U32(s + 16));
            e->m_imageScaleY = FloatFromBits(r.U32(s + 20));
            SetColour(e->m_imageBlend, e->m_imageAlpha, r.U32(s + 24));
            e->m_imageSpeed = FloatFromBits(r.U32(s + 28));
            e->m_speedType = int32_t(r.U32(s + 32));
            // One stored frame sets both the image index and the sequence position, so the two
            // start in step.
            e->m_imageIndex = e->m_sequencePos = FloatFromBits(r.U32(s + 36));
            e->m_imageAngle = FloatFromBits(r.U32(s + 40));
            AddLoaded(room, layer, e);
        }
        r.List(sequences, count, "asset sequence list");
        // Sequence records have the same layout as sprite records, but the word at 28 is a speed
        // scale and the one at 36 the head position.
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t s = r.U32(uint64_t(sequences) + 4 + 4 * uint64_t(i));
            CLayerSequenceElement* e = NewSequenceElement();
            r.Text(r.U32(s), e->m_pName, "asset sequence name");
            e->m_sequenceIndex = int32_t(r.U32(s + 4));
            e->m_x = float(int32_t(r.U32(s + 8)));
            e->m_y = float(int32_t(r.U32(s + 12)));
            e->m_imageScaleX = FloatFromBits(r.U32(s + 16));
            e->m_imageScaleY = FloatFromBits(r.U32(s + 20));
            SetColour(e->m_imageBlend, e->m_imageAlpha, r.U32(s + 24));
            e->m_speedScale = FloatFromBits(r.U32(s + 28));
            e->m_speedType = int32_t(r.U32(s + 32));
            e->m_headPosition = FloatFromBits(r.U32(s + 36));
            e->m_imageAngle = FloatFromBits(r.U32(s + 40));
            AddLoaded(room, layer, e);
        }
        break;
    }
    case 4: {
        // CheckLayerRecord lets this case through without checking the cells, so they must not be
        // touched.
        if (int32_t(word(0)) < 0)
            break;
        CLayerTilemapElement* e = NewTilemapElement();
        e->m_backgroundIndex = int32_t(word(0));
        e->m_mapWidth = int32_t(word(1));
        e->m_mapHeight = int32_t(word(2));
        uint8_t* cells = r.chunk.base + payload + 12;
        if (e->m_mapWidth > 0 && e->m_mapHeight > 0) {
            // The words are used where they lie; a grid off its 4-byte alignment gets a copy.
            if (reinterpret_cast<uintptr_t>(cells) % alignof(uint32_t) == 0) {
                // The element now points into the loaded image and does not own the cells.
                // CopyElement gives each copy its own grid.
                e->m_pTiles = reinterpret_cast<uint32_t*>(cells);
            } else {
                const size_t bytes = size_t(e->m_mapWidth) * size_t(e->m_mapHeight) * sizeof(uint32_t);
                e->m_pTiles = static_cast<uint32_t*>(MM_ALLOC(bytes, false));
                std::memcpy(e->m_pTiles, cells, bytes);
            }
        }
        e->m_pName = layer->m_pName;
        AddLoaded(room, layer, e);
        break;
    }
    case 6:
        // This has to come after BuildEffectParams, which sets the flag to true.
        if (layer->m_pEffectParams)
            layer->m_pEffectParams->affectsSingleLayer = false;
        break;
    default: break;
    }
    SetMaxLayerIdInData(layer->m_id);
}

} // namespace

bool LoadRoomLayers(CRoom* room, const ChunkReader& chunk, uint32_t layerList)
{
    // A room without a layer list is not an error: there is nothing to build, and the load counts
    // as done.
    if (!room || layerList == 0)
        return true;
    // The pools have to be ready before the first NewLayer call.
    if (!g_LayerPoolsReady)
        InitLayerPools();
    RecordReader r{chunk};
    uint32_t count = 0;
    if (!r.List(layerList, count, "room layer list"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = r.U32(uint64_t(layerList) + 4 + 4 * uint64_t(i));
        // Each record is checked just before it is built, not all of them beforehand. If the third
        // of five is refused, the first two layers are already in the room when false is returned.
        if (!CheckLayerRecord(r, at))
            return false;
        BuildLayer(room, r, at);
    }
    return true;
}

// ---- the runtime copy ----

namespace {

// Returns a fresh element with its own copy of the data that can change, or null when there is
// nothing to copy or the type is not handled. The caller skips a null, and sets the id, the name
// and the links itself, whatever was copied into them here.
CLayerElement* CopyElement(const CLayerElement* from)
{
    switch (from->m_type) {
    case eLayerElement_Background: {
        auto* src = static_cast<const CLayerBackgroundElement*>(from);
        if (!src->m_pBackground)
            return nullptr;
        CLayerBackgroundElement* e = NewBackgroundElement();
        e->m_pBackground = static_cast<LayerBackgroundData*>(MM_ALLOC(sizeof(LayerBackgroundData), false));
        *e->m_pBackground = *src->m_pBackground;
        e->m_pName = src->m_pName;
        return e;
    }
    case eLayerElement_Instance: {
        CLayerInstanceElement* e = NewInstanceElement();
        e->m_instanceID = static_cast<const CLayerInstanceElement*>(from)->m_instanceID;
        return e;
    }
    case eLayerElement_TileBlock: {
        auto* src = static_cast<const CLayerTileBlockElement*>(from);
        if (!src->m_pTiles && !src->m_blocksHead)
            return nullptr;
        CLayerTileBlockElement* e = NewTileBlockElement();
        if (src->m_pTiles) {
            // One allocation: the count, the pointers, then the 48-byte entries they point at.
            const uint32_t n = ReadU32LE(src->m_pTiles);
            // The count takes a whole pointer's width so that the pointers after it stay aligned.
            // With 8-byte pointers and three tiles, the head is 8 + 24 = 32 bytes and the entries
            // start at byte 32.
            const size_t head = sizeof(void*) + sizeof(RoomTileEntry*) * n;
            e->m_pTiles = static_cast<uint8_t*>(MM_ALLOC(head + sizeof(RoomTileEntry) * n, true));
            WriteU32LE(e->m_pTiles, n);
            auto* srcEntries = reinterpret_cast<RoomTileEntry* const*>(src->m_pTiles + sizeof(void*));
            auto** entries = reinterpret_cast<RoomTileEntry**>(e->m_pTiles + sizeof(void*));
            auto* records = reinterpret_cast<RoomTileEntry*>(e->m_pTiles + head);
            for (uint32_t i = 0; i < n; ++i) {
                records[i] = *srcEntries[i];
                // The copied pointers must aim at the entries in the new block; copying the
                // source's pointers would tie the copy to the template's tiles.
                entries[i] = &records[i];
            }
            e->m_tileCount = int32_t(n);
        }
        // The blocks are appended at the tail, which keeps their order, and only the used tiles of
        // each are copied.
        for (TileBlock* b = src->m_blocksHead; b; b = b->m_pNext) {
            TileBlock* copy = NewTileBlock();
            for (int32_t k = 0; k < b->used; ++k)
                copy->tiles[k] = b->tiles[k];
            copy->used = b->used;
            copy->m_pPrev = e->m_blocksTail;
            (e->m_blocksTail ? e->m_blocksTail->m_pNext : e->m_blocksHead) = copy;
            e->m_blocksTail = copy;
            ++e->m_blockCount;
        }
        // BuildRoomLayers clears this flag on the other element types but leaves it set for tile
        // blocks.
        e->m_bRuntimeDataInitialised = true;
        return e;
    }
    case eLayerElement_Sprite: {
        CLayerSpriteElement* e = NewSpriteElement();
        // The whole-object assignment below overwrites the id too, so it is set aside and put
        // back.
        const int32_t id = e->m_id;
        *e = *static_cast<const CLayerSpriteElement*>(from);
        e->m_id = id;
        // The sequence position restarts from the image index and runs forwards, whatever the
        // source held.
        e->m_sequencePos = e->m_imageIndex;
        e->m_sequenceDir = 1.0f;
        return e;
    }
    case eLayerElement_Tilemap: {
        auto* src = static_cast<const CLayerTilemapElement*>(from);
        CLayerTilemapElement* e = NewTilemapElement();
        *e = *src;
        e->m_tileMask = TILE_MASK_DEFAULT;
        // The assignment brought over the template's cell pointer. It is dropped first, so that a
        // map without cells does not keep sharing it.
        e->m_pTiles = nullptr;
        if (src->m_pTiles && src->m_mapWidth > 0 && src->m_mapHeight > 0) {
            const size_t bytes = size_t(src->m_mapWidth) * size_t(src->m_mapHeight) * sizeof(uint32_t);
            e->m_pTiles = static_cast<uint32_t*>(MM_ALLOC(bytes, false));
            std::memcpy(e->m_pTiles, src->m_pTiles, bytes);
        }
        return e;
    }
    case eLayerElement_Particle: {
        CLayerParticleElement* e = NewParticleSystemElement();
        // Only the id of the particle system is carried over, so the copy refers to the same
        // system as the source.
        e->m_systemID = static_cast<const CLayerParticleElement*>(from)->m_systemID;
        e->m_pName = from->m_pName;
        return e;
    }
    case eLayerElement_Tile: {
        CLayerTileElement* e = NewTileElement();
        *e = *static_cast<const CLayerTileElement*>(from);
        return e;
    }
    case eLayerElement_Sequence: {
        CLayerSequenceElement* e = NewSequenceElement();
        *e = *static_cast<const CLayerSequenceElement*>(from);
        // The assignment also copied the source's instance index; the copy must not claim that
        // instance as its own.
        e->m_instanceIndex = -1;
        return e;
    }
    default: return nullptr;
    }
}

} // namespace

// Rebuilds the room's layers from the source, with the same layer ids, element ids and order. The
// source must be a different room, since the target is cleared before the source is walked.
void BuildRoomLayers(CRoom* room, CRoom* source)
{
    if (!room || !source)
        return;
    ClearRoomLayers(room);
    room->ClearEffectLayers();
    for (const CLayer* from = source->m_layersHead; from; from = from->m_pNext) {
        CLayer* layer = NewLayer();
        layer->m_id = from->m_id;
        layer->m_depth = from->m_depth;
        layer->m_xoffset = from->m_xoffset;
        layer->m_yoffset = from->m_yoffset;
        layer->m_hspeed = from->m_hspeed;
        layer->m_vspeed = from->m_vspeed;
        layer->m_visible = from->m_visible;
        // A template's script values were checked when they were set; a refused one leaves the
        // copy without it rather than the room half-built.
        layer->SetBeginScript(from->m_beginScript);
        layer->SetEndScript(from->m_endScript);
        layer->m_effectEnabled = from->m_effectEnabled;
        layer->m_effectRequested = from->m_effectRequested;
        layer->SetEffect(from->m_effect);
        layer->m_shaderID = from->m_shaderID;
        // The test looks at the copy's own value, not the template's, so a layer whose effect was
        // refused is not registered.
        if (RValue_Kind(&layer->m_effect) == VALUE_OBJECT && layer->m_effect.pObj &&
            layer->m_effect.pObj->m_kind == OBJECT_KIND_EFFECT_INSTANCE)
            room->AddEffectLayer(layer->m_id);
        layer->m_pEffectParams = LayerEffectParams::Copy(from->m_pEffectParams);
        if (layer->HasBeginScript() || layer->HasEndScript())
            LayerScriptInstance_Ensure();
        // Names in the game data can be shared; one allocated at run time gets its own copy, so
        // the room does not depend on the template's text.
        layer->m_pName = !from->m_pName || IsInGameData(from->m_pName) ? from->m_pName : MM_CopyText(from->m_pName);
        // The layer is linked at the tail instead of being inserted by depth, since the source's
        // list already has the wanted order.
        layer->m_pPrev = room->m_layersTail;
        (room->m_layersTail ? room->m_layersTail->m_pNext : room->m_layersHead) = layer;
        room->m_layersTail = layer;
        ++room->m_layerCount;
        // The layer goes into the lookup before its elements are added.
        room->m_layerLookup.Insert(layer->m_id, layer);
        for (const CLayerElement* fe = from->m_elementsHead; fe; fe = fe->m_pNext) {
            CLayerElement* e = CopyElement(fe);
            if (!e)
                continue;
            e->m_type = fe->m_type;
            e->m_id = fe->m_id;
            e->m_pName = fe->m_pName;
            // Some copies were made by whole-object assignment and still hold the template's layer
            // and neighbours. These are cleared before the insertion links the element into its
            // new list.
            e->m_pLayer = nullptr;
            e->m_pNext = e->m_pPrev = nullptr;
            if (fe->m_type != eLayerElement_TileBlock)
                e->m_bRuntimeDataInitialised = false;
            LayerInsertElement(room, layer, e, false);
        }
    }
}

// ---- a saved layer ----

namespace {

struct SavedTilemap
{
    // Holds decoded values only; this element does not join a room. The name and the cells are
    // kept apart so that they free themselves if the read is given up.
    CLayerTilemapElement fields;
    std::string name;
    std::vector<uint32_t> cells;
};

// The room keeps the names of restored elements for as long as it lives: an element never frees
// its name.
const char* KeepName(const std::string& name)
{
    // The list is static, so the kept names last until the program ends. When the vector grows it
    // moves the owning pointers, not the characters, so addresses already returned stay valid.
    static std::vector<std::unique_ptr<char[]>> s_names;
    auto copy = std::make_unique<char[]>(name.size() + 1);
    std::memcpy(copy.get(), name.c_str(), name.size() + 1);
    s_names.push_back(std::move(copy));
    return s_names.back().get();
}

} // namespace

// Works in two stages: everything is decoded into locals first, and the layer is created only if
// that succeeded. A refused read therefore leaves the room as it was and puts the cursor back. The
// order of the reads is the saved format and must not be changed.
bool ReadRoomLayer(CRoom* room, IBuffer* buffer)
{
    if (!room || !buffer)
        return false;
    const int32_t start = buffer->m_Cursor;
    SavedReader in{buffer};
    const int32_t id = in.S32();
    const std::string name = in.Text();
    const int32_t depth = in.S32();
    // The declarators are evaluated from left to right, so the reads follow the order in which
    // they are written.
    const float x = in.F32(), y = in.F32(), hspeed = in.F32(), vspeed = in.F32();
    const bool visible = in.Flag(), dynamic = in.Flag();
    const int32_t beginScript = in.S32(), endScript = in.S32(), effect = in.S32(), shader = in.S32();

    // The number given to Count is the least an entry takes up: here thirteen fields of 4 bytes.
    // Adding a field to the loop means raising it.
    std::vector<LayerBackgroundData> backgrounds(size_t(in.Count(52)));
    for (LayerBackgroundData& d : backgrounds) {
        d.visible = in.Flag();
        d.foreground = in.Flag();
        d.spriteIndex = in.S32();
        d.htiled = in.Flag();
        d.vtiled = in.Flag();
        d.xscale = in.F32();
        d.yscale = in.F32();
        d.stretch = in.Flag();
        d.blend = in.S32();
        d.alpha = in.F32();
        d.imageIndex = in.F32();
        d.imageSpeed = in.F32();
        d.speedType = in.S32();
    }
    // 29 is seven 4-byte fields plus at least one byte for the name, for a map without cells.
    std::vector<SavedTilemap> tilemaps(size_t(in.Count(29)));
    for (SavedTilemap& t : tilemaps) {
        t.fields.m_backgroundIndex = in.S32();
        t.name = in.Text();
        t.fields.m_x = in.F32();
        t.fields.m_y = in.F32();
        t.fields.m_mapWidth = in.S32();
        t.fields.m_mapHeight = in.S32();
        t.fields.m_frame = in.F32();
        const int64_t w = t.fields.m_mapWidth, h = t.fields.m_mapHeight;
        if (!in.ok || w < 0 || h < 0 || w * h * 4 + 4 > in.Left()) {
            in.ok = false;
            break;
        }
        t.cells.resize(size_t(w * h));
        for (uint32_t& c : t.cells)
            c = in.U32();
        // The mask is stored after the cells; it is the 4 added to the cell bytes in the size test
        // above.
        t.fields.m_tileMask = in.U32();
    }
    std::vector<CLayerSpriteElement> sprites(size_t(in.Count(40)));
    for (CLayerSpriteElement& s : sprites) {
        s.m_spriteIndex = in.S32();
        s.m_imageSpeed = in.F32();
        s.m_speedType = in.S32();
        s.m_imageScaleX = in.F32();
        s.m_imageScaleY = in.F32();
        s.m_imageAngle = in.F32();
        s.m_imageBlend = in.S32();
        s.m_imageAlpha = in.F32();
        s.m_x = in.F32();
        s.m_y = in.F32();
    }
    std::vector<CLayerTileElement> tiles(size_t(in.Count(52)));
    for (CLayerTileElement& t : tiles) {
        t.m_visible = in.Flag();
        t.m_index = in.S32();
        t.m_x = in.F32();
        t.m_y = in.F32();
        t.m_w = in.S32();
        t.m_h = in.S32();
        t.m_xscale = in.F32();
        t.m_yscale = in.F32();
        t.m_reserved = in.F32();
        t.m_blend = int32_t(in.U32());
        t.m_alpha = in.F32();
        t.m_xo = in.S32();
        t.m_yo = in.S32();
    }
    // One test covers the whole read. The cursor returns to where the layer began, so the caller
    // finds the buffer as it passed it in.
    if (!in.ok) {
        buffer->m_Cursor = start;
        return false;
    }

    CLayer* layer = NewLayer();
    layer->m_id = id;
    // The one-character text of byte 4 stands for a layer without a name.
    layer->m_pName = name == "\x04" ? nullptr : MM_CopyText(name.c_str());
    layer->m_depth = depth;
    layer->m_xoffset = x;
    layer->m_yoffset = y;
    layer->m_hspeed = hspeed;
    layer->m_vspeed = vspeed;
    layer->m_visible = visible;
    layer->m_dynamic = dynamic;
    RValue v;
    // The scripts are saved as plain integers but handed over as real values, while the effect
    // below is set as a 32-bit integer value.
    RValue_SetReal(&v, beginScript);
    layer->SetBeginScript(v);
    RValue_SetReal(&v, endScript);
    layer->SetEndScript(v);
    // The 64-bit view is zeroed first, so that no bits of the earlier real value remain beside the
    // 32-bit effect.
    v.v64 = 0;
    v.v32 = effect;
    v.flags = 0;
    v.kind = VALUE_INT32;
    layer->SetEffect(v);
    layer->m_shaderID = shader;
    if (layer->HasBeginScript() || layer->HasEndScript())
        LayerScriptInstance_Ensure();
    // The layer joins the room before its elements, as when loading from the ROOM entry, but here
    // its place in the list comes from its depth.
    InsertLayerByDepth(room, layer);
    // Restored ids stay taken: a layer made later must not reuse one.
    if (id > g_LayerIdCounter)
        g_LayerIdCounter = id;

    // The creation hook runs only when the layer is restored into the room now being played; for
    // another room the elements are just inserted.
    const bool setUp = room == g_pCurrentRoom;
    auto add = [&](CLayerElement* e) {
        // Element ids are not part of the saved layer, so restored elements get new ones and do
        // not keep those they had when saved.
        e->m_id = g_ElementIdCounter++;
        LayerInsertElement(room, layer, e, false);
        if (setUp)
            CreateLayerElementHook(room, layer, e);
    };
    for (const LayerBackgroundData& d : backgrounds) {
        CLayerBackgroundElement* e = NewBackgroundElement();
        e->m_pBackground = static_cast<LayerBackgroundData*>(MM_ALLOC(sizeof(LayerBackgroundData), true));
        *e->m_pBackground = d;
        add(e);
    }
    for (SavedTilemap& t : tilemaps) {
        CLayerTilemapElement* e = NewTilemapElement();
        e->m_backgroundIndex = t.fields.m_backgroundIndex;
        // The name test for the layer is reached only when the tilemap's name is not the marker,
        // so a match means the layer's name is not null and can be shared. Any other name goes to
        // KeepName.
        e->m_pName = t.name == "\x04" ? nullptr : t.name == name ? layer->m_pName : KeepName(t.name);
        e->m_x = t.fields.m_x;
        e->m_y = t.fields.m_y;
        e->m_mapWidth = t.fields.m_mapWidth;
        e->m_mapHeight = t.fields.m_mapHeight;
        e->m_frame = t.fields.m_frame;
        e->m_tileMask = t.fields.m_tileMask;
        // A map with a side of 0 has no cells, and its pointer stays as NewTilemapElement left it.
        if (!t.cells.empty()) {
            e->m_pTiles = static_cast<uint32_t*>(MM_ALLOC(t.cells.size() * sizeof(uint32_t), false));
            std::memcpy(e->m_pTiles, t.cells.data(), t.cells.size() * sizeof(uint32_t));
        }
        add(e);
    }
    for (const CLayerSpriteElement& s : sprites) {
        // The fields are copied one at a time, so those that are not saved keep the values
        // NewSpriteElement gave them.
        CLayerSpriteElement* e = NewSpriteElement();
        e->m_spriteIndex = s.m_spriteIndex;
        e->m_imageSpeed = s.m_imageSpeed;
        e->m_speedType = s.m_speedType;
        e->m_imageScaleX = s.m_imageScaleX;
        e->m_imageScaleY = s.m_imageScaleY;
        e->m_imageAngle = s.m_imageAngle;
        e->m_imageBlend = s.m_imageBlend;
        e->m_imageAlpha = s.m_imageAlpha;
        e->m_x = s.m_x;
        e->m_y = s.m_y;
        add(e);
    }
    for (const CLayerTileElement& t : tiles) {
        CLayerTileElement* e = NewTileElement();
        // The assignment replaces all fields, including the type NewTileElement set, so the type
        // is kept and put back before the element is inserted. The id needs no such care, because
        // add assigns it.
        const int32_t type = e->m_type;
        *e = t;
        e->m_type = type;
        add(e);
    }
    return true;
}
