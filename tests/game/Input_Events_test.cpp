// The keyboard and mouse event stages: the frame's input state turned into Keyboard, Key Press,
// Key Release and Mouse events, in order, on the instances that have them.
#include "Instance_Fixture.h"

#include "core/Game_Data.h"
#include "gfx/Graphics_Display.h"
#include "game/Instance_Collision.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Input_Events.h"
#include "shell/Window_Main.h"

namespace {

// A parent of -1 gives the object no parent, so it has only the events listed here.
tools::ObjectDef InputObject(const std::string& name, std::vector<tools::ObjectEventDef> events)
{
    tools::ObjectDef o;
    o.name = name;
    o.parent = -1;
    o.events = std::move(events);
    return o;
}

tools::RoomDef InputRoom()
{
    tools::RoomDef r;
    r.name = "r";
    return r;
}

// Runs the input stages against a small loaded game. A test feeds raw input through the IO_On
// functions, latches it with IO_StartFrame, runs a stage and compares the events that the "log"
// code recorded.
class InputEventTest : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        IO_Init();
        IO_StartFrame(); // the first step drops what came before
        // Mouse events are not fired while the window is not shown, so the tests need this set.
        g_MainWindowShown = 1;
    }
    void TearDown() override
    {
        g_MainWindowShown = 0;
        ClearInput();
        InstanceTest::TearDown();
    }

    // Loads objects, starts the room, and makes the window map 1:1 onto it.
    void Start(std::vector<tools::ObjectDef> objects, bool version2)
    {
        tools::GameDataBuilder game;
        game.AddAssembly(LogCode("log"));
        AddObjects(game, std::move(objects));
        AddRooms(game, {InputRoom()});
        ASSERT_EQ(Load(game), "");
        // Has to come after the load, since the lists are built from the loaded objects' events.
        BuildEventObjectLists(); // the game start builds them
        CRoom* room = StartRoom(0);
        // Set after loading and starting the room, so the test's choice of version is the one in
        // force when the input stages run.
        g_IsVersion2Data = version2;
        // With window, frame and room the same size, a mouse position in the window is the same
        // position in the room.
        g_WindowWidth = g_FrameWidth = room->m_width;
        g_WindowHeight = g_FrameHeight = room->m_height;
        // Drops what loading and starting the room may have logged, so that a test sees only its
        // own events.
        SeenEvents().clear();
    }

    // A 32 x 32 mask sprite with its origin at the top left.
    static CInstance* Square(int32_t object, float x, float y)
    {
        // The sprite is shared by all squares and kept between tests; it is made anew when its
        // index no longer exists, as after the game data was torn down.
        static int32_t sprite = -1;
        if (!Sprite_Exists(sprite)) {
            sprite = Sprite_AddEmpty();
            CSprite* data = Sprite_Data(sprite);
            data->width = data->height = 32;
            // The box holds the last pixel and not the width: 0 to 31 covers 32 pixels.
            data->bbox[2] = data->bbox[3] = 31;
            data->frameCount = 1;
        }
        CInstance* inst = Command_CreateInstance(object, x, y, 0, nullptr, nullptr);
        inst->SetSpriteIndex(sprite);
        return inst;
    }

    // Keeps the order of firing and drops the instance, for tests that count events.
    static std::vector<int32_t> Subtypes(int32_t type)
    {
        std::vector<int32_t> subtypes;
        for (const SeenEvent& e : SeenEvents())
            if (e.type == type)
                subtypes.push_back(e.subtype);
        return subtypes;
    }
};

using SeenList = std::vector<SeenEvent>;

