// The real runner plays games that send themselves keys through the message pump, read the GUI
// layer and the application surface, and switch to fullscreen and back.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string WindowInputGame(const std::string& step)
{
    // Sets global.frames to 0 before the first step. The step text must itself hold the code entry
    // named step, which the JSON's event runs.
    return ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n" + step;
}

// Room and window are both 800 x 480, and the sizes expected by the tests below rest on that.
const std::string kWindowInputJson = R"({
    "header": {"room_order": [0], "window_width": 800, "window_height": 480},
    "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
    "rooms": [{"name": "r", "width": 800, "height": 480, "speed": 1000,
               "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// Goes at the end of each test's last block; the run returns its output once the game has ended.
const std::string kEnd = CallDrop("game_end", {"0"});

// Prints the value the code leaves on the stack.
std::string Show(const std::string& push)
{
    // The pushed code must leave exactly one value: the call takes it as its single argument, and
    // popz drops the call's result, which leaves the stack as it was.
    return push + "\n    call.i show_debug_message, 1\n    popz.v\n";
}

// The lines after a marker line of the output.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& marker, size_t count)
{
    std::vector<std::string> lines;
    // Finds the first line that ends in the marker, not only one equal to it, so no earlier line
    // may end with the same text.
    size_t at = text.find(marker + "\n");
    if (at == std::string::npos)
        return lines;
    at += marker.size() + 1;
    while (lines.size() < count && at < text.size()) {
        const size_t end = text.find('\n', at);
        // On a last line without a newline, end is npos and substr stops at the end of the text;
        // the next statement then ends the loop. The result can therefore hold fewer than count
        // lines.
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

TEST(InputWindowRun, KeysTheGameSendsComeThroughTheMessagePump)
{
    // Frame 2 presses K: the direct check sees it at once (1), the frame's own state does not yet
    // (0). Frame 3 reads the press (1), and after the release the direct check is already 0. Frame
    // 4 reads the release (1) and K no longer held (0). No mouse button is touched, so button -1
    // answers 0 and the pressed check of button 0 answers 1.
    const std::string code = WindowInputGame(StepAtFrames({
        {2, CallDrop("keyboard_key_press", {"75"}) + CallShow("keyboard_check_direct", {"75"}) +
                CallShow("keyboard_check", {"75"})},
        {3, CallShow("keyboard_check_pressed", {"75"}) + CallDrop("keyboard_key_release", {"75"}) +
                CallShow("keyboard_check_direct", {"75"})},
        {4, CallShow("keyboard_check_released", {"75"}) + CallShow("keyboard_check", {"75"}) +
                CallShow("mouse_check_button", {"-1"}) + CallShow("mouse_check_button_pressed", {"0"}) + kEnd},
    }));
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, kWindowInputJson, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    ExpectLinesInOrder(result.err, {"1", "0", "1", "0", "1", "0", "0", "1"});
}

TEST(InputWindowRun, GuiSizeAndApplicationSurfaceAsTheRoomDrawKeepsThem)
{
    // The GUI height reads 240 in the same step that sets it. Device 10 is one past the last
    // device, hence undefined. The surface's position stays the whole window, both with the 400 x
    // 240 GUI and with the surface switched off. Maximising brings the GUI back to 800 wide at
    // once, and it is still 480 high at frame 7, after draws with the surface off and on again.
    const std::string code = WindowInputGame(StepAtFrames({
        {1, CallShow("display_get_gui_width", {}) + CallShow("display_set_gui_size", {"400", "240"}) +
                CallShow("display_get_gui_height", {})},
        {3, CallShow("device_mouse_x_to_gui", {"10"}) + CallShow("application_surface_is_enabled", {}) +
                CallShow("application_get_position", {}) + CallDrop("display_set_gui_maximise", {}) +
                CallShow("display_get_gui_width", {}) + CallDrop("application_surface_enable", {"0"}) +
                CallShow("application_surface_is_enabled", {})},
        {5, CallShow("application_get_position", {}) + CallDrop("application_surface_enable", {"1"})},
        {7, CallShow("application_surface_is_enabled", {}) + CallShow("display_get_gui_height", {}) + kEnd},
    }));
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, kWindowInputJson, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
    ExpectLinesInOrder(result.err, {"800", "0", "240", "undefined", "1", "[ 0,0,800,480 ]", "800", "0",
                                    "[ 0,0,800,480 ]", "1", "480"});
}

TEST(InputWindowRun, TheBackBufferTakesTheWindowsSizeAfterEachModeChange)
{
    // After a marker line: whether the window is fullscreen, the back buffer's size, the window's.
    const auto report = [](const char* marker) {
        // The order of these five values is what the indexes into on and the list expected for off
        // rely on.
        return Show("    push.s \"" + std::string(marker) + "\"\n    conv.s.v") + CallShow("window_get_fullscreen", {}) +
               Show("    push.v builtin.browser_width") + Show("    push.v builtin.browser_height") +
               CallShow("window_get_width", {}) + CallShow("window_get_height", {});
    };
    // Each report comes 19 or 20 frames after the mode change it describes, which leaves the
    // window time to take its new size.
    const std::string code = WindowInputGame(StepAtFrames({
        {1, CallDrop("window_set_fullscreen", {"1"})},
        {20, report("on") + CallDrop("window_set_fullscreen", {"0"})},
        {40, report("off") + kEnd},
    }));
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, kWindowInputJson, dir.Path().string());
    ASSERT_EQ(result.exitCode, 0) << result.out + result.err;
    const std::vector<std::string> on = LinesAfter(result.err, "on", 5);
    // Stops here when lines are missing, since the checks below index all five.
    ASSERT_EQ(on.size(), 5u) << result.err;
    EXPECT_EQ(on[0], "1");
    // The screen's size depends on the machine, so the back buffer is compared with the window and
    // not with fixed numbers.
    EXPECT_EQ(on[1], on[3]) << "back buffer and window widths in fullscreen\n" << result.err;
    EXPECT_EQ(on[2], on[4]) << "back buffer and window heights in fullscreen\n" << result.err;
    // Without this, a window that kept its size would pass the two checks above; it needs a screen
    // whose width is not 800.
    EXPECT_NE(on[1], "800") << "the window took the screen's size";
    const std::vector<std::string> off = LinesAfter(result.err, "off", 5);
    // Compared as a whole list, so a missing marker, which gives an empty list, fails here without
    // any indexing.
    EXPECT_EQ(off, (std::vector<std::string>{"0", "800", "480", "800", "480"})) << result.err;
}
