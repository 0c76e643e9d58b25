// The real runner records its input: every frame's state into a raw file ("-record") that a
// later run plays instead of its own input ("-playback"), and the recorded input buffer of the
// built-ins, saved compressed, checked by Python's zlib and struct, loaded and played.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "data/Buffer_Table.h"
#include "shell/Input_Playback.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kBlock = 5146;

// A Step event that counts frames, runs `every` each frame and each block at its frame; the game
// ends after `last`.
std::string RecordedGame(const std::string& every, const std::vector<std::pair<int, std::string>>& blocks, int last)
{
    std::string code = ".code init\n    pushi.e 0\n    pop.v.i global.frames\n.globalinit init\n"
                       ".code step\n    push.v global.frames\n    pushi.e 1\n    add.i.v\n    pop.v.v global.frames\n" +
                       every;
    int label = 0;
    auto at = [&](int frame, const std::string& body) {
        const std::string skip = "skip" + std::to_string(label++);
        code += "    push.v global.frames\n    pushi.e " + std::to_string(frame) + "\n    set.i.v ==\n    bf " + skip +
                "\n" + body + skip + ":\n";
    };
    for (const auto& [frame, body] : blocks)
        at(frame, body);
    at(last, CallDrop("game_end", {"0"}));
    return code;
}

// Prints "f<frame> <pressed> <released> <held>" for key K.
const std::string kKeyLine =
    "    push.s \"f\"\n    conv.s.v\n    push.v global.frames\n    call.i string, 1\n    add.v.v\n" +
    std::string("    push.s \" \"\n    conv.s.v\n    add.v.v\n") + CallWith("keyboard_check_pressed", {"75"}) +
    "    call.i string, 1\n    add.v.v\n    push.s \" \"\n    conv.s.v\n    add.v.v\n" +
    CallWith("keyboard_check_released", {"75"}) +
    "    call.i string, 1\n    add.v.v\n    push.s \" \"\n    conv.s.v\n    add.v.v\n" +
    CallWith("keyboard_check", {"75"}) + "    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n";

const std::string kRecordingJson = R"({
    "header": {"room_order": [0], "window_width": 320, "window_height": 240},
    "objects": [{"name": "o", "events": [{"type": 3, "subtype": 0, "code": "step"},
                                         {"type": 7, "subtype": 75, "code": "system"}]}],
    "rooms": [{"name": "r", "width": 320, "height": 240, "speed": 1000,
               "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// The System event prints the type its map carries and the frame it came in; the audio
// system's event of the first frame has no type.
const std::string kSystemEvent =
    ".code system\n    push.s \"system \"\n    conv.s.v\n    push.s \"type\"\n    conv.s.v\n"
    "    push.v builtin.async_load\n    call.i ds_map_find_value, 2\n    call.i string, 1\n    add.v.v\n    push.s \" \"\n    conv.s.v\n"
    "    add.v.v\n    push.v global.frames\n    call.i string, 1\n    add.v.v\n    call.i show_debug_message, 1\n"
    "    popz.v\n";

// The key-line prefixes of a run's output, in order.
std::vector<std::string> KeyLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while ((at = text.find("\nf", at)) != std::string::npos) {
        const size_t end = text.find('\n', at + 1);
        lines.push_back(text.substr(at + 1, end - at - 1));
        at = end;
    }
    return lines;
}

} // namespace

