// Gamepads end to end: the runner plays a game in this process while SDL virtual joysticks are
// plugged in, pressed and pulled out between frames; the game prints its System events and what
// the gamepad built-ins read.
#include "support/Output_Lines.h"
#include "support/Recording_Console.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/Scripted_Input_Frames.h"
#include "support/TempDir.h"
#include "support/Virtual_Pad.h"

#include "platform/window/Main_Window.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Plugs a pad in; answers its SDL device index.
int Attach(const SDL_VirtualJoystickDesc& desc)
{
    // SDL answers a negative index on failure. The expectation records that without stopping, so
    // the caller still gets the negative value.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    return index;
}

SDL_Joystick* OpenLast()
{
    // Relies on the newest pad having the highest device index, so it has to follow Attach
    // directly. The caller owns the handle and closes it.
    return SDL_JoystickOpen(SDL_NumJoysticks() - 1);
}

int IndexOf(SDL_Joystick* joystick)
{
    // A device index is only a position and shifts when an earlier pad goes; the instance ID stays
    // with the pad. The index is therefore looked up afresh before each detach.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            return i;
    return -1;
}

// The pad's SDL GUID as a mapping line carries it: bytes 2 and 3 (SDL's name checksum) as 0000.
std::string MappingGuid(const SDL_VirtualJoystickDesc& desc, bool* hadChecksum)
{
    // The joystick subsystem is up just long enough to ask SDL for the GUID. The pad is detached
    // again before the subsystem is quit, so the game does not start with it plugged in.
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    const int index = Attach(desc);
    SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
    *hadChecksum = guid.data[2] != 0 || guid.data[3] != 0;
    // Cleared only after hadChecksum has looked at the two bytes; the other way round it would
    // always be false.
    guid.data[2] = guid.data[3] = 0;
    // 16 GUID bytes as two hex digits each, plus the terminating zero.
    char text[33];
    SDL_JoystickGetGUIDString(guid, text, sizeof text);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    return text;
}

// Pulls out every virtual pad still plugged in, and drops the device messages that says: SDL keeps
// both for the whole process, and a later game played in it would find them.
void DetachVirtualPads()
{
    // Goes from the last index down, because a detach moves the later devices down by one;
    // counting up would skip the device after each one removed.
    for (int i = SDL_NumJoysticks() - 1; i >= 0; --i)
        if (SDL_JoystickIsVirtual(i))
            SDL_JoystickDetachVirtual(i);
    SDL_FlushEvents(SDL_JOYDEVICEADDED, SDL_JOYDEVICEREMOVED);
}

// Prints each of the keys of async_load.
std::string ShowAsyncLoad(const std::vector<std::string>& keys)
{
    // The key is pushed before the map because the argument pushed last is the first one of the
    // call. Each key gives one printed line, in the order of the list.
    std::string code;
    for (const std::string& key : keys)
        code += "    push.s \"" + key + "\"\n    conv.s.v\n    push.v builtin.async_load\n"
                "    call.i ds_map_find_value, 2\n    call.i show_debug_message, 1\n    popz.v\n";
    return code;
}

// Prints a built-in's result times a factor (a whole number where a fraction would be rounded).
std::string ShowScaled(const std::string& name, const std::vector<std::string>& args, int factor)
{
    // For example, a trigger value of 255/256 times 256 prints as 255, with no fraction whose
    // printed form could vary.
    return CallWith(name, args) + "    push.d " + std::to_string(factor) +
           "\n    mul.d.v\n    call.i show_debug_message, 1\n    popz.v\n";
}

