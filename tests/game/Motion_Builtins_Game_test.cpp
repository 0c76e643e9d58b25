// The motion, place, distance and collision-query built-ins, called by the code of a game the
// builder writes, with mask sprites added before the room starts; what the game prints is checked
// against the expected text.
#include "core/Runner_State.h"
#include "Instance_Fixture.h"

#include "data/Function_DS_Routines.h"
#include "data/Support_Data_Structures.h"
#include "game/Collision_Tree.h"
#include "game/Function_Game_Routines.h"
#include "game/Run_Loop.h"
#include "shell/Runner.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// The print callbacks are static and cannot reach the fixture, so the text they collect lives
// here. It persists between tests until LoadAndStart clears it.
std::string& Printed()
{
    static std::string text;
    return text;
}

// Assembly of one argument.
std::string Num(double value)
{
    // Seventeen significant digits bring a double back exactly. The conversion to a variant is
    // there because built-ins take their arguments as variants; a pushed global already is one.
    char text[64];
    std::snprintf(text, sizeof text, "    push.d %.17g\n    conv.d.v\n", value);
    return text;
}

std::string Global(const std::string& name)
{
    return "    push.v global." + name + "\n";
}

// Calls the built-in with the arguments, then test_print (label, its result).
std::string Print(const std::string& label, const std::string& builtin, std::initializer_list<std::string> args)
{
    // Arguments are pushed last to first, so the first ends up on top of the stack. The built-in's
    // result stays there and the label goes above it, making the label argument 0 of test_print
    // and the result argument 1.
    std::string code;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        code += *it;
    code += "    call.i " + builtin + ", " + std::to_string(args.size()) + "\n";
    return code + "    push.s \"" + label + "\"\n    conv.s.v\n    call.i test_print, 2\n    popz.v\n";
}

// Calls the built-in and drops its result.
std::string Do(const std::string& builtin, std::initializer_list<std::string> args)
{
    // Same push order as in Print. The final pop keeps the stack balanced, since the result is not
    // used.
    std::string code;
    for (auto it = std::rbegin(args); it != std::rend(args); ++it)
        code += *it;
    return code + "    call.i " + builtin + ", " + std::to_string(args.size()) + "\n    popz.v\n";
}

// Pushes the value before the label, the layout test_print expects. Self is the probe, whose
// Create event runs this code.
std::string Show(const std::string& label, const std::string& variable)
{
    return "    push.v self." + variable + "\n    push.s \"" + label + "\"\n    conv.s.v\n    call.i test_print, 2\n"
           "    popz.v\n";
}

std::string PlaceSelf(double x, double y)
{
    return Num(x) + "    pop.v.v self.x\n" + Num(y) + "    pop.v.v self.y\n";
}

std::string ShowList(const std::string& label)
{
    // The list is cleared after printing, so the next query starts with an empty one and its
    // results stand alone.
    return Global("list") + "    push.s \"" + label + "\"\n    conv.s.v\n    call.i test_list, 2\n    popz.v\n" +
           Do("ds_list_clear", {Global("list")});
}

// Object 0 is the probe whose Create event runs the calls; object 1's three instances all contain
// the point (100, 100) and stand 5, 1 and 3 from it; object 2 has one instance at (200, 200).
// Every instance has a 10 x 10 mask from its top left. The room is 640 x 480.
const char* kGame = R"({
    "objects": [{"name": "probe", "sprite": 0, "events": [{"type": 0, "subtype": 0, "code": "probe"}]},
                {"name": "target", "sprite": 0}, {"name": "other", "sprite": 0}],
    "rooms": [{"name": "r", "width": 640, "height": 480, "instances": [
        {"x": 95, "y": 100, "object": 1, "id": 100001}, {"x": 99, "y": 100, "object": 1, "id": 100002},
        {"x": 100, "y": 97, "object": 1, "id": 100003}, {"x": 200, "y": 200, "object": 2, "id": 100004},
        {"x": 300, "y": 300, "object": 0, "id": 100005}]}],
    "header": {"room_order": [0], "last_instance_id": 100005}
})";

