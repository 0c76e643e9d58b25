// A room's record in a saved game: what comes back from a write and a read into a fresh room, the
// record's order as a separate reader sees it, which read registers its instances, and records
// that are cut or lie about their counts.
#include "../game/Instance_Fixture.h"

#include "core/Game_Data_Reader.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Class.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "room/Room_Save.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"
#include "vm/CScriptRef.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Follows the depth links, so the result shows order as well as membership; it works for a room's
// active and deactivated lists alike.
std::vector<int32_t> Ids(const InstanceChain& list)
{
    std::vector<int32_t> ids;
    for (CInstance* inst = list.head; inst; inst = inst->m_pNextDepth)
        ids.push_back(inst->i_id);
    return ids;
}

// Types from head to tail. Element ids change on a read, so the types are what can be compared
// between the original layer and the restored one.
std::vector<int32_t> LayerElementTypes(const CLayer* layer)
{
    std::vector<int32_t> types;
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        types.push_back(e->m_type);
    return types;
}

// The fixture gives hp the values 1 to 5, so -1 can only mean that the variable is missing.
double Hp(CInstance* inst)
{
    RValue* cell = AsObject(inst)->FindVarByName("hp");
    return cell ? RValue_ToReal(cell) : -1.0;
}

// SetUp starts a room with five instances and furnishes it with something of each saved kind.
// Saved() writes that room once, and ReadInto() reads a private copy of the bytes into a new room,
// which the fixture deletes. Tests whose read registers instances call DropOriginals() first,
// because the originals hold the same ids.
class RoomSaveTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        // Switched on before Load, so that the game is loaded and its room started as version 2
        // data.
        m_wasVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = true;
        tools::GameDataBuilder game;
        tools::LoadGameDescription(game, R"({"objects": [{"name": "a"}, {"name": "b"}],
            "rooms": [{"name": "r", "instances": [
                {"x": 10, "y": 1, "object": 0, "id": 100001}, {"x": 20, "y": 2, "object": 1, "id": 100002},
                {"x": 30, "y": 3, "object": 0, "id": 100003}, {"x": 40, "y": 4, "object": 1, "id": 100004},
                {"x": 50, "y": 5, "object": 0, "id": 100005}]}],
            "header": {"room_order": [0]}})");
        ASSERT_EQ(Load(game), "");
        m_room = StartRoom(0);
        Furnish(m_room);
    }

    void TearDown() override
    {
        // Only rooms made by ReadInto are in this list; the current room belongs to the base
        // fixture.
        for (CRoom* room : m_fresh)
            delete room;
        InstanceTest::TearDown(); // releases the current room with its layer
        // The layer's begin script refers to this object, so it goes after the layer has been
        // released.
        delete m_method.pObj;
        g_IsVersion2Data = m_wasVersion2;
    }

    // Every kind of thing the record keeps: a caption, a legacy background, a view at x 10.75, a
    // legacy tile, a layer with a method begin script and one element of each saved kind (two
    // sprites), variables, and two of the five instances deactivated.
    void Furnish(CRoom* room)
    {
        // The room frees its caption itself, so the replacement has to come from the same memory
        // manager. The 7 bytes copied are six letters and the terminator.
        MM_FREE(room->m_pCaption);
        room->m_pCaption = static_cast<char*>(MM_ALLOC(8, false));
        std::memcpy(room->m_pCaption, "Saved!", 7);
        MM_FREE(room->m_pCreationCodeName);
        // A null name tests that the record can tell "no name" from a text.
        room->m_pCreationCodeName = nullptr;
        room->m_backgrounds[2].visible = true;
        room->m_backgrounds[2].index = 3;
        room->m_backgrounds[2].x = 4.5f;
        room->m_backgrounds[2].hspeed = 1.5f;
        room->m_backgrounds[2].alpha = 0.5f;
        room->m_viewsEnabled = true;
        RoomView& v = room->m_views[1];
        v.visible = true;
        // The fractions show how the record rounds: 10.75 comes back as 10, and -2.5 as -2, where
        // rounding down would give -3.
        v.x = 10.75f;
        v.y = -2.5f;
        v.width = 320.0f;
        v.height = 240.0f;
        v.portX = 7;
        v.angle = 12.5f;
        v.camera = 5;
        room->m_tiles.push_back(RoomTile{1.5f, 2.0f, 3, 0, 0, 16, 16, -4.0f, 10000007, 1.0f, 1.0f, 0xFFFFFF, 1.0f, true});

        CLayer* layer = CreateLayer(room, 100, "things");
        // A method value cannot be kept in the record and comes back as -1, while the plain number
        // 7 of the end script survives; the layer carries one of each.
        RValue_NewMethodObject(&m_method);
        layer->SetBeginScript(m_method);
        RValue seven;
        RValue_SetReal(&seven, 7.0);
        layer->SetEndScript(seven);
        layer->m_shaderID = 2;
        m_layerId = layer->m_id;

        CLayerBackgroundElement* bg = NewBackgroundElement();
        bg->m_pBackground = static_cast<LayerBackgroundData*>(MM_ALLOC(sizeof(LayerBackgroundData), true));
        bg->m_pBackground->visible = true;
        bg->m_pBackground->spriteIndex = 6;
        bg->m_pBackground->blend = 0x00FF00;
        bg->m_pBackground->alpha = 0.25f;
        // Each element added goes to the head of the list, so the finished layer reads tile,
        // sprite at x 2, sprite at x 1, tilemap, background.
        AddElementToLayer(room, layer, bg, false);
        CLayerTilemapElement* map = NewTilemapElement();
        map->m_backgroundIndex = 1;
        map->m_pName = "map";
        map->m_mapWidth = 2;
        map->m_mapHeight = 1;
        map->m_frame = 2.0f;
        map->m_pTiles = static_cast<uint32_t*>(MM_ALLOC(2 * sizeof(uint32_t), false));
        map->m_pTiles[0] = 5;
        // The high bit shows whether whole 32-bit words are kept; cut to 16 bits this one would
        // read back as 6.
        map->m_pTiles[1] = 0x10000006;
        AddElementToLayer(room, layer, map, false);
        // The two sprites differ only in x, which is how a swapped order would be noticed.
        for (float x : {1.0f, 2.0f}) {
            CLayerSpriteElement* sprite = NewSpriteElement();
            sprite->m_spriteIndex = 9;
            sprite->m_x = x;
            AddElementToLayer(room, layer, sprite, false);
        }
        CLayerTileElement* tile = NewTileElement();
        tile->m_visible = true;
        tile->m_index = 4;
        tile->m_x = 8.0f;
        AddElementToLayer(room, layer, tile, false);

        // hp is the last digit of the id, so a restored variable can be traced to its instance:
        // 100004 has 4.
        for (int32_t id = 100001; id <= 100005; ++id)
            RValue_SetReal(AsObject(GetInstanceFromID(id))->GetOrCreateVarByName("hp"), id - 100000);
        GetInstanceFromID(100002)->Deactivate();
        GetInstanceFromID(100004)->Deactivate();
        // Once this has run, 100002 and 100004 stand in the deactivated list, which is what the
        // record saves separately.
        room->ProcessActivation();
    }

    // Writes the room on the first call only; an empty buffer means it has not been written. Later
    // calls return the same bytes even when the room has lost its instances since.
    IBuffer& Saved()
    {
        if (m_saved.m_UsedSize == 0)
            m_room->Serialise(&m_saved);
        return m_saved;
    }

    // Reads the saved record, or a copy of it cut to `used` bytes, into a fresh room.
    bool ReadInto(CRoom*& room, bool registerInstances, int32_t used = -1, IBuffer* source = nullptr)
    {
        // A null source means the fixture's own record, and a negative length means all of it.
        IBuffer& from = source ? *source : Saved();
        const int32_t size = used < 0 ? from.m_UsedSize : used;
        // The fixed buffer is exactly as long as the cut record, so no bytes of the full one lie
        // behind the cut.
        m_copy = std::make_unique<IBuffer>(size, eBuffer_Fixed, 1);
        if (size > 0)
            std::memcpy(m_copy->m_pData, from.m_pData, size_t(size));
        // The bytes were copied straight into the buffer's memory, so the used size has to be set
        // by hand.
        m_copy->m_UsedSize = size;
        room = new CRoom();
        // Listed before the read, so that TearDown also deletes a room whose read failed.
        m_fresh.push_back(room);
        return RoomReadState(room, m_copy.get(), registerInstances);
    }

    // The original room's instances leave every record, so that their ids are free again.
    void DropOriginals()
    {
        // The record must be written while the instances still exist; Saved() then keeps returning
        // it.
        Saved();
        m_room->DeleteAllInstances();
        m_room->DeleteDeactivatedInstances();
    }

    // Counts over both lists, since deactivated instances can stand on layers too.
    static int32_t OnLayer(const CRoom* room)
    {
        int32_t n = 0;
        for (const InstanceChain* list : {&room->m_active, &room->m_deactivated})
            for (CInstance* inst = list->head; inst; inst = inst->m_pNextDepth)
                n += (inst->m_instFlags & INST_ON_LAYER) ? 1 : 0;
        return n;
    }

    CRoom* m_room = nullptr;
    int32_t m_layerId = -1;
    RValue m_method{};
    IBuffer m_saved{64, eBuffer_Grow, 1};
    // Kept after ReadInto returns, so a test can see how far the reader got.
    std::unique_ptr<IBuffer> m_copy;
    std::vector<CRoom*> m_fresh;
    bool m_wasVersion2 = false;
};

