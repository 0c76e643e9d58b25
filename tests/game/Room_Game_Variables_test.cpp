// The room, view and background variables act on the running room and give their "no room" values
// between rooms; the game-state variables keep the score display, the last error, the instance
// list and the game's folders.
#include "Instance_Fixture.h"

#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "game/Room.h"
#include "core/Working_Directory.h"
#include "vm/RefString.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

class RoomGameVariablesTest : public InstanceTest {
protected:
    // The description names log_nl and log_nh before their code is added; both are in the builder
    // by the time Load runs. The run state is initialised after the load.
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        game.AddAssembly(".code nothing\n    exit.i\n");
        tools::LoadGameDescription(game, R"({
            "objects": [{"name": "o", "events": [{"type": 7, "subtype": 6, "code": "log_nl"},
                                                 {"type": 7, "subtype": 9, "code": "log_nh"}]}],
            "rooms": [{"name": "a", "caption": "First", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001},
                                                                      {"x": 5, "y": 0, "object": 0, "id": 100002}]}],
            "header": {"room_order": [0]}})");
        game.AddAssembly(LogCode("log_nl") + LogCode("log_nh"));
        ASSERT_EQ(Load(game), "");
        Runner_InitRunState();
    }

    // The run state is reset before the base fixture tears down, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        Runner_ResetRunState();
        InstanceTest::TearDown();
    }

    // The entry is returned by reference from the table, so tests can call its getter and setter
    // directly and check whether a setter exists at all.
    static BuiltinVariableEntry& Entry(const char* name)
    {
        const int id = FindBuiltinVariable(name);
        EXPECT_GE(id, 0) << name;
        return g_BuiltinVariables[id];
    }

    // The getter is called with no instance, which these variables do not need. The value is
    // converted to a real before the RValue is freed.
    static double Read(const char* name, int index = 0)
    {
        RValue out;
        RValue_SetUndefined(&out);
        EXPECT_TRUE(Entry(name).getter(nullptr, index, &out)) << name;
        const double value = RValue_ToReal(&out);
        RValue_Free(&out);
        return value;
    }

    static std::string ReadText(const char* name)
    {
        RValue out;
        RValue_SetUndefined(&out);
        EXPECT_TRUE(Entry(name).getter(nullptr, 0, &out)) << name;
        EXPECT_EQ(RValue_Kind(&out), VALUE_STRING) << name;
        // The text belongs to the RValue, so it is copied before the free below.
        const char* text = RValue_GetString(&out);
        std::string copy = text ? text : "";
        RValue_Free(&out);
        return copy;
    }

    // Passes on the setter's own result, which can be true even when the value is dropped, as the
    // tests without a room show.
    static bool Write(const char* name, double value, int index = 0)
    {
        RValue in;
        RValue_SetReal(&in, value);
        EXPECT_NE(Entry(name).setter, nullptr) << name;
        return Entry(name).setter(nullptr, index, &in);
    }

    static void WriteText(const char* name, const char* text)
    {
        RValue in;
        RValue_SetUndefined(&in);
        RValue_SetString(&in, text);
        Entry(name).setter(nullptr, 0, &in);
        // The string is released right after the write, so a variable that keeps it must not
        // depend on this RValue.
        RValue_Free(&in);
    }
};

} // namespace

