// Start-up of the whole runner process: an empty game (one 320 x 240 room whose creation code
// ends the game) played with "-headless", from fork to exit, run several times. Reports the
// median and fastest wall time and the peak resident memory (the kernel's maximum resident set
// size of the child, as /usr/bin/time -v shows it). Run the Release build.
#include "GameDataJson.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 11;

const char* const kEmptyGame = R"({
  "header": { "name": "Empty", "display_name": "Empty", "room_order": [0], "game_speed": 60 },
  "code": [".code end", "    pushi.e 0", "    conv.i.v", "    call.i game_end, 1", "    popz.v"],
  "rooms": [ { "name": "rm_empty", "width": 320, "height": 240, "speed": 60, "creation_code": "end" } ]
})";

std::filesystem::path WriteEmptyGame()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_startup_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::vector<uint8_t> bytes = tools::BuildGameDataFromJson(kEmptyGame);
    std::ofstream out(dir / "empty.win", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir;
}

struct Run {
    double seconds = 0.0;
    double peakMegabytes = 0.0;
    int exitCode = -1;
};

// Runs the runner once in dir, its output thrown away.
Run RunOnce(const std::filesystem::path& dir)
{
    const std::string game = (dir / "empty.win").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        execl(RUNNER_EXE_PATH, RUNNER_EXE_PATH, "-game", game.c_str(), "-headless", static_cast<char*>(nullptr));
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_RunnerStartup(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::filesystem::path dir = WriteEmptyGame();
    std::vector<double> seconds;
    std::vector<double> peaks;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            const Run run = RunOnce(dir);
            if (run.exitCode != 0) {
                state.SkipWithError("the runner did not end the empty game with exit code 0");
                break;
            }
            seconds.push_back(run.seconds);
            peaks.push_back(run.peakMegabytes);
        }
    }
    std::filesystem::remove_all(dir);
    if (seconds.empty())
        return;
    state.counters["median_s"] = Median(seconds);
    state.counters["fastest_s"] = *std::min_element(seconds.begin(), seconds.end());
    state.counters["median_peak_MB"] = Median(peaks);
    state.counters["largest_peak_MB"] = *std::max_element(peaks.begin(), peaks.end());
}

} // namespace

BENCHMARK(BM_RunnerStartup)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
