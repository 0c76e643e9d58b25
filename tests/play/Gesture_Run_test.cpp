// Gestures recognised by the real runner, in this process: the game's objects have Gesture events
// in their own form (instances under the gesture's point) and their global form, the test holds
// and moves mouse devices frame by frame (devices 1 to 9 are further fingers) on a clock that
// advances 20 ms a frame, and the events print what their event_data carried. A process plays one
// game: ctest runs each test in a process of its own.
#include "support/Recording_Console.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "game/Frame_Hooks.h"
#include "shell/Gesture.h"
#include "shell/IO_Input.h"
#include "shell/Runner_Entry.h"

#include "GameDataBuilder.h"
#include "ObjectsChunk.h"
#include "RoomsChunk.h"
#include "SpritesChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrameMicroseconds = 20000;

struct Device
{
    bool held = false;
    int x = 0, y = 0;
};

Device s_devices[IO_MOUSE_DEVICES];
std::map<int, std::function<void()>> s_script;
int s_frame = 0;
void (*s_realStartInputFrame)() = nullptr;

int64_t TestClock()
{
    return int64_t{s_frame} * kFrameMicroseconds;
}

// After the frame's own input step, the devices stand as the script put them.
void ScriptedInputFrame()
{
    s_realStartInputFrame();
    ++s_frame;
    if (auto it = s_script.find(s_frame); it != s_script.end())
        it->second();
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        g_IOFrame.mouseDown[d * IO_MOUSE_BUTTONS] = s_devices[d].held ? 1 : 0;
        g_IOFrame.deviceX[d] = s_devices[d].x;
        g_IOFrame.deviceY[d] = s_devices[d].y;
    }
}

void Hold(int device, int x, int y)
{
    s_devices[device] = Device{true, x, y};
}

void Release(int device)
{
    s_devices[device].held = false;
}

// Prints "<prefix> f<frame> e<event> t<tapcount> k<isflick> x<rawposX> y<rawposY> s<relativescale>
// a<relativeangle>", the keys a gesture lacks printed as undefined.
std::string EventCode(const std::string& prefix)
{
    auto field = [](const std::string& label, const std::string& key) {
        return "    push.s \" " + label + "\"\n    conv.s.v\n    add.v.v\n    push.s \"" + key +
               "\"\n    conv.s.v\n    push.v builtin.event_data\n    call.i ds_map_find_value, 2\n"
               "    call.i string, 1\n    add.v.v\n";
    };
    return "    push.s \"" + prefix + " f\"\n    conv.s.v\n    push.v global.frames\n    call.i string, 1\n    add.v.v\n"
           "    push.s \" e\"\n    conv.s.v\n    add.v.v\n    push.v builtin.event_number\n    call.i string, 1\n"
           "    add.v.v\n" +
           field("t", "tapcount") + field("k", "isflick") + field("x", "rawposX") + field("y", "rawposY") +
           field("s", "relativescale") + field("a", "relativeangle") +
           "    call.i show_debug_message, 1\n    popz.v\n";
}

// allExtra runs after each global-form event's line.
tools::GameDataBuilder GestureGame(int endFrame, int majorVersion, bool tapCount = true, const std::string& allExtra = "")
{
    tools::GameDataBuilder game;
    game.Header().roomOrder = {0};
    game.Header().version[0] = majorVersion;
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.frames\n    pushi.e -1\n    pop.v.i global.kept\n"
                       ".globalinit init\n";
    code += ".code begin\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n"
            "    push.v global.frames\n    pushi.e 1\n    set.i.v ==\n    bf not_first\n" +
            CallDrop("gesture_drag_time", {"0.25"}) + CallShow("gesture_get_drag_time", {}) +
            CallDrop("gesture_drag_time", {"0.0000004"}) + CallShow("gesture_get_drag_time", {}) +
            CallDrop("gesture_drag_time", {"0.16"}) + CallDrop("gesture_tap_count", {tapCount ? "1" : "0"}) +
            "not_first:\n"
            "    push.v global.frames\n    pushi.e " + std::to_string(endFrame) + "\n    set.i.v ==\n    bf running\n" +
            "    push.s \"kept \"\n    conv.s.v\n" + CallWith("ds_exists", {"g:kept", "1"}) +
            "    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n" +
            CallDrop("game_end", {"0"}) + "running:\n";
    code += ".code own\n" + EventCode("O");
    code += ".code all\n" + EventCode("A") + allExtra;
    game.AddAssembly(code);

    tools::SpriteSpec board;
    board.name = "spr_board";
    board.width = 640;
    board.height = 480;
    board.bboxRight = 639;
    board.bboxBottom = 479;
    board.frames = {-1};
    const bool older = majorVersion < 2; // older data lays sprites out in its own way and has no layers
    board.oldLayout = older;
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{board}, !older));

    tools::ObjectDef own;
    own.name = "own";
    own.sprite = 0;
    own.visible = false; // the sprite has no image: it gives the instance its box
    own.events = {{3, 1, "begin"}};
    tools::ObjectDef all;
    all.name = "all";
    for (int type = 0; type < 13; ++type) {
        own.events.push_back({13, type, "own"});
        all.events.push_back({13, 64 + type, "all"});
    }
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{own, all}));

    tools::RoomDef room;
    room.name = "rm";
    room.width = 640;
    room.height = 480;
    room.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}};
    tools::RoomLayerDef instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.instances = {100001, 100002};
    if (!older)
        room.layers = {instances};
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    return game;
}

