// Geometry a script builds every frame, drawn by the real runner and by LÖVE 11.4 with its JIT off,
// on the same offscreen driver (run the Release build). Each frame, V / 3 small triangles are
// written into a vertex buffer: in the runner by vertex_begin, V times vertex_position and
// vertex_colour, vertex_end and vertex_submit as a triangle list, from the controller's Draw
// event; in LÖVE by mesh:setVertex on a streamed mesh of the same V vertices, drawn by
// love.graphics.draw. Two shapes: in a 640 x 480 room, the triangles fill a 160 x 120 grid of
// 4-pixel cells (shifted right by the frame number mod 4, each in its own colour); in an 800 x 600
// room (the rows "scattered"), vertex i of frame f, with k = i mod 3 and b = i - k, lies at
// ((13b + f) mod 790 + 3k, 7b mod 590 + 2k²) in red 5b mod 256, green (3b + f) mod 256 and blue
// 200, so that slivers of about 6 pixels lie over the whole window. Both sides compute the
// positions and colours the same way: in the grid once per triangle, or (the rows "per vertex"
// and "scattered") once per vertex from the loop's counter alone, with mod, div, - and * on
// integers, the frame number read from a global each time and the counter tested against a
// global. The runner runs in its checked mode, or after tql_release_mode(true). Each side times
// frames 30 to 330 itself and prints the microseconds of those 300 frames and of the filling in
// them (from vertex_begin to vertex_end, or the setVertex loop); its processor time is the whole
// process's. Runner and LÖVE alternate, kRounds times each (the scattered rows also run LÖVE with
// its JIT on), and each figure is the median of its rounds. Before the timed rounds, one run of
// each saves its third frame as an image, and the two images must show the same picture.
// Counters: runner_fps, love_fps, their ratio (target at least 1), runner_fill_ms, love_fill_ms
// (per frame), runner_cpu_s, love_cpu_s; the scattered rows add love_jit_fps and ratio_jit.
// Without /usr/bin/love the rows are skipped.
#include "GameDataBuilder.h"
#include "Love_Peer.h"
#include "ObjectsChunk.h"
#include "Process_Play.h"
#include "RoomsChunk.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::kLove;
constexpr int kRounds = 3;

// Where the triangles lie and where their positions and colours are computed.
enum class Shape
{
    GridPerTriangle,
    GridPerVertex,
    Scattered,
};

int RoomWidth(Shape shape)
{
    return shape == Shape::Scattered ? 800 : 640;
}

int RoomHeight(Shape shape)
{
    return shape == Shape::Scattered ? 600 : 480;
}

// The shape as the LÖVE side takes it on its command line.
const char* ShapeName(Shape shape)
{
    switch (shape) {
    case Shape::GridPerTriangle: return "triangle";
    case Shape::GridPerVertex: return "vertex";
    case Shape::Scattered: return "scattered";
    }
    return "";
}
// The frame a shot run saves.
constexpr int kShotFrame = 3;

// The controller's Create: the format (position, colour), the buffer, global.vertices, the game
// at 1000 frames per second; release: the release-mode writers.
std::string CreateCode(int vertices, bool release)
{
    return std::string(".code control_create\n") +
           (release ? "    pushi.e 1\n    conv.i.v\n    call.i tql_release_mode, 1\n    popz.v\n" : "") + R"(
    call.i vertex_format_begin, 0
    popz.v
    call.i vertex_format_add_position, 0
    popz.v
    call.i vertex_format_add_colour, 0
    popz.v
    call.i vertex_format_end, 0
    pop.v.v self.format
    call.i vertex_create_buffer, 0
    pop.v.v self.vbuff
    pushi.e 0
    pop.v.i global.fill
    push.i )" + std::to_string(vertices) + R"(
    pop.v.i global.vertices
)" + bench::RunFlatOut();
}

// vertex_position(vbuff, x + dx, y + dy); vertex_colour(vbuff, c, 1) as the compiler writes them.
std::string Corner(int dx, int dy)
{
    const auto plus = [](const char* local, int d) {
        return "    pushl.v local." + std::string(local) + "\n" +
               (d != 0 ? "    pushi.e " + std::to_string(d) + "\n    add.i.v\n" : std::string());
    };
    return plus("y", dy) + plus("x", dx) +
           "    push.v self.vbuff\n    call.i vertex_position, 3\n    popz.v\n"
           "    pushi.e 1\n    conv.i.v\n    pushl.v local.c\n    push.v self.vbuff\n    call.i vertex_colour, 3\n    popz.v\n";
}

