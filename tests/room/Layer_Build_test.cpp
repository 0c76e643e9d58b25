// A room's layers built from the ROOM entry, copied for the runtime room and read from a saved game.
#include "GameDataBuilder.h"
#include "RoomsChunk.h"

#include "data/Buffer_Class.h"
#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"
#include "support/Game_Data_Load.h"
#include "support/Test_Paths.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Lists the types from head to tail, so the result shows the order in the list as well as what is
// there. An empty layer gives an empty vector.
std::vector<int32_t> ElementTypes(const CLayer* layer)
{
    std::vector<int32_t> types;
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        types.push_back(e->m_type);
    return types;
}

// Element x positions in list order (tiles and sprites).
std::vector<float> ElementXs(const CLayer* layer)
{
    std::vector<float> xs;
    // Any element that is not a tile is cast to a sprite, so this may only be used on layers that
    // hold nothing but those two kinds.
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        xs.push_back(e->m_type == eLayerElement_Tile ? static_cast<CLayerTileElement*>(e)->m_x
                                                     : static_cast<CLayerSpriteElement*>(e)->m_x);
    return xs;
}

// Gives null when the layer holds no tilemap, which callers assert against before they read any
// cells.
CLayerTilemapElement* FirstTilemap(CLayer* layer)
{
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        if (e->m_type == eLayerElement_Tilemap)
            return static_cast<CLayerTilemapElement*>(e);
    return nullptr;
}

// Fills in only what every layer needs; the rest keeps its defaults. The cases use type 3 for
// tiles and sprites, 4 for a tilemap, and 5 and 6 for effects.
tools::RoomLayerDef Layer(const char* name, int id, int type, int depth)
{
    tools::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

class LayerBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The collector is off while layers are built and compared, and its earlier setting is put
        // back at the end, so other tests are not affected.
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
    }
    void TearDown() override
    {
        // The rooms go before the collector setting returns and while m_image is still there,
        // since template cells point into that image.
        Room_Shutdown();
        g_GCEnabled = m_gcWasEnabled;
    }

    // A game whose first room holds the layers.
    CRoom* LoadRoom(std::vector<tools::RoomLayerDef> layers)
    {
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0};
        // The smallest program that gives the image some code and a global initialiser; the layer
        // cases do not depend on what it does.
        game.AddAssembly(".code main\n    pushi.e 1\n    popz.i\n.globalinit main\n");
        tools::RoomDef room;
        room.name = "rm";
        room.layers = std::move(layers);
        game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
        // Kept in a member and not in a local: the returned room reads its cells straight from
        // these bytes, so they have to outlive this function.
        m_image = game.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        EXPECT_TRUE(outcome.loaded) << outcome.error;
        return Room_Data(0);
    }

    std::vector<uint8_t> m_image;
    bool m_gcWasEnabled = true;
};

