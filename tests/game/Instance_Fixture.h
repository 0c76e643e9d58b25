#pragma once
// Loads a game with object types and rooms that the builder writes, starts a runtime copy of a
// room, and records the events that test-only built-ins see.

#include "GameDataBuilder.h"
#include "GameDataJson.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"

#include "game/Event_Dispatch.h"
#include "game/Instance.h"
#include "game/Instance_Commands.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "game/Object_Type.h"
#include "game/Option_Main.h"
#include "game/Run_Pending.h"
#include "game/Runner_Form.h"
#include "game/Room.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/RuntimeError.h"
#include "vm/Script_Main.h"
#include "vm/Value_Convert.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern int32_t g_PendingRoom;

// One event as a test built-in saw it: (event type, subtype, object whose code runs, self's id).
struct SeenEvent
{
    int32_t type, subtype, object, id;
    bool operator==(const SeenEvent&) const = default;
};

inline std::vector<SeenEvent>& SeenEvents()
{
    static std::vector<SeenEvent> seen;
    return seen;
}

inline std::ostream& operator<<(std::ostream& os, const SeenEvent& e)
{
    return os << "{" << e.type << "," << e.subtype << "," << e.object << "," << e.id << "}";
}

class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Rooms delete their instances at once while the collector is off.
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        g_SuppressErrors = false;
        g_PendingRoom = -1;
        SeenEvents().clear();
    }

    void TearDown() override
    {
        Room_Shutdown();
        g_CarriedInstances.clear();
        ClearInstanceIdMap();
        ObjectChangeList_Clear();
        FreeEventObjectLists();
        FreeObjectTypes();
        Code_FreeRoomTable();
        Sprite_Shutdown();
        Script_Free();
        g_PendingRoom = -1;
        g_SuppressErrors = false;
        g_GCEnabled = m_gcWasEnabled;
    }

    // Adds the built-ins the test code calls after the registry is made, then reads the file.
    std::string Load(tools::GameDataBuilder& game)
    {
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        try {
            if (!LoadChunkHeaders(m_image.data(), m_image.size()))
                return "first pass failed";
            Function_Add("test_log", Log, 0);
            Function_Add("test_perform_user0", PerformUser0, 0);
            AddTestBuiltins();
            if (!ProcessChunks(m_image.data(), m_image.size()))
                return "second pass failed";
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }

    // Further test built-ins of a derived fixture, added with the fixture's own.
    virtual void AddTestBuiltins() {}

    static void AddObjects(tools::GameDataBuilder& game, std::vector<tools::ObjectDef> objects)
    {
        game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::move(objects)));
    }

    static void AddRooms(tools::GameDataBuilder& game, std::vector<tools::RoomDef> rooms)
    {
        game.AddChunk(std::make_unique<tools::RoomsChunk>(std::move(rooms)));
    }

    // Makes the runtime copy of a room, with its instances, and makes it the current room.
    CRoom* StartRoom(int32_t index)
    {
        auto* room = new CRoom();
        room->CopyFrom(Room_Data(index), false, true);
        g_pCurrentRoom = room;
        g_CurrentRoomIndex = index;
        return room;
    }

    static void Log(RValue&, CInstance* self, CInstance*, int, RValue*)
    {
        SeenEvents().push_back({g_CurrentEventType, g_CurrentEventSubtype, g_CurrentEventObject, self->i_id});
    }

    static void PerformUser0(RValue&, CInstance* self, CInstance* other, int, RValue*)
    {
        ++s_performCalls;
        PerformEventObject(self, other, self->i_objindex, EVENT_OTHER, 10);
    }

    static inline int s_performCalls = 0;
    std::vector<uint8_t> m_image;
    bool m_gcWasEnabled = true;
};

// Assembly of a code entry that reports the event it runs in.
inline std::string LogCode(const std::string& name)
{
    return ".code " + name + "\n    call.i test_log, 0\n    popz.v\n";
}
