// Physics particles: a water dam break of 5,000 and of 20,000 particles (radius 0.05 m, 10
// iterations) in a container of static boxes, milliseconds per world step (the particle solve and
// the rigid-body step), on one core and on two. The process pins itself to the cores a row names;
// the particle solve spreads over as many threads. 300 steps are timed after 60 steps of flow.
#include "core/Worker_Pool.h"
#include "physics/Particle_System.h"

#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <cmath>
#include <memory>

#include <sched.h>

namespace {

constexpr float kRadius = 0.05f;
constexpr float kStep = 1.0f / 60.0f;
constexpr int kIterations = 10;

// Pins the process to its first cores for a row, and back to all it had after.
class Pinned
{
public:
    explicit Pinned(int cores)
    {
        sched_getaffinity(0, sizeof(m_before), &m_before);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &set);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof(set), &set);
    }
    ~Pinned() { sched_setaffinity(0, sizeof(m_before), &m_before); }

private:
    cpu_set_t m_before;
};

void StaticBox(b2World& world, float cx, float cy, float hw, float hh)
{
    b2BodyDef def;
    def.position.Set(cx, cy);
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    body->CreateFixture(&box, 0.0f);
}

struct DamBreak
{
    b2World world{b2Vec2(0.0f, 10.0f)};
    CPhysicsParticles particles;

    explicit DamBreak(int count)
    {
        // A column of water twice as tall as wide at the left of a container four times as wide.
        const float stride = 0.75f * 2.0f * kRadius;
        const int columns = int(std::lround(std::sqrt(count / 2.0)));
        const float w = stride * float(columns), h = 2.0f * w;
        const float width = 4.0f * w;
        StaticBox(world, 0.5f * width, 0.25f, 0.5f * width + 0.5f, 0.25f);
        StaticBox(world, -0.25f, -h, 0.25f, 2.0f * h);
        StaticBox(world, width + 0.25f, -h, 0.25f, 2.0f * h);
        particles.SetRadius(kRadius);
        PhysicsParticleGroupDef def;
        auto shape = std::make_unique<b2PolygonShape>();
        shape->SetAsBox(0.5f * w - 0.01f, 0.5f * h - 0.01f);
        def.shape = std::move(shape);
        def.position.Set(0.5f * w + 0.02f, -0.5f * h - 0.02f);
        particles.CreateGroup(def);
    }

    void Step()
    {
        particles.Solve(kStep, world);
        particles.RecordBodyTransforms(world);
        world.Step(kStep, kIterations, kIterations);
    }
};

void BM_DamBreak(benchmark::State& state)
{
    const int count = int(state.range(0));
    const int cores = int(state.range(1));
    const Pinned pinned(cores);
    WorkerPool workers(cores);
    DamBreak scene(count);
    scene.particles.SetWorkers(&workers);
    for (int i = 0; i < 60; ++i)
        scene.Step();
    for (auto _ : state)
        scene.Step();
    state.counters["particles"] = scene.particles.Count();
    state.counters["contacts"] = double(scene.particles.ContactCount());
}

} // namespace

BENCHMARK(BM_DamBreak)
    ->ArgNames({"particles", "cores"})
    ->Args({5000, 1})
    ->Args({5000, 2})
    ->Args({20000, 1})
    ->Args({20000, 2})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