// The corner of triangle local.t's cell: x = t mod 160 * 4, y = t div 160 mod 120 * 4.
const std::string kCellX = R"(    pushl.v local.t
    pushi.e 160
    mod.i.v
    pushi.e 4
    mul.i.v
)";
const std::string kCellY = R"(    pushl.v local.t
    pushi.e 160
    rem.i.v
    pushi.e 120
    mod.i.v
    pushi.e 4
    mul.i.v
)";

// local.c = the colour of triangle local.t: t mod 256 + (7t mod 256) * 256 + 128 * 65536.
const std::string kColour = R"(    pushl.v local.t
    pushi.e 256
    mod.i.v
    pushl.v local.t
    pushi.e 7
    mul.i.v
    pushi.e 256
    mod.i.v
    pushi.e 256
    mul.i.v
    add.v.v
    push.i 8388608
    add.i.v
    pop.v.v local.c
)";

// The fill of the per-triangle rows: V / 3 triangles, each position and colour computed once.
std::string TriangleFill(int vertices)
{
    return R"(    push.v global.frames
    pushi.e 4
    mod.i.v
    pop.v.v local.phase
    pushi.e 0
    pop.v.i local.t
fill:
    pushl.v local.t
    push.i )" + std::to_string(vertices / 3) + R"(
    set.i.v <
    bf fill_end
)" + kCellX + R"(    pushl.v local.phase
    add.v.v
    pop.v.v local.x
)" + kCellY + R"(    pop.v.v local.y
)" + kColour + Corner(0, 0) + Corner(4, 0) + Corner(0, 4) +
           R"(    push.v local.t
    push.e 1
    add.i.v
    pop.v.v local.t
    b fill
fill_end:
)";
}

// A loop of local.v from 0 while below global.vertices, around a body that writes vertex v.
std::string VertexLoop(const std::string& body)
{
    return R"(    pushi.e 0
    pop.v.i local.v
fill:
    pushl.v local.v
    push.v global.vertices
    set.v.v <
    bf fill_end
)" + body + R"(    push.v local.v
    push.e 1
    add.i.v
    pop.v.v local.v
    b fill
fill_end:
)";
}

// local.k = v mod 3, the corner of vertex v, and v - k, its triangle's first vertex, on the stack.
const std::string kCornerAndFirst = R"(    pushl.v local.v
    pushi.e 3
    mod.i.v
    pop.v.v local.k
    pushl.v local.v
    pushl.v local.k
    sub.v.v
)";

// The fill of the per-vertex rows: for v below global.vertices, its corner k = v mod 3 of
// triangle n = (v - k) div 3, x = n mod 160 * 4 + global.frames mod 4 + k mod 2 * 4,
// y = n div 160 mod 120 * 4 + k div 2 * 4 and the colour of n.
const std::string kVertexFill = VertexLoop(kCornerAndFirst + R"(    pushi.e 3
    rem.i.v
    pop.v.v local.t
)" + kCellX + R"(    push.v global.frames
    pushi.e 4
    mod.i.v
    add.v.v
    pushl.v local.k
    pushi.e 2
    mod.i.v
    pushi.e 4
    mul.i.v
    add.v.v
    pop.v.v local.x
)" + kCellY + R"(    pushl.v local.k
    pushi.e 2
    rem.i.v
    pushi.e 4
    mul.i.v
    add.v.v
    pop.v.v local.y
)" + kColour + Corner(0, 0));

