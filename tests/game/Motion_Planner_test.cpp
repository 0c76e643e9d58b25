// The linear and potential-field planners and path_start / path_end, called as built-ins on an
// instance of a room the builder writes: a 10 x 10 probe and a solid 20 x 60 wall whose box spans
// x 100..119 and y 70..129.
#include "Instance_Fixture.h"

#include "game/Collision_Tree.h"
#include "game/Motion_Planner.h"
#include "game/Path_Main.h"
#include "game/Run_Loop.h"
#include "vm/Function_Table.h"
#include "shell/Runner.h"

#include <initializer_list>

namespace {

// Instance 100002 is the probe and 100001 the wall. The objects refer to sprites 0 and 1, which
// are not described here: SetUp adds them after loading.
const char* kPlannerGame = R"({
    "objects": [{"name": "probe", "sprite": 0}, {"name": "wall", "sprite": 1, "solid": true}],
    "rooms": [{"name": "r", "width": 640, "height": 480, "instances": [
        {"x": 100, "y": 70, "object": 1, "id": 100001}, {"x": 15, "y": 100, "object": 0, "id": 100002}]}],
    "header": {"room_order": [0], "last_instance_id": 100002}
})";

// Index of the wall in the description's object list, as the "_object" built-ins expect it.
constexpr double kWallObject = 1;

struct PlannerPoint
{
    float x, y;
};

// Starts the small room for each test, finds the probe by its id and adds an empty path. The
// planners work on globals such as the potential settings, so these are put back at both ends.
class PlannerTest : public InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        tools::GameDataBuilder game;
        tools::LoadGameDescription(game, kPlannerGame);
        ASSERT_EQ(Load(game), "");
        // The order gives the sprite indices the objects use: the 10 x 10 box first for the probe,
        // then the 20 x 60 box for the wall. Both must exist before the game starts and its
        // instances are used.
        AddMask(10, 10);
        AddMask(20, 60);
        g_FrameNumber = 0;
        Run_StartGame();
        probe = GetInstanceFromID(100002);
        ASSERT_NE(probe, nullptr);
        // mp_potential_settings writes to this global, so one test's settings would otherwise
        // steer the next test's probe.
        g_PotentialSettings = PotentialSettings();
        path = PathAdd();
    }
    void TearDown() override
    {
        g_PotentialSettings = PotentialSettings();
        PathFreeAll();
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
        Collision_ResetTree();
    }

    // Adds a sprite with one frame and a plain box as its mask. The box edges are inclusive, hence
    // width - 1: a 20-wide sprite at x 100 covers 100..119.
    static void AddMask(int32_t width, int32_t height)
    {
        CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
        sprite->width = width;
        sprite->height = height;
        sprite->bbox[2] = width - 1;
        sprite->bbox[3] = height - 1;
        sprite->frameCount = 1;
        sprite->precise = false;
    }

    // Runs a built-in on the probe; the result as a number (-1 for none).
    double Call(const char* name, std::initializer_list<double> numbers)
    {
        // Arguments are passed as reals, including flags and ids, and the probe stands in as both
        // instances the routine receives.
        std::vector<RValue> args;
        for (double n : numbers) {
            RValue v;
            RValue_SetReal(&v, n);
            args.push_back(v);
        }
        RValue result;
        RValue_SetUndefined(&result);
        TRoutine routine = Function_Implemented(name);
        EXPECT_NE(routine, nullptr) << name;
        routine(result, probe, probe, int(args.size()), args.data());
        // The planners answer 0 or 1, so -1 cannot be mistaken for one of their results.
        return RValue_Kind(&result) == VALUE_REAL ? result.val : -1.0;
    }

    // An empty string means nothing was raised. Searching it for a message fails, so a missing
    // exception shows up in the caller's check.
    std::string Raised(const char* name, std::initializer_list<double> numbers)
    {
        try {
            Call(name, numbers);
        } catch (const ZqTQLException& e) {
            return e.what();
        }
        return "";
    }

    void Place(float x, float y, float direction = 0.0f)
    {
        probe->SetPosition(x, y);
        probe->SetDirection(direction);
    }

    // Looks the path up by id at each call, so it shows the path as the last built-in left it.
    std::vector<PlannerPoint> Route() const
    {
        std::vector<PlannerPoint> points;
        CPath* p = PathGet(path);
        for (int32_t i = 0; i < PathGetNumber(p); ++i)
            points.push_back({PathGetPoint(p, i).x, PathGetPoint(p, i).y});
        return points;
    }

    // Whether the probe's box at the point would meet the wall's box.
    static bool OnWall(PlannerPoint p) { return p.x + 9 >= 100 && p.x <= 119 && p.y + 9 >= 70 && p.y <= 129; }

    CInstance* probe = nullptr;
    int32_t path = -1;
};