TEST_F(LayerBuildTest, TemplateHoldsElementsReversedAndTheCopyInPayloadOrder)
{
    // The payload lists tiles before sprites, so the x values 1, 2 and 3 number the elements in
    // payload order and make a reversal easy to see.
    tools::RoomLayerDef assets = Layer("Assets", 10, 3, 100);
    tools::LayerTileDef t1, t2;
    t1.x = 1;
    t2.x = 2;
    assets.tiles = {t1, t2};
    tools::LayerAssetDef s1;
    s1.name = "s1";
    s1.x = 3;
    s1.imageIndex = 2.0f;
    assets.sprites = {s1};
    tools::RoomLayerDef map = Layer("Tiles", 11, 4, 50);
    map.tileset = 0;
    map.tilemapWidth = 2;
    map.tilemapHeight = 1;
    // The first cell has its top bit set, which shows that all 32 bits of a cell come through
    // unchanged.
    map.cells = {0x80000001u, 7u};
    tools::RoomLayerDef noMap = Layer("NoMap", 12, 4, 60);
    // A tile layer without a tileset gets no tilemap element; the layer itself is still made.
    noMap.tileset = -1;
    CRoom* templ = LoadRoom({assets, map, noMap, Layer("Nothing", 13, 5, 70)});
    ASSERT_NE(templ, nullptr);
    // The highest id in the data, here the 13 of "Nothing", is remembered so that new layers can
    // be numbered after it.
    EXPECT_EQ(g_MaxLayerIdInData, 13);
    EXPECT_EQ(templ->m_layerCount, 4);
    CLayer* a = GetLayerFromName(templ, "assets");
    ASSERT_NE(a, nullptr);
    // Each element is linked in at the head, so 1, 2, 3 ends up as 3, 2, 1. Copying walks that
    // list and links at the head again, which restores 1, 2, 3 in the runtime room.
    EXPECT_EQ(ElementXs(a), (std::vector<float>{3, 2, 1}));
    EXPECT_EQ(GetLayerFromName(templ, "NoMap")->m_elementCount, 0);
    EXPECT_EQ(GetLayerFromName(templ, "Nothing")->m_elementCount, 0);
    CLayerTilemapElement* cells = FirstTilemap(GetLayerFromID(templ, 11));
    ASSERT_NE(cells, nullptr);
    // The template does not copy its cells but points at those in the image; the runtime copy
    // below must have its own, because a game can change them.
    EXPECT_TRUE(IsInGameData(cells->m_pTiles));
    EXPECT_EQ(cells->m_pTiles[0], 0x80000001u);
    EXPECT_STREQ(cells->m_pName, "Tiles");
    // Set on the template to a value that is not the default, so that the check on the copy shows
    // the mask being reset and not carried over.
    cells->m_tileMask = 0x1234;

    CRoom copy;
    copy.CopyFrom(templ, false, false);
    CLayer* ca = GetLayerFromID(&copy, 10);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ElementXs(ca), (std::vector<float>{1, 2, 3}));
    // The copy keeps the template's element ids; its sprite's sequence head starts at its frame.
    EXPECT_EQ(ca->m_elementsHead->m_id, a->m_elementsTail->m_id);
    EXPECT_EQ(static_cast<CLayerSpriteElement*>(ca->m_elementsTail)->m_sequencePos, 2.0f);
    CLayerTilemapElement* copied = FirstTilemap(GetLayerFromID(&copy, 11));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->m_tileMask, TILE_MASK_DEFAULT);
    EXPECT_FALSE(IsInGameData(copied->m_pTiles));
    EXPECT_EQ(copied->m_pTiles[1], 7u);
    // Layers made now are numbered above every data id.
    EXPECT_EQ(CreateLayer(&copy, 0, "new")->m_id, 14);
}