TEST_F(RoomGameVariablesTest, ViewAndBackgroundSlotsTakeTheirIndexAndConvertTheirValues)
{
    CRoom* room = StartRoom(0);
    Write("view_xview", 100, 9);                // out of range: view 0
    EXPECT_EQ(room->m_views[0].x, 100.0f);
    EXPECT_EQ(Read("view_xview", -1), 100.0);    // no index reads view 0
    Write("view_wport", 320.5, 2);              // ties to even
    EXPECT_EQ(room->m_views[2].portWidth, 320);
    // Together with 320.5 this settles the rounding: rounding halves up would give 321 for the
    // first, and rounding down would give 321 here.
    Write("view_wport", 321.5, 2);
    EXPECT_EQ(Read("view_wport", 2), 322.0);
    Write("view_angle", 0.1, 3);                // a float field keeps single precision
    // 0.1 has no exact binary form, so the value widened from float differs from the double 0.1
    // and must be compared with 0.1f.
    EXPECT_EQ(Read("view_angle", 3), double(0.1f));
    Write("view_visible", 0.6, 7);
    EXPECT_TRUE(room->m_views[7].visible);
    Write("view_visible", 0.5, 7);              // rounds to 0: off
    EXPECT_FALSE(room->m_views[7].visible);
    Write("view_camera", 4, 1);
    EXPECT_EQ(Read("view_camera", 1), 4.0);

    Write("background_alpha", 0.5, 3);
    EXPECT_EQ(room->m_backgrounds[3].alpha, 0.5f);
    Write("background_index", -1, 3);
    EXPECT_EQ(Read("background_width", 3), 0.0);   // names no background
    EXPECT_EQ(Read("background_height", 3), 0.0);
    // The value is written under one spelling and read under the other, which shows that both
    // names reach the same field.
    Write("background_colour", 0x123456);
    EXPECT_EQ(Read("background_color"), double(0x123456));
    Write("background_showcolour", 0);
    EXPECT_EQ(Read("background_showcolor"), 0.0);
    Write("view_enabled", 1);
    EXPECT_EQ(Read("view_enabled"), 1.0);
    EXPECT_EQ(Read("view_current"), 0.0);
    // A null setter is how the table marks a variable as read-only.
    EXPECT_EQ(Entry("background_width").setter, nullptr);
    EXPECT_EQ(Entry("view_current").setter, nullptr);
}

TEST_F(RoomGameVariablesTest, WithoutARoomReadsGiveTheirNoRoomValuesAndWritesChangeNothing)
{
    g_pCurrentRoom = nullptr;
    // The value given without a room depends on the variable: -1 for many, 0 for view_camera and
    // background_width, -4 (noone) for instance_id and an empty string for the caption.
    EXPECT_EQ(Read("room_width"), -1.0);
    EXPECT_EQ(Read("view_camera"), 0.0);
    EXPECT_EQ(Read("view_xview", 2), -1.0);
    EXPECT_EQ(Read("view_current"), -1.0);
    EXPECT_EQ(Read("background_alpha"), -1.0);
    EXPECT_EQ(Read("background_width"), 0.0);
    EXPECT_EQ(Read("background_colour"), -1.0);
    EXPECT_EQ(Read("instance_count"), -1.0);
    EXPECT_EQ(Read("instance_id", 0), -4.0);
    EXPECT_EQ(ReadText("room_caption"), "");
    // These writes report success although there is no room to hold the value; the caption still
    // reads empty afterwards.
    EXPECT_TRUE(Write("background_alpha", 0.5));
    EXPECT_TRUE(Write("view_xview", 3));
    WriteText("room_caption", "nowhere");
    EXPECT_EQ(ReadText("room_caption"), "");
}

TEST_F(RoomGameVariablesTest, RoomCaptionCopiesAStringAndClearsOnAnythingElse)
{
    StartRoom(0);
    EXPECT_EQ(ReadText("room_caption"), "First");
    WriteText("room_caption", "Second");
    EXPECT_EQ(ReadText("room_caption"), "Second");
    // A number is not converted to the text "12"; it clears the caption.
    Write("room_caption", 12);
    EXPECT_EQ(ReadText("room_caption"), "");
}

TEST_F(RoomGameVariablesTest, TransitionKindIsReportedAndDropped)
{
    // The write is accepted but not kept, so reading gives 0 rather than 5; transition_steps
    // behaves the same way.
    Write("transition_kind", 5);
    EXPECT_EQ(Read("transition_kind"), 0.0);
    EXPECT_TRUE(Write("transition_steps", 30));
    EXPECT_EQ(Read("transition_steps"), 0.0);
}

TEST_F(RoomGameVariablesTest, InstanceListReadsIdsInListOrder)
{
    CRoom* room = StartRoom(0);
    EXPECT_EQ(Read("instance_count"), 2.0);
    // The expected ids are taken from the active chain itself, so the test checks the order of the
    // walk without assuming which instance comes first.
    EXPECT_EQ(Read("instance_id", 0), double(room->m_active.head->i_id));
    EXPECT_EQ(Read("instance_id", 1), double(room->m_active.head->m_pNextDepth->i_id));
    // With two instances the valid indexes are 0 and 1; an index past either end gives -4.
    EXPECT_EQ(Read("instance_id", 2), -4.0);
    EXPECT_EQ(Read("instance_id", -1), -4.0);
}