// The fill of the scattered rows: for i (local.v) below global.vertices, with k = i mod 3 and b = i - k,
// x = (13b + global.frames) mod 790 + 3k, y = 7b mod 590 + 2k², and the colour red 5b mod 256,
// green (3b + global.frames) mod 256, blue 200.
const std::string kScatteredFill = VertexLoop(kCornerAndFirst + R"(    pop.v.v local.b
    pushl.v local.b
    pushi.e 13
    mul.i.v
    push.v global.frames
    add.v.v
    pushi.e 790
    mod.i.v
    pushl.v local.k
    pushi.e 3
    mul.i.v
    add.v.v
    pop.v.v local.x
    pushl.v local.b
    pushi.e 7
    mul.i.v
    pushi.e 590
    mod.i.v
    pushl.v local.k
    pushl.v local.k
    mul.v.v
    pushi.e 2
    mul.i.v
    add.v.v
    pop.v.v local.y
    pushl.v local.b
    pushi.e 5
    mul.i.v
    pushi.e 256
    mod.i.v
    pushl.v local.b
    pushi.e 3
    mul.i.v
    push.v global.frames
    add.v.v
    pushi.e 256
    mod.i.v
    pushi.e 256
    mul.i.v
    add.v.v
    push.i 13107200
    add.i.v
    pop.v.v local.c
)" + Corner(0, 0));

std::string FillCode(int vertices, Shape shape)
{
    switch (shape) {
    case Shape::GridPerTriangle: return TriangleFill(vertices);
    case Shape::GridPerVertex: return kVertexFill;
    case Shape::Scattered: return kScatteredFill;
    }
    return {};
}

// The controller's Draw: counts the frame, fills and submits the buffer, times frames 30 to 330
// and the filling in them, then prints both and ends the game.
std::string DrawCode(int vertices, Shape shape)
{
    return ".code control_draw\n" + bench::CountFrame(30) + R"(    call.i get_timer, 0
    pop.v.v local.start
    push.v self.format
    push.v self.vbuff
    call.i vertex_begin, 2
    popz.v
)" + FillCode(vertices, shape) + R"(    push.v self.vbuff
    call.i vertex_end, 1
    popz.v
    push.v global.frames
    pushi.e 30
    set.i.v >
    bf nofill
    push.v global.fill
    call.i get_timer, 0
    pushl.v local.start
    sub.v.v
    add.v.v
    pop.v.v global.fill
nofill:
    pushi.e -1
    conv.i.v
    pushi.e 4
    conv.i.v
    push.v self.vbuff
    call.i vertex_submit, 3
    popz.v
    push.v global.frames
    pushi.e 330
    set.i.v ==
    bf done
    push.v global.fill
    call.i string, 1
    push.s " "
    conv.s.v
    call.i get_timer, 0
    push.v global.t0
    sub.v.v
    call.i string, 1
    add.v.v
    add.v.v
    call.i show_debug_message, 1
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
done:
)";
}

// The controller's Post Draw for a shot run: at the shot frame, the application surface into
// runner_shot.png, and the end of the game.
const std::string kShotCode = R"(
.code control_shot
    push.v global.frames
    pushi.e )" + std::to_string(kShotFrame) + R"(
    set.i.v ==
    bf noshot
    push.s "runner_shot.png"
    conv.s.v
    pushb.v builtin.application_surface
    call.i surface_save, 2
    popz.v
    pushi.e 0
    conv.i.v
    call.i game_end, 1
    popz.v
noshot:
)";

void BuildGame(int vertices, bool release, Shape shape, bool shot, const std::filesystem::path& path)
{
    tools::GameDataBuilder game;
    game.AddAssembly(CreateCode(vertices, release) + DrawCode(vertices, shape) + kShotCode);
    tools::ObjectDef control;
    control.name = "control";
    control.events = {{0, 0, "control_create"}, {8, 0, "control_draw"}};
    if (shot)
        control.events.push_back({8, 77, "control_shot"});
    game.AddChunk(std::make_unique<tools::ObjectsChunk>(std::vector<tools::ObjectDef>{control}));
    tools::RoomDef room;
    room.name = "arena";
    room.width = RoomWidth(shape);
    room.height = RoomHeight(shape);
    room.speed = 60;
    room.colour = 0; // black, as LÖVE clears
    room.instances.push_back({0, 0, 0, 100001});
    game.AddChunk(std::make_unique<tools::RoomsChunk>(std::vector<tools::RoomDef>{room}));
    game.Header().roomOrder = {0};
    game.Header().windowWidth = RoomWidth(shape);
    game.Header().windowHeight = RoomHeight(shape);
    game.WriteFile(path);
}

