// Pools, ids and the ordering rules of layers, elements and instances on layers.
#include "core/Game_Data.h"
#include "game/Instance.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"
#include "support/Recording_Console.h"
#include "vm/GC_Object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test gets an empty room with layer ids counting from zero, version 2 data switched on and
// the collector off; both globals are put back afterwards. The fixture owns every instance made
// through Instance(), because a room's layers only refer to instances. The pools are shared by the
// whole program and keep their size from one test to the next, so tests compare allocation counts
// with an earlier reading and never with fixed numbers.
class LayerRoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        m_wasVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = true;
        InitLayerPools();
        g_LayerIdCounter = 0;
        g_MaxLayerIdInData = 0;
        room = new CRoom();
    }

    void TearDown() override
    {
        // Clearing the layers writes to the instances that stand on them (their flag and layer
        // id), so it has to come before the instances are deleted below.
        ClearRoomLayers(room);
        delete room;
        for (CInstance* inst : m_instances) {
            // The id map holds plain pointers, so an instance leaves it before its memory goes.
            InstanceIdMap_Remove(inst);
            delete inst;
        }
        g_IsVersion2Data = m_wasVersion2;
        g_GCEnabled = m_gcWasEnabled;
    }

    // The depth is set before the instance is put on a layer, since AddInstanceToLayer picks the
    // layer by it. Ids must differ within a test because each instance also enters the global id
    // map.
    CInstance* Instance(int32_t id, float depth)
    {
        CInstance* inst = NewInstanceObject(0.0f, 0.0f, id, 0, false);
        inst->i_depth = depth;
        InstanceIdMap_Add(inst);
        m_instances.push_back(inst);
        return inst;
    }

    // The room's layers as "depth:id" in list order.
    std::vector<int32_t> LayerIds() const
    {
        std::vector<int32_t> ids;
        for (CLayer* l = room->m_layersHead; l; l = l->m_pNext)
            ids.push_back(l->m_id);
        return ids;
    }

    static std::vector<int32_t> ElementIds(const CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->m_elementsHead; e; e = e->m_pNext)
            ids.push_back(e->m_id);
        return ids;
    }

    CRoom* room = nullptr;
    std::vector<CInstance*> m_instances;
    bool m_gcWasEnabled = false;
    bool m_wasVersion2 = false;
};

TEST_F(LayerRoomTest, PoolsGrowByDoublingBatchesAndRecycleWithoutAllocating)
{
    // Each time the free list runs dry, the pool makes one batch of its batch size, then doubles
    // it. Earlier tests leave the pool grown and partly taken, so the growths are counted from
    // wherever the free list stands.
    std::vector<CLayer*> taken;
    // growthAt holds the 1-based number of the NewLayer call that made the pool grow, growthBy the
    // number of records that growth added.
    std::vector<int32_t> growthAt, growthBy;
    // Three growths give two pairs to compare; the upper bound ends the loop if the pool stops
    // growing.
    for (int i = 1; growthBy.size() < 3 && i < 1000000; ++i) {
        const int32_t before = LayerPool_Allocated(eLayerPool_Layer);
        taken.push_back(NewLayer());
        if (LayerPool_Allocated(eLayerPool_Layer) != before) {
            growthAt.push_back(i);
            growthBy.push_back(LayerPool_Allocated(eLayerPool_Layer) - before);
        }
    }
    ASSERT_EQ(growthBy.size(), 3u);
    for (size_t k = 1; k < growthBy.size(); ++k) {
        EXPECT_EQ(growthBy[k], 2 * growthBy[k - 1]);
        // A batch of n records made at call i serves calls i to i + n - 1. For example, a batch of
        // 64 made at call 10 lasts through call 73, so the next growth comes at call 74.
        EXPECT_EQ(growthAt[k], growthAt[k - 1] + growthBy[k - 1]) << "a batch is used up before the next";
    }
    // Giving the records back fills the free list, which the second half of the test relies on.
    for (CLayer* l : taken)
        ReleaseLayer(l);

    // Instances moving between dynamic layers in a grown pool take no new record.
    CInstance* inst = Instance(100001, 0.0f);
    AddInstanceToLayer(room, inst);
    // The counts are read after the first placement, so a growth caused by that placement is not
    // held against the moves.
    const int32_t layers = LayerPool_Allocated(eLayerPool_Layer);
    const int32_t elements = LayerPool_Allocated(eLayerPool_Instance);
    for (int step = 0; step < 200; ++step) {
        // Depths run 0, 100, ... 600 and back to 0. After the first step each change is at least
        // 100, too large for the layer to be carried along, so each one needs a new layer and
        // gives up the old one.
        inst->i_depth = float((step % 7) * 100);
        UpdateInstanceLayerDepth(room, inst);
    }
    EXPECT_EQ(LayerPool_Allocated(eLayerPool_Layer), layers);
    EXPECT_EQ(LayerPool_Allocated(eLayerPool_Instance), elements);
    EXPECT_EQ(room->m_layerCount, 1);
}