// A key tapped between two frames reads held in the first step and released in the next, so the
// Keyboard and Key Press events run in one step and Key Release in the next.
TEST_F(InputEventTest, KeyTappedBetweenFramesPressesInOneStepAndReleasesInTheNext)
{
    std::vector<tools::ObjectEventDef> events;
    // Nine events: each of the three key event types for no key (0), any key (1) and the key A.
    for (int type : {5, 9, 10})
        for (int subtype : {0, 1, int('A')})
            events.push_back({type, subtype, "log"});
    Start({InputObject("K", events)}, true);
    CInstance* k = Command_CreateInstance(0, 0, 0, 0, nullptr, nullptr);
    const int32_t id = k->i_id;

    IO_OnKeyDown('A', 0, false);
    IO_OnKeyUp('A', 0);
    IO_StartFrame();
    SeenEvents().clear();
    Input_KeyboardEvents();
    // The key's own events come first, then the general ones. For these, held and pressed answer
    // with 1, while release answers with 0 because no key was released yet.
    EXPECT_EQ(SeenEvents(), (SeenList{{5, 'A', 0, id}, {9, 'A', 0, id}, {5, 1, 0, id}, {9, 1, 0, id}, {10, 0, 0, id}}));

    IO_StartFrame();
    SeenEvents().clear();
    Input_KeyboardEvents();
    // The mirror image: release now answers for A and for any key, while held and pressed fall
    // back to subtype 0.
    EXPECT_EQ(SeenEvents(), (SeenList{{10, 'A', 0, id}, {5, 0, 0, id}, {9, 0, 0, id}, {10, 1, 0, id}}));

    IO_StartFrame();
    SeenEvents().clear();
    Input_KeyboardEvents();
    EXPECT_EQ(SeenEvents(), (SeenList{{5, 0, 0, id}, {9, 0, 0, id}, {10, 0, 0, id}}))
        << "no key: subtype 0 of all three";
}

TEST_F(InputEventTest, MouseEventsReachTheInstanceUnderTheMouseInTheVersionsOrder)
{
    std::vector<tools::ObjectEventDef> events;
    for (int subtype : {0, 3, 4, 7, 10, 11, 12, 13, 50, 53, 56})
        events.push_back({6, subtype, "log"});
    for (bool version2 : {false, true}) {
        Start({InputObject("M", events)}, version2);
        CInstance* under = Square(0, 100, 100);
        CInstance* away = Square(0, 300, 300);
        const int32_t u = under->i_id, a = away->i_id;

        IO_OnMouseMove(110, 120);
        IO_OnMouseDown(1, 110, 120);
        IO_StartFrame();
        SeenEvents().clear();
        Input_MouseEvents();
        // Subtype 0 needs the mouse over the instance; 50 reaches both instances wherever the
        // mouse is. Likewise 4 below is for the one under the mouse, and 12 and 53 are for both.
        const SeenList held = {{6, 0, 0, u}, {6, 50, 0, u}, {6, 50, 0, a}};
        const SeenList pressed = {{6, 4, 0, u}, {6, 12, 0, u}, {6, 12, 0, a}, {6, 53, 0, u}, {6, 53, 0, a}};
        // The two passes are the same in both versions and only swap places: version 2 fires the
        // presses before the held events. The enter event comes last either way.
        SeenList expected = version2 ? pressed : held;
        const SeenList& second = version2 ? held : pressed;
        expected.insert(expected.end(), second.begin(), second.end());
        expected.push_back({6, 10, 0, u}); // entered
        EXPECT_EQ(SeenEvents(), expected) << (version2 ? "version 2" : "version 1");

        // The mouse leaves with the button still held, then lets go.
        IO_OnMouseMove(200, 200);
        IO_StartFrame();
        SeenEvents().clear();
        Input_MouseEvents();
        // The global held event goes on for both instances, the local one stops, and the instance
        // the mouse was over gets its leave event.
        EXPECT_EQ(SeenEvents(), (SeenList{{6, 50, 0, u}, {6, 50, 0, a}, {6, 11, 0, u}}));

        IO_OnMouseUp(1, 200, 200);
        IO_StartFrame();
        SeenEvents().clear();
        Input_MouseEvents();
        EXPECT_EQ(SeenEvents(), (SeenList{{6, 13, 0, u}, {6, 13, 0, a}, {6, 56, 0, u}, {6, 56, 0, a}}))
            << "released away from the instance: no subtype 7, and no held pass (subtype 3 needs the mouse over it)";

        IO_OnMouseMove(305, 305);
        IO_StartFrame();
        SeenEvents().clear();
        Input_MouseEvents();
        // No button is down and the mouse is now over the other instance, which gets its no-button
        // event and then its enter event.
        EXPECT_EQ(SeenEvents(), (SeenList{{6, 3, 0, a}, {6, 10, 0, a}}));
        // The base class is named so that only the game is rebuilt for the next version: the
        // window stays shown and the input layer stays set up. The button was released above, so
        // the next round starts with none held.
        InstanceTest::TearDown();
        InstanceTest::SetUp();
    }
}