// A result of 1 means the walk is over, not that the probe arrived: with a blocked goal within the
// step it stays at 92 and still returns 1. A blocked step returns 0 and leaves position and
// direction alone.
TEST_F(PlannerTest, StepsMoveTowardsTheGoalWhileThePlaceIsFree)
{
    struct Case
    {
        const char* what;
        const char* builtin;
        float x, y, direction;
        double xg, yg, step, last; // last: checkall, or the object
        double result;
        float endX, endY, endDirection;
    };
    // The wall is solid, so it blocks even with a last argument of 0. Moving from (15, 300) to
    // (18, 304) is exactly 5 long, so the goal is taken in one step; y grows downwards, so the
    // direction is 360 - 53.13 = 306.87. A probe already at its goal keeps its direction of 45.
    const Case cases[] = {
        {"linear, one step of five", "mp_linear_step", 15, 300, 90, 60, 300, 5, 0, 0, 20, 300, 0},
        {"linear, goal within the step", "mp_linear_step", 15, 300, 0, 18, 304, 5, 0, 1, 18, 304, 306.87f},
        {"linear, blocked goal within the step", "mp_linear_step", 92, 100, 45, 95, 100, 5, 0, 1, 92, 100, 45},
        {"linear, the object's form", "mp_linear_step_object", 92, 100, 45, 95, 100, 5, kWallObject, 1, 92, 100, 45},
        {"linear, blocked step", "mp_linear_step", 85, 100, 45, 200, 100, 10, 1, 0, 85, 100, 45},
        {"linear, at the goal", "mp_linear_step", 15, 300, 45, 15, 300, 5, 0, 1, 15, 300, 45},
        {"potential, one step of five", "mp_potential_step", 15, 300, 0, 100, 300, 5, 0, 0, 20, 300, 0},
        {"potential, goal within the step", "mp_potential_step", 15, 300, 0, 15, 296, 5, 1, 1, 15, 296, 90},
        {"potential, blocked ahead turns on the spot", "mp_potential_step", 85, 100, 0, 200, 100, 4, 0, 0, 85, 100, 30},
        {"potential, the object's form", "mp_potential_step_object", 85, 100, 0, 200, 100, 4, kWallObject, 0, 85, 100,
         30},
    };
    for (const Case& c : cases) {
        Place(c.x, c.y, c.direction);
        EXPECT_EQ(Call(c.builtin, {c.xg, c.yg, c.step, c.last}), c.result) << c.what;
        EXPECT_FLOAT_EQ(probe->i_x, c.endX) << c.what;
        EXPECT_FLOAT_EQ(probe->i_y, c.endY) << c.what;
        // The table gives angles to two decimals, so an exact comparison would fail for 306.87.
        EXPECT_NEAR(probe->i_direction, c.endDirection, 0.01) << c.what;
    }

    // Without the turn on the spot a blocked step leaves the direction alone.
    Call("mp_potential_settings", {30, 10, 3, 0});
    // One step of 4 would put the box at 89..98, still short of the wall at 100. Looking three
    // steps ahead puts it at 97..106, which meets the wall.
    Place(85, 100, 0);
    EXPECT_EQ(Call("mp_potential_step", {200, 100, 4, 0}), 0.0);
    EXPECT_EQ(probe->i_direction, 0.0f);
}

// The path built-ins walk the probe itself, record the points and then restore its position and
// direction. The probe is not placed again between the calls, so each one relies on the restore
// before it.
TEST_F(PlannerTest, PathsRecordTheWalkAndPutTheInstanceBack)
{
    // Stopped by the wall: the points so far, ten apart, the last with its box still clear.
    Place(15, 100, 45);
    EXPECT_EQ(Call("mp_linear_path", {double(path), 200, 100, 10, 1}), 0.0);
    std::vector<PlannerPoint> route = Route();
    // The points run from x 15 to 85 in tens. At 85 the box ends at 94; at 95 it would end at 104,
    // inside the wall.
    ASSERT_EQ(route.size(), 8u);
    for (size_t i = 0; i < route.size(); ++i)
        EXPECT_EQ(route[i].x, 15.0f + 10.0f * float(i));
    EXPECT_FALSE(PathGetClosed(PathGet(path)));
    EXPECT_EQ(probe->i_x, 15.0f);
    EXPECT_EQ(probe->i_direction, 45.0f);

    // Reached: from the start in steps of 20 to the exact goal.
    EXPECT_EQ(Call("mp_linear_path_object", {double(path), 50, 140, 20, kWallObject}), 1.0);
    route = Route();
    // The goal is about 53.2 away, so the route is the start, two steps of 20 and then the goal
    // itself, which lies within the third step.
    ASSERT_EQ(route.size(), 4u);
    EXPECT_EQ(route.front().x, 15.0f);
    EXPECT_EQ(route.back().x, 50.0f);
    EXPECT_EQ(route.back().y, 140.0f);

    // The potential field steers round the wall and never through it.
    EXPECT_EQ(Call("mp_potential_path", {double(path), 200, 100, 4, 4, 0}), 1.0);
    route = Route();
    ASSERT_GT(route.size(), 2u);
    EXPECT_EQ(route.back().x, 200.0f);
    EXPECT_EQ(route.back().y, 100.0f);
    for (const PlannerPoint& p : route)
        EXPECT_FALSE(OnWall(p)) << p.x << "," << p.y;
    EXPECT_EQ(probe->i_x, 15.0f);
    EXPECT_EQ(probe->i_y, 100.0f);
    EXPECT_EQ(probe->i_direction, 45.0f);

    // A detour longer than the factor allows fails, keeping the points so far.
    EXPECT_EQ(Call("mp_potential_path_object", {double(path), 200, 100, 4, 1, kWallObject}), 0.0);
    // The straight line is 185 long but runs through the wall, so a factor of 1 leaves no length
    // for going round it.
    EXPECT_GT(Route().size(), 1u);

    // Refused at once: the path is not touched.
    PathClear(PathGet(path));
    // A marker point, whose count shows that neither refused call cleared the path or added to it.
    PathAddPoint(PathGet(path), 1, 2, 3);
    // A factor of 0.5 allows less than the straight distance, and a step of 0 would never advance,
    // so neither walk can succeed.
    EXPECT_EQ(Call("mp_potential_path", {double(path), 200, 100, 4, 0.5, 0}), 0.0);
    EXPECT_EQ(Call("mp_linear_path", {double(path), 200, 100, 0, 0}), 0.0);
    EXPECT_EQ(Route().size(), 1u);

    // SetUp adds a single path, so 99 names none. The potential forms need their own loop because
    // they take a length factor before the last argument.
    for (const char* name : {"mp_linear_path", "mp_linear_path_object"})
        EXPECT_NE(Raised(name, {99, 200, 100, 4, 0}).find("Trying to assign to a non-existing path."), std::string::npos)
            << name;
    for (const char* name : {"mp_potential_path", "mp_potential_path_object"})
        EXPECT_NE(Raised(name, {99, 200, 100, 4, 2, 0}).find("Trying to assign to a non-existing path."),
                  std::string::npos)
            << name;
}

