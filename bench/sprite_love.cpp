// N moving 26 x 37 sprites, drawn by the real runner and by LÖVE 11.4 on the same offscreen driver
// (run the Release build). The builder makes a game whose controller loads the image with
// sprite_add and sets game_set_speed(1000); N instances bounce inside the room in their Step event
// and are drawn by the default draw; the controller ends the game after 630 frames. A LÖVE
// main.lua does the same in love.update and love.draw with vsync off. Each side times frames 30
// to 630 itself and prints the microseconds; its processor time is the whole process's (user plus
// system, from wait4). Runner and LÖVE alternate, kRounds times each, and the median round counts.
// Counters: runner_fps, love_fps, their ratio (target at least 1), runner_cpu_s, love_cpu_s.
// Without /usr/bin/love the rows are skipped.
#include "Bouncing_Balls.h"
#include "GameDataBuilder.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kLove = "/usr/bin/love";
constexpr int kRounds = 3;
constexpr int kRoomWidth = 640;
constexpr int kRoomHeight = 480;
constexpr int kImageWidth = 26;
constexpr int kImageHeight = 37;

// The controller adds the sprite (origin at its centre, 13, 18), runs the game at 1000 frames per
// second and times frames 30 to 630.
const char* const kControlAssembly = R"(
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
    pushi.e 0
    conv.i.v
    pushi.e 1000
    conv.i.v
    call.i game_set_speed, 2
    popz.v
    pushi.e 0
    pop.v.i global.frames
.code control_step
    push.v global.frames
    pushi.e 1
    add.i.v
    pop.v.v global.frames
    push.v global.frames
    pushi.e 30
    set.i.v ==
    bf notstart
    call.i get_timer, 0
    pop.v.v global.t0
notstart:
    push.v global.frames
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

const char* const kLoveConf = R"(function love.conf(t)
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
end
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

struct Outcome
{
    double fps = 0;
    double cpuSeconds = 0;
};

double Seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// Runs argv in folder; the last number it printed on a line of its own is the microseconds of
// its 600 timed frames. False when it could not run or printed none.
bool Play(const std::filesystem::path& folder, const std::vector<std::string>& args, Outcome& outcome)
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string out;
    if (spawned == 0) {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(got));
    }
    close(channel[0]);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    outcome.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    double micros = 0;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = std::min(out.find('\n', start), out.size());
        const std::string line = out.substr(start, end - start);
        char* stop = nullptr;
        const double value = std::strtod(line.c_str(), &stop);
        if (stop != line.c_str() && *stop == '\0' && value > 0)
            micros = value;
        start = end + 1;
    }
    if (micros <= 0)
        return false;
    outcome.fps = 600.0 / (micros * 1e-6);
    return true;
}

Outcome Median(std::vector<Outcome> rounds)
{
    std::sort(rounds.begin(), rounds.end(), [](const Outcome& a, const Outcome& b) { return a.fps < b.fps; });
    return rounds[rounds.size() / 2];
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
    std::ofstream(folder / "conf.lua") << kLoveConf;
    std::ofstream(folder / "main.lua") << kLoveMain;
    const std::filesystem::path game = folder / "game.win";
    BuildGame(count, game);
    std::vector<Outcome> runner, love;
    const bool imageWritten = WriteImage(folder / "ball.png");
    bool ok = imageWritten;
    for (auto _ : state) {
        for (int round = 0; ok && round < kRounds; ++round) {
            Outcome ours, theirs;
            ok = Play(folder, {RUNNER_EXE_PATH, "-game", game.string()}, ours) &&
                 Play(folder, {kLove, folder.string(), std::to_string(count)}, theirs);
            runner.push_back(ours);
            love.push_back(theirs);
        }
    }
    std::filesystem::remove_all(folder);
    if (!ok) {
        state.SkipWithError(imageWritten ? "the runner or love did not finish its frames" : "the image could not be written");
        return;
    }
    const Outcome ours = Median(runner);
    const Outcome theirs = Median(love);
    state.counters["runner_fps"] = ours.fps;
    state.counters["love_fps"] = theirs.fps;
    state.counters["ratio"] = ours.fps / theirs.fps;
    state.counters["runner_cpu_s"] = ours.cpuSeconds;
    state.counters["love_cpu_s"] = theirs.cpuSeconds;
}
BENCHMARK(BM_MovingSpritesAgainstLove)->Arg(2000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