// The same triangles in the same colours: in the grid the runner's colour c is red t mod 256,
// green 7t mod 256, blue 128 and alpha 1. The arguments: the vertices, the shape ("triangle",
// "vertex" or "scattered"), "jit" to keep the JIT on or anything else to turn it off, and "shot"
// and a frame number to save that frame as love_shot.png and quit.
const char* const kLoveMain = R"(local mesh, vertices, triangles, shape, frames, t0, fill, shot
function love.load(arg)
  if arg[3] ~= "jit" then jit.off() end
  vertices = tonumber(arg[1])
  shape = arg[2]
  shot = arg[4] == "shot" and tonumber(arg[5])
  triangles = math.floor(vertices / 3)
  mesh = love.graphics.newMesh({{"VertexPosition", "float", 2}, {"VertexColor", "byte", 4}}, vertices, "triangles", "stream")
  frames = 0
  fill = 0
end
function love.draw()
  frames = frames + 1
  if frames == 30 then t0 = love.timer.getTime() end
  local start = love.timer.getTime()
  local phase = frames % 4
  local b = 128 / 255
  if shape == "scattered" then
    local blue = 200 / 255
    for i = 0, vertices - 1 do
      local k = i % 3
      local b = i - k
      mesh:setVertex(i + 1, (b * 13 + frames) % 790 + k * 3, b * 7 % 590 + k * k * 2, b * 5 % 256 / 255, (b * 3 + frames) % 256 / 255, blue, 1)
    end
  elseif shape == "vertex" then
    for v = 0, vertices - 1 do
      local k = v % 3
      local t = (v - k) / 3
      local x = t % 160 * 4 + frames % 4 + k % 2 * 4
      local y = math.floor(t / 160) % 120 * 4 + math.floor(k / 2) * 4
      mesh:setVertex(v + 1, x, y, t % 256 / 255, t * 7 % 256 / 255, b, 1)
    end
  else for t = 0, triangles - 1 do
    local x = (t % 160) * 4 + phase
    local y = math.floor(t / 160) % 120 * 4
    local r, g = t % 256 / 255, t * 7 % 256 / 255
    local i = t * 3
    mesh:setVertex(i + 1, x, y, r, g, b, 1)
    mesh:setVertex(i + 2, x + 4, y, r, g, b, 1)
    mesh:setVertex(i + 3, x, y + 4, r, g, b, 1)
  end end
  if frames > 30 then fill = fill + love.timer.getTime() - start end
  love.graphics.draw(mesh)
  if frames == shot then
    love.graphics.captureScreenshot(function(image)
      local file = io.open("love_shot.png", "wb")
      file:write(image:encode("png"):getString())
      file:close()
      love.event.quit()
    end)
  end
  if frames == 330 then
    io.write(string.format("%d %d\n", math.floor(fill * 1e6), math.floor((love.timer.getTime() - t0) * 1e6)))
    io.flush()
    love.event.quit()
  end
end
)";

std::vector<uint8_t> ReadImage(const std::filesystem::path& path, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    width = int(image.width);
    height = int(image.height);
    return pixels;
}

std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == name)
            return entry.path();
    return {};
}

// An empty text when both shots show the same picture: the same size, and no pixel off by more
// than 2 in any channel (the two round colours to bytes their own ways) outside at most a
// thousandth of the pixels (where the rasterisers may split a shared edge differently).
std::string CompareShots(const std::filesystem::path& folder)
{
    int w[2] = {}, h[2] = {};
    const std::filesystem::path ours = FindFile(folder, "runner_shot.png");
    const std::vector<uint8_t> a = ours.empty() ? std::vector<uint8_t>{} : ReadImage(ours, w[0], h[0]);
    const std::vector<uint8_t> b = ReadImage(folder / "love_shot.png", w[1], h[1]);
    if (a.empty() || b.empty())
        return a.empty() ? "the runner saved no shot" : "LÖVE saved no shot";
    if (w[0] != w[1] || h[0] != h[1])
        return "the shots differ in size";
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < a.size(); i += 3) {
        bool same = true;
        for (size_t c = 0; c < 3; ++c)
            same &= std::abs(int(a[i + c]) - int(b[i + c])) <= 2;
        differing += same ? 0 : 1;
        lit += a[i] | a[i + 1] | a[i + 2] ? 1 : 0;
    }
    const size_t pixels = a.size() / 3;
    if (differing * 1000 > pixels)
        return std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ between the shots";
    if (lit * 20 < pixels)
        return "the shots are nearly empty";
    return {};
}