// The three numbers are raised to at least 1, while the flag is taken as it is. Fractions survive:
// 2.5 steps ahead is not rounded.
TEST_F(PlannerTest, SettingsAreKeptAtOneOrMore)
{
    Call("mp_potential_settings", {0, 0, 0, 0});
    EXPECT_EQ(g_PotentialSettings.maxRotation, 1.0f);
    EXPECT_EQ(g_PotentialSettings.rotationStep, 1.0f);
    EXPECT_EQ(g_PotentialSettings.ahead, 1.0f);
    EXPECT_FALSE(g_PotentialSettings.rotateOnSpot);
    Call("mp_potential_settings", {45, 5, 2.5, 1});
    EXPECT_EQ(g_PotentialSettings.maxRotation, 45.0f);
    EXPECT_EQ(g_PotentialSettings.rotationStep, 5.0f);
    EXPECT_EQ(g_PotentialSettings.ahead, 2.5f);
    EXPECT_TRUE(g_PotentialSettings.rotateOnSpot);
}

// Degrees run counter-clockwise from the right with y pointing down, so a point below is at 270
// and one above at 90. Two equal points have no direction and give 0.
TEST(PointDirection, QuartersAndAxes)
{
    const float cases[][5] = {
        {0, 0, 1, 0, 0},   {0, 0, 0, 1, 270},  {0, 0, 0, -1, 90}, {3, 3, 3, 3, 0},
        {0, 0, -1, 0, 180}, {0, 0, 1, 1, 315}, {0, 0, 1, -1, 45}, {0, 0, -1, 1, 225},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(PointDirection(c[0], c[1], c[2], c[3]), c[4], 0.001) << c[2] << "," << c[3];
}

TEST_F(PlannerTest, PathStartPlacesTheInstanceAndPathEndStopsIt)
{
    CPath* p = PathGet(path);
    PathAddPoint(p, 50, 50, 100);
    PathAddPoint(p, 150, 50, 100);
    Place(15, 300);
    // The arguments are the path, the speed, the end action and whether the path keeps its
    // absolute position.
    Call("path_start", {double(path), 4, 1, 1});
    // This pointer is read again after the later calls, so the checks count on path_start and
    // path_end updating the same state object.
    const PathTimelineState* s = probe->m_pPathState;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pathIndex, path);
    EXPECT_EQ(s->pathSpeed, 4.0f);
    EXPECT_EQ(s->pathEndAction, 1);
    EXPECT_EQ(s->pathScale, 1.0f);
    EXPECT_EQ(probe->i_x, 50.0f) << "absolute: moved to the path's start";
    EXPECT_EQ(probe->i_y, 50.0f);

    Place(15, 300);
    // The path begins at (50, 50) but is shifted to the probe, so starting it moves nothing.
    // Positions along a path run from 0 to 1, and walking backwards begins at 1.
    Call("path_start", {double(path), -2, 0, 0});
    EXPECT_EQ(probe->i_x, 15.0f) << "relative: the path is placed where the instance stands";
    EXPECT_EQ(s->pathXOffset, 15.0f);
    EXPECT_EQ(s->pathPosition, 1.0f) << "a negative speed starts at the end";

    Call("path_end", {});
    EXPECT_EQ(s->pathIndex, -1);
    // Runs after path_end, so the index of -1 shows that the unknown id started nothing.
    Call("path_start", {99, 4, 0, 1});
    EXPECT_EQ(s->pathIndex, -1) << "no such path";
}

} // namespace