// Plays the game with the script and returns what it printed between its main loop and its end.
std::string Play(tools::GameDataBuilder game)
{
    TempDir dir;
    const std::vector<uint8_t> bytes = game.Build();
    std::string path = (dir / "game.win").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    s_frame = 0;
    for (Device& device : s_devices)
        device = Device{};
    s_realStartInputFrame = g_FrameWindowHooks.startInputFrame;
    g_FrameWindowHooks.startInputFrame = ScriptedInputFrame;
    Gesture_SetClock(TestClock);
    RecordingConsole errors(g_pErrorConsole);
    char arg0[] = "runner", arg1[] = "-game";
    char* argv[] = {arg0, arg1, path.data(), nullptr};
    const int exitCode = Runner_Main(3, argv);
    Gesture_SetClock(nullptr);
    g_FrameWindowHooks.startInputFrame = s_realStartInputFrame;
    EXPECT_EQ(exitCode, 0);
    const std::string& text = errors.text;
    const size_t from = text.find("Entering main loop.");
    const size_t to = text.find("###game_end###");
    EXPECT_NE(from, std::string::npos) << text;
    EXPECT_NE(to, std::string::npos) << text;
    return from == std::string::npos || to == std::string::npos ? text : text.substr(from, to - from);
}

// The event lines of one form, in order.
std::vector<std::string> Lines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix + " ", 0) == 0)
            lines.push_back(line.substr(prefix.size() + 1));
    return lines;
}

// The lines of events of one type.
std::vector<std::string> OfEvent(const std::vector<std::string>& lines, int event)
{
    std::vector<std::string> found;
    const std::string tag = " e" + std::to_string(event) + " ";
    for (const std::string& line : lines)
        if (line.find(tag) != std::string::npos)
            found.push_back(line);
    return found;
}

// Two fingers on a line through (320, 240), 100 pixels either side, at an angle in degrees.
void HoldPair(double degrees)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    const int dx = int(std::lround(100.0 * std::cos(radians))), dy = int(std::lround(100.0 * std::sin(radians)));
    Hold(1, 320 - dx, 240 - dy);
    Hold(2, 320 + dx, 240 + dy);
}

// A click released after 40 ms at (100, 100); then at (200, 100) a click and, 40 ms after it, a
// second one at the same place.
std::map<int, std::function<void()>> Clicks()
{
    return {
        {10, [] { Hold(0, 100, 100); }},
        {12, [] { Release(0); }},
        {30, [] { Hold(0, 200, 100); }},
        {31, [] { Release(0); }},
        {33, [] { Hold(0, 200, 100); }},
        {34, [] { Release(0); }},
    };
}

} // namespace

