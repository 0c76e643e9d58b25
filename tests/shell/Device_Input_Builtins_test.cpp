// The mouse, keyboard and GUI-layer built-ins games call every frame, reached through the registry
// with input fed as SDL events through the message pump and the frame's input step.
#include "game/Room.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Display.h"
#include "platform/window/Platform_Keyboard.h"
#include "room/Application_Surface.h"
#include "room/Room_Draw.h"
#include "room/Room_Views.h"
#include "shell/Graphics_Window.h"
#include "shell/IO_Input.h"
#include "shell/Runner.h"
#include "shell/Window_Main.h"
#include "support/Registered_Builtin.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kWindowWidth = 640, kWindowHeight = 480;
constexpr int VK_SPACE = 32;

// Runs the built-ins against a window of fixed size and a room of twice that size. Input, view,
// surface and registry state are global, so SetUp brings them to a known state and TearDown undoes
// it.
class DeviceInputBuiltins : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        // Events left in the queue by an earlier test would otherwise arrive in the first frame
        // here.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Function_Clear();
        Function_RegisterAll();
        IO_Init();
        IO_ResetFirstStep();
        Frame();
        // Kept before keepAspect is changed below, so that TearDown can put the whole state back.
        m_surface = g_ApplicationSurfaceState;
        InitViewRecords();
        g_WindowWidth = g_FrameWidth = kWindowWidth;
        g_WindowHeight = g_FrameHeight = kWindowHeight;
        g_ApplicationSurfaceWidth = kWindowWidth;
        g_ApplicationSurfaceHeight = kWindowHeight;
        g_ApplicationSurfaceState.keepAspect = 0;
        // A room twice the window's size, drawn without views: room points are window points
        // scaled by 2.
        m_room.m_width = 2 * kWindowWidth;
        m_room.m_height = 2 * kWindowHeight;
        g_pCurrentRoom = &m_room;
        Call("display_set_gui_size", {-1, -1});
    }

    void TearDown() override
    {
        Call("display_set_gui_size", {-1, -1});
        // The direct keyboard test forces these codes to 1. The forced states are global too, so
        // they are withdrawn here with -1.
        for (int key : {VK_SPACE, 1, 2})
            Platform_SetKeyStateForTests(key, -1);
        // The pointer leads to a member of this fixture, which is destroyed right after TearDown.
        g_pCurrentRoom = nullptr;
        g_ApplicationSurfaceState = m_surface;
        g_ApplicationSurfaceWidth = g_ApplicationSurfaceHeight = -1;
        InitViewRecords();
        ClearInput();
        Function_Clear();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // One frame of input: the pump takes the queued events first, then the input step makes the
    // frame's state from them. In the other order an event would show one frame late.
    static void Frame()
    {
        ProcessMessages();
        IO_StartFrame();
    }

    // What the room draw does every frame for the GUI events.
    static void DrawFrame()
    {
        float view[16], xs, ys, xo, yo;
        // Only the inverse matrix is wanted, which goes to the global; the other results are
        // dropped.
        ComputeGUITransform(view, g_GUIInverseMatrix, &xs, &ys, &xo, &yo);
    }

    // SDL copies the event into its queue, so a local one is enough. The result is 1 when it was
    // queued, 0 when a filter dropped it and negative on an error.
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    static void Move(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        Push(event);
    }

    static void Button(Uint8 button, bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = x;
        event.button.y = y;
        Push(event);
    }

    // Calls a registered built-in with numbers; the result as the routine left it.
    static RValue Call(const char* name, std::vector<double> numbers = {})
    {
        // One element more than needed, so that data() points to a real value even for a call
        // without arguments; the count passed on leaves it out.
        std::vector<RValue> args(numbers.size() + 1);
        for (size_t i = 0; i < numbers.size(); ++i)
            RValue_SetReal(&args[i], numbers[i]);
        return CallRegistered(name, args.data(), static_cast<int>(numbers.size()));
    }

    // Insists on a real result, because an undefined one could otherwise pass for the number 0.
    static double Number(const char* name, std::vector<double> numbers = {})
    {
        RValue result = Call(name, std::move(numbers));
        EXPECT_EQ(RValue_Kind(&result), static_cast<uint32_t>(VALUE_REAL)) << name;
        return result.val;
    }

    ApplicationSurfaceState m_surface{};
    CRoom m_room;
};