TEST_F(LayerBuildTest, EffectPropertiesMakeOneParameterPerTakenName)
{
    tools::RoomLayerDef fx = Layer("Fx", 1, 5, 0);
    fx.effectName = "_filter_tint";
    // Repeated names add values to one parameter: the two alphas give {1, 0.5}. The colour gives
    // four floats, 1, 0, 0, 1. Dropped are the two image file names, the empty name and the entry
    // of type 3. That leaves alpha, tint, label and pic.
    fx.properties = {
        {0, "alpha", "1"},         {0, "alpha", "0.5"},    {1, "tint", "#FF0000FF"}, {2, "texture", "noise.png"},
        {2, "label", "hello"},     {0, "pic", "pic.jpg"},  {0, "pic", "2"},          {0, "", "3"},
        {3, "odd", "4"},
    };
    tools::RoomLayerDef effectLayer = Layer("Whole", 2, 6, 10);
    effectLayer.effectName = "_filter_grey";
    CRoom* templ = LoadRoom({fx, effectLayer});
    ASSERT_NE(templ, nullptr);
    const LayerEffectParams* p = GetLayerFromID(templ, 1)->m_pEffectParams;
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->effectName, "_filter_tint");
    EXPECT_TRUE(p->affectsSingleLayer);
    ASSERT_EQ(p->count, 4); // alpha, tint, label, pic: an untaken "pic" does not hide the taken one
    struct Expect
    {
        const char* name;
        int32_t type;
        std::vector<float> values;
    };
    const Expect expected[] = {{"alpha", 1, {1.0f, 0.5f}}, {"tint", 1, {1, 0, 0, 1}}, {"pic", 1, {2.0f}}};
    for (const Expect& e : expected) {
        // Searched by name, so the table of expected values does not depend on the order in which
        // the parameters were made.
        const LayerEffectParam* found = nullptr;
        for (int32_t i = 0; i < p->count; ++i)
            if (std::string(p->params[i].name) == e.name)
                found = &p->params[i];
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->type, e.type);
        EXPECT_EQ(std::vector<float>(static_cast<float*>(found->values), static_cast<float*>(found->values) + found->count),
                  e.values)
            << e.name;
    }
    // Index 2 follows from the order of first appearance: alpha, tint, then label, since "texture"
    // was not taken.
    EXPECT_STREQ(p->params[2].name, "label");
    EXPECT_EQ(p->params[2].type, 4);
    EXPECT_STREQ(static_cast<char**>(p->params[2].values)[0], "hello");
    // The same field is true for the type 5 layer above: a layer of type 6 does not limit its
    // effect to a single layer.
    EXPECT_FALSE(GetLayerFromID(templ, 2)->m_pEffectParams->affectsSingleLayer);

    // The runtime copy owns its own texts.
    CRoom copy;
    copy.CopyFrom(templ, false, false);
    const LayerEffectParams* c = GetLayerFromID(&copy, 1)->m_pEffectParams;
    ASSERT_NE(c, nullptr);
    // The addresses must differ while the texts agree; with a shared pointer, freeing one room
    // would leave the other with a dangling text.
    EXPECT_NE(static_cast<char**>(c->params[2].values)[0], static_cast<char**>(p->params[2].values)[0]);
    EXPECT_STREQ(static_cast<char**>(c->params[2].values)[0], "hello");
}

// The fixture's layer lists, written field by field by make_layer_records.py.
class LayerRecordFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream in(TestsSourceDir().string() + "/fixtures/layers/layer_records.bin", std::ios::binary);
        m_blob.assign(std::istreambuf_iterator<char>(in), {});
        // The cases are found through offsets stored in the file, so a file that is cut short or
        // missing must stop the test here, before anything is read from it.
        ASSERT_EQ(m_blob.size(), 4096u);
        m_savedBase = g_pGameDataBase;
        m_savedEnd = g_pGameDataEnd;
        // Cells and names of a template point into the image they were read from.
        g_pGameDataBase = m_blob.data();
        g_pGameDataEnd = m_blob.data() + m_blob.size();
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
    }
    void TearDown() override
    {
        // The room is cleared while the game data bounds still cover the blob, because its cells
        // and names may point into it and must not be taken for separate memory.
        ClearRoomLayers(&m_room);
        g_pGameDataBase = m_savedBase;
        g_pGameDataEnd = m_savedEnd;
        g_GCEnabled = m_gcWasEnabled;
        // A refused case may leave this flag set, and the next test would then start as if its own
        // load had failed.
        g_GameDataLoadFailed = false;
    }

    // Loads case k; false when it was refused (by an error or by the result).
    bool LoadCase(int k)
    {
        // The chunk spans the entire blob from offset 0, so the offsets in the file are used just
        // as they stand.
        ChunkReader chunk;
        chunk.base = m_blob.data();
        chunk.fileSize = m_blob.size();
        // Five bytes are the four letters and the closing zero, which makes the tag usable as text
        // in error messages.
        std::memcpy(chunk.tag, "ROOM", 5);
        chunk.start = 0;
        chunk.size = m_blob.size();
        try {
            // The table of case offsets starts at byte 4 with four bytes per case: case 0 is read
            // at 4 and case 5 at 24.
            return LoadRoomLayers(&m_room, chunk, ReadU32LE(m_blob.data() + 4 + 4 * k));
        } catch (const ZqTQLException& e) {
            m_error = e.what();
            return false;
        }
    }

    std::vector<uint8_t> m_blob;
    CRoom m_room;
    std::string m_error;
    uint8_t* m_savedBase = nullptr;
    const uint8_t* m_savedEnd = nullptr;
    bool m_gcWasEnabled = true;
};

