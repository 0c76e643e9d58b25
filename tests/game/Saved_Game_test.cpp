// Saved games in process: what a load queues and replaces, what it refuses before changing the
// game, the buffer it holds, and streams that are cut or lie.
#include "Builtin_Calls.h"
#include "Instance_Fixture.h"

#include "data/Buffer_Class.h"
#include "data/Buffer_Table.h"
#include "data/Global_Variables_Save.h"
#include "data/Save_Area.h"
#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "game/Saved_Game.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class SavedGameTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        tools::LoadGameDescription(game, R"({"objects": [{"name": "a"}],
            "rooms": [{"name": "first", "instances": [
                {"x": 10, "y": 1, "object": 0, "id": 100001}, {"x": 20, "y": 2, "object": 0, "id": 100002}]},
                {"name": "second"}],
            "header": {"room_order": [0, 1]}})");
        ASSERT_EQ(Load(game), "");
        Room_RuntimeCopies().assign(2, nullptr);
        Room_RuntimeCopies()[0] = StartRoom(0);
        g_Score = 5;
    }

    void TearDown() override
    {
        Game_ForgetQueuedLoad();
        for (int32_t index : m_buffers)
            Buffer_Delete(index);
        InstanceTest::TearDown();
    }

    // A buffer holding a save of the game as it stands.
    int32_t Saved()
    {
        const int32_t index = Buffer_Create(256, eBuffer_Grow, 1);
        m_buffers.push_back(index);
        EXPECT_TRUE(Game_SaveBuffer(index));
        return index;
    }

    // A fixed buffer with the first `size` bytes of another, and a count replaced at an offset.
    int32_t Copy(int32_t source, int32_t size, int32_t pokeAt = -1, int32_t value = 0)
    {
        IBuffer* from = Buffer_Get(source);
        const int32_t index = Buffer_Create(size > 0 ? size : 1, eBuffer_Fixed, 1);
        m_buffers.push_back(index);
        IBuffer* to = Buffer_Get(index);
        std::memcpy(to->m_pData, from->m_pData, size_t(size));
        to->m_UsedSize = size;
        if (pokeAt >= 0) {
            RValue v;
            RValue_SetReal(&v, value);
            to->Poke(pokeAt, eBuffer_S32, &v);
        }
        return index;
    }

    // Where the room slots begin: after the run state, the globals and the cameras.
    static int32_t RoomSlotsAt()
    {
        IBuffer head(64, eBuffer_Grow, 1);
        Game_WriteRunState(&head);
        SaveGlobalVariables(&head);
        g_SavedGameHooks.writeCameras(&head);
        return head.m_UsedSize;
    }

    // The bytes of the input block, which ends the stream.
    static int32_t InputBlockSize()
    {
        IBuffer input(64, eBuffer_Grow, 1);
        g_SavedGameHooks.saveInput(&input);
        return input.m_UsedSize;
    }

    static std::vector<int32_t> ActiveIds()
    {
        std::vector<int32_t> ids;
        for (CInstance* inst = g_pCurrentRoom->m_active.head; inst; inst = inst->m_pNextDepth)
            ids.push_back(inst->i_id);
        return ids;
    }

    std::vector<int32_t> m_buffers;
};

TEST_F(SavedGameTest, LoadRestoresTheGameAndHoldsItsBufferUntilApplied)
{
    const int32_t saved = Saved();
    g_Score = 99;
    GetInstanceFromID(100001)->i_x = 500.0f;
    g_pCurrentRoom->DeleteInstance(GetInstanceFromID(100002), true);

    ASSERT_TRUE(Game_LoadBuffer(saved));
    EXPECT_EQ(ErrorOf("buffer_delete", {saved}), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_EQ(g_Score, 99) << "nothing changes before the next frame";
    ASSERT_TRUE(Run_ApplyQueuedLoad());
    EXPECT_FALSE(Run_ApplyQueuedLoad()) << "a load is applied once";
    EXPECT_EQ(Buffer_Get(saved)->m_RefCount, 0);
    EXPECT_EQ(g_Score, 5);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002}));
    EXPECT_EQ(GetInstanceFromID(100001)->i_x, 10.0f);
    EXPECT_EQ(GetInstanceFromID(100002)->m_pObject, GetObjectTypeFromIndex(0));
    EXPECT_EQ(GetObjectTypeFromIndex(0)->m_instances.count, 2);
    EXPECT_EQ(g_pCurrentRoom, Room_RuntimeCopies()[0]);
}