TEST_F(LayerRoomTest, ReleasedElementComesBackWithItsDefaults)
{
    CLayer* layer = CreateLayer(room, 0, "assets");
    CLayerSpriteElement* sprite = NewSpriteElement();
    sprite->m_spriteIndex = 7;
    sprite->m_imageScaleX = 3.0f;
    sprite->m_imageBlend = 0x123456;
    const int32_t id = AddElementToLayer(room, layer, sprite, false);
    // Destroying the element returns its record to the pool. From here on the old pointer serves
    // only as an address to compare with.
    DestroyLayerElement(room, id, false, false);
    CLayerSpriteElement* again = NewSpriteElement();
    EXPECT_EQ(again, sprite); // the record released last is taken first
    EXPECT_EQ(again->m_type, eLayerElement_Sprite);
    EXPECT_EQ(again->m_id, -1);
    EXPECT_EQ(again->m_spriteIndex, -1);
    EXPECT_EQ(again->m_imageScaleX, 1.0f);
    EXPECT_EQ(again->m_imageBlend, -1);
    EXPECT_EQ(again->m_pLayer, nullptr);
    // This record was never put on a layer, so clearing the room in TearDown would not reach it.
    ReleaseLayerElement(again);
}

TEST_F(LayerRoomTest, RunTimeLayerIdsFollowTheDataIdsInEveryRoom)
{
    SetMaxLayerIdInData(7);
    EXPECT_EQ(CreateLayer(room, 0, "a")->m_id, 8);
    CRoom other;
    // The second room continues at 9 and does not start again at 8: the counter is shared by all
    // rooms.
    EXPECT_EQ(CreateLayerAtDepth(&other, 0)->m_id, 9);
    // The fixture clears only its own room, so this local one has to be emptied before it goes out
    // of scope.
    ClearRoomLayers(&other);
}

TEST_F(LayerRoomTest, LayersStandByDepthAndMoveAroundLayersOfEqualDepth)
{
    CLayer* a = CreateLayer(room, 100, "a");
    CLayer* b = CreateLayer(room, 100, "b");
    CLayer* low = CreateLayer(room, 50, "low");
    CLayer* high = CreateLayer(room, 200, "high");
    // The list runs from the smallest depth to the largest, and a new layer goes behind those of
    // equal depth, so a stays ahead of b.
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{low->m_id, a->m_id, b->m_id, high->m_id}));
    // A layer whose depth grows to 100 lands behind the layers already there; below, one whose
    // depth shrinks to 100 lands in front of them.
    SetLayerDepth(room, low, 100, false);
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{a->m_id, b->m_id, low->m_id, high->m_id}));
    SetLayerDepth(room, high, 100, false);
    EXPECT_EQ(LayerIds(), (std::vector<int32_t>{high->m_id, a->m_id, b->m_id, low->m_id}));
    // The lookup by name ignores case: "B" finds the layer named "b".
    EXPECT_EQ(GetLayerFromName(room, "B"), b);
    EXPECT_EQ(GetLayerFromID(room, b->m_id), b);
}

TEST_F(LayerRoomTest, ElementsOfLiveInstancesLeadTheirLayer)
{
    CLayer* layer = CreateLayer(room, 0, "mixed");
    AddInstanceToSpecificLayer(room, layer, Instance(100001, 0.0f));
    AddInstanceToSpecificLayer(room, layer, Instance(100002, 0.0f));
    CLayerSpriteElement* sprite = NewSpriteElement();
    // A new element normally goes to the head of the list, but here two live instances are already
    // present, so the sprite goes behind them.
    const int32_t spriteId = AddElementToLayer(room, layer, sprite, true);
    CInstance* late = Instance(100003, 0.0f);
    AddInstanceToSpecificLayer(room, layer, late);
    const std::vector<int32_t> order = ElementIds(layer);
    ASSERT_EQ(order.size(), 4u);
    // The lookup leads from an instance id to its element. The newest instance stands first, and
    // -2 makes a missing entry fail the comparison without dereferencing null.
    EXPECT_EQ(order[0], room->m_instanceElementLookup.Find(100003) ? (*room->m_instanceElementLookup.Find(100003))->m_id : -2);
    EXPECT_EQ(order[3], spriteId);
    EXPECT_EQ(GetInstanceLayerID(room, 100003), layer->m_id);
    EXPECT_TRUE(late->m_instFlags & INST_ON_LAYER);
    EXPECT_EQ(late->m_layerId, layer->m_id);
}