TEST_F(RoomSaveTest, ReadsBackWholeButForTheRecordsLosses)
{
    const std::vector<int32_t> originalTypes = LayerElementTypes(GetLayerFromID(m_room, m_layerId));
    // Taken before the read: an element with an id below this would have kept its saved one.
    const int32_t nextElement = g_ElementIdCounter;
    CRoom* fresh = nullptr;
    ASSERT_TRUE(ReadInto(fresh, false));
    EXPECT_EQ(m_copy->m_Cursor, m_copy->m_UsedSize) << "the reader takes exactly what the writer wrote";

    EXPECT_STREQ(fresh->m_pCaption, "Saved!");
    EXPECT_EQ(fresh->m_pCreationCodeName, nullptr);
    EXPECT_EQ(fresh->m_width, m_room->m_width);
    EXPECT_EQ(fresh->m_speed, m_room->m_speed);
    EXPECT_EQ(fresh->m_colour, m_room->m_colour);
    EXPECT_TRUE(fresh->m_backgrounds[2].visible);
    EXPECT_EQ(fresh->m_backgrounds[2].x, 4.5f);
    EXPECT_EQ(fresh->m_backgrounds[2].hspeed, 1.5f);
    EXPECT_TRUE(fresh->m_viewsEnabled);
    const RoomView& v = fresh->m_views[1];
    EXPECT_EQ(v.x, 10.0f) << "the view rectangle is saved in whole pixels";
    EXPECT_EQ(v.y, -2.0f) << "truncated toward zero";
    EXPECT_EQ(v.width, 320.0f);
    EXPECT_EQ(v.portX, 7);
    EXPECT_EQ(v.angle, 12.5f);
    EXPECT_EQ(v.camera, 5);
    ASSERT_EQ(fresh->m_tiles.size(), 1u);
    EXPECT_EQ(fresh->m_tiles[0].id, 10000007);
    EXPECT_EQ(fresh->m_tiles[0].depth, -4.0f);
    EXPECT_TRUE(fresh->m_tiles[0].visible);

    // All five instances have depth 0 and share one dynamic layer, which took id 1.
    ASSERT_NE(GetLayerFromID(fresh, 1), nullptr);
    EXPECT_EQ(GetLayerFromID(fresh, 1)->m_pName, nullptr) << "the instances' dynamic layer has no name";
    CLayer* layer = GetLayerFromID(fresh, m_layerId);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->m_pName, "things");
    EXPECT_EQ(layer->m_depth, 100);
    EXPECT_FALSE(layer->HasBeginScript()) << "a method begin script is saved as -1";
    EXPECT_EQ(RValue_ToReal(&layer->m_endScript), 7.0);
    EXPECT_EQ(layer->m_shaderID, 2);
    EXPECT_EQ(LayerElementTypes(layer), originalTypes) << "each kind keeps its drawing order";
    for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
        EXPECT_GE(e->m_id, nextElement) << "restored elements take new ids";
    // Head is the tile, so the next element is the sprite added last, the one at x 2.
    const auto* sprite = static_cast<CLayerSpriteElement*>(layer->m_elementsHead->m_pNext);
    EXPECT_EQ(sprite->m_x, 2.0f);
    EXPECT_EQ(sprite->m_imageBlend, -1);
    // The tail is the background, added first, and the tilemap stands just before it. The type is
    // asserted before any tilemap field is read.
    const auto* map = static_cast<CLayerTilemapElement*>(layer->m_elementsTail->m_pPrev);
    ASSERT_EQ(map->m_type, eLayerElement_Tilemap);
    EXPECT_STREQ(map->m_pName, "map");
    EXPECT_EQ(map->m_pTiles[1], 0x10000006u);
    EXPECT_EQ(static_cast<CLayerBackgroundElement*>(layer->m_elementsTail)->m_pBackground->alpha, 0.25f);

    EXPECT_EQ(Ids(fresh->m_active), Ids(m_room->m_active));
    EXPECT_EQ(Ids(fresh->m_deactivated), (std::vector<int32_t>{100002, 100004}));
    for (CInstance* inst = fresh->m_deactivated.head; inst; inst = inst->m_pNextDepth)
        EXPECT_NE(inst->m_instFlags & INST_IN_DEACTIVATED_LIST, 0u) << inst->i_id;
    EXPECT_EQ(fresh->m_active.head->i_x, 10.0f);
    // The tail of the deactivated list is 100004, hence 4.
    EXPECT_EQ(Hp(fresh->m_deactivated.tail), 4.0);
    // Not the current room: the loaded instances stay out of the id map and off the layers.
    EXPECT_NE(GetInstanceFromID(100001), fresh->m_active.head);
    EXPECT_EQ(OnLayer(fresh), 0);
}

