#pragma once
// Games the collector tests play with the real runner, in a copy of the test program (with a
// deadline, support/Child_Process.h), so that a test can set the collector's step cap as the game
// runs and look at the collector between frames. Under the cap every part of a step stops once it
// has done what it owes: a game then runs as on a machine too busy to give the collector any time
// beyond that, whatever the machine the test runs on.
#include "game/Frame_Hooks.h"
#include "shell/Runner_Entry.h"
#include "vm/GC_Main.h"

#include "support/Child_Process.h"
#include "support/Deadline.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// The collector settings a game test plays under: as players have it, and under the step cap.
enum class CollectorSetting { AsPlayed, StepCap };

inline const char* CollectorSettingName(CollectorSetting setting)
{
    return setting == CollectorSetting::StepCap ? "UnderTheStepCap" : "AsPlayed";
}

// Code a test runs in the copy at the start of every frame of the game (before the frame's input),
// found there by its name. A copy of the test program is started afresh for each game (what the
// cases before it left in this process reaches no game), so the code is registered under a name
// that each start of the program knows: a file-scope `const bool` set by RegisterCollectorProbe.
inline std::map<std::string, std::function<void()>>& CollectorProbes()
{
    static std::map<std::string, std::function<void()>> probes;
    return probes;
}

inline bool RegisterCollectorProbe(const std::string& name, std::function<void()> probe)
{
    CollectorProbes()[name] = std::move(probe);
    return true;
}

inline void (*&CollectorGameRealInputFrame())()
{
    static void (*real)() = nullptr;
    return real;
}

inline std::function<void()>& CollectorGameProbe()
{
    static std::function<void()> probe;
    return probe;
}

inline void CollectorGameInputFrame()
{
    CollectorGameRealInputFrame()();
    CollectorGameProbe()();
}

// The game of the assembly and the JSON description (objects, rooms, header).
inline std::vector<uint8_t> CollectorGameData(const std::string& assembly, const std::string& description)
{
    tools::GameDataBuilder builder;
    builder.AddAssembly(assembly);
    tools::LoadGameDescription(builder, description);
    return builder.Build();
}

// The assembly with every `name` in it standing for the number.
inline std::string CollectorGameWith(std::string assembly, const std::string& name, int number)
{
    for (size_t at = assembly.find(name); at != std::string::npos; at = assembly.find(name, at))
        assembly.replace(at, name.size(), std::to_string(number));
    return assembly;
}

// The assembly with every "FRAMES" standing for the frames a game plays.
inline std::string CollectorGameWithFrames(const std::string& assembly, int frames)
{
    return CollectorGameWith(assembly, "FRAMES", frames);
}

// The game of tests/fixtures/collector/<name>.asm, every "FRAMES" in it standing for frames, and
// <name>.json beside it.
inline std::vector<uint8_t> CollectorFixtureGame(const std::string& name, int frames)
{
    const std::filesystem::path folder = TestsSourceDir() / "fixtures" / "collector";
    auto text = [&folder](const std::string& file) {
        std::ifstream in(folder / file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    return CollectorGameData(CollectorGameWithFrames(text(name + ".asm"), frames), text(name + ".json"));
}

// A game's code entry "init", run before the first frame: global.frames = 0, and global.kept an
// array of `kept` structs.
inline std::string CollectorGameInitKeeping(int kept)
{
    return R"(
.code init
    pushi.e 0
    pop.v.i global.frames
    call.i @@NewTQLArray@@, 0
    pop.v.v global.kept
    pushi.e 0
    pop.v.i global.i
keep:
    push.v global.i
    push.i )" + std::to_string(kept) + R"(
    set.i.v <
    bf kept
    push.v global.i
    push.s "x"
    conv.s.v
    call.i @@NewObject@@, 2
    push.v global.i
    conv.v.i
    pop.v.v global.kept[]
    push.v global.i
    pushi.e 1
    add.i.v
    pop.v.v global.i
    b keep
kept:
    exit.i
.globalinit init
)";
}

// What the copy is told, through its environment.
constexpr const char* kCollectorGamePath = "COLLECTOR_GAME_PATH";
constexpr const char* kCollectorGameStepCap = "COLLECTOR_GAME_STEP_CAP";
constexpr const char* kCollectorGameProbe = "COLLECTOR_GAME_PROBE";

// Plays the game to its end in a fresh copy of the test program, under the setting; the probe
// registered under probeName (when given) runs there at the start of every frame and may write to
// standard error. What the copy wrote to standard error comes back, with its exit code.
inline ProcessResult PlayCollectorGame(const std::vector<uint8_t>& bytes, CollectorSetting setting,
                                       const std::string& probeName = {})
{
    TempDir dir;
    const std::string path = dir.WriteFile("game.win", std::string(bytes.begin(), bytes.end())).string();
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    setenv(kCollectorGamePath, path.c_str(), 1);
    setenv(kCollectorGameStepCap, setting == CollectorSetting::StepCap ? "1" : "0", 1);
    setenv(kCollectorGameProbe, probeName.c_str(), 1);
    const ScopedDeadline longer(std::chrono::seconds(1800));
    ChildProcess copy(program, {"--gtest_filter=CollectorGameCopy.DISABLED_PlaysTheGameItIsGiven",
                                "--gtest_also_run_disabled_tests"});
    unsetenv(kCollectorGamePath);
    unsetenv(kCollectorGameStepCap);
    unsetenv(kCollectorGameProbe);
    return copy.Wait();
}

// The same for a game described by JSON alone.
inline ProcessResult PlayCollectorGame(const std::string& json, CollectorSetting setting)
{
    return PlayCollectorGame(tools::BuildGameDataFromJson(json, {}), setting);
}

// The last count numbers the game printed before "###game_end###", one a line.
inline std::vector<double> CollectorGameNumbers(const std::string& err, size_t count)
{
    const size_t end = err.find("###game_end###");
    std::vector<std::string> lines;
    std::istringstream in(err.substr(0, end));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::vector<double> numbers;
    for (size_t i = lines.size() >= count ? lines.size() - count : 0; i < lines.size(); ++i) {
        try {
            numbers.push_back(std::stod(lines[i]));
        } catch (const std::exception&) {
            return {};
        }
    }
    return numbers;
}

// Whether the game ended itself with exit code 0; a failure quoting what it wrote otherwise.
inline bool CollectorGameEnded(const ProcessResult& result)
{
    if (result.exitCode == 0 && result.err.find("###game_end###0") != std::string::npos)
        return true;
    ADD_FAILURE() << "exit code " << result.exitCode << ": " << result.err.substr(0, 4000);
    return false;
}

// The young generations' slot range (generation 0's), 0 when empty.
inline int32_t CollectorYoungRange()
{
    const GCGeneration& young = g_GCGenerations[0];
    return young.m_maxIndex < young.m_minIndex ? 0 : young.m_maxIndex + 1 - young.m_minIndex;
}
