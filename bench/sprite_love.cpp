// N moving 26 x 37 sprites, drawn by the real runner and by LÖVE 11.4 on the same offscreen driver
// (run the Release build). The builder makes a game whose controller loads the image with
// sprite_add and sets game_set_speed(1000); N instances bounce inside the room in their Step event
// and are drawn by the default draw; the controller ends the game after 630 frames. A LÖVE
// main.lua does the same in love.update and love.draw with vsync off. Each side times frames 30
// to 630 itself and prints the microseconds; its processor time is the whole process's (user plus
// system, from wait4). Runner and LÖVE alternate, kRounds times each, and each figure is the median of its rounds.
// Counters: runner_fps, love_fps, their ratio (target at least 1), runner_cpu_s, love_cpu_s.
// Without /usr/bin/love the rows are skipped.
#include "Bouncing_Balls.h"
#include "GameDataBuilder.h"
#include "Love_Peer.h"
#include "Process_Play.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::kLove;
constexpr int kRounds = 3;
constexpr int kRoomWidth = 640;
constexpr int kRoomHeight = 480;
constexpr int kImageWidth = 26;
constexpr int kImageHeight = 37;

// The controller adds the sprite (origin at its centre, 13, 18), runs the game at 1000 frames per
// second and times frames 30 to 630.
const std::string kControlAssembly = R"(
.code control_create
    pushi.e 18
    conv.i.v
    pushi.e 13
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 0
    conv.i.v
    pushi.e 1
    conv.i.v
    push.s "ball.png"
    conv.s.v
    call.i sprite_add, 6
    pop.v.v global.spr
)" + bench::RunFlatOut() + ".code control_step\n" + bench::CountFrame(30) + R"(    push.v global.frames
    pushi.e 630
    set.i.v ==
    bf done
    call.i get_timer, 0
    push.v global.t0
    sub.v.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
)";

// Ball i starts at the place and speed the runner's ball i has and bounces at the same edges.
const char* const kLoveMain = R"(local image, balls, frames, t0
function love.load(arg)
  local n = tonumber(arg[1])
  image = love.graphics.newImage("ball.png")
  balls = {}
  for i = 0, n - 1 do
    local x = 16 + (i * 37) % (640 - 32)
    local y = 16 + (i * 53) % (480 - 32)
    balls[i + 1] = {x = x, y = y, hs = x % 5 + 1, vs = y % 3 + 1}
  end
  frames = 0
end
function love.update(dt)
  for _, b in ipairs(balls) do
    if b.x < 13 then b.hs = math.abs(b.hs) end
    if b.x > 627 then b.hs = -math.abs(b.hs) end
    if b.y < 18 then b.vs = math.abs(b.vs) end
    if b.y > 462 then b.vs = -math.abs(b.vs) end
    b.x = b.x + b.hs
    b.y = b.y + b.vs
  end
  frames = frames + 1
  if frames == 30 then t0 = love.timer.getTime() end
  if frames == 630 then
    io.write(string.format("%d\n", math.floor((love.timer.getTime() - t0) * 1e6)))
    io.flush()
    love.event.quit()
  end
end
function love.draw()
  for _, b in ipairs(balls) do love.graphics.draw(image, b.x, b.y, 0, 1, 1, 13, 18) end
end
)";

// A ball with a soft edge: opaque inside an ellipse, transparent outside, so both sides blend.
bool WriteImage(const std::filesystem::path& path)
{
    std::vector<uint8_t> pixels(size_t(kImageWidth) * kImageHeight * 4);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            const double dx = (x + 0.5 - kImageWidth / 2.0) / (kImageWidth / 2.0);
            const double dy = (y + 0.5 - kImageHeight / 2.0) / (kImageHeight / 2.0);
            uint8_t* p = &pixels[(size_t(y) * kImageWidth + x) * 4];
            p[0] = uint8_t(64 + x * 6);
            p[1] = uint8_t(192 - y * 3);
            p[2] = 255;
            p[3] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kImageWidth;
    image.height = kImageHeight;
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

void BuildGame(int count, const std::filesystem::path& path)
{
    tools::GameDataBuilder game;
    game.AddAssembly(bench::BouncingBallAssembly(13, 18, 627, 462, "    push.v global.spr\n    pop.v.v self.sprite_index\n") +
                     kControlAssembly);
    // The controller comes first, so its Create has added the sprite before any ball's runs.
    bench::AddBouncingScene(game, count, -1, {{0, 0, "control_create"}, {3, 0, "control_step"}}, kRoomWidth,
                            kRoomHeight);
    game.WriteFile(path);
}

// Frames per second of a side's run: it prints the microseconds of its 600 timed frames last.
bool PlayFrames(const std::filesystem::path& folder, const std::vector<std::string>& args, double& fps, double& cpu)
{
    bench::Played played;
    if (!bench::Play(folder, args, played) || played.numbers.back() <= 0)
        return false;
    fps = 600.0 / (played.numbers.back() * 1e-6);
    cpu = played.cpuSeconds;
    return true;
}

void BM_MovingSpritesAgainstLove(benchmark::State& state)
{
    const int count = int(state.range(0));
    if (access(kLove, X_OK) != 0) {
        state.SkipWithError("love is not installed");
        return;
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_sprite_love_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "conf.lua") << bench::LoveConf(kRoomWidth, kRoomHeight);
    std::ofstream(folder / "main.lua") << kLoveMain;
    const std::filesystem::path game = folder / "game.win";
    BuildGame(count, game);
    std::vector<double> runnerFps, loveFps, runnerCpu, loveCpu;
    const bool imageWritten = WriteImage(folder / "ball.png");
    bool ok = imageWritten;
    for (auto _ : state) {
        for (int round = 0; ok && round < kRounds; ++round) {
            double fps[2], cpu[2];
            ok = PlayFrames(folder, {RUNNER_EXE_PATH, "-game", game.string()}, fps[0], cpu[0]) &&
                 PlayFrames(folder, {kLove, folder.string(), std::to_string(count)}, fps[1], cpu[1]);
            runnerFps.push_back(fps[0]);
            loveFps.push_back(fps[1]);
            runnerCpu.push_back(cpu[0]);
            loveCpu.push_back(cpu[1]);
        }
    }
    std::filesystem::remove_all(folder);
    if (!ok) {
        state.SkipWithError(imageWritten ? "the runner or love did not finish its frames" : "the image could not be written");
        return;
    }
    state.counters["runner_fps"] = bench::Median(runnerFps);
    state.counters["love_fps"] = bench::Median(loveFps);
    state.counters["ratio"] = bench::Median(runnerFps) / bench::Median(loveFps);
    state.counters["runner_cpu_s"] = bench::Median(runnerCpu);
    state.counters["love_cpu_s"] = bench::Median(loveCpu);
}
BENCHMARK(BM_MovingSpritesAgainstLove)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