TEST_F(DeviceInputBuiltins, MousePositionsInTheRoomTheWindowAndTheGuiLayer)
{
    struct Case
    {
        const char* what;
        int x, y;
        const char* gui;        // "unset", "size" (320 x 240) or "maximise" (scales 2)
        double roomX, roomY;    // device_mouse_x/y and their aliases
        double guiX, guiY;      // device_mouse_x_to_gui/y_to_gui
        double guiWidth, guiHeight;
    };
    // Room points are window points times 2. With a GUI of 320 x 240 on a 640 x 480 window, 100
    // becomes 100 * 320 / 640 = 50. Halves round down, not towards zero: 101 / 2 gives 50 and -31
    // / 2 gives -16. Points outside the window are passed on without being cut to its edges.
    const Case cases[] = {
        {"inside, GUI unset", 100, 50, "unset", 200, 100, 100, 50, 640, 480},
        {"inside, GUI 320 x 240", 100, 50, "size", 200, 100, 50, 25, 320, 240},
        {"inside, GUI maximised at scale 2", 101, 51, "maximise", 202, 102, 50, 25, 640, 480},
        {"left of and below the window, GUI unset", -30, 500, "unset", -60, 1000, -30, 500, 640, 480},
        {"left of and below the window, GUI 320 x 240", -31, 500, "size", -62, 1000, -16, 250, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string gui = c.gui;
        if (gui == "size")
            EXPECT_EQ(Number("display_set_gui_size", {320, 240}), 0.0);
        else if (gui == "maximise")
            Call("display_set_gui_maximise", {2, 2});
        else
            Call("display_set_gui_size", {-1, -1});
        Move(c.x, c.y);
        Frame();
        // Has to follow the choice of GUI size and come before the queries, since the GUI
        // positions depend on the matrix it computes.
        DrawFrame();
        for (const char* name : {"device_mouse_raw_x", "Orvo_MouseXRaw"})
            EXPECT_EQ(Number(name, {0}), c.x) << name;
        for (const char* name : {"device_mouse_raw_y", "Orvo_MouseYRaw"})
            EXPECT_EQ(Number(name, {0}), c.y) << name;
        for (const char* name : {"device_mouse_x", "Orvo_MouseX"})
            EXPECT_EQ(Number(name, {0}), c.roomX) << name;
        for (const char* name : {"device_mouse_y", "Orvo_MouseY"})
            EXPECT_EQ(Number(name, {0}), c.roomY) << name;
        EXPECT_EQ(Number("device_mouse_x_to_gui", {0}), c.guiX);
        EXPECT_EQ(Number("device_mouse_y_to_gui", {0}), c.guiY);
        EXPECT_EQ(Number("display_get_gui_width"), c.guiWidth);
        EXPECT_EQ(Number("display_get_gui_height"), c.guiHeight);

        // Devices 1 to 9 have no touch yet; others are no device.
        EXPECT_EQ(Number("device_mouse_raw_x", {3}), 0.0);
        EXPECT_EQ(Number("device_mouse_raw_y", {10}), 0.0);
        EXPECT_EQ(Number("device_mouse_x", {-1}), 0.0);
        // The GUI query leaves its result undefined for a device that does not exist, where the
        // raw and room queries above give 0. So it goes through Call, as Number would report the
        // kind as wrong.
        RValue none = Call("device_mouse_x_to_gui", {10});
        EXPECT_EQ(RValue_Kind(&none), static_cast<uint32_t>(VALUE_UNDEFINED)) << "no result for device 10";
    }
}

TEST_F(DeviceInputBuiltins, ButtonsOfTheMouseAndOfDeviceZeroPressedInsideReleasedOutside)
{
    // Each query: its name, whether it takes the device first, and the state it asks about.
    struct Query
    {
        const char* name;
        bool device;
        int state; // 0 held, 1 pressed, 2 released
    };
    const Query queries[] = {
        {"mouse_check_button", false, 0},
        {"mouse_check_button_pressed", false, 1},
        {"mouse_check_button_released", false, 2},
        {"device_mouse_check_button", true, 0},
        {"device_mouse_check_button_pressed", true, 1},
        {"device_mouse_check_button_released", true, 2},
        {"Orvo_MouseCheckButton", true, 0},
        {"Orvo_MouseCheckButtonPressed", true, 1},
        {"Orvo_MouseCheckButtonReleased", true, 2},
    };
    // The left button over three frames: down inside the window, held while the mouse leaves
    // it, let go outside (the window holds the capture, so the release still arrives).
    struct Step
    {
        const char* what;
        bool states[3];
    };
    // Each row gives held, pressed and released, indexed by the state of the query. Pressed and
    // released last one frame each, while held stays true from the press until the release.
    const Step steps[] = {
        {"pressed inside", {true, true, false}},
        {"held outside", {true, false, false}},
        {"released outside", {false, false, true}},
    };
    for (int s = 0; s < 3; ++s) {
        // One event for each frame, so that each change is seen by itself.
        if (s == 0)
            Button(SDL_BUTTON_LEFT, true, 10, 10);
        else if (s == 1)
            Move(-40, 600);
        else
            Button(SDL_BUTTON_LEFT, false, -40, 600);
        Frame();
        for (const Query& q : queries) {
            SCOPED_TRACE(std::string(steps[s].what) + ": " + q.name);
            // Gives both families one shape; the mouse queries have no device argument, so theirs
            // is dropped.
            auto ask = [&](double device, double button) {
                return q.device ? Number(q.name, {device, button}) : Number(q.name, {button});
            };
            const bool state = steps[s].states[q.state];
            EXPECT_EQ(ask(0, 1), state ? 1.0 : 0.0) << "left";
            EXPECT_EQ(ask(0, -1), state ? 1.0 : 0.0) << "any";
            // Button 0 asks that no button is in the state, so it is the reverse of -1. In the
            // second frame the pressed query gives 1 for it, although the left button is still
            // down.
            EXPECT_EQ(ask(0, 0), state ? 0.0 : 1.0) << "none";
            EXPECT_EQ(ask(0, 2), 0.0) << "right";
            EXPECT_EQ(ask(0, 6), 0.0) << "no such button";
            if (q.device) {
                EXPECT_EQ(ask(1, 1), 0.0) << "device 1";
                EXPECT_EQ(ask(10, -1), 0.0) << "no such device";
            }
        }
    }
    // The release moved the mouse as well, and its position outside the window is kept as it came.
    EXPECT_EQ(Number("device_mouse_raw_x", {0}), -40.0);
}

TEST_F(DeviceInputBuiltins, DirectKeyboardAndKeysTheGameSends)
{
    // The live keyboard, ahead of the frame's state.
    Platform_SetKeyStateForTests(1, 1); // only the left mouse button held
    EXPECT_EQ(Number("keyboard_check_direct", {1}), 0.0) << "mouse buttons are no key";
    Platform_SetKeyStateForTests(2, 1);
    EXPECT_EQ(Number("keyboard_check_direct", {2}), 1.0) << "the right button by its own code";
    Platform_SetKeyStateForTests(VK_SPACE, 1);
    // Code 1 asks for any key. It read 0 while only the left mouse button was down and reads 1 now
    // that space is held.
    EXPECT_EQ(Number("keyboard_check_direct", {1}), 1.0);
    EXPECT_EQ(Number("keyboard_check_direct", {VK_SPACE}), 1.0);
    // keyboard_check reads the state of the frame, which is built from key messages. Forcing the
    // live state sends none, so the two queries differ.
    EXPECT_EQ(Number("keyboard_check", {VK_SPACE}), 0.0) << "no key message came";
    EXPECT_EQ(Number("keyboard_check_direct", {300}), 0.0);

    // A key the game presses arrives as a key message; the live keyboard has it at once.
    Call("keyboard_key_press", {'K'});
    EXPECT_EQ(Number("keyboard_check_direct", {'K'}), 1.0);
    // The press is still waiting in the queue; the frame's state takes it up with the next
    // Frame().
    EXPECT_EQ(Number("keyboard_check", {'K'}), 0.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_pressed", {'K'}), 1.0);
    EXPECT_EQ(Number("keyboard_check", {'K'}), 1.0);
    Call("keyboard_key_release", {'K'});
    EXPECT_EQ(Number("keyboard_check_direct", {'K'}), 0.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_released", {'K'}), 1.0);
    EXPECT_EQ(Number("keyboard_check", {'K'}), 0.0);
    // A real release of a key the game pressed lets go of it too (in the step after the press).
    Call("keyboard_key_press", {'L'});
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.keysym.scancode = SDL_SCANCODE_L;
    up.key.keysym.sym = SDLK_l;
    Push(up);
    // The live state follows both events at once, but the frames spread them out. Press and
    // release are queued before one Frame(), and the first step shows the press and the second the
    // release, so a quick tap is not lost.
    EXPECT_EQ(Number("keyboard_check_direct", {'L'}), 0.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_pressed", {'L'}), 1.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_released", {'L'}), 1.0);

    Call("keyboard_key_press", {0});
    Call("keyboard_key_press", {256});
    Frame();
    // Code 0 asks that no key is down, so 1 here means that neither of the two calls above pressed
    // anything.
    EXPECT_EQ(Number("keyboard_check", {0}), 1.0) << "codes outside 1 to 255 are no key";

    // Num Lock: switching it sends the key down and up, read as a tap (pressed, then released in
    // the next step); asking for the state it has sends none.
    const double before = Number("keyboard_get_numlock");
    // Works from the state found at the start, so the test runs the same whether Num Lock was on
    // or off.
    Call("keyboard_set_numlock", {before != 0.0 ? 0.0 : 1.0});
    EXPECT_EQ(Number("keyboard_get_numlock"), before != 0.0 ? 0.0 : 1.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_pressed", {144}), 1.0);
    Frame();
    EXPECT_EQ(Number("keyboard_check_released", {144}), 1.0);
    // The same request as before, so Num Lock is already in that state and no key may be sent.
    Call("keyboard_set_numlock", {before != 0.0 ? 0.0 : 1.0});
    Frame();
    EXPECT_EQ(Number("keyboard_check_pressed", {144}), 0.0) << "no change, no key";
    // Puts back the state from the start. This is a real change and sends the key again, so one
    // more frame follows to take up its messages.
    Call("keyboard_set_numlock", {before});
    EXPECT_EQ(Number("keyboard_get_numlock"), before);
    Frame();
}

TEST_F(DeviceInputBuiltins, SensorsThePlatformLacksAndTheDisplaysPixelsPerInch)
{
    // The offscreen driver cannot tell the display's density.
    EXPECT_EQ(Number("display_get_dpi_x"), 96.0);
    EXPECT_EQ(Number("display_get_dpi_y"), 96.0);
    // These give a real 0, unlike the virtual keyboard calls below, whose result stays undefined.
    // A script can tell the two apart.
    for (const char* name : {"device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z", "Orvo_GetTiltX",
                             "Orvo_GetTiltY", "Orvo_GetTiltZ", "device_is_keypad_open", "Orvo_IsKeypadOpen"})
        EXPECT_EQ(Number(name), 0.0) << name;
    // No on-screen keyboard: the calls do nothing and give nothing.
    for (const char* name : {"keyboard_virtual_show", "keyboard_virtual_hide", "keyboard_virtual_status",
                             "keyboard_virtual_height"}) {
        RValue result = Call(name, {0, 0, 0, 0});
        EXPECT_EQ(RValue_Kind(&result), static_cast<uint32_t>(VALUE_UNDEFINED)) << name;
    }
}

TEST_F(DeviceInputBuiltins, GuiSizeMaximiseAndTheApplicationSurfaceSwitches)
{
    EXPECT_EQ(Number("display_set_gui_size", {320, 200}), 0.0);
    EXPECT_EQ(Number("display_get_gui_width"), 320.0);
    // The other spelling must be registered too. Without arguments it uses a scale of 1, so the
    // GUI is as wide as the window again.
    Call("display_set_gui_maximize");
    EXPECT_EQ(Number("display_get_gui_width"), 640.0) << "maximising forgets the size";
    EXPECT_EQ(g_GUIScaleX, 1.0f);

    struct Maximise
    {
        std::vector<double> args;
        float scaleX, scaleY, offsetX, offsetY;
    };
    // A scale of -1 stands for the default only when both are -1: the first row gives 1 and 1, but
    // in the second the -1 is kept as a mirroring scale. A missing y scale is 1, and offsets stay
    // unset unless they are given.
    const Maximise cases[] = {
        {{-1, -1}, 1, 1, GUI_OFFSET_UNSET, GUI_OFFSET_UNSET},
        {{-1, 2}, -1, 2, GUI_OFFSET_UNSET, GUI_OFFSET_UNSET},
        {{3}, 3, 1, GUI_OFFSET_UNSET, GUI_OFFSET_UNSET},
        {{2, 2, 10, -5}, 2, 2, 10, -5},
    };
    for (const Maximise& c : cases) {
        Call("display_set_gui_maximise", c.args);
        EXPECT_TRUE(g_GUIMaximise);
        EXPECT_EQ(g_GUIScaleX, c.scaleX) << c.args.size();
        EXPECT_EQ(g_GUIScaleY, c.scaleY) << c.args.size();
        EXPECT_EQ(g_GUIOffsetX, c.offsetX) << c.args.size();
        EXPECT_EQ(g_GUIOffsetY, c.offsetY) << c.args.size();
    }
    // Setting a size ends the maximised mode and also drops the offsets of 10 and -5 that the last
    // case left.
    Call("display_set_gui_size", {100, 100});
    EXPECT_FALSE(g_GUIMaximise);
    EXPECT_EQ(g_GUIOffsetX, GUI_OFFSET_UNSET);

    EXPECT_EQ(Number("application_surface_is_enabled"), 1.0);
    // Cleared first, so that the saved width below can only come from the call that switches the
    // surface off.
    g_ApplicationSurfaceState.savedWidth = g_ApplicationSurfaceState.savedHeight = -1;
    Call("application_surface_enable", {0});
    EXPECT_EQ(Number("application_surface_is_enabled"), 0.0);
    EXPECT_EQ(g_ApplicationSurfaceState.savedWidth, kWindowWidth) << "the size it had while on";
    // A width that differs from the saved one. If switching off twice saved again, 99 would
    // replace the real size.
    g_ApplicationSurfaceWidth = 99;
    Call("application_surface_enable", {0});
    EXPECT_EQ(g_ApplicationSurfaceState.savedWidth, kWindowWidth) << "while off the pair is left alone";
    // Fractions are accepted as switches: 0.6 counts as on here, and 0.4 counts as off in the draw
    // switch below.
    Call("application_surface_enable", {0.6});
    EXPECT_EQ(Number("application_surface_is_enabled"), 1.0);
    g_ApplicationSurfaceWidth = kWindowWidth;

    Call("application_surface_draw_enable", {0.4});
    EXPECT_FALSE(g_AppSurfaceDrawEnabled);
    Call("application_surface_draw_enable", {1});
    EXPECT_TRUE(g_AppSurfaceDrawEnabled);

    // The area of the window the surface covers: all of it, or letterboxed when the aspect is kept.
    struct Position
    {
        int surfaceWidth, surfaceHeight;
        uint8_t keepAspect;
        double left, top, right, bottom;
    };
    // Without the aspect kept, the surface is stretched over the whole window. With it, 320 x 120
    // may grow by 640 / 320 = 2 or 480 / 120 = 4; the smaller factor gives 640 x 240, and the bars
    // are (480 - 240) / 2 = 120 high, so it covers 120 to 360.
    const Position positions[] = {
        {640, 480, 0, 0, 0, 640, 480},
        {320, 120, 0, 0, 0, 640, 480},
        {320, 120, 1, 0, 120, 640, 360},
    };
    for (const Position& p : positions) {
        g_ApplicationSurfaceWidth = p.surfaceWidth;
        g_ApplicationSurfaceHeight = p.surfaceHeight;
        g_ApplicationSurfaceState.keepAspect = p.keepAspect;
        RValue rect = Call("application_get_position");
        // Kind and length are asserted before the elements are read, since pArray only means
        // something when the value is an array.
        ASSERT_EQ(RValue_Kind(&rect), static_cast<uint32_t>(VALUE_ARRAY));
        ASSERT_EQ(rect.pArray->m_length, 4);
        const double expected[4] = {p.left, p.top, p.right, p.bottom};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rect.pArray->m_elements[i].val, expected[i]) << p.surfaceWidth << " x " << p.surfaceHeight;
        // The result holds an array, so it is freed in each round.
        RValue_Free(&rect);
    }
}

} // namespace