TEST_F(LayerRoomTest, InstancesFollowTheirDepthAcrossDynamicLayers)
{
    struct Case
    {
        const char* what;
        // The depth at which the instance is first placed, and the depth it has when the update
        // runs.
        float start, next;
        bool otherLayerAt50; // a dynamic layer of depth 50 is there already
        int32_t layerDepthAfter;
        int32_t layersAfter;
    };
    // The layer depth is the instance depth truncated toward zero: 19.5 gives 19, and -0.7 gives 0
    // where rounding down would give -1. The two middle rows differ only in direction: 45 to 50
    // joins the existing layer, while 55 to 50 leaves two layers of depth 50 side by side.
    const Case cases[] = {
        {"a small step carries the lone instance's layer along", 0.0f, 19.5f, false, 19, 1},
        {"a step of 20 or more moves it and the emptied layer goes", 0.0f, 100.0f, false, 100, 1},
        {"growing onto a dynamic layer of that depth merges into it", 45.0f, 50.0f, true, 50, 1},
        {"shrinking onto it does not merge", 55.0f, 50.0f, true, 50, 2},
        {"depth -0.7 stands on the layer of depth 0", -0.7f, -0.7f, false, 0, 1},
    };
    // Ids keep rising over all cases, since instances of earlier cases stay in the id map until
    // TearDown.
    int32_t id = 100010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Layers of the previous case would otherwise count in m_layerCount and could be merged
        // into.
        ClearRoomLayers(room);
        CLayer* other = nullptr;
        if (c.otherLayerAt50) {
            other = CreateLayerAtDepth(room, 50);
            AddInstanceToSpecificLayer(room, other, Instance(++id, 50.0f));
        }
        CInstance* inst = Instance(++id, c.start);
        AddInstanceToLayer(room, inst);
        inst->i_depth = c.next;
        UpdateInstanceLayerDepth(room, inst);
        CLayer* now = GetLayerFromID(room, inst->m_layerId);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->m_depth, c.layerDepthAfter);
        EXPECT_TRUE(now->m_dynamic);
        EXPECT_EQ(room->m_layerCount, c.layersAfter);
        if (c.otherLayerAt50 && c.layersAfter == 1) {
            // In a merge the layer that was there first survives, and the instance's own layer is
            // the one removed.
            EXPECT_EQ(now, other);
        }
        EXPECT_EQ(GetInstanceLayerID(room, inst->i_id), inst->m_layerId);
    }
}

TEST_F(LayerRoomTest, MisuseIsReportedOnTheConsole)
{
    RecordingConsole console;
    CLayer* first = CreateLayer(room, 0, "first");
    CLayer* second = CreateLayer(room, 10, "second");
    CInstance* inst = Instance(100001, 0.0f);
    AddInstanceToSpecificLayer(room, first, inst);
    // Already on a layer: nothing happens and nothing is written.
    AddInstanceToSpecificLayer(room, second, inst);
    EXPECT_EQ(console.text, "");
    // The instance is on the first layer, so taking it off the second produces the first of the
    // two expected messages.
    RemoveInstanceFromSpecificLayer(room, second, inst);
    // The map holds a bound element while the instance says it is on no layer.
    inst->m_instFlags &= ~INST_ON_LAYER;
    // With the flag cleared, the silent return for an instance already on a layer no longer
    // applies, and the leftover map entry triggers the second message.
    AddInstanceToSpecificLayer(room, second, inst);
    EXPECT_EQ(console.text, "Layer system integrity compromised, instance 100001 not on layer " +
                                std::to_string(second->m_id) + "\nAttempting to add instance 100001 multiple times to a layer\n");
}

TEST_F(LayerRoomTest, ResizingKeepsTheTopLeftBlockAndRefusesAGridBeyond32Bits)
{
    CLayerTilemapElement* map = NewTilemapElement();
    ASSERT_TRUE(ResizeTilemapElement(map, 3, 2));
    // The words are numbered row by row: 1 2 3, then 4 5 6.
    for (uint32_t i = 0; i < 6; ++i)
        map->m_pTiles[i] = i + 1;
    // A width of 0 is raised to 1. Column 0 of both old rows survives as 1 and 4, and the three
    // added rows are zero.
    ASSERT_TRUE(ResizeTilemapElement(map, 0, 5));
    EXPECT_EQ(map->m_mapWidth, 1);
    EXPECT_EQ(map->m_mapHeight, 5);
    EXPECT_EQ((std::vector<uint32_t>(map->m_pTiles, map->m_pTiles + 5)), (std::vector<uint32_t>{1, 4, 0, 0, 0}));
    // 0x10000 * 0x10001 is 0x100010000, which 32-bit arithmetic would wrap to 0x10000 and accept
    // as a small grid. The refusal leaves the old size and words in place.
    EXPECT_FALSE(ResizeTilemapElement(map, 0x10000, 0x10001));
    EXPECT_EQ(map->m_mapWidth, 1);
    EXPECT_EQ(map->m_pTiles[1], 4u);
    ReleaseLayerElement(map);
}

TEST_F(LayerRoomTest, ClearingARoomsLayersLeavesItsInstancesAlive)
{
    CLayer* layer = CreateLayer(room, 0, "doomed");
    CInstance* inst = Instance(100001, 0.0f);
    AddInstanceToSpecificLayer(room, layer, inst);
    ClearRoomLayers(room);
    // Neither flag may be set: the instance has left its layer but has not been destroyed with it.
    EXPECT_FALSE(inst->m_instFlags & (INST_DEAD | INST_ON_LAYER));
    EXPECT_EQ(inst->m_layerId, -1);
    EXPECT_EQ(room->m_layerCount, 0);
}

} // namespace
