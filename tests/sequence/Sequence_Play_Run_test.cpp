// A room that plays a looping sequence, run by the real runner: an instance track moves and shows
// the instance it made, a moment key runs its function once per loop, a message key is broadcast
// to listeners, and the sequence's own step function runs until the sequence is paused.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// Prints prefix followed by string(value) of the pushed code.
std::string PrintValue(const std::string& prefix, const std::string& pushValue)
{
    return "    push.s \"" + prefix + "\"\n    conv.s.v\n" + pushValue + "    call.i string, 1\n    add.v.v\n" +
           "    call.i show_debug_message, 1\n    popz.v\n";
}

std::string EventData(const std::string& key)
{
    return "    push.s \"" + key + "\"\n    conv.s.v\n    push.v builtin.event_data\n    call.i ds_map_find_value, 2\n";
}

TEST(SequencePlayRun, InstanceTracksMomentsMessagesAndStepFunctionsPlay)
{
    const std::string code =
        ".code init\n    pushi.e 0\n    pop.v.i global.frames\n    pushi.e -1\n    pop.v.i global.el\n"
        ".globalinit init\n" +
        StepAtFrames({{4, PrintValue("data ", "    push.v builtin.event_data\n")},
                      {18, CallDrop("layer_sequence_pause", {"g:el"})},
                      {22, "    call.i game_end, 0\n    popz.v\n"}}) +
        "    exit.i\n"
        ".code pstep\n" +
        PrintValue("p", "    push.v global.frames\n") + PrintValue("x", "    push.v self.x\n") +
        PrintValue("v", "    push.v self.visible\n") +
        "    exit.i\n"
        ".code hear\n" +
        PrintValue("m ", EventData("event_type")) + PrintValue("t ", EventData("message")) + EventData("element_id") +
        "    pop.v.v global.el\n" + CallDrop("instance_create_depth", {"0", "0", "0", "2"}) +
        "    exit.i\n"
        ".code on_moment\n" +
        PrintValue("moment ", "    push.v global.frames\n") +
        "    exit.i\n.script on_moment on_moment\n"
        ".code seq_step\n" +
        PrintValue("seq ", "    push.v global.frames\n") + PrintValue("head ", "    push.v self.headPosition\n") +
        "    exit.i\n.script seq_step seq_step\n";
    const std::string real = R"([{"real": %V%}, 0, -1])";
    auto key = [&](const char* value) {
        std::string k = real;
        return k.replace(k.find("%V%"), 3, value);
    };
    const std::string json = R"({
        "header": {"room_order": [0]},
        "objects": [
            {"name": "ctl", "events": [{"type": 3, "subtype": 0, "code": "step"}]},
            {"name": "puppet", "events": [{"type": 3, "subtype": 0, "code": "pstep"}]},
            {"name": "listener", "events": [{"type": 7, "subtype": 76, "code": "hear"}]}],
        "sequences": [{"name": "s", "loop_mode": 1, "speed": 1, "speed_type": 1, "length": 10,
            "event_functions": [[3, "seq_step"]],
            "messages": [{"frame": 3, "keys": [{"channel": 0, "fields": [1, "hello"]}]}],
            "moments": [{"frame": 5, "keys": [{"channel": 0, "fields": [1, "on_moment"]}]}],
            "tracks": [{"type": "InstanceTrack", "name": "puppet",
                "keyframes": [{"frame": 0, "length": 6, "keys": [{"channel": 0, "fields": [1]}]}],
                "children": [{"type": "RealTrack", "name": "position", "parameter": 14, "interpolation": 1, "keyframes": [
                    {"frame": 0, "keys": [{"channel": 0, "fields": )" + key("0") + R"(}]},
                    {"frame": 10, "keys": [{"channel": 0, "fields": )" + key("100") + R"(}]}]}]}]}],
        "rooms": [{"name": "r", "sequences": [0], "instances": [
            {"x": 0, "y": 0, "object": 0, "id": 100001}, {"x": 0, "y": 0, "object": 2, "id": 100002}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    const std::string& out = result.err;
    // The instance's x is the track's value at the head (the frame, looped), shown while its key
    // (frames 0 to 6) covers the head; hidden, it stays where it was.
    ExpectLinesInOrder(out, {"p4", "x40", "v1", "p7", "x50", "v0", "p12", "x20", "v1"});
    auto count = [&](const std::string& line) {
        size_t n = 0;
        for (size_t at = out.find(line + "\n"); at != std::string::npos; at = out.find(line + "\n", at + 1))
            if (at == 0 || out[at - 1] == '\n')
                ++n;
        return n;
    };
    // Each broadcast makes a listener, which hears the next loop's broadcast but not its own.
    EXPECT_EQ(count("m sequence event"), 3u) << out;
    EXPECT_EQ(count("t hello"), 3u) << out;
    EXPECT_EQ(count("data -1"), 1u) << out;
    // Events run during the update, before the Step that counts the frame.
    EXPECT_EQ(count("moment 5") + count("moment 15"), 2u) << out;
    // The sequence's step runs before the instances' (which count the frames): it saw 17 last.
    EXPECT_EQ(count("seq 17"), 1u) << out;
    EXPECT_EQ(count("seq 18"), 0u) << "the step function stops with the pause\n" << out;
    // Self is the sequence instance: its views read through it.
    EXPECT_EQ(count("head "), count("seq ")) << out;
}

} // namespace
