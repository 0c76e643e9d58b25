// The physics world's frame stage against a plain loop of the kit over the same world: 1,000
// dynamic boxes piling onto a ground, with Collision events between boxes and ground. The two
// take turns frame by frame, so each meets the same pile; the stage adds the sub-step plan, the
// write-back of every body into its instance and the Collision events.
#include "game/Collision_Tree.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "game/Physics_World.h"
#include "game/Room.h"
#include "game/Runner_Form.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Code_Function.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Builtin.h"
#include "vm/Variable_Scope.h"

#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kBoxes = 1000;
constexpr int kColumns = 40;

std::string Game()
{
    std::string instances;
    for (int i = 0; i < kBoxes; ++i)
        instances += R"({"x": )" + std::to_string(40 + (i % kColumns) * 48 + (i / kColumns % 2) * 8) + R"(, "y": )" +
                     std::to_string(1400 - (i / kColumns) * 48) + R"(, "object": 0, "id": )" +
                     std::to_string(100001 + i) + "},";
    return R"({"header": {"room_order": [0], "game_speed": 60},
        "objects": [{"name": "box", "sprite": 0, "visible": false, "events": [{"type": 4, "subtype": 1}],
                     "physics": {"shape": 1, "density": 1, "points": [[0, 0], [32, 0], [32, 32], [0, 32]]}},
                    {"name": "ground", "sprite": 0, "visible": false,
                     "physics": {"shape": 1, "density": 0, "points": [[0, 0], [2000, 0], [2000, 32], [0, 32]]}}],
        "rooms": [{"name": "r", "width": 2000, "height": 1500, "physics": true, "pixels_to_metres": 0.1,
                   "instances": [)" +
           instances + R"({"x": 0, "y": 1450, "object": 1, "id": 200000}]}]})";
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void StageAgainstPlainLoop(benchmark::State& state)
{
    tools::GameDataBuilder game;
    tools::LoadGameDescription(game, Game());
    std::vector<uint8_t> image = game.Build();
    Function_Clear();
    InitBuiltinVariables();
    GlobalVarFlags_Init();
    if (!LoadChunkHeaders(image.data(), image.size()) || !ProcessChunks(image.data(), image.size())) {
        state.SkipWithError("the game did not load");
        return;
    }
    CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
    sprite->width = sprite->height = 32;
    sprite->bbox[2] = sprite->bbox[3] = 31;
    sprite->frameCount = 1;
    sprite->precise = false;
    auto* room = new CRoom();
    g_pCurrentRoom = room;
    room->CopyFrom(Room_Data(0), false, true);
    Collision_RebuildTree(true);
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    // A pile at rest would sleep and cost nothing: keep every body awake.
    world->Kit().SetAllowSleeping(false);
    const float dt = 1.0f / float(world->m_updateSpeed);
    std::chrono::steady_clock::duration stage{}, plain{};
    int64_t steps = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        world->Step(world->m_updateSpeed, false);
        auto t1 = std::chrono::steady_clock::now();
        world->Kit().Step(dt, world->m_iterations, world->m_iterations);
        world->Kit().ClearForces();
        auto t2 = std::chrono::steady_clock::now();
        stage += t1 - t0;
        plain += t2 - t1;
        ++steps;
    }
    const double stageRate = double(steps) / Seconds(stage), plainRate = double(steps) / Seconds(plain);
    state.counters["stage_steps_per_s"] = stageRate;
    state.counters["plain_steps_per_s"] = plainRate;
    state.counters["stage_to_plain"] = stageRate / plainRate;
    g_pCurrentRoom = nullptr;
    delete room;
    Collision_ResetTree();
    Room_Shutdown();
    FreeEventObjectLists();
    FreeObjectTypes();
    Sprite_Shutdown();
}

} // namespace

BENCHMARK(StageAgainstPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(600);

BENCHMARK_MAIN();