std::string ProbeCode()
{
    // One list serves all the queries. Its id stays in a global, where another test can pick it up
    // once the event is over.
    std::string code = ".code probe\n    call.i ds_list_create, 0\n    pop.v.v global.list\n";
    // Queries that fill a list, ordered by distance from the point and in the query's order.
    code += Print("point_list ordered", "collision_point_list",
                  {Num(100), Num(100), Num(1), Num(0), Num(0), Global("list"), Num(1)});
    code += ShowList("  list");
    // The final argument turns sorting off. Sorted by the distances 1, 3 and 5 the ids are 100002,
    // 100003, 100001; unsorted they come as 100001, 100002, 100003.
    code += Print("point_list unordered", "collision_point_list",
                  {Num(100), Num(100), Num(1), Num(0), Num(0), Global("list"), Num(0)});
    code += ShowList("  list");
    // Sorting goes by distance from the rectangle's centre, (150, 150). The instance at (200, 200)
    // is about 70.7 away, and the others follow at 71.4, 72.9 and 74.3, so 100004 comes first
    // although it lies at the far corner.
    code += Print("rectangle_list", "collision_rectangle_list",
                  {Num(90), Num(90), Num(210), Num(210), Num(-3), Num(0), Num(1), Global("list"), Num(1)});
    code += ShowList("  list");
    // The point lies in the probe itself. A last argument of 1 leaves the caller out and gives -4;
    // with 0 the next call finds the probe.
    code += Print("collision_point notme", "collision_point", {Num(305), Num(305), Num(-3), Num(0), Num(1)});
    code += Print("collision_point", "collision_point", {Num(305), Num(305), Num(-3), Num(0), Num(0)});
    // The centre is 2 to the right of the box edge at 210, within the radius of 6. In the next
    // call the nearest corner is about 14.1 away.
    code += Print("collision_circle", "collision_circle", {Num(212), Num(205), Num(6), Num(2), Num(0), Num(0)});
    code += Print("collision_circle far", "collision_circle", {Num(220), Num(220), Num(6), Num(2), Num(0), Num(0)});
    code += Print("collision_ellipse", "collision_ellipse",
                  {Num(190), Num(190), Num(210), Num(210), Num(-3), Num(0), Num(0)});
    // The line crosses all three instances of object 1, but the query asks for object 2, which it
    // does not reach.
    code += Print("collision_line", "collision_line",
                  {Num(0), Num(105), Num(150), Num(105), Num(2), Num(0), Num(0)});
    // Here the distance is taken from the line's start at (0, 104), so the order follows x: 95,
    // 99, 100.
    code += Print("collision_line_list", "collision_line_list",
                  {Num(0), Num(104), Num(400), Num(104), Num(-3), Num(0), Num(0), Global("list"), Num(1)});
    code += ShowList("  list");
    code += Print("position_meeting", "position_meeting", {Num(100), Num(100), Num(1)});
    code += Print("position_meeting miss", "position_meeting", {Num(150), Num(150), Num(1)});
    code += Print("position_empty", "position_empty", {Num(100), Num(100)});
    code += Print("position_empty free", "position_empty", {Num(150), Num(150)});
    // Places: (195, 195) meets the instance of object 2 only.
    code += Print("place_empty all", "place_empty", {Num(195), Num(195)});
    // The probe's box would overlap the one at (200, 200), but the optional third argument narrows
    // the test to object 1, so the place counts as empty.
    code += Print("place_empty target", "place_empty", {Num(195), Num(195), Num(1)});
    code += Print("place_empty other", "place_empty", {Num(195), Num(195), Num(2)});
    code += Print("place_meeting", "place_meeting", {Num(195), Num(195), Num(2)});
    code += Print("place_meeting noone", "place_meeting", {Num(195), Num(195), Num(-4)});
    // The same overlap does not matter here: place_free looks at solid instances, and none has
    // been made solid.
    code += Print("place_free", "place_free", {Num(195), Num(195)});
    // Distances from the probe at (300, 300), its box 300..309.
    code += Print("distance_to_object own", "distance_to_object", {Num(0)});
    // From the probe's edge at 300 to the other's at 210 is 90 on both axes, which gives 127.279.
    // Asking for its own object finds no other instance and gives 1000000.
    code += Print("distance_to_object other", "distance_to_object", {Num(2)});
    code += Print("distance_to_point inside", "distance_to_point", {Num(305), Num(302)});
    // The far edges count as 310, so the gaps are 2 and 3 and the answer is the root of 13, about
    // 3.606.
    code += Print("distance_to_point", "distance_to_point", {Num(312), Num(313)});
    // Wrapping in a room 640 wide.
    code += PlaceSelf(-1, 300) + Do("move_wrap", {Num(1), Num(0), Num(0)}) + Show("wrap -1", "x");
    code += PlaceSelf(641, 300) + Do("move_wrap", {Num(1), Num(0), Num(0)}) + Show("wrap 641", "x");
    // The margin widens the span on both sides: 480 + 2 * 10 = 500, and -30 + 500 = 470.
    code += PlaceSelf(300, -30) + Do("move_wrap", {Num(0), Num(1), Num(10)}) + Show("wrap y -30 margin 10", "y");
    // Motion.
    code += Do("motion_set", {Num(90), Num(4)}) + Show("motion_set vspeed", "vspeed") + Show("  speed", "speed");
    // Adds to the motion already there: 4 upward plus 4 to the left gives direction 135.
    code += Do("motion_add", {Num(180), Num(4)}) + Show("motion_add hspeed", "hspeed") +
            Show("  direction", "direction");
    // Snapping goes to the nearest multiple, not down: 37 becomes 32, but 10 becomes 16.
    code += PlaceSelf(37, 10) + Do("move_snap", {Num(16), Num(16)}) + Show("move_snap x", "x") + Show("  y", "y");
    code += Print("place_snapped", "place_snapped", {Num(16), Num(16)});
    code += Print("place_snapped off", "place_snapped", {Num(5), Num(3)});
    // The offset (3, 4) has length 5, so a speed of 10 doubles it to (6, 8).
    code += PlaceSelf(300, 300) + Do("move_towards_point", {Num(303), Num(304), Num(10)}) +
            Show("move_towards_point hspeed", "hspeed") + Show("  vspeed", "vspeed");
    // Into contact with object 2's instance from the left, and out of it again.
    code += PlaceSelf(150, 200) + Do("move_contact_all", {Num(0), Num(100)}) + Show("move_contact_all x", "x");
    // Leaving to the left ends at 190, the same place that contact from the left reached: the
    // boxes touch there but do not meet.
    code += PlaceSelf(195, 200) + Do("move_outside_all", {Num(180), Num(100)}) + Show("move_outside_all x", "x");
    return code;
}