TEST_F(RoomGameVariablesTest, ScoreDisplayCaptionsAndLifeEvents)
{
    EXPECT_EQ(ReadText("caption_score"), "");
    EXPECT_EQ(ReadText("caption_health"), "Health: ");
    Write("show_score", 0.5);                 // rounds to 0, and still marks the display chosen
    EXPECT_EQ(Read("show_score"), 0.0);
    EXPECT_TRUE(g_ScoreDisplayChosen);
    WriteText("caption_lives", "Ships: ");
    EXPECT_EQ(ReadText("caption_lives"), "Ships: ");
    // A number drops the caption: the pointer becomes null, and the getter turns null into an
    // empty string.
    Write("caption_lives", 12);
    EXPECT_EQ(g_pCaptionLives, nullptr);
    EXPECT_EQ(ReadText("caption_lives"), "");

    StartRoom(0);
    // The event runs only when a value above 0 falls to 0 or below. Lives going 3 to 0 reach both
    // instances, giving 2 events; 0 to -1 was not above 0 before, -1 to 5 rises, and health 10 to
    // 0.5 is still above 0.
    const struct
    {
        const char* name;
        double from, to;
        size_t events;
    } cases[] = {
        {"lives", 3, 0, 2}, {"lives", 0, -1, 0}, {"lives", -1, 5, 0},
        {"health", 10, 0, 2}, {"health", 10, 0.5, 0},
    };
    for (const auto& c : cases) {
        Write(c.name, c.from);
        // Clearing after the starting value is written removes events from that write and from the
        // previous case; otherwise the 2 from the first row would count in the second.
        SeenEvents().clear();
        Write(c.name, c.to);
        EXPECT_EQ(SeenEvents().size(), c.events) << c.name << " " << c.from << " -> " << c.to;
    }
}

TEST_F(RoomGameVariablesTest, ErrorStateAndFontPageSize)
{
    // This flag is not rounded like show_score: 0.5 counts as true and reads back as 1.
    Write("error_occurred", 0.5);
    EXPECT_EQ(Read("error_occurred"), 1.0);
    WriteText("error_last", "it broke");
    EXPECT_EQ(ReadText("error_last"), "it broke");
    Write("error_last", 1);
    EXPECT_EQ(ReadText("error_last"), "");
    Write("error_occurred", 0);
    EXPECT_EQ(Read("font_texture_page_size"), 1024.0);
    Write("font_texture_page_size", 2048);
    EXPECT_EQ(Read("font_texture_page_size"), 2048.0);
}

TEST_F(RoomGameVariablesTest, FoldersEndWithASeparator)
{
    for (const char* name : {"game_save_id", "working_directory", "temp_directory", "program_directory"}) {
        const std::string folder = ReadText(name);
        ASSERT_FALSE(folder.empty()) << name;
        EXPECT_TRUE(folder.back() == '/' || folder.back() == '\\') << name << ": " << folder;
    }
    // Any earlier directory is released before a new one is set, and again between the two cases.
    WorkingDirectory_Free();
    // The path names the data file; what follows the last separator is cut off and the separator
    // kept, so the result is "C:/games/x/". The second case shows that backslashes are kept too.
    SetupWorkingDirectory("C:/games/x/data.win");
    EXPECT_EQ(ReadText("working_directory"), "C:/games/x/");
    WorkingDirectory_Free();
    SetupWorkingDirectory("C:\\games\\x\\data.win");
    EXPECT_EQ(ReadText("working_directory"), "C:\\games\\x\\");
    WorkingDirectory_Free();
}

TEST_F(RoomGameVariablesTest, IdentityComesFromTheHeader)
{
    // SetUp puts nothing but the room order in the header, so both names are the builder's
    // default.
    EXPECT_EQ(ReadText("game_display_name"), "Game");
    EXPECT_EQ(ReadText("game_project_name"), "Game");
    EXPECT_EQ(Read("debug_mode"), 0.0); // the builder's header turns debugging off
    EXPECT_EQ(Read("webgl_enabled"), 1.0);
    EXPECT_EQ(Read("event_action"), 0.0);
    EXPECT_EQ(Entry("game_id").setter, nullptr);
}

TEST_F(RoomGameVariablesTest, ClocksMoveForward)
{
    const double first = Read("current_time");
    const double year = Read("current_year");
    EXPECT_GE(year, 2000.0);
    EXPECT_GE(Read("current_month"), 1.0);
    EXPECT_LE(Read("current_month"), 12.0);
    // Two reads can fall within the same millisecond, so equal times are accepted.
    EXPECT_GE(Read("current_time"), first);
}