const std::string kJson = R"({
    "header": {"room_order": [0], "game_flags": 4},
    "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"},
                                         {"type": 7, "subtype": 75, "code": "system"}]}],
    "rooms": [{"name": "r", "width": 320, "height": 240, "speed": 1000,
               "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// Two scripts run side by side: the map of lambdas changes the pads from outside at given frames,
// and the game's step code reads them at frames 6, 20, 24 and 26. Moving a frame in one means
// checking the other, as each read relies on the changes made before it.
TEST(GamepadRun, PadsComeAndGoInTheirSlotsAndReadThroughTheirMappings)
{
    const SDL_VirtualJoystickDesc mapped = VirtualPad("Mapped Pad", 0x1234, 0x0001, 12, 2, 1);
    const SDL_VirtualJoystickDesc second = VirtualPad("Second Pad", 0x1234, 0x0002, 4, 2, 0);
    const SDL_VirtualJoystickDesc third = VirtualPad("Third Pad", 0x1234, 0x0003, 4, 2, 0);
    const SDL_VirtualJoystickDesc xbox = VirtualPad("Xbox Pad", 0x045E, 0x028E, 11, 6, 1);
    const SDL_VirtualJoystickDesc steam = VirtualPad("Steam Pad", 0x28DE, 0x11FF, 11, 6, 1);
    bool hadChecksum = false;
    // Has to be known before the game is built, since the mapping file is written with it.
    const std::string guid = MappingGuid(mapped, &hadChecksum);
    EXPECT_TRUE(hadChecksum);

    TempDir dir;
    // The mapping swaps the first two buttons: a is raw button 1 and b is raw button 0. The script
    // presses raw button 1, so 32769 reads 1 and 32770 reads 0. The temporary stream closes at the
    // end of the statement, so the file is complete before the game starts.
    std::ofstream(dir / "gamecontrollerdb.txt") << "# pads of this test\n"
                                                << guid << ",Line Name,a:b1,b:b0,leftx:a0,platform:Linux,\n";
    tools::GameDataBuilder game;
    game.AddAssembly(".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n");
    game.AddAssembly(".code system\n" + ShowAsyncLoad({"event_type", "pad_index"}));
    game.AddAssembly(StepAtFrames({
        {6, "    push.s \"mapped\"\n    conv.s.v\n    call.i show_debug_message, 1\n    popz.v\n" +
                CallShow("gamepad_get_description", {"4"}) + CallShow("gamepad_button_check", {"4", "32769"}) +
                CallShow("gamepad_button_check", {"4", "32770"}) + CallShow("gamepad_button_count", {"4"}) +
                CallShow("gamepad_get_guid", {"4"})},
        {20, "    push.s \"xbox\"\n    conv.s.v\n    call.i show_debug_message, 1\n    popz.v\n" +
                 CallShow("gamepad_get_description", {"0"}) + ShowScaled("gamepad_axis_value", {"0", "32786"}, 32768) +
                 ShowScaled("gamepad_button_value", {"0", "32775"}, 256) + CallShow("gamepad_get_guid", {"0"})},
        {24, ShowScaled("gamepad_button_value", {"0", "32775"}, 256)},
        {26, ShowScaled("gamepad_button_value", {"0", "32775"}, 256) + CallShow("gamepad_get_device_count", {}) +
                 CallDrop("game_end", {"0"})},
    }));
    tools::LoadGameDescription(game, kJson);
    const std::string path = WriteBuiltGame(game, dir.Path().string());

    // The lambdas fill these in while the game runs, so they must outlive the play. They stay null
    // if the game ends before the frame that plugs the pad in.
    SDL_Joystick* first = nullptr;
    SDL_Joystick* secondPad = nullptr;
    SDL_Joystick* xboxPad = nullptr;
    const std::map<int, std::function<void()>> script = {
        {2, [&] { Attach(mapped); first = OpenLast(); }},
        {4, [&] { SDL_JoystickSetVirtualButton(first, 1, SDL_PRESSED); }},
        {8, [&] { Attach(second); secondPad = OpenLast(); }},
        {11, [&] { SDL_JoystickDetachVirtual(IndexOf(first)); SDL_JoystickClose(first); }},
        {14, [&] { Attach(third); }},
        // Pulled out with no device-change message: the next poll finds it gone.
        {15, [&] {
             // The pad was plugged in at index 1, but the first pad has gone since, so its index
             // is looked up. That needs the open handle, which is why the close comes last.
             SDL_JoystickDetachVirtual(IndexOf(secondPad));
             SDL_FlushEvent(SDL_JOYDEVICEREMOVED);
             SDL_JoystickClose(secondPad);
         }},
        {17, [&] { Attach(xbox); xboxPad = OpenLast(); }},
        {18, [&] {
             // The raw minimum is read at frame 20 as -32767/32768, which ShowScaled turns into
             // -32767.
             SDL_JoystickSetVirtualAxis(xboxPad, 1, SDL_JOYSTICK_AXIS_MIN); // the left stick pushed up
             SDL_JoystickSetVirtualAxis(xboxPad, 2, SDL_JOYSTICK_AXIS_MAX); // the left trigger held
         }},
        {21, [&] { Attach(steam); }},
        // While another window is active the Xbox pads keep their last state.
        {22, [&] {
             // The trigger is released only after the window is made inactive. The game therefore
             // still reads 255 at frame 24, and 0 at frame 26 once the window is active again.
             MainWindow_SetActiveForTests(0);
             SDL_JoystickSetVirtualAxis(xboxPad, 2, SDL_JOYSTICK_AXIS_MIN);
         }},
        {24, [] { MainWindow_SetActiveForTests(1); }},
    };
    // Without this hint SDL ignores joystick input while the program has no focused window, and
    // the presses made by the script could be lost.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    MainWindow_SetActiveForTests(1);
    RecordingConsole errors(g_pErrorConsole);
    const int exitCode = PlayInThisProcess(path, script);
    MainWindow_SetActiveForTests(-1);
    // The script closes the other two handles itself. The third and the Steam pad were never
    // opened, so detaching them is enough.
    if (xboxPad != nullptr)
        SDL_JoystickClose(xboxPad);
    DetachVirtualPads();

    // The checks wait until the pads are gone, because a failing ASSERT leaves the test at once
    // and would skip the clean-up.
    EXPECT_EQ(exitCode, 0);
    const std::string& text = errors.text;
    const size_t from = text.find("Entering main loop.");
    ASSERT_NE(from, std::string::npos) << text;
    // Whatever was logged before the main loop is cut off, so it can neither match an expected
    // line nor add to the event count.
    const std::string played = text.substr(from);
    // The slots follow the script: the mapped pad takes 4 and the second 5. When the first is
    // pulled out, 4 is free and the third pad takes it. The Xbox pad and the Steam pad take 0 and
    // 1.
    ExpectLinesInOrder(played, {"gamepad discovered", "4",
                                "mapped", "Line Name", "1", "0", "27", guid,
                                "gamepad discovered", "5",
                                "gamepad lost", "4",
                                "gamepad discovered", "4",
                                "Lost device -> Second Pad - 00000000", "gamepad lost", "5",
                                "gamepad discovered", "0",
                                "xbox", "XInput STANDARD GAMEPAD", "-32767", "255", "none",
                                "gamepad discovered", "1",
                                "255", "0", "12"});
    // Seven connection events in all: the Xbox pads never show up on the DirectInput side.
    size_t events = 0;
    // Five discoveries and two losses make seven. The search is case-sensitive, so the description
    // "XInput STANDARD GAMEPAD" does not count.
    for (size_t at = played.find("gamepad "); at != std::string::npos; at = played.find("gamepad ", at + 1))
        ++events;
    EXPECT_EQ(events, 7u) << played;
}

TEST(GamepadRun, WithoutDirectInputTheTableHasTheFourXInputSlots)
{
    // The first step prints both values and ends the game, so each run leaves a single pair of
    // lines.
    const std::string code = ".code step\n" + CallShow("gamepad_get_device_count", {}) +
                             CallShow("gamepad_is_connected", {"3"}) + CallDrop("game_end", {"0"});
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    // The counts are 4 with the option and 12 without it. Slot 3 exists either way and reads as
    // not connected.
    for (const auto& [args, count] : {std::pair{std::vector<std::string>{"-nodirectinput"}, "4"},
                                      std::pair{std::vector<std::string>{}, "12"}}) {
        TempDir dir;
        const ProcessResult result = RunBuiltGame(code, json, dir.Path().string(), args);
        EXPECT_EQ(result.exitCode, 0) << result.out + result.err;
        ExpectLinesInOrder(result.err, {std::string("Attempting to set gamepadcount to ") + count, count, "0"});
    }
}

} // namespace
