// Timelines: the table read from TMLN (empty slots, names kept in the image or owned), the moment
// operations the frame and the built-ins rely on, deleting and adding slots, damaged chunks, and
// the frame's timeline stage.
#include "game/Instance_Fixture.h"

#include "TimelinesChunk.h"

#include "game/Function_Resource.h"
#include "game/Run_Loop.h"
#include "sequence/Timeline.h"

#include <functional>

namespace {

class TimelineGame : public InstanceTest
{
protected:
    void TearDown() override
    {
        TimeLine_Shutdown();
        InstanceTest::TearDown();
    }

    // Code entries "a" and "b"; the given TMLN chunk, or slots 0 "walk" (10 a, 20 b, 30 none),
    // 1 empty and 2 without a name or moments.
    std::string LoadGame(std::unique_ptr<tools::ChunkWriter> timelines = nullptr)
    {
        tools::GameDataBuilder game;
        game.AddAssembly(".code a\n    exit.i\n.code b\n    exit.i\n");
        if (!timelines) {
            tools::TimelineDef walk{true, "walk", {{10, "a"}, {20, "b"}, {30, ""}}};
            tools::TimelineDef nameless{true, std::nullopt, {}};
            timelines = std::make_unique<tools::TimelinesChunk>(
                std::vector<tools::TimelineDef>{walk, tools::TimelineDef{false, {}, {}}, nameless});
        }
        game.AddChunk(std::move(timelines));
        return Load(game);
    }

    static std::vector<int32_t> Times(const CTimeLine& t)
    {
        std::vector<int32_t> times;
        for (int32_t i = 0; i < t.GetCount(); ++i)
            times.push_back(t.GetTime(i));
        return times;
    }
};

// A TMLN chunk written word by word; labels mark file offsets as the builder's chunks do.
class RawTimelines : public tools::ChunkWriter
{
public:
    explicit RawTimelines(std::function<void(tools::GameDataWriter&)> write) : m_write(std::move(write)) {}
    std::string Tag() const override { return "TMLN"; }
    void Write(tools::GameDataWriter& out) const override { m_write(out); }

private:
    std::function<void(tools::GameDataWriter&)> m_write;
};

} // namespace

TEST_F(TimelineGame, TheTableHoldsTheChunksSlotsWithTheirNamesAndMoments)
{
    ASSERT_EQ(LoadGame(), "");
    EXPECT_EQ(TimeLine_Number(), 3);
    EXPECT_EQ(TimeLine_CountPresent(), 2);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(std::string(TimeLine_Name(1)), "<undefined>");
    EXPECT_EQ(std::string(TimeLine_Name(0)), "walk");
    EXPECT_EQ(std::string(TimeLine_Name(2)), "");
    EXPECT_EQ(TimeLine_FindByName("walk"), 0);
    int32_t type = -1;
    EXPECT_EQ(Asset_FindByName("walk", &type), 0);
    EXPECT_EQ(type, ASSET_TIMELINE);
    EXPECT_EQ(Asset_GetName(1, ASSET_TIMELINE), nullptr);

    const CTimeLine& walk = *TimeLine_Data(0);
    EXPECT_EQ(Times(walk), (std::vector<int32_t>{10, 20, 30}));
    // Every moment of the chunk has an event, which holds the moment's code or none.
    for (int32_t i = 0; i < 3; ++i) {
        const uintptr_t value = walk.GetEvent(i);
        ASSERT_TRUE(value != 0 && (value & 1) == 0) << i;
        EXPECT_EQ(reinterpret_cast<const CEvent*>(value)->code != nullptr, i < 2) << i;
    }
    EXPECT_EQ(walk.GetEvent(3), 0u);
    EXPECT_EQ(walk.GetTime(-1), 0);
    EXPECT_TRUE(TimeLine_Prepare());
}