TEST_F(InputEventTest, TwoButtonsPressedFireTheGlobalPressTwiceAndWheelFiresOnce)
{
    Start({InputObject("M", {{6, 12, "log"}, {6, 60, "log"}, {6, 61, "log"}})}, true);
    Command_CreateInstance(0, 0, 0, 0, nullptr, nullptr);
    IO_OnMouseDown(1, 0, 0);
    IO_OnMouseDown(2, 0, 0);
    uint8_t handled = 0;
    IO_OnWheelUp(0, 0, 0, &handled);
    IO_StartFrame();
    SeenEvents().clear();
    Input_MouseEvents();
    // The global press fires once for each button that went down. The instance has no sprite and
    // receives these events all the same.
    EXPECT_EQ(Subtypes(6), (std::vector<int32_t>{12, 12, 60}));

    g_MainWindowShown = 0;
    IO_OnWheelDown(0, 0, 0, &handled);
    IO_StartFrame();
    SeenEvents().clear();
    Input_MouseEvents();
    EXPECT_TRUE(SeenEvents().empty()) << "no mouse events while the window is not shown";
}

TEST_F(InputEventTest, AnInstanceCreatedUnderARestingMouseEntersOnItsFirstEvaluation)
{
    Start({InputObject("M", {{6, 10, "log"}, {6, 11, "log"}})}, true);
    IO_OnMouseMove(50, 50);
    IO_StartFrame();
    // Evaluates the mouse at its resting place before any instance exists, so the enter event
    // below cannot come from the mouse moving.
    Input_MouseEvents();
    CInstance* under = Square(0, 40, 40);
    Square(0, 400, 400);
    SeenEvents().clear();
    // There is no new frame or movement before this call: entering depends on what was recorded
    // for the instance, not on the mouse. The square covers 40 to 72, which holds 50.
    Input_MouseEvents();
    EXPECT_EQ(SeenEvents(), (SeenList{{6, 10, 0, under->i_id}}));
    SeenEvents().clear();
    Input_MouseEvents();
    EXPECT_TRUE(SeenEvents().empty()) << "staying over it is no new entry";
}

TEST_F(InputEventTest, PointCollisionUsesTheBoxEdgesAndSkipsTheDead)
{
    Start({InputObject("M", {})}, true);
    CInstance* inst = Square(0, 100, 100);
    struct Case
    {
        float x, y;
        bool hit;
    };
    // The near edges belong to the box and the far ones do not: 100 hits, 131.9 still hits and 132
    // misses.
    const Case cases[] = {{100, 100, true}, {131.9f, 131.9f, true}, {132, 110, false}, {110, 132, false},
                          {99.99f, 110, false}};
    for (const Case& c : cases)
        EXPECT_EQ(inst->CollisionPoint(c.x, c.y, true), c.hit) << c.x << "," << c.y;
    g_PixelAlignedCollisions = true;
    // The box is kept between calls, so it is marked for recalculation whenever the option
    // changes, here and again when it is switched back.
    inst->m_instFlags |= INST_BBOX_DIRTY;
    EXPECT_TRUE(inst->CollisionPoint(131.5f, 110, false)) << "the pixel option adds a pixel of tolerance";
    g_PixelAlignedCollisions = false;
    inst->m_instFlags |= INST_BBOX_DIRTY;

    // A rotated-rectangle mask turned by 45 degrees: the box's corner is outside the quad.
    Sprite_Data(inst->i_spriteindex)->rotatedRect = true;
    inst->SetImageAngle(45.0f);
    // Refreshed explicitly because the test reads i_bbox itself two lines down. Turned about its
    // top left corner, the square has its diagonal running right from (100, 100) for about 45
    // pixels, so (120, 100) is inside.
    inst->RefreshBoundingBox();
    EXPECT_TRUE(inst->CollisionPoint(120, 100, false));
    EXPECT_FALSE(inst->CollisionPoint(inst->i_bbox[0] + 1, inst->i_bbox[1] + 1, false));
    // The sprite is shared with the other squares, so the setting must not stay on.
    Sprite_Data(inst->i_spriteindex)->rotatedRect = false;

    inst->m_instFlags |= INST_DESTROY_DEFERRED;
    // The point still lies within the box, so it is the pending destruction that makes it miss.
    EXPECT_FALSE(inst->CollisionPoint(120, 100, false));
    inst->m_instFlags &= ~INST_DESTROY_DEFERRED;
    inst->SetSpriteIndex(-1);
    EXPECT_FALSE(inst->CollisionPoint(inst->i_x, inst->i_y, false)) << "no mask sprite, no collision";
}

} // namespace