TEST_F(LayerRecordFixture, SoundRecordsBuildTheLayers)
{
    ASSERT_TRUE(LoadCase(0)) << m_error;
    CLayer* assets = GetLayerFromName(&m_room, "Assets");
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(ElementTypes(assets), (std::vector<int32_t>{eLayerElement_Sprite, eLayerElement_Tile, eLayerElement_Tile}));
    EXPECT_EQ(ElementXs(assets), (std::vector<float>{30, 20, 10}));
    auto* t2 = static_cast<CLayerTileElement*>(assets->m_elementsHead->m_pNext);
    // Opacity is stored as a byte and scaled by 255, so 128 becomes about 0.502 and not exactly
    // one half.
    EXPECT_NEAR(t2->m_alpha, 128.0f / 255.0f, 1e-6);
    CLayerTilemapElement* map = FirstTilemap(GetLayerFromName(&m_room, "Tiles"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_pTiles[0], 0x80000001u);
}

TEST_F(LayerRecordFixture, DamagedRecordsAreRefusedWithoutAHalfBuiltLayer)
{
    // All five cases load into the same room one after the other, so anything a refused case left
    // behind would show up in the counts checked here.
    for (int k = 1; k <= 5; ++k) {
        SCOPED_TRACE(k);
        m_error.clear();
        EXPECT_FALSE(LoadCase(k));
        // A refusal by a plain false leaves m_error empty and fails this line; the damaged records
        // have to be reported with chunk and offset.
        EXPECT_NE(m_error.find("chunk ROOM at offset"), std::string::npos) << m_error;
        EXPECT_EQ(m_room.m_layerCount, 0);
        EXPECT_EQ(m_room.m_elementLookup.m_count, 0);
    }
}

// The saved layer record: header, then backgrounds, tilemaps, sprites and tiles.
class SavedLayer {
public:
    // Writes the fixed head of a record: id, name and then the layer's settings, in the order the
    // reader takes them. The F32(1) comes back as m_xoffset. The commas keep the chained writes in
    // sequence.
    explicit SavedLayer(int32_t id) { S32(id), Text("Saved"), S32(5), F32(1), F32(2), F32(0), F32(0), S32(1), S32(0); }
    SavedLayer& S32(int32_t v) { return Put(eBuffer_S32, double(v)); }
    SavedLayer& U32(uint32_t v) { return Put(eBuffer_U32, double(v)); }
    SavedLayer& F32(float v) { return Put(eBuffer_F32, double(v)); }
    SavedLayer& Text(const char* s)
    {
        buffer.WriteString(s);
        return *this;
    }
    // Public, because the cases shorten its used size to cut a record and check where its cursor
    // stands after a read.
    IBuffer buffer;

private:
    // Every number passes through a double, which holds all 32-bit integers and floats exactly, so
    // nothing is rounded on the way.
    SavedLayer& Put(int type, double d)
    {
        RValue v;
        RValue_SetReal(&v, d);
        buffer.Write(type, &v);
        return *this;
    }
};

class SavedLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        // No game is loaded in these cases, so the pools that layers and elements come from are
        // set up by hand and the id counters start at a known 0.
        InitLayerPools();
        g_LayerIdCounter = 0;
        g_MaxLayerIdInData = 0;
    }
    void TearDown() override
    {
        ClearRoomLayers(&room);
        g_GCEnabled = m_gcWasEnabled;
    }

    // Scripts and effect, then one tilemap of w x h and two sprites at x 1 and 2, no backgrounds or tiles.
    static void Body(SavedLayer& s, int32_t w, int32_t h)
    {
        s.S32(-1).S32(-1).S32(0).S32(-1);
        s.S32(0);
        s.S32(1).S32(0).Text("map").F32(0).F32(0).S32(w).S32(h).F32(0);
        // Writes at most four cells whatever size is claimed, so a huge grid stays a small record.
        // The product is taken in 64 bits: 0x10000 times 0x10000 is 2^32 and would overflow an
        // int. A negative size writes no cells.
        for (int64_t i = 0; i < int64_t(w) * h && i < 4; ++i)
            s.U32(uint32_t(i + 1));
        s.U32(0x7FFFFFFF);
        s.S32(2);
        for (float x : {1.0f, 2.0f})
            s.S32(0).F32(1).S32(0).F32(1).F32(1).F32(0).S32(-1).F32(1).F32(x).F32(0);
        s.S32(0);
    }

    bool Read(SavedLayer& s)
    {
        // Writing left the cursor at the end, so reading has to start by going back to the
        // beginning.
        s.buffer.Seek(0, 0);
        return ReadRoomLayer(&room, &s.buffer);
    }

    CRoom room;
    bool m_gcWasEnabled = true;
};

