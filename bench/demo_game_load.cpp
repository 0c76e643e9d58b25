// Loading the demo game in-process (both passes, with fresh registries each time, as the game-data
// fuzzer does), and registering the built-ins alone: the camera built-ins of start-up and every
// family that the header chunk registers, under the demo's header. Run the Release build.
#include "game/Game_Header.h"
#include "GameDataJson.h"
#include "core/Memory_Manager.h"
#include "game/Runner_Form.h"
#include "shell/Runner.h"
#include "room/Room_Views.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Function.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::vector<uint8_t> BuildDemoGame()
{
    const std::filesystem::path dir = RUNNER_DEMO_DIR;
    std::ifstream in(dir / "demo.json");
    std::stringstream json;
    json << in.rdbuf();
    return tools::BuildGameDataFromJson(json.str(), dir);
}

bool LoadDemoGame(std::vector<uint8_t>& image)
{
    Function_Clear();
    InitBuiltinVariables();
    RegisterCameraFunctions();
    return LoadChunkHeaders(image.data(), image.size()) && ProcessChunks(image.data(), image.size());
}

void BM_DemoGameLoad(benchmark::State& state)
{
    MemoryManager::Init();
    const std::vector<uint8_t> original = BuildDemoGame();
    std::vector<uint8_t> image;
    for (auto _ : state) {
        state.PauseTiming();
        image = original;
        state.ResumeTiming();
        if (!LoadDemoGame(image))
            state.SkipWithError("the demo game did not load");
    }
    state.counters["builtins"] = double(g_BuiltinCount);
}

void BM_RegisterBuiltins(benchmark::State& state)
{
    MemoryManager::Init();
    // The header decides which built-ins are registered at all.
    std::vector<uint8_t> image = BuildDemoGame();
    if (!LoadDemoGame(image))
        state.SkipWithError("the demo game did not load");
    for (auto _ : state) {
        Function_Clear();
        RegisterCameraFunctions();
        Function_RegisterAll();
    }
    state.counters["builtins"] = double(g_BuiltinCount);
}

} // namespace

BENCHMARK(BM_DemoGameLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RegisterBuiltins)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
