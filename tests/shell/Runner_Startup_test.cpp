// The runner executable end to end: finding the game file, the start-up trace, shutdown and the
// relaunch with an exit game, a signal during start-up.
#include "support/RunProcess.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "../net/Free_Port.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void PutU32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// "FORM", its length, and one header chunk of bytecode version 7 (15 words, an empty room order)
// whose first byte switches the debugger off.
std::string TinyGameFile(size_t headerSize = 60)
{
    std::string header(headerSize, '\0');
    header[0] = 1;
    header[1] = 7;
    std::string body = "GEN8";
    PutU32(body, static_cast<uint32_t>(header.size()));
    body += header;
    std::string file = "FORM";
    PutU32(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

// A game that ends itself with game_end (0) in its global-initialisation code.
std::string EndingGameFile()
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code end\n    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n.globalinit end\n");
    const std::vector<uint8_t> bytes = game.Build();
    return std::string(bytes.begin(), bytes.end());
}

const char* const kTraceOrder[] = {
    "Create Error Form\n",
    "Orvo Games Runner v",
    "RunnerLoadGame: ",
    "IFF wad found\n",
    "Get Resolution\n",
    "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..Time..DS.."
    "Sound..Physics..Gamepad..Buffers..Networking..Shaders..Orvo..Multiplayer..Fini\n",
    "Create Window\n",
    "Init Graphics\n",
    "IO Init\n",
    "Process Messages\n",
    "Splash!\n",
    "Start Frame\n",
    "Part Create Textures\n",
    "Debug Init Remote Interface\n",
    "VM Init\n",
    "Create Load Form\n",
    "Do The Work\n",
    "LoadGameData()\n",
    "Process Chunk: GEN8 ",
    "PrepareGame()\n",
    "Run_Start\n",
};

// Every line appears in the text, each after the one before it.
void ExpectInOrder(const std::string& text, const char* const* lines, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t found = text.find(lines[i], at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << lines[i] << "\n--- log ---\n" << text;
        at = found + std::string(lines[i]).size();
    }
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST(RunnerStartup, MissingGameFileIsReportedWithExitCodeOne)
{
    TempDir dir;
    ProcessResult result = RunRunner({"-game", "missing.win"}, dir.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE((result.out + result.err).find("Unable to find game!!: " + (dir / "missing.win").string()),
              std::string::npos)
        << result.out << result.err;
}

// The game's folder is cut from the game path: a relative path with ".." and one with spaces load
// like the absolute path, and a missing file is named as given.
TEST(RunnerStartup, RelativeGamePathsLoadAndAMissingOneIsNamed)
{
    TempDir dir;
    const std::filesystem::path games = dir / "my games";
    std::filesystem::create_directories(games / "run");
    std::ofstream(games / "game.win", std::ios::binary) << EndingGameFile();
    const std::string run = (games / "run").string();
    for (const std::string& path : {std::string("../game.win"), std::string("./../run/../game.win"),
                                    (games / "game.win").string()}) {
        ProcessResult result = RunRunner({"-game", path, "-headless"}, run);
        EXPECT_EQ(result.exitCode, 0) << path << "\n" << result.out << result.err;
    }
    ProcessResult missing = RunRunner({"-game", "../elsewhere/missing.win", "-headless"}, run);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE((missing.out + missing.err).find("Unable to find game!!: " + (games / "elsewhere" / "missing.win").string()),
              std::string::npos)
        << missing.out << missing.err;
}

TEST(RunnerStartup, HeadlessRunWithoutAGameExitsWithOne)
{
    TempDir dir;
    EXPECT_EQ(RunRunner({"-headless"}, dir.Path().string()).exitCode, 1);
}

TEST(RunnerStartup, TraceLinesFollowTheStartOrderAndShutdownEndsTheRun)
{
    // A headless run keeps every step, but makes no graphics device for a game that draws nothing.
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "-headless" : "windowed");
        TempDir dir;
        dir.WriteFile("game.win", EndingGameFile());
        std::vector<std::string> args = {"-debugoutput", "trace.log", "-game", "game.win"};
        if (headless)
            args.push_back("-headless");
        ProcessResult result = RunRunner(args, dir.Path().string());
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        const std::string log = ReadWholeFile(dir / "trace.log");
        ExpectInOrder(log, kTraceOrder, std::size(kTraceOrder));
        const bool madeDevice = (result.out + result.err + log).find("DirectX11: Using") != std::string::npos;
        EXPECT_EQ(madeDevice, !headless) << result.out << result.err;
    }
}

TEST(RunnerStartup, ADamagedGameFileEndsTheRunWithItsReason)
{
    TempDir dir;
    dir.WriteFile("game.win", TinyGameFile(16));
    ProcessResult result = RunRunner({"-game", "game.win"}, dir.Path().string());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE((result.out + result.err).find("chunk GEN8 at offset 72: header word (4 bytes) runs past the end of the chunk"),
              std::string::npos)
        << result.out << result.err;
}

// One flipped bit turns the sound chunk's tag into one nothing reads: the runner names it as it
// always has, then refuses the file as damaged and ends with exit code 1.
TEST(RunnerStartup, AChunkOfAnUnknownTagEndsTheRunAsADamagedFile)
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code end\n    pushi.e 0\n    conv.i.v\n    call.i game_end, 1\n    popz.v\n.globalinit end\n");
    game.AddChunk(std::make_unique<tools::RawChunk>("SOND", std::vector<uint8_t>{0, 0, 0, 0}));
    const std::vector<uint8_t> bytes = game.Build();
    std::string file(bytes.begin(), bytes.end());
    const size_t tag = file.find("SOND");
    ASSERT_NE(tag, std::string::npos);
    TempDir dir;
    dir.WriteFile("game.win", file);
    EXPECT_EQ(RunRunner({"-game", "game.win"}, dir.Path().string()).exitCode, 0);

    file[tag] = '[';
    dir.WriteFile("game.win", file);
    const ProcessResult result = RunRunner({"-game", "game.win"}, dir.Path().string());
    const std::string all = result.out + result.err;
    EXPECT_EQ(result.exitCode, 1) << all;
    EXPECT_NE(all.find("unknown Chunk [OND:1145982811\n"), std::string::npos) << all;
    EXPECT_NE(all.find("The game data is damaged: chunk [OND at offset " + std::to_string(tag) + ": "), std::string::npos)
        << all;
    EXPECT_NE(all.find("While reading game file " + (dir / "game.win").string() + ": chunk [OND, record at file offset " +
                       std::to_string(tag) + "\n"),
              std::string::npos)
        << all;
}