void BM_ScriptGeometryAgainstLove(benchmark::State& state)
{
    const int vertices = int(state.range(0));
    const bool release = state.range(1) != 0;
    const Shape shape = Shape(state.range(2));
    static constexpr const char* kShapeLabels[] = {"", ", per vertex", ", scattered"};
    state.SetLabel(std::string(release ? "release writers" : "checked") + kShapeLabels[int(shape)]);
    if (access(kLove, X_OK) != 0) {
        state.SkipWithError("love is not installed");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_vertex_love_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The runner's save area, where its shot goes, inside the folder.
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    std::ofstream(folder / "conf.lua") << bench::LoveConf(RoomWidth(shape), RoomHeight(shape));
    std::ofstream(folder / "main.lua") << kLoveMain;
    const std::filesystem::path game = folder / "game.win", shotGame = folder / "shot.win";
    BuildGame(vertices, release, shape, false, game);
    BuildGame(vertices, release, shape, true, shotGame);
    const std::string count = std::to_string(vertices), shapeName = ShapeName(shape);
    bench::Played played;
    bench::Play(folder, {RUNNER_EXE_PATH, "-game", shotGame.string()}, played, 120);
    bench::Play(folder, {kLove, folder.string(), count, shapeName, "nojit", "shot", std::to_string(kShotFrame)}, played,
                120);
    std::string fault = CompareShots(folder);
    // The runner, LÖVE with its JIT off and, for the scattered rows, LÖVE with its JIT on.
    const std::vector<std::string> sides[3] = {{RUNNER_EXE_PATH, "-game", game.string()},
                                              {kLove, folder.string(), count, shapeName, "nojit"},
                                              {kLove, folder.string(), count, shapeName, "jit"}};
    const int sideCount = shape == Shape::Scattered ? 3 : 2;
    std::vector<double> fps[3], fill[3], cpu[3];
    for (auto _ : state) {
        for (int round = 0; fault.empty() && round < kRounds; ++round) {
            for (int side = 0; side < sideCount && fault.empty(); ++side) {
                if (!bench::Play(folder, sides[side], played) || played.numbers.size() != 2 || played.numbers[1] <= 0) {
                    fault = side == 0 ? "the runner did not finish its frames" : "LÖVE did not finish its frames";
                    break;
                }
                fill[side].push_back(played.numbers[0] / 300.0 * 1e-3);
                fps[side].push_back(300.0 / (played.numbers[1] * 1e-6));
                cpu[side].push_back(played.cpuSeconds);
            }
        }
    }
    std::filesystem::remove_all(folder);
    if (!fault.empty()) {
        state.SkipWithError(fault.c_str());
        return;
    }
    state.counters["runner_fps"] = bench::Median(fps[0]);
    state.counters["love_fps"] = bench::Median(fps[1]);
    state.counters["ratio"] = bench::Median(fps[0]) / bench::Median(fps[1]);
    state.counters["runner_fill_ms"] = bench::Median(fill[0]);
    state.counters["love_fill_ms"] = bench::Median(fill[1]);
    state.counters["runner_cpu_s"] = bench::Median(cpu[0]);
    state.counters["love_cpu_s"] = bench::Median(cpu[1]);
    if (sideCount == 3) {
        state.counters["love_jit_fps"] = bench::Median(fps[2]);
        state.counters["ratio_jit"] = bench::Median(fps[0]) / bench::Median(fps[2]);
    }
}
BENCHMARK(BM_ScriptGeometryAgainstLove)
    ->Args({30000, 0, int(Shape::GridPerTriangle)})
    ->Args({30000, 1, int(Shape::GridPerTriangle)})
    ->Args({150000, 0, int(Shape::GridPerTriangle)})
    ->Args({150000, 1, int(Shape::GridPerTriangle)})
    ->Args({30000, 0, int(Shape::GridPerVertex)})
    ->Args({30000, 1, int(Shape::GridPerVertex)})
    ->Args({150000, 0, int(Shape::GridPerVertex)})
    ->Args({150000, 1, int(Shape::GridPerVertex)})
    ->Args({30000, 0, int(Shape::Scattered)})
    ->Args({30000, 1, int(Shape::Scattered)})
    ->Args({150000, 0, int(Shape::Scattered)})
    ->Args({150000, 1, int(Shape::Scattered)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
