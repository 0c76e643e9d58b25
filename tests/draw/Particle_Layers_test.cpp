// Version-2 particle systems on room layers: made on a layer or at a depth, moved by depth
// changes, and carried from room to room by layer name.
#include "core/Game_Data_Reader.h"
#include "draw/Particle_Main.h"
#include "room/Layer.h"
#include "game/Room.h"
#include "room/Room_Layers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Places particle systems on room layers and follows their elements through depth changes and room
// changes. The three rooms belong to the fixture, and g_pCurrentRoom decides which of them the
// particle calls work on. ChangeRoom imitates a room switch, and LayerOf finds where a system's
// element ended up.
class ParticleLayerTest : public ::testing::Test
{
protected:
    CRoom first, second, third;
    bool wasVersion2 = false;

    void SetUp() override
    {
        wasVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = true;
        InitLayerPools();
        Particles_Reset();
        g_pCurrentRoom = &first;
    }
    void TearDown() override
    {
        // The systems go first, while the current room is still set and the layers that hold their
        // elements still exist.
        Particles_Reset();
        g_pCurrentRoom = nullptr;
        for (CRoom* room : {&first, &second, &third})
            ClearRoomLayers(room);
        g_IsVersion2Data = wasVersion2;
    }

    // The layer of the system's element in the current room, or null.
    static CLayer* LayerOf(int32_t system)
    {
        return GetLayerFromID(g_pCurrentRoom, ParticleSystem_GetLayer(system));
    }

    static void ChangeRoom(CRoom* next)
    {
        // The end step has to see the old room and the start step the new one, so the switch sits
        // between them.
        ParticleSystems_RoomEnd();
        g_pCurrentRoom = next;
        ParticleSystems_RoomStart();
    }
};

TEST_F(ParticleLayerTest, SystemsFollowTheirLayerNamesOrTheirDepthIntoTheNextRoom)
{
    CLayer* fx = CreateLayer(&first, 100, "fx");
    // The false makes this system last only for its room, so it is gone after the change, unlike
    // the two made with true.
    const int32_t once = ParticleSystem_Create(fx->m_id, false);
    const int32_t kept = ParticleSystem_Create(fx->m_id, true);
    // Layer id -1 asks for no particular layer and gives a dynamic one at depth 0, whereas an
    // unknown id such as 12345 makes no system at all.
    const int32_t plain = ParticleSystem_Create(-1, true);
    ASSERT_EQ(LayerOf(once), fx);
    ASSERT_EQ(LayerOf(kept), fx);
    EXPECT_EQ(ParticleSystem_Get(kept)->depth, 100.0f);
    ASSERT_NE(LayerOf(plain), nullptr);
    EXPECT_TRUE(LayerOf(plain)->m_dynamic);
    EXPECT_EQ(LayerOf(plain)->m_depth, 0);
    EXPECT_EQ(ParticleSystem_Create(12345, true), -1) << "no layer of that id";
    EXPECT_EQ(ParticleSystem_Count(), 3);

    ChangeRoom(&second);
    EXPECT_FALSE(ParticleSystem_Exists(once));
    ASSERT_NE(LayerOf(kept), nullptr);
    EXPECT_STREQ(LayerOf(kept)->m_pName, "fx") << "made for it, at the system's depth";
    EXPECT_EQ(LayerOf(kept)->m_depth, 100);
    EXPECT_EQ(LayerOf(plain)->m_depth, 0);

    // Its depth of 7 differs from the system's 100, so only the name can have matched.
    CLayer* named = CreateLayer(&third, 7, "FX");
    ChangeRoom(&third);
    EXPECT_EQ(LayerOf(kept), named) << "names match in any case";
}

TEST_F(ParticleLayerTest, DepthChangesMoveTheElementOnceAndClearReturnsItToDepthZero)
{
    const int32_t ps = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(ps, 10);
    ParticleSystem_SetDepth(ps, 40);
    EXPECT_EQ(LayerOf(ps)->m_depth, 0) << "the move waits for the pending-change step";
    ParticleSystem_ProcessDepthChanges();
    EXPECT_EQ(LayerOf(ps)->m_depth, 40);
    // A layer at depth 10 would mean that the overwritten first change had been carried out as
    // well.
    int layersAtDepth10 = 0;
    for (CLayer* l = first.m_layersHead; l; l = l->m_pNext)
        layersAtDepth10 += l->m_depth == 10;
    EXPECT_EQ(layersAtDepth10, 0);

    // Unlike SetDepth, this moves the element at once, without the pending-change step.
    ParticleSystem_Clear(ps, true);
    EXPECT_EQ(LayerOf(ps)->m_depth, 0);
    ParticleSystem_Destroy(ps);
    // Destroying the system must also take its element off the layer, so the room's total falls to
    // 0.
    int elements = 0;
    for (CLayer* l = first.m_layersHead; l; l = l->m_pNext)
        elements += l->m_elementCount;
    EXPECT_EQ(elements, 0);
}

TEST_F(ParticleLayerTest, OlderDataAttachesNothing)
{
    g_IsVersion2Data = false;
    // Made with false, which in version 2 data would end it with the room.
    const int32_t ps = ParticleSystem_Create(-1, false);
    ParticleSystem_SetDepth(ps, 5);
    ParticleSystem_ProcessDepthChanges();
    ParticleSystem_Clear(ps, true);
    EXPECT_EQ(first.m_layersHead, nullptr);
    ChangeRoom(&second);
    EXPECT_TRUE(ParticleSystem_Exists(ps)) << "room changes leave older data's systems alone";
}

} // namespace
