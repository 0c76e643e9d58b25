#pragma once
// A game with a sprite, three tilesets and two rooms with layers, started in room 0, for the
// layer built-ins and the sequence elements on those layers.
#include "game/Builtin_Calls.h"
#include "game/Instance_Fixture.h"

#include "BackgroundsChunk.h"
#include "SpritesChunk.h"

#include "core/Frame_Timer.h"
#include "core/Game_Data_Reader.h"
#include "room/Background.h"
#include "room/Camera.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"
#include "room/Room_Views.h"
#include "sequence/Sequence_Table.h"

#include <memory>
#include <optional>
#include <vector>

// Sprite 0 "four" (4 frames, 15 frames a second); tilesets 0 (4 frames a tile, 100000
// microseconds a frame), 1 (no tile data) and 2 (frame time 0); room 0 with layers "Things" (id 1)
// and "Hidden" (id 2, invisible), room 1 empty.
class LayerBuiltins : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        game.Header().roomOrder = {0, 1};
        tools::SpriteSpec four;
        four.name = "four";
        four.width = four.height = 4;
        four.playbackSpeed = 15;
        four.frames = {-1, -1, -1, -1};
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{four}));
        tools::BackgroundDef animated, bare, timeless;
        animated.name = "animated";
        animated.tileWidth = animated.tileHeight = 8;
        animated.columns = 1;
        animated.tileCount = 2;
        animated.framesPerTile = 4;
        animated.frameTime = 100000;
        animated.frames = std::vector<uint32_t>(8, 0);
        bare.name = "bare";
        bare.framesPerTile = 0;
        timeless = animated;
        timeless.name = "timeless";
        timeless.frameTime = 0;
        game.AddChunk(std::make_unique<tools::BackgroundsChunk>(std::vector<tools::BackgroundDef>{animated, bare, timeless}));
        tools::RoomDef room, other;
        room.name = "r";
        tools::RoomLayerDef things, hidden;
        things.name = "Things";
        things.id = 1;
        hidden.name = "Hidden";
        hidden.id = 2;
        hidden.depth = 10;
        hidden.visible = false;
        room.layers = {things, hidden};
        other.name = "other";
        other.layers = {things};
        AddRooms(game, {room, other});
        ASSERT_EQ(Load(game), "");
        m_wasVersion2 = g_IsVersion2Data;
        g_IsVersion2Data = true;
        g_FrameTimer.SetFPS(60);
        m_room = StartRoom(0);
    }

    void TearDown() override
    {
        g_LayerTargetRoom = -1;
        g_FrameTimer.SetFPS(0);
        g_IsVersion2Data = m_wasVersion2;
        InstanceTest::TearDown();
        Sequence_FreeAll();
        Background_FreeAll();
        g_CameraManager.Clear();
    }

    // The camera family is registered at the runner's first start, before every other.
    void AddTestBuiltins() override { RegisterCameraFunctions(); }

    CLayerElement* Element(double id) { return GetLayerElementFromID(m_room, int32_t(id), nullptr); }

    CRoom* m_room = nullptr;
    bool m_wasVersion2 = false;
};