// Empty layers take few bytes, and with no elements or instances little follows them. A check of
// the layer count against the bytes left would refuse this valid record if it took the smallest
// layer for larger than it is.
TEST(RoomSaveEmpty, ManyEmptyLayersAtTheEndAreNotMistakenForALyingCount)
{
    const bool gcWasEnabled = g_GCEnabled;
    g_GCEnabled = false;
    {
        // Both rooms live in an inner block, so they are destroyed before the collector flag is
        // put back.
        CRoom room;
        for (int32_t depth = 0; depth < 10; ++depth)
            CreateLayer(&room, depth, nullptr);
        IBuffer saved(64, eBuffer_Grow, 1);
        room.Serialise(&saved);
        // The same buffer is read that was just written, so its cursor has to return to the start.
        saved.Seek(0, 0);
        CRoom fresh;
        EXPECT_TRUE(RoomReadState(&fresh, &saved, false));
        EXPECT_EQ(fresh.m_layerCount, 10);
        ClearRoomLayers(&fresh);
        ClearRoomLayers(&room);
    }
    g_GCEnabled = gcWasEnabled;
}

TEST_F(RoomSaveTest, OnlyTheRegisteringReadEntersInstancesInTheIdMapAndOnLayers)
{
    DropOriginals();
    // Read after the originals are gone, so the difference comes from the restored instances
    // alone.
    const int32_t listed = GetObjectTypeFromIndex(0)->m_instances.count;
    CRoom* fresh = nullptr;
    ASSERT_TRUE(ReadInto(fresh, true));
    for (const InstanceChain* list : {&fresh->m_active, &fresh->m_deactivated})
        for (CInstance* inst = list->head; inst; inst = inst->m_pNextDepth)
            EXPECT_EQ(GetInstanceFromID(inst->i_id), inst) << inst->i_id;
    // Three active and two deactivated instances: both lists are placed on layers.
    EXPECT_EQ(OnLayer(fresh), 5);
    // 100001, 100003 and 100005 are of object a; the two deactivated ones are of object b.
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_instances.count, listed + 3) << "the active ones of object a";
}

