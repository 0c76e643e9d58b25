// The largest number of moving sprites the real runner draws at 60 frames per second. For each N
// the builder makes a game of N instances of one object that bounce inside the room in their Step
// event and are drawn by their sprite through the default draw; the runner plays it offscreen
// (run the Release build). A controller prints fps once a second; N holds when, after two seconds
// of warm-up, each of the next ten prints at least 59 (one frame of jitter).
#include "Bouncing_Balls.h"
#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWarmUpSeconds = 2;
constexpr int kMeasuredSeconds = 10;
constexpr int kRoomWidth = 640;
constexpr int kRoomHeight = 480;

const char* const kControlAssembly = R"(
.code init
    pushi.e 0
    pop.v.i global.frames
.globalinit init
.code control_step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 60
    mod.i.v
    pushi.e 0
    set.i.v ==
    bf done
    push.v builtin.fps
    call.i show_debug_message, 1
    popz.v
    push.v global.frames
    pushi.e 720
    set.i.v <
    bt done
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
)";

// One 16 x 16 frame on a "RAW " page.
std::vector<uint8_t> RawPage()
{
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 16, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16 * 16; ++i)
        blob.insert(blob.end(), {0x40, 0xC0, 0xFF, 0xFF});
    return blob;
}

std::string BuildGame(int count, const std::filesystem::path& folder)
{
    tools::GameDataBuilder game;
    game.AddAssembly(bench::BouncingBallAssembly(8, 8, 632, 472) + kControlAssembly);
    tools::TexturePage page;
    page.blob = RawPage();
    game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{page}));
    game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
        std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 16, 16)}));
    tools::SpriteSpec sprite;
    sprite.name = "spr_ball";
    sprite.width = sprite.height = 16;
    sprite.xOrigin = sprite.yOrigin = 8;
    sprite.frames = {0};
    sprite.collisionKind = 0;
    game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{sprite}));
    bench::AddBouncingScene(game, count, 0, {{3, 0, "control_step"}}, kRoomWidth, kRoomHeight);
    const std::filesystem::path path = folder / "game.win";
    game.WriteFile(path);
    return path.string();
}

// The fps printed once a second while the game of count instances plays.
std::vector<int> Play(int count)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("bench_sprite_e2e_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string game = BuildGame(count, folder);
    const std::string command = "cd '" + folder.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                                RUNNER_EXE_PATH + "' -game '" + game + "' 2>&1";
    std::vector<int> fps;
    if (FILE* out = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, out) != nullptr) {
            char* end = nullptr;
            const long value = std::strtol(line, &end, 10);
            if (end != line && (*end == '\n' || *end == '\0'))
                fps.push_back(int(value));
        }
        pclose(out);
    }
    std::filesystem::remove_all(folder);
    return fps;
}

bool Holds(int count)
{
    const std::vector<int> fps = Play(count);
    if (int(fps.size()) < kWarmUpSeconds + kMeasuredSeconds)
        return false;
    for (int i = kWarmUpSeconds; i < kWarmUpSeconds + kMeasuredSeconds; ++i)
        if (fps[size_t(i)] < 59)
            return false;
    return true;
}

void BM_MovingSpritesAt60Fps(benchmark::State& state)
{
    int best = 0;
    for (auto _ : state) {
        // Doubling finds a count that fails; halving the gap then closes in to within 250.
        int low = 0, high = 1000;
        while (Holds(high)) {
            low = high;
            high *= 2;
            if (high > 256000)
                break;
        }
        while (high - low > 250) {
            const int middle = (low + high) / 2;
            if (Holds(middle))
                low = middle;
            else
                high = middle;
        }
        best = low;
    }
    state.counters["instances_at_60fps"] = best;
    state.counters["target"] = 8000;
}
BENCHMARK(BM_MovingSpritesAt60Fps)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