TEST(GestureRun, TapsDragsFlicksPinchesAndRotationsReachBothForms)
{
    s_script = Clicks();
    // Held still past 0.16 s: a drag from the press, then a fast move and a release: a flick.
    s_script[50] = [] { Hold(0, 300, 200); };
    s_script[62] = [] { Hold(0, 310, 200); };
    s_script[63] = [] { Hold(0, 500, 200); };
    s_script[64] = [] { Release(0); };
    // Two fingers moving towards each other, 12 pixels a frame each, then one lets go.
    s_script[80] = [] { Hold(1, 100, 240); Hold(2, 540, 240); };
    for (int frame = 81; frame <= 86; ++frame)
        s_script[frame] = [frame] { Hold(1, 100 + 12 * (frame - 80), 240); Hold(2, 540 - 12 * (frame - 80), 240); };
    s_script[88] = [] { Release(2); };
    s_script[90] = [] { Release(1); };
    // Two fingers turning 4 degrees a frame from -45 degrees, across 0, to 35.
    for (int frame = 110; frame <= 130; ++frame)
        s_script[frame] = [frame] { HoldPair(-45.0 + 4.0 * (frame - 110)); };
    s_script[132] = [] { Release(1); Release(2); };

    const std::string text = Play(GestureGame(140, 2));
    const std::vector<std::string> own = Lines(text, "O");
    std::vector<std::string> all = Lines(text, "A");
    for (std::string& line : all) {
        // The global form's subtype is 64 above the event's type.
        const size_t at = line.find(" e") + 2, end = line.find(' ', at);
        line.replace(at, end - at, std::to_string(std::stoi(line.substr(at, end - at)) - 64));
    }
    EXPECT_EQ(own, all) << "the instance under the point and every instance of the global form";
    // The thresholds read back what was set, in whole microseconds.
    EXPECT_NE(text.find("\n0.25\n0\n"), std::string::npos) << text;

    const std::string u = "undefined";
    EXPECT_EQ(OfEvent(own, 0), (std::vector<std::string>{
                                   "f12 e0 t1 k" + u + " x100 y100 s" + u + " a" + u,
                                   "f31 e0 t1 k" + u + " x200 y100 s" + u + " a" + u,
                                   "f34 e0 t2 k" + u + " x200 y100 s" + u + " a" + u,
                               }))
        << text;
    EXPECT_EQ(OfEvent(own, 1), (std::vector<std::string>{"f34 e1 t" + u + " k" + u + " x200 y100 s" + u + " a" + u}))
        << text;

    // The drags of the pinch and rotation fingers come later; the first is the held press's.
    const std::vector<std::string> dragStarts = OfEvent(own, 2);
    ASSERT_FALSE(dragStarts.empty()) << text;
    EXPECT_EQ(dragStarts[0], "f59 e2 t" + u + " k" + u + " x300 y200 s" + u + " a" + u) << "after 0.18 s held";
    const std::vector<std::string> dragEnds = OfEvent(own, 4);
    ASSERT_FALSE(dragEnds.empty()) << text;
    EXPECT_EQ(dragEnds[0], "f64 e4 t" + u + " k1 x500 y200 s" + u + " a" + u);
    EXPECT_EQ(OfEvent(own, 5), (std::vector<std::string>{"f64 e5 t" + u + " k" + u + " x500 y200 s" + u + " a" + u}));

    const std::vector<std::string> pinchStarts = OfEvent(own, 6);
    ASSERT_EQ(pinchStarts.size(), 1u) << text;
    EXPECT_EQ(pinchStarts[0].substr(0, 8), "f82 e6 t") << pinchStarts[0];
    const std::vector<std::string> closer = OfEvent(own, 7);
    EXPECT_EQ(closer.size(), 4u) << "frames 83 to 86" << text;
    for (const std::string& line : closer) {
        const double scale = std::stod(line.substr(line.find(" s") + 2));
        EXPECT_LT(scale, 1.0) << line;
        EXPECT_GT(scale, 0.9) << line;
    }
    EXPECT_TRUE(OfEvent(own, 8).empty());
    const std::vector<std::string> pinchEnds = OfEvent(own, 9);
    ASSERT_EQ(pinchEnds.size(), 1u) << text;
    EXPECT_EQ(pinchEnds[0].substr(0, 4), "f88 ");

    const std::vector<std::string> rotateStarts = OfEvent(own, 10);
    ASSERT_EQ(rotateStarts.size(), 1u) << text;
    const std::vector<std::string> turns = OfEvent(own, 11);
    EXPECT_GE(turns.size(), 8u) << text;
    for (const std::string& line : turns) {
        const double angle = std::stod(line.substr(line.find(" a") + 2));
        EXPECT_GT(angle, 3.0) << line;
        EXPECT_LT(angle, 5.0) << line << ": across angle 0 the turn stays small";
    }
    EXPECT_EQ(OfEvent(own, 12).size(), 1u);
}

TEST(GestureRun, VersionOneDataHasNoGestures)
{
    s_script = {{10, [] { Hold(0, 100, 100); }}, {12, [] { Release(0); }}};
    const std::string text = Play(GestureGame(30, 1));
    EXPECT_NE(text.find("\n0.25\n"), std::string::npos) << "the game ran its frames" << text;
    EXPECT_TRUE(Lines(text, "O").empty()) << text;
    EXPECT_TRUE(Lines(text, "A").empty()) << text;
}

TEST(GestureRun, WithoutTapCountingATapWaitsAndASecondPressIsADoubleTapAlone)
{
    // The single click's tap comes once the double-tap time has passed (0.1 s after its release);
    // the two clicks close together give a double tap and no tap. Each event's code destroys its
    // map and makes one of its own, which may take the freed handle: that map stays the game's.
    s_script = Clicks();
    const std::string keep = "    push.v builtin.event_data\n    call.i ds_map_destroy, 1\n    popz.v\n"
                             "    call.i ds_map_create, 0\n    pop.v.v global.kept\n";
    const std::string text = Play(GestureGame(50, 2, false, keep));
    EXPECT_NE(text.find("\nkept 1\n"), std::string::npos) << text;
    const std::vector<std::string> own = Lines(text, "O");
    const std::string u = "undefined";
    EXPECT_EQ(own, (std::vector<std::string>{"f18 e0 t1 k" + u + " x100 y100 s" + u + " a" + u,
                                             "f34 e1 t" + u + " k" + u + " x200 y100 s" + u + " a" + u}))
        << text;
}