TEST_F(SavedLayerTest, ReadsBackReversedWithNewIdsAndKeepsItsIdTaken)
{
    // Taken before the read because element ids go on counting across tests; the ids are then
    // checked relative to this value.
    const int32_t nextElement = g_ElementIdCounter;
    SavedLayer s(50);
    Body(s, 2, 2);
    ASSERT_TRUE(Read(s));
    CLayer* layer = GetLayerFromID(&room, 50);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->m_pName, "Saved");
    EXPECT_EQ(layer->m_xoffset, 1.0f);
    EXPECT_TRUE(layer->m_visible);
    // The record holds the tilemap, then the sprites at x 1 and 2, and each is linked in at the
    // head. The last sprite therefore comes first with the highest id, the start value plus 2, and
    // the tilemap is last with the start value itself.
    EXPECT_EQ(ElementTypes(layer), (std::vector<int32_t>{eLayerElement_Sprite, eLayerElement_Sprite, eLayerElement_Tilemap}));
    EXPECT_EQ(static_cast<CLayerSpriteElement*>(layer->m_elementsHead)->m_x, 2.0f);
    EXPECT_EQ(layer->m_elementsTail->m_id, nextElement);
    EXPECT_EQ(layer->m_elementsHead->m_id, nextElement + 2);
    EXPECT_EQ(FirstTilemap(layer)->m_pTiles[3], 4u);
    // A layer made after the load never takes a restored id.
    EXPECT_EQ(CreateLayer(&room, 0, "later")->m_id, 51);
}

TEST_F(SavedLayerTest, LyingOrCutRecordsAreRefusedAndLeaveNothing)
{
    SavedLayer huge(60);
    Body(huge, 0x10000, 0x10000); // a grid of 2^32 words that the record cannot hold
    SavedLayer negative(61);
    Body(negative, -1, 3);
    SavedLayer cut(62);
    Body(cut, 1, 1);
    // Takes six bytes off the end, so the record is sound up to its last fields and fails only
    // there, after the layer's earlier elements have been read.
    cut.buffer.m_UsedSize -= 6;
    SavedLayer count(63);
    // Claims 0x7FFFFFFF backgrounds and ends right there, so the count has to be checked against
    // what is left before it is used.
    count.S32(-1).S32(-1).S32(0).S32(-1).S32(0x7FFFFFFF);
    for (SavedLayer* s : {&huge, &negative, &cut, &count}) {
        EXPECT_FALSE(Read(*s));
        // A refused read puts the cursor back where it began, so the caller finds the buffer as it
        // was before.
        EXPECT_EQ(s->buffer.m_Cursor, 0);
    }
    // The four refusals share one room. Neither a layer nor an element in the lookup may remain
    // from any of them.
    EXPECT_EQ(room.m_layerCount, 0);
    EXPECT_EQ(room.m_elementLookup.m_count, 0);
}

} // namespace