class MotionBuiltinsGameTest : public InstanceTest {
protected:
    void TearDown() override
    {
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        InstanceTest::TearDown();
        Collision_ResetTree();
        g_CollisionAllQueried = false;
    }

    // The order matters. Running the game's start fires the probe's Create event, so the sprite,
    // the print functions and the cleared text must all be ready by then.
    void LoadAndStart()
    {
        tools::GameDataBuilder game;
        game.AddAssembly(ProbeCode());
        tools::LoadGameDescription(game, kGame);
        m_image = game.Build();
        Function_Clear();
        InitBuiltinVariables();
        GlobalVarFlags_Init();
        ASSERT_TRUE(LoadChunkHeaders(m_image.data(), m_image.size()));
        // Added after Function_Clear, which would drop them, and before the chunks are processed,
        // so the names the probe's code calls are known by then.
        Function_Add("test_print", PrintValue, 2);
        Function_Add("test_list", PrintList, 2);
        ASSERT_TRUE(ProcessChunks(m_image.data(), m_image.size()));
        // The first sprite added takes index 0, the one the game's objects refer to. Its mask runs
        // from 0 to 9 inclusive, 10 pixels each way, and is treated as a plain rectangle.
        CSprite* square = Sprite_Data(Sprite_AddEmpty());
        square->width = square->height = 10;
        square->bbox[2] = square->bbox[3] = 9;
        square->frameCount = 1;
        square->precise = false;
        Printed().clear();
        g_FrameNumber = 0;
        Run_StartGame();
    }

    static void PrintValue(RValue&, CInstance*, CInstance*, int, RValue* args)
    {
        char line[256];
        // The prefix makes the kind of the result part of the check: position_meeting answers with
        // a boolean, while position_empty answers with a number.
        std::snprintf(line, sizeof line, "%s = %s%.9g\n", RValue_GetString(&args[0]),
                      RValue_Kind(&args[1]) == VALUE_BOOL ? "bool " : "", RValue_ToReal(&args[1]));
        Printed() += line;
    }

    static void PrintList(RValue&, CInstance*, CInstance*, int, RValue* args)
    {
        CDS_List* list = DsList_Get(int32_t(RValue_ToReal(&args[1])));
        Printed() += RValue_GetString(&args[0]);
        // An unknown list prints as a label with nothing after it, the same as an empty one.
        for (int32_t i = 0; list != nullptr && i < list->Size(); ++i) {
            char item[32];
            std::snprintf(item, sizeof item, " %.9g", RValue_ToReal(list->GetPtr(i)));
            Printed() += item;
        }
        Printed() += "\n";
    }
};

} // namespace