TEST_F(RoomSaveTest, SeparateReaderFindsTheRecordsOrder)
{
    TempDir dir;
    IBuffer& saved = Saved();
    // The record contains zero bytes, so the string is built with an explicit length.
    const auto file = dir.WriteFile("room.bin", std::string(reinterpret_cast<char*>(saved.m_pData), size_t(saved.m_UsedSize)));
    // A mistake made alike by the writer and RoomReadState would cancel out in a round trip; a
    // reader in another language does not share it.
    const ProcessResult r = RunProcess("/usr/bin/python3",
        {TestsSourceDir().string() + "/room/room_record_reader.py", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The record holds the elements from the tail of the list to its head. As each added element
    // goes to the head, adding them in this order restores the drawing order.
    std::string expected = "caption Saved!\n"
        "size 640 480 speed 30\n"
        "persistent 0 colour 0xc0c0c0 show 1\n"
        "creation <none>\n"
        "background 2 index 3 x 4.5 hspeed 1.5 alpha 0.5\n"
        "views enabled 1\n"
        "view 1 10 -2 320 240 port 7 0 640 480 angle 12.5 camera 5\n"
        "legacy tile 10000007 at 1.5 2 depth -4 visible 1\n"
        "layer 1 <none> depth 0 x 0 visible 1 dynamic 1 scripts -1 -1 effect -1 shader -1\n" // the instances' own
        "layer " + std::to_string(m_layerId) + " things depth 100 x 0 visible 1 dynamic 0 scripts -1 7 effect -1 shader 2\n"
        " background sprite 6 blend 0xff00 alpha 0.25\n"
        " tilemap 1 map 2x1 frame 2 words 0x5,0x10000006 mask 0x7fffffff\n"
        " sprite 9 blend 0xffffffff x 1 y 0\n"
        " sprite 9 blend 0xffffffff x 2 y 0\n"
        " tile 4 visible 1 x 8 blend 0xffffffff\n"
        "active\n";
    // Everything before the first instance line is compared as one text; the instance lines are
    // checked piece by piece below.
    EXPECT_EQ(r.out.substr(0, r.out.find("instance")), expected);
    // The instances in list order, the deactivated ones after their count, and nothing left over.
    std::vector<std::string> instanceLines;
    size_t at = 0;
    while ((at = r.out.find("instance ", at)) != std::string::npos) {
        // "instance " is 9 characters long and the ids have 6 digits.
        instanceLines.push_back(r.out.substr(at + 9, 6));
        at += 9;
    }
    EXPECT_EQ(instanceLines, (std::vector<std::string>{"100001", "100003", "100005", "100002", "100004"}));
    EXPECT_NE(r.out.find("x 40 y 4 depth 0 alarm0 -1 vars"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("deactivated\n"), std::string::npos);
    EXPECT_NE(r.out.find("left 0\n"), std::string::npos) << r.out;
}

TEST_F(RoomSaveTest, RoomWithPhysicsRaisesBeforeWritingAnything)
{
    m_room->m_physics = true;
    IBuffer buffer(64, eBuffer_Grow, 1);
    try {
        m_room->Serialise(&buffer);
        FAIL() << "no error raised";
    } catch (const ZqTQLException& e) {
        EXPECT_NE(std::string(e.what()).find("ERROR: game_save unavailable for rooms using physics"), std::string::npos)
            << e.what();
    }
    // The error has to come before the first byte, so the caller's buffer is not left with part of
    // a room.
    EXPECT_EQ(buffer.m_UsedSize, 0);
}

TEST_F(RoomSaveTest, CutOrLyingRecordsAreRefusedWithNoHalfReadInstanceRegistered)
{
    IBuffer& saved = Saved();
    const int32_t used = saved.m_UsedSize;
    // Where the counts sit: the tile count after the fixed head, the instance counts before the
    // instance records, which the instances' own records measure.
    const int32_t tileCountAt = 7 + 4 * 6 + 1 + 8 * 13 * 4 + 4 + 8 * 17 * 4;
    int32_t instanceBytes = 0;
    for (const InstanceChain* list : {&m_room->m_active, &m_room->m_deactivated})
        for (CInstance* inst = list->head; inst; inst = inst->m_pNextDepth) {
            // Each instance is written alone to learn its size, which spares the test a fixed
            // number for it.
            IBuffer one(64, eBuffer_Grow, 1);
            inst->Serialise(&one);
            instanceBytes += one.m_UsedSize;
        }
    // The record ends with the active count, the active instances, the deactivated count and the
    // deactivated instances. Taking off all instance bytes and the two 4-byte counts leaves the
    // position of the first count.
    const int32_t activeCountAt = used - instanceBytes - 8;
    // Comes after the measuring, which needs the instances, and before the reads, which must find
    // the id map empty.
    DropOriginals();

    struct Case
    {
        const char* what;
        int32_t cut;         // bytes kept, -1 all
        int32_t pokeAt = -1; // a count replaced
        int32_t value = 0;
    };
    // The tile count lies at byte 996, so a cut at 966 falls in the views. One 56-byte tile
    // follows the count, which puts the layer count at 1056. In the last row all instances are
    // equally long, so stepping back two of them and 4 bytes finds the deactivated count; 3 in
    // place of 2 makes the reader look for an instance past the end.
    const Case cases[] = {
        {"nothing", 0},
        {"in the views", tileCountAt - 30},
        {"in the layer", tileCountAt + 4 + 56 + 10},
        {"in the first instance", activeCountAt + 4 + 20},
        {"in a variable of the last instance", used - 3},
        {"tile count beyond the bytes", -1, tileCountAt, 0x7FFFFFFF},
        {"negative tile count", -1, tileCountAt, -1},
        {"layer count beyond the bytes", -1, tileCountAt + 4 + 56, 1000000},
        {"active count beyond the bytes", -1, activeCountAt, 0x10000000},
        {"deactivated count one too many", -1, used - 2 * (instanceBytes / 5) - 4, 3},
    };
    for (const Case& c : cases) {
        // A new copy for each case, so a replaced count does not carry over to the next.
        IBuffer source(used, eBuffer_Fixed, 1);
        std::memcpy(source.m_pData, saved.m_pData, size_t(used));
        source.m_UsedSize = used;
        if (c.pokeAt >= 0) {
            RValue v;
            RValue_SetReal(&v, c.value);
            source.Poke(c.pokeAt, eBuffer_S32, &v);
        }
        CRoom* fresh = nullptr;
        // Reads with registration on, since only such a read could leave traces in the id map, the
        // lists or the layers.
        EXPECT_FALSE(ReadInto(fresh, true, c.cut, &source)) << c.what;
        EXPECT_EQ(OnLayer(fresh), 0) << c.what;
        EXPECT_EQ(InstanceIdMap_Count(), 0) << c.what;
        EXPECT_EQ(fresh->m_instanceElementLookup.m_count, 0) << c.what;
        // The room is deleted here and taken off the list, so TearDown does not delete it twice
        // and the next case starts without it.
        delete fresh;
        m_fresh.pop_back();
    }
}

} // namespace
