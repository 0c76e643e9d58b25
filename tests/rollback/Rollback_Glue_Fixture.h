/*
 * Builds a small game in memory for each test, loads it and starts its room, so that tests can
 * create instances and pass whole states through the session listener. Save copies a state's two
 * buffers out of the listener, Load hands such a copy back, and ReadBack decodes its instances
 * apart from the running room. The rollback record lives in globals shared by the whole process,
 * so TearDown resets them before the base fixture shuts down. A derived fixture that overrides
 * SetUp or TearDown has to call these too.
 */
#pragma once
// A loaded game with a managed object type "mob" (0, logging its Destroy and Clean Up events), an
// unmanaged "plain" (1), a script (function id 100000) and a room with an "Instances" layer;
// saved rollback states of its running room, and the rollback record reset after each test.
#include "game/Instance_Fixture.h"

#include "core/Rollback_Seed.h"
#include "game/Function_Game_Routines.h"
#include "game/Rollback_State.h"
#include "game/Run_Frame_Hook.h"
#include "rollback/Function_Multiplayer.h"
#include "rollback/Rollback_Game.h"
#include "rollback/Rollback_Inputs.h"
#include "rollback/Rollback_Listener.h"
#include "rollback/Rollback_Serialize.h"

#include <cstring>
#include <vector>

struct SavedState
{
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> ids;

    // The length of ids has to be a multiple of four, since the copy takes all of its bytes: 12
    // bytes give 3 words.
    std::vector<int32_t> IdWords() const
    {
        std::vector<int32_t> words(ids.size() / 4);
        std::memcpy(words.data(), ids.data(), ids.size());
        return words;
    }
};

class RollbackGlueTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0};
        game.AddAssembly(LogCode("mob_destroy") + LogCode("mob_cleanup") +
                         ".code act\n    exit.i\n.script act act\n");
        tools::ObjectDef mob;
        mob.name = "mob";
        mob.managed = true;
        mob.events = {{1, 0, "mob_destroy"}, {12, 0, "mob_cleanup"}};
        tools::ObjectDef plain;
        plain.name = "plain";
        AddObjects(game, {mob, plain});
        tools::RoomDef room;
        room.name = "rm";
        tools::RoomLayerDef layer;
        layer.name = "Instances";
        layer.id = 1;
        layer.type = 2;
        room.layers = {layer};
        AddRooms(game, {room});
        // A failure here leaves SetUp with m_room still null; gtest then skips the test body but
        // still runs TearDown.
        ASSERT_EQ(Load(game), "");
        m_room = StartRoom(0);
    }

    void TearDown() override
    {
        Rollback_ResetState();
        Rollback_SetMode(false);
        g_RandomSeedLocked = false;
        g_RollbackActive = 0;
        g_ManagedWritesRefused = false;
        g_RollbackGame.playerObject = -1;
        g_RollbackGame.inputDelay = 5;
        g_RollbackGame.timeSyncDeadline = 0;
        g_RollbackGame.syncOnFrameFailed = false;
        g_RollbackGame.playerLayer.clear();
        Rollback_SetFrame(0);
        Rollback_SetFrame2(0);
        g_DeferredDestroyCount = 0;
        InstanceTest::TearDown();
    }

    void AddTestBuiltins() override { Function_Multiplayer_Init(); }

    CInstance* Make(int32_t object) { return m_room->CreateInstanceAt(0.0f, 0.0f, object); }

    static SavedState Save()
    {
        uint8_t* bytes = nullptr;
        uint8_t* ids = nullptr;
        int length = 0, idLength = 0;
        // The listener allocates both buffers. They are copied into vectors and given back through
        // FreeState, so the result owns its bytes.
        Rollback::Listener()->SaveState(&bytes, &length, &ids, &idLength);
        SavedState state{{bytes, bytes + length}, {ids, ids + idLength}};
        Rollback::Listener()->FreeState(bytes);
        Rollback::Listener()->FreeState(ids);
        return state;
    }

    // The state is not const because LoadState takes the ids through a mutable pointer. This name
    // hides the base fixture's Load, which the using-declaration below brings back for SetUp.
    static bool Load(SavedState& state)
    {
        return Rollback::Listener()->LoadState(state.bytes.data(), int(state.bytes.size()), state.ids.data(),
                                               int(state.ids.size()));
    }
    using InstanceTest::Load;

    // The state's instances as detached copies (released by the fixture).
    std::vector<CInstance*>& ReadBack(const SavedState& state)
    {
        RollbackReadBuffer in(state.bytes.data(), state.bytes.size());
        uint64_t frame = 0;
        // The frame number comes first in a state, so it has to be read off before the instances.
        in.Get(frame);
        EXPECT_TRUE(ReadInstancesDetached(in, m_detached));
        return m_detached;
    }

    ~RollbackGlueTest() override { ReleaseDetachedInstances(m_detached); }

    CRoom* m_room = nullptr;
    std::vector<CInstance*> m_detached;
};