TEST(InputRecordingRun, ARawRecordingPlaysBackItsKeysAndLetsGoWhereItEnds)
{
    // The game sends itself K: down at frame 3, up at 6, down again at 9 and held to the end.
    const std::vector<std::pair<int, std::string>> keys = {
        {3, CallDrop("keyboard_key_press", {"75"})},
        {6, CallDrop("keyboard_key_release", {"75"})},
        {9, CallDrop("keyboard_key_press", {"75"})},
    };
    TempDir dir;
    const std::string file = (dir / "input.rec").string();
    const ProcessResult recorded = RunBuiltGame(RecordedGame(kKeyLine, keys, 12) + kSystemEvent, kRecordingJson,
                                                dir.Path().string(), {"-record", file});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.out + recorded.err;
    const std::vector<std::string> recordedLines = KeyLines(recorded.err);
    ASSERT_EQ(recordedLines.size(), 12u) << recorded.err;
    EXPECT_EQ(recordedLines[3], "f4 1 0 1") << recorded.err;
    EXPECT_EQ(recordedLines[6], "f7 0 1 0") << recorded.err;
    const auto size = std::filesystem::file_size(file);
    EXPECT_EQ(size % kBlock, 0u);
    EXPECT_EQ(size / kBlock, 12u) << "one block per frame";

    // Played back by a game that runs three frames longer and sends no keys of its own at the
    // frames the recording had them: the recording's flags, then nothing held after its end.
    const std::vector<std::pair<int, std::string>> otherKeys = {{2, CallDrop("keyboard_key_press", {"75"})}};
    struct Run
    {
        const char* what;
        std::vector<std::string> args;
    };
    const Run runs[] = {
        {"-playback", {"-playback", file}},
        {"-record and -playback", {"-record", (dir / "not_written.rec").string(), "-playback", file}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const ProcessResult played = RunBuiltGame(RecordedGame(kKeyLine, otherKeys, 15) + kSystemEvent, kRecordingJson,
                                                  dir.Path().string(), run.args);
        ASSERT_EQ(played.exitCode, 0) << played.out + played.err;
        std::vector<std::string> expected = recordedLines;
        for (const char* after : {"f13 0 0 0", "f14 0 0 0", "f15 0 0 0"})
            expected.push_back(after);
        EXPECT_EQ(KeyLines(played.err), expected) << played.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "not_written.rec")) << "playback wins over recording";
}

TEST(InputRecordingRun, APlayedBlockEndsItsKeyboardStringAndAMissingFileLeavesInputLive)
{
    TempDir dir;
    // One block whose keyboard string fills all 1025 entries with "A", no terminator among them.
    const std::string writer = R"(
import struct, sys
block = struct.pack('<i', 65) + struct.pack('<1025I', *([65] * 1025))
open(sys.argv[1], 'wb').write(block + bytes(5146 - len(block)))
)";
    const std::string file = (dir / "full.rec").string();
    ASSERT_EQ(RunProcess("/usr/bin/python3", {"-c", writer, file}).exitCode, 0);
    const std::string length = "    push.v builtin.keyboard_string\n    call.i string_length, 1\n"
                               "    call.i show_debug_message, 1\n    popz.v\n";
    const ProcessResult played = RunBuiltGame(RecordedGame("", {{1, length}}, 2) + kSystemEvent, kRecordingJson,
                                              dir.Path().string(), {"-playback", file});
    ASSERT_EQ(played.exitCode, 0) << played.out + played.err;
    ExpectLinesInOrder(played.err, {"1024"});

    // A file that cannot be opened: the game's own keys arrive as in any run.
    const ProcessResult live = RunBuiltGame(
        RecordedGame(kKeyLine, {{2, CallDrop("keyboard_key_press", {"75"})}}, 3) + kSystemEvent, kRecordingJson,
        dir.Path().string(), {"-playback", (dir / "missing.rec").string()});
    ASSERT_EQ(live.exitCode, 0) << live.out + live.err;
    EXPECT_EQ(KeyLines(live.err), (std::vector<std::string>{"f1 0 0 0", "f2 0 0 0", "f3 1 0 1"})) << live.err;
}