TEST_F(MotionBuiltinsGameTest, TheProbePrintsWhatEachBuiltinAnswers)
{
    LoadAndStart();
    // Boxes reach one pixel past the last mask pixel: the box of the instance at (200, 200) is
    // 200..210, so a probe at x = 190 touches it without meeting it.
    EXPECT_EQ(Printed(), R"(point_list ordered = 3
  list 100002 100003 100001
point_list unordered = 3
  list 100001 100002 100003
rectangle_list = 4
  list 100004 100002 100003 100001
collision_point notme = -4
collision_point = 100005
collision_circle = 100004
collision_circle far = -4
collision_ellipse = 100004
collision_line = -4
collision_line_list = 3
  list 100001 100002 100003
position_meeting = bool 1
position_meeting miss = bool 0
position_empty = 0
position_empty free = 1
place_empty all = 0
place_empty target = 1
place_empty other = 0
place_meeting = 1
place_meeting noone = 0
place_free = 1
distance_to_object own = 1000000
distance_to_object other = 127.279221
distance_to_point inside = 0
distance_to_point = 3.60555128
wrap -1 = 639
wrap 641 = 1
wrap y -30 margin 10 = 470
motion_set vspeed = -4
  speed = 4
motion_add hspeed = -4
  direction = 135
move_snap x = 32
  y = 16
place_snapped = 1
place_snapped off = 0
move_towards_point hspeed = 6
  vspeed = 8
move_contact_all x = 190
move_outside_all x = 190
)");
}

TEST_F(MotionBuiltinsGameTest, AListQueryOnAnUnknownListRaisesAndRunsNoQuery)
{
    LoadAndStart();
    CInstance* probe = GetInstanceFromID(100005);
    // Takes the id the probe stored during its Create event; 1000 above it no list exists.
    const double list = RValue_ToReal(FindOwnCell(g_pGlobalObject, Variable_Lookup("list")));
    RValue args[8];
    // The circle around (100, 100) would find the three targets if the query ran, so an empty list
    // afterwards means something.
    const double values[8] = {100, 100, 50, -3, 0, 0, list + 1000, 1};
    for (int i = 0; i < 8; ++i)
        RValue_SetReal(&args[i], values[i]);
    RValue result;
    // Starts as undefined so that a result written before the error would show.
    RValue_SetUndefined(&result);
    try {
        F_CollisionCircleList(result, probe, probe, 8, args);
        ADD_FAILURE() << "no error raised";
    } catch (const ZqTQLException& e) {
        EXPECT_NE(std::string(e.what()).find("Data structure with index does not exist."), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(RValue_Kind(&result), VALUE_UNDEFINED);
    // The existing list was emptied after its last printing, so anything in it now would come from
    // this call.
    EXPECT_EQ(DsList_Get(int32_t(list))->Size(), 0);
}

TEST_F(MotionBuiltinsGameTest, MoveRandomKeepsTheBoxInTheRoomOnTheGridAndOffOthers)
{
    LoadAndStart();
    CInstance* probe = GetInstanceFromID(100005);
    // Object 2's instance is made solid: the probe must never land on it.
    GetInstanceFromID(100004)->m_instFlags |= INST_SOLID;
    RValue args[2], result;
    RValue_SetReal(&args[0], 16);
    RValue_SetReal(&args[1], 32);
    // The position is random, so one call proves little; the rules are checked after each of 200.
    for (int i = 0; i < 200; ++i) {
        F_MoveRandom(result, probe, probe, 2, args);
        const float x = probe->i_x, y = probe->i_y;
        ASSERT_EQ(std::fmod(x, 16.0f), 0.0f) << x;
        ASSERT_EQ(std::fmod(y, 32.0f), 0.0f) << y;
        // The mask reaches 10 pixels right and down from the position, so the far side needs that
        // much room as well.
        ASSERT_TRUE(x >= 0 && x + 10 <= 640 && y >= 0 && y + 10 <= 480) << x << "," << y;
        // Two 10-pixel boxes overlap when they are less than 10 apart on both axes, and touching
        // at exactly 190 or 210 is allowed. On this grid that rules out x = 192 or 208 with y =
        // 192.
        ASSERT_FALSE(x > 190 && x < 210 && y > 190 && y < 210) << x << "," << y;
    }
}