TEST(RunnerStartup, ExitGameRunsASecondPassAndNoThird)
{
    TempDir dir;
    dir.WriteFile("first.win", EndingGameFile());
    dir.WriteFile("second game.win", EndingGameFile());
    ProcessResult result = RunRunner({"-debugoutput", "trace.log", "-game", "first.win", "-exit", "second game.win"},
                                     dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    std::string log = ReadWholeFile(dir / "trace.log");
    size_t first = log.find("RunnerLoadGame: " + (dir / "first.win").string());
    size_t second = log.find("RunnerLoadGame: " + (dir / "second game.win").string());
    ASSERT_NE(first, std::string::npos) << log;
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_LT(first, second);
    EXPECT_EQ(CountOf(log, "Create Error Form"), 2u);
}

TEST(RunnerStartup, DataWinBesideTheExecutableIsTheDefaultGame)
{
    TempDir dir;
    std::filesystem::copy_file(RunnerExePath(), dir / "runner");
    dir.WriteFile("data.win", EndingGameFile());
    ProcessResult result = RunProcess((dir / "runner").string(), {"-debugoutput", "trace.log"}, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(ReadWholeFile(dir / "trace.log").find("RunnerLoadGame: " + (dir / "data.win").string()),
              std::string::npos);
}

// A game that never ends itself; its game-end event says when the game ends. With a debugger
// port, start-up waits for an editor to connect.
std::string WriteNeverEndingGame(const std::string& folder, int debuggerPort = 0)
{
    tools::GameDataBuilder game;
    game.AddAssembly(".code game_end_event\n" + CallDrop("show_debug_message", {"s:the game ends"}));
    const std::string debugger =
        debuggerPort == 0 ? "" : R"("debugging_off": 0, "debugger_port": )" + std::to_string(debuggerPort) + ",";
    tools::LoadGameDescription(game, R"({
        "header": {)" + debugger + R"( "room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 7, "subtype": 3, "code": "game_end_event"}]}],
        "rooms": [{"name": "r", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })", {});
    return WriteBuiltGame(game, folder);
}

// Sent as a line of start-up appears, from before the window exists to the game's start, the
// signal ends the run as a quit does: the game's end runs and the exit code is 0. The wait for a
// debugger is a pump that start-up stays in until something ends it.
TEST(RunnerStartup, ASignalDuringStartUpEndsTheRunWithTheGamesEnd)
{
    struct Case
    {
        const char* line;
        int signal;
        bool debugger;
    };
    const Case cases[] = {
        {"Create Error Form\n", SIGTERM, false},
        {"Create Window\n", SIGINT, false},
        {"Waiting for debugger to connect...\n", SIGTERM, true},
        {"Run_Start\n", SIGINT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        const std::string game = WriteNeverEndingGame(dir.Path().string(), c.debugger ? FreePort() : 0);
        ChildProcess runner(RunnerExePath(), {"-debugoutput", "trace.log", "-game", game}, dir.Path().string());
        ASSERT_TRUE(runner.WaitUntil([&] { return (runner.Out() + runner.Err()).find(c.line) != std::string::npos; }))
            << runner.Out() << runner.Err();
        runner.Signal(c.signal);
        const ProcessResult result = runner.Wait();
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_NE((result.out + result.err).find("the game ends\n"), std::string::npos) << result.out << result.err;
    }
}

} // namespace