TEST_F(SavedGameTest, QueueRulesAndTheSavedRoomRequest)
{
    // A second game_load_buffer replaces the first, quietly, and lets the first buffer go.
    const int32_t first = Saved();
    g_Score = 6;
    g_PendingRoom = 1; // a room change asked for in the step that saves
    const int32_t second = Saved();
    g_PendingRoom = ROOM_REQUEST_NONE;
    g_Score = 0;
    {
        RecordingConsole console;
        ASSERT_TRUE(Game_LoadBuffer(first));
        ASSERT_TRUE(Game_LoadBuffer(second));
        EXPECT_EQ(console.text, "");
    }
    EXPECT_EQ(Buffer_Get(first)->m_RefCount, 0);
    ASSERT_TRUE(Run_ApplyQueuedLoad());
    EXPECT_EQ(g_Score, 6);
    EXPECT_EQ(g_PendingRoom, 1) << "the frame's end acts on the saved request";
    g_PendingRoom = ROOM_REQUEST_NONE;

    // A buffer that does not exist queues nothing.
    {
        RecordingConsole console;
        EXPECT_FALSE(Game_LoadBuffer(77));
        EXPECT_EQ(console.text, "WARNING: No buffer available for 77\n");
    }

    // A file load blocks every later load until it is applied; its own buffer then goes.
    TempDir dir;
    setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
    const std::string project = SaveArea_ProjectName();
    SaveArea_Forget();
    SaveArea_SetProjectName("savedtest");
    g_Score = 8;
    Game_Save("slot.sav");
    g_Score = 0;
    int32_t capacity = 0;
    const int32_t inUse = Buffer_CountInUse(&capacity);
    {
        RecordingConsole console;
        Game_Load("slot.sav");
        Game_Load("slot.sav");
        EXPECT_FALSE(Game_LoadBuffer(first));
        Game_Load("missing.sav");
        const std::string queued = "WARNING: Load game being ignored due to load game already queued\n";
        EXPECT_EQ(console.text, queued + queued + "WARNING: Game load failed,  not found\n");
    }
    EXPECT_EQ(Buffer_CountInUse(&capacity), inUse + 1);
    ASSERT_TRUE(Run_ApplyQueuedLoad());
    EXPECT_EQ(g_Score, 8);
    EXPECT_EQ(Buffer_CountInUse(&capacity), inUse);

    // A room that cannot be saved raises before any file is written, and its buffer goes.
    g_pCurrentRoom->m_physics = true;
    EXPECT_NE(RuntimeErrorOf([] { Game_Save("physics.sav"); }).find("ERROR: game_save unavailable for rooms using physics"),
              std::string::npos);
    g_pCurrentRoom->m_physics = false;
    EXPECT_EQ(Buffer_CountInUse(&capacity), inUse);
    EXPECT_FALSE(SaveFileExists("physics.sav"));
    EXPECT_TRUE(SaveFileExists("slot.sav"));
    unsetenv("XDG_DATA_HOME");
    SaveArea_SetProjectName(project.c_str());
    SaveArea_Forget();
}

// Only a room the game data marks for physics refuses to be saved: a world made by
// physics_world_create is left out of the save, and the loaded room has none.
TEST_F(SavedGameTest, ARoomGivenAWorldAtRunTimeIsSavedWithoutIt)
{
    EXPECT_EQ(ErrorOf("physics_world_create", {0.1}), "");
    ASSERT_NE(g_pCurrentRoom->m_pPhysicsWorld, nullptr);
    const int32_t saved = Saved();
    ASSERT_TRUE(Game_LoadBuffer(saved));
    ASSERT_TRUE(Run_ApplyQueuedLoad());
    EXPECT_EQ(g_pCurrentRoom->m_pPhysicsWorld, nullptr);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002}));
}

TEST_F(SavedGameTest, RefusedStreamsFailTheLoadCleanly)
{
    const int32_t saved = Saved();
    const int32_t used = Buffer_Get(saved)->m_UsedSize;
    const int32_t slots = RoomSlotsAt();
    struct Case
    {
        const char* what;
        int32_t size;
        int32_t pokeAt = -1;
        int32_t value = 0;
        bool roomsKept = true;  // refused before the rooms are touched
        bool stateKept = false; // refused before the run state changes
    };
    const Case cases[] = {
        {"version 851", used, 0, 851, true, true},
        {"cut in the run state", 30, -1, 0, true, true},
        {"a pending request naming no room", used, 12, 57, true, true},
        {"cut in the cameras", slots - 2},
        {"a current room with no saved room", used, 8, 1},
        {"a current room beyond the slots", used, 8, 2},
        {"a slot count beyond the bytes", used, slots, 0x7FFFFFFF},
        {"a negative slot count", used, slots, -1},
        {"cut in the room", slots + 40},
        {"cut in the last instance", used - InputBlockSize() - 12},
        {"cut in the input state", used - 4, -1, 0, false},
    };
    for (const Case& c : cases) {
        g_Score = 42;
        g_CurrentRoomIndex = 0;
        GetInstanceFromID(100001)->i_x = 77.0f;
        ASSERT_TRUE(Game_LoadBuffer(Copy(saved, c.size, c.pokeAt, c.value))) << c.what;
        EXPECT_FALSE(Run_ApplyQueuedLoad()) << c.what;
        ASSERT_NE(g_pCurrentRoom, nullptr) << c.what;
        EXPECT_EQ(g_CurrentRoomIndex, 0) << c.what;
        EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100001, 100002})) << c.what;
        if (c.roomsKept) {
            EXPECT_EQ(GetInstanceFromID(100001)->i_x, 77.0f) << c.what;
        }
        if (c.stateKept) {
            EXPECT_EQ(g_Score, 42) << c.what;
        }
    }
}

} // namespace