TEST_F(TimelineGame, ScriptMomentsKeepTimeOrderAndReplaceWhatAMomentRan)
{
    ASSERT_EQ(LoadGame(), "");
    CTimeLine& made = *TimeLine_Data(TimeLine_Add());
    made.AddScriptMoment(20, 2);
    made.AddScriptMoment(10, 1);
    made.AddScriptMoment(30, 3);
    made.AddScriptMoment(30, 9); // a time that has a moment changes nothing
    EXPECT_EQ(Times(made), (std::vector<int32_t>{10, 20, 30}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(made.GetEvent(i), uintptr_t(2 * (i + 1) + 1)) << i;

    // Over an event of the chunk, the event goes (the sanitizer build sees a leak otherwise).
    CTimeLine& walk = *TimeLine_Data(0);
    walk.SetMomentScript(20, 7);
    walk.SetMomentScript(25, 7);
    EXPECT_EQ(walk.GetEvent(1), 15u);
    EXPECT_EQ(walk.GetCount(), 3);

    walk.ClearMoment(25);
    EXPECT_EQ(Times(walk), (std::vector<int32_t>{10, 20, 30}));
    walk.ClearMoment(20);
    EXPECT_EQ(Times(walk), (std::vector<int32_t>{10, 30}));
    EXPECT_EQ(walk.GetEvent(1) & 1, 0u);
    made.Clear();
    EXPECT_EQ(made.GetCount(), 0);
}

TEST(Timeline, MomentSearchesAroundTheTimes)
{
    CTimeLine t;
    EXPECT_EQ(t.FirstMomentAtOrAfter(5), 0);
    EXPECT_EQ(t.LastMomentAtOrBefore(5), -1);
    EXPECT_EQ(t.FindMoment(10), -1);
    for (int32_t time : {10, 20, 30})
        t.AddScriptMoment(time, 0);
    struct Case
    {
        double position;
        int32_t first, last;
    };
    for (const Case& c : {Case{5, 0, -1}, Case{10, 0, 0}, Case{15, 1, 0}, Case{20, 1, 1}, Case{35, 3, 2}}) {
        EXPECT_EQ(t.FirstMomentAtOrAfter(c.position), c.first) << c.position;
        EXPECT_EQ(t.LastMomentAtOrBefore(c.position), c.last) << c.position;
    }
    EXPECT_EQ(t.FindMoment(20), 1);
    EXPECT_EQ(t.FindMoment(25), -1);
}

TEST_F(TimelineGame, DeletingASlotShiftsTheLaterTimelinesAndOnlyOwnedNamesAreFreed)
{
    ASSERT_EQ(LoadGame(), "");
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_EQ(std::string(TimeLine_Name(3)), "__newtimeline3");
    // The game data's name is not freed; the sanitizer build sees a bad free otherwise.
    EXPECT_TRUE(TimeLine_Delete(0));
    EXPECT_FALSE(TimeLine_Delete(0)); // the empty slot moved down
    EXPECT_EQ(TimeLine_Number(), 4);
    EXPECT_EQ(std::string(TimeLine_Name(1)), "");
    EXPECT_EQ(std::string(TimeLine_Name(2)), "__newtimeline3");
    EXPECT_FALSE(TimeLine_Exists(3));

    // Of four made at run time, deleting 1 moves 2 and 3 down with their names and empties 3.
    TimeLine_Init();
    for (int i = 0; i < 4; ++i)
        TimeLine_Add();
    TimeLine_Data(2)->AddScriptMoment(5, 0);
    EXPECT_TRUE(TimeLine_Delete(1));
    EXPECT_EQ(std::string(TimeLine_Name(1)), "__newtimeline2");
    EXPECT_EQ(TimeLine_Data(1)->GetCount(), 1);
    EXPECT_EQ(std::string(TimeLine_Name(2)), "__newtimeline3");
    EXPECT_EQ(std::string(TimeLine_Name(3)), "<undefined>");
    EXPECT_EQ(TimeLine_FindByName("__newtimeline1"), -1);
    EXPECT_EQ(TimeLine_Add(), 4);
}

namespace {

struct TimelineDamage
{
    const char* what;
    std::function<void(tools::GameDataWriter&)> write;
    const char* expected;
};

// One timeline entry at label "e": its name word, its moment count and the given moment words.
void Entry(tools::GameDataWriter& out, uint32_t name, uint32_t count, std::vector<uint32_t> moments)
{
    out.U32(1);
    out.OffsetOf("e");
    out.Define("e");
    out.U32(name);
    out.U32(count);
    for (uint32_t word : moments)
        out.U32(word);
}

} // namespace

TEST_F(TimelineGame, ADamagedChunkFailsTheLoadNamingTheChunkAndTheOffset)
{
    const std::vector<TimelineDamage> cases = {
        {"count", [](tools::GameDataWriter& out) { out.U32(0x40000000); }, "timeline list"},
        {"entry offset",
         [](tools::GameDataWriter& out) {
             out.U32(1);
             out.U32(0xfffffff0);
         },
         "timeline entry"},
        {"name", [](tools::GameDataWriter& out) { Entry(out, 0xfffffff0, 0, {}); }, "timeline name"},
        {"moment count", [](tools::GameDataWriter& out) { Entry(out, 0, 0x10000000, {}); }, "timeline moments"},
        {"moment code", [](tools::GameDataWriter& out) { Entry(out, 0, 1, {5, 8}); }, "names no code entry (offset 8)"},
    };
    for (const TimelineDamage& c : cases) {
        const std::string error = LoadGame(std::make_unique<RawTimelines>(c.write));
        EXPECT_NE(error.find("chunk TMLN at offset"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        TimeLine_Shutdown();
    }
}

namespace {

struct StageCase
{
    const char* what;
    float position, previous, speed;
    bool loop;
    int steps;
    std::vector<int32_t> ran; // the moments' times, in the order they ran
    float endPosition;
};

// Moments at 0, 10 and 20; each step is one timeline stage.
const StageCase kStageCases[] = {
    {"forwards", 0, 0, 10, false, 4, {0, 10, 20}, 40},
    {"several moments in one step", 0, 0, 25, false, 1, {0, 10, 20}, 25},
    {"backwards never reaches the moment at 0", 20, 0, -10, false, 3, {20, 10}, -10},
    {"looping forwards restarts at 0", 0, 0, 10, true, 5, {0, 10, 20, 0, 10}, 20},
    {"looping backwards restarts at the last moment", 10, 0, -10, true, 3, {10, 20}, 10},
    {"standing still runs what a moved position passed", 15, 0, 0, false, 2, {0, 10}, 15},
};

class TimelineStage : public TimelineGame, public testing::WithParamInterface<StageCase>
{
};

} // namespace

TEST_P(TimelineStage, RunsTheMomentsThePositionPasses)
{
    const StageCase& c = GetParam();
    tools::GameDataBuilder game;
    game.AddAssembly(LogCode("log"));
    game.AddChunk(std::make_unique<tools::TimelinesChunk>(
        std::vector<tools::TimelineDef>{{true, "t", {{0, "log"}, {10, "log"}, {20, "log"}}}}));
    tools::ObjectDef object;
    object.name = "o";
    AddObjects(game, {object});
    tools::RoomDef room;
    room.name = "r";
    room.instances = {{0, 0, 0, 100001}};
    AddRooms(game, {room});
    ASSERT_EQ(Load(game), "");
    StartRoom(0);
    CInstance* inst = g_pCurrentRoom->m_active.head;
    ASSERT_NE(inst, nullptr);
    inst->m_instFlags |= INST_TIMELINE_RUNNING | (c.loop ? INST_TIMELINE_LOOP : 0);
    PathTimelineState* state = inst->PathState();
    state->timelineIndex = 0;
    state->timelinePosition = c.position;
    state->timelinePrevious = c.previous;
    state->timelineSpeed = c.speed;
    SeenEvents().clear();
    for (int i = 0; i < c.steps; ++i)
        Run_ProcessTimelines();
    std::vector<int32_t> ran;
    for (const SeenEvent& e : SeenEvents()) {
        EXPECT_EQ(e.type, EVENT_TYPE_TIMELINE_MOMENT);
        EXPECT_EQ(e.object, 0);
        ran.push_back(e.subtype);
    }
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(state->timelinePosition, c.endPosition);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineStage, testing::ValuesIn(kStageCases), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});