TEST(InputRecordingRun, RecordedInputBuffersSaveTheirValuesAndPlayBackToTheSystemEvent)
{
    TempDir dir;
    const std::filesystem::path save = dir / "data/Game";
    std::filesystem::create_directories(save);
    std::filesystem::create_directories(dir / "work");
    // Two damaged files: a version the runner does not know, and a random state index past the
    // generator's sixteen words.
    const std::string writer = R"(
import struct, sys, zlib
def header(version, index):
    return struct.pack('<i18I', version, 7, index, *range(16)) + struct.pack('<3i', 0, 1, 1) + b'\x04\x00'
for name, version, index in (('old.bin', 20816, 0), ('index.bin', 20817, 16)):
    open(sys.argv[1] + '/' + name, 'wb').write(zlib.compress(header(version, index) + bytes(84)))
)";
    const ProcessResult written = RunProcess("/usr/bin/python3", {"-c", writer, save.string()});
    ASSERT_EQ(written.exitCode, 0) << written.err;

    // Three frames recorded with each set of flags, then the first file played back.
    std::vector<std::pair<int, std::string>> blocks;
    int frame = 1;
    for (const char* flags : {"1", "2", "4", "6"}) {
        blocks.push_back({frame, CallDrop("vrq_record_input_playback", {flags})});
        blocks.push_back({frame + 3, CallDrop("vrq_save_input_playback", {std::string("s:rec") + flags + ".bin"})});
        frame += 4;
    }
    blocks.push_back({frame, CallDrop("vrq_input_playback", {"s:old.bin"}) + CallDrop("vrq_input_playback", {"s:index.bin"}) +
                                 CallDrop("vrq_input_playback", {"s:rec1.bin"})});
    const std::string code = RecordedGame("", blocks, frame + 8) + kSystemEvent;

    tools::GameDataBuilder builder;
    builder.AddAssembly(code);
    tools::LoadGameDescription(builder, kRecordingJson, {});
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    const ProcessResult run = RunBuiltGame(builder, (dir / "work").string());
    unsetenv("XDG_DATA_HOME");
    ASSERT_EQ(run.exitCode, 0) << run.out + run.err;
    ExpectLinesInOrder(run.out, {"Version mismatch in input playback 20816 to 20817 ",
                                 "Found input playback of 3 frames ",
                                 "Ending playback as we have reached the end of the buffer 342"});
    EXPECT_NE(run.out.find("index.bin refused: its random state index is outside 0 to 15"), std::string::npos) << run.out;
    // Three frames played from frame 18; the fourth input step finds the data used up.
    const std::string stopped = "system ReplayPlaybackStopped 21\n";
    ASSERT_NE(run.err.find(stopped), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(stopped, run.err.find(stopped) + 1), std::string::npos) << "once";

    const std::string reader = R"(
import struct, sys, zlib
for flags in (1, 2, 4, 6):
    data = zlib.decompress(open('%s/rec%d.bin' % (sys.argv[1], flags), 'rb').read())
    version, seed, index = struct.unpack_from('<iII', data, 0)
    reserved, frames, stored = struct.unpack_from('<3i', data, 4 * 19)
    end = data.index(b'\x00', 4 * 22)
    values = (len(data) - end - 1) // 4
    print(version, stored, frames, data[4 * 22:end], values // frames, (len(data) - end - 1) % 4)
)";
    const ProcessResult counts = RunProcess("/usr/bin/python3", {"-c", reader, save.string()});
    ASSERT_EQ(counts.exitCode, 0) << counts.err;
    EXPECT_EQ(counts.out, "20817 1 3 b'\\x04' 21 0\n20817 2 3 b'\\x04' 210 0\n20817 4 3 b'\\x04' 773 0\n"
                          "20817 6 3 b'\\x04' 983 0\n");
}

TEST(InputRecordingRun, ARecordingLeftRunningEndsWithItsGamesBuffers)
{
    // A game started recording and ended; the buffers went with it. The next game's first
    // buffer may take the record buffer's slot and must stay its own.
    InputPlayback_StartRecording(INPUT_PLAYBACK_DEVICE0);
    ASSERT_TRUE(g_InputPlaybackRecord.recording);
    const int32_t slot = g_InputPlaybackRecord.recordBuffer;
    InputPlayback_ForgetBuffers();
    Buffer_DeleteAll();
    const int32_t next = Buffer_Create(64, eBuffer_Grow, 1);
    ASSERT_EQ(next, slot);
    InputPlayback_Step();
    InputPlayback_Save("never.bin");
    EXPECT_EQ(Buffer_Get(next)->m_UsedSize, 0);
    EXPECT_EQ(Buffer_Get(next)->m_Cursor, 0);
    Buffer_DeleteAll();
}
