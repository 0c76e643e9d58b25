// Frames that reach the window without a copy: builder-made games drawn by the real frame loop
// through the application surface, once with the room drawn straight into the window and once
// through the textures, read back and compared pixel by pixel with what the game must show.
#include "Sequence_Draw_Fixture.h"

#include "support/Script_Calls.h"

#include "gfx/Surface.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Window_Target.h"

#include <string>
#include <tuple>

namespace {

// Draws a rectangle of one colour, filled.
std::string Rectangle(uint32_t bgr, int x1, int y1, int x2, int y2)
{
    return CallDrop("draw_set_colour", {std::to_string(bgr)}) +
           CallDrop("draw_rectangle", {std::to_string(x1), std::to_string(y1), std::to_string(x2), std::to_string(y2), "0"});
}

// Takes the colour of the pixel (20, 20) read by reader(…, 20, 20) and draws a rectangle in it.
std::string RectangleInReadColour(const std::string& pushSource, const char* reader, int arguments, int x1, int y1)
{
    return "    push.d 20\n    conv.d.v\n    push.d 20\n    conv.d.v\n" + pushSource + "    call.i " + reader + ", " +
           std::to_string(arguments) + "\n    call.i draw_set_colour, 1\n    popz.v\n" +
           CallDrop("draw_rectangle", {std::to_string(x1), std::to_string(y1), std::to_string(x1 + 10),
                                       std::to_string(y1 + 10), "0"});
}

struct WindowCase
{
    const char* name;
    std::string draw, gui, preDraw, postDraw;
};

// The object draws a red square in its Draw event over the grey room.
const std::string kRedSquare = Rectangle(0x0000FF, 10, 10, 40, 40);

// Case 0 is the one whose frames stay in the window to the end: anything drawn after the room
// (a GUI, a Post Draw) takes the surface's pixels back out first, a Pre Draw clears the screen
// before the room (so the back buffer is not given up), and a game that reads the screen never
// gives it up.
std::vector<WindowCase> Cases()
{
    const std::string surfacePixel = RectangleInReadColour("    pushb.v builtin.application_surface\n", "surface_getpixel", 3, 120, 100);
    const std::string screenPixel = RectangleInReadColour("", "draw_getpixel", 2, 140, 100);
    // What Pre Draw and Post Draw draw lies under the application surface's copy.
    const std::string blueScreen = Rectangle(0xFF0000, 0, 0, 159, 119);
    const std::string greenScreen = Rectangle(0x00FF00, 0, 0, 159, 119);
    return {
        {"room only", kRedSquare, "", "", ""},
        {"a GUI that reads the application surface", kRedSquare, Rectangle(0x00FFFF, 60, 60, 70, 70) + surfacePixel, "", ""},
        {"pre and post draws", kRedSquare, "", blueScreen, greenScreen},
        {"a post draw", kRedSquare, "", "", greenScreen},
        {"a GUI that reads the screen", kRedSquare, screenPixel, "", ""},
    };
}

// A case, and whether the room may go straight into the window.
using WindowParam = std::tuple<int, bool>;

class WindowTargetRun : public SequenceDrawRun, public ::testing::WithParamInterface<WindowParam>
{
protected:
    void TearDown() override
    {
        g_WindowTargetAllowed = true;
        SequenceDrawRun::TearDown();
    }

    void StartCase(const WindowCase& c)
    {
        tools::GameDataBuilder game;
        std::string code = ".code draw\n" + c.draw;
        tools::ObjectDef drawer;
        drawer.name = "obj_drawer";
        drawer.events = {{8, 0, "draw"}};
        auto add = [&](const std::string& body, const char* name, int32_t subtype) {
            if (body.empty())
                return;
            code += std::string(".code ") + name + "\n" + body;
            drawer.events.push_back({8, subtype, name});
        };
        add(c.gui, "gui", 64);
        add(c.preDraw, "pre", 76);
        add(c.postDraw, "post", 77);
        game.AddAssembly(code);
        AddObjects(game, {drawer});
        tools::RoomDef room = Room(kWidth, 0x404040);
        room.instances = {{0, 0, 0, 100001}};
        AddRooms(game, {room});
        game.Header().roomOrder = {0};
        Start(game);
    }

    void Frames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_TRUE(BeginFrame());
            Run_Frame();
            EndFrame(false);
        }
    }

    bool RoomWentStraightIntoTheWindow() const
    {
        return WindowTarget_Texture() == g_pBackBufferTexture &&
               WindowTarget_Shadows(TextureGet(SurfaceGetTexture(g_ApplicationSurface)));
    }
};

TEST_P(WindowTargetRun, FramesShowTheSamePixelsWhicheverWayTheyReachTheWindow)
{
    const auto [index, allowed] = GetParam();
    const WindowCase c = Cases()[size_t(index)];
    g_WindowTargetAllowed = allowed;
    StartCase(c);
    Frames(3);
    EXPECT_EQ(RoomWentStraightIntoTheWindow(), allowed && index == 0);
    ReadBack();
    Expect(20, 20, kRed, "the Draw event's square");
    Expect(80, 30, kGrey, "the room beside it");
    if (index == 1) {
        Expect(65, 65, kYellow, "the GUI's square");
        Expect(125, 105, kRed, "the surface's pixel as the GUI read it");
    }
    if (index == 4)
        Expect(145, 105, kRed, "the screen's pixel as the GUI read it");
    // The read took the frame out of the window; the frames after it are drawn the same.
    Frames(2);
    ReadBack();
    Expect(20, 20, kRed, "the Draw event's square, frames later");
    Expect(80, 30, kGrey, "the room beside it, frames later");
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowTargetRun, ::testing::Combine(::testing::Range(0, 5), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<WindowParam>& info) {
                             return "Case" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "StraightIntoTheWindow" : "ThroughTheTextures");
                         });

} // namespace
