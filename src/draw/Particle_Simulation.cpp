// Particle creation, emitters and the four passes of a system's step.
#include "draw/Particle_Simulation.h"

#include "draw/Particle_Main.h"

#include "core/Colour.h"
#include "core/Console.h"
#include "core/Random_Numbers.h"
#include "core/Game_Data_Reader.h"
#include "core/Timing.h"
#include "vm/Profiler.h"
#include "vm/RuntimeError.h"

#include <cmath>

namespace {

// Ages, moves and recolours the particles of a system, then lets its emitters add more. Ageing
// also spawns, and ends by dropping the dead, so the motion and appearance passes meet live
// particles alone; emitter particles come last and stay at age 0 until the next step. Bursts,
// spawns and direct requests all end in one append that fills a record from its type. Systems are
// looked up again by index after work that may have removed them. The spawn budget is shared
// static state, in force only while an ageing pass runs.
constexpr float kRadians = 3.1415927f / 180.0f;

// Spawns left to the age pass running now; -1 outside a pass.
int32_t s_spawnBudget = -1;
// Keeps the dropped-spawns message to one per age pass; UpdateAge resets it.
bool s_spawnsDropped = false;

// Takes one draw, or none when min is not below max, so a type's ranges decide how many draws a
// particle costs.
float LinearRange(float min, float max) { return ParticleRandomRange(min, max, 0); }

// A triangle wave from -1 to 1 and back: phase / scale runs 0..4, folded at 2.
float Wobble(int64_t phase, int32_t period, float scale)
{
    // The period must be four times the scale for the wave to join up. With 24 and 6, phase 12
    // gives 2 and returns 1, phase 18 gives 3, folds to 1 and returns 0, and phase 24 starts again
    // at -1.
    float t = float(phase % period) / scale;
    if (t > 2.0f)
        t = 4.0f - t;
    return t - 1.0f;
}

void AppendParticle(CParticleSystem* ps, float x, float y, int32_t type)
{
    if (ps->count >= int32_t(ps->particles.size()))
        ps->particles.resize(size_t(ps->count) + 100, nullptr);
    // Taken after the resize, which may move the array and would leave an earlier reference
    // dangling.
    CParticle*& slot = ps->particles[size_t(ps->count)];
    ++ps->count;
    // The slot holds null or a dead record left behind the count by Compact, so no live particle
    // is freed here.
    delete slot;
    slot = new CParticle{};
    Particle_Init(x, y, type, slot);
}

// Spawns of the age pass, held to what the pass may still make.
void SpawnInPass(int32_t system, float x, float y, int32_t type, int32_t number)
{
    // With 30 spawns left and 50 asked for, 30 are made and the other 20 are lost.
    if (number > s_spawnBudget) {
        if (!s_spawnsDropped)
            g_pDebugConsole->Printf("part_system_update :: particle system %d spawned more than %d particles in one "
                                    "step; the rest were dropped\n",
                                    system, PARTICLE_SPAWNS_PER_PASS);
        s_spawnsDropped = true;
        number = s_spawnBudget;
    }
    if (number <= 0)
        return;
    // Charged before creation, so a request for a type that does not exist still uses up budget.
    s_spawnBudget -= number;
    ParticlesCreate(system, x, y, type, number);
}

// Moves the live particles down, keeping their order; the dead records stay behind the count
// until their slots are reused.
void Compact(CParticleSystem* ps)
{
    // Swapping rather than overwriting keeps each record in exactly one slot, so none leaks or is
    // freed twice. With A and C dead, A B C D becomes B D C A and the count 2.
    int32_t live = 0;
    for (int32_t i = 0; i < ps->count; ++i) {
        CParticle* p = ps->particles[size_t(i)];
        if (p->alive) {
            ps->particles[size_t(i)] = ps->particles[size_t(live)];
            ps->particles[size_t(live)] = p;
            ++live;
        }
    }
    ps->count = live;
}

void UpdateAge(int32_t system)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    s_spawnBudget = PARTICLE_SPAWNS_PER_PASS;
    s_spawnsDropped = false;
    // A step spawn of the particle's own type throws out of the walk: the dead are removed all
    // the same, so that the next step does not let them die (and spawn) again.
    struct Finish
    {
        int32_t system;
        ~Finish()
        {
            // Runs on the normal exit and on a throw alike, and fetches the system again because
            // it may be gone by then.
            s_spawnBudget = -1;
            if (CParticleSystem* ps = ParticleSystem_Get(system))
                Compact(ps);
        }
    } finish{system};
    // The count is read afresh each round, so particles spawned by this pass are aged in it too,
    // and may die and spawn in their turn.
    for (int32_t i = 0; i < ps->count; ++i) {
        // A pointer to the record, not to its slot: it stays valid when a spawn makes the array
        // grow.
        CParticle* p = ps->particles[size_t(i)];
        ++p->age;
        const CParticleType* type = ParticleType_Get(p->type);
        if (p->age >= p->life) {
            p->alive = false;
            // A positive number is an exact count. A negative one is a chance: -4 scales the draw
            // to 0 up to 4, and only a result truncated to 0, one in four, spawns a single
            // particle.
            if (type && type->deathNumber > 0)
                SpawnInPass(system, p->x, p->y, type->deathType, type->deathNumber);
            else if (type && type->deathNumber < 0 && int32_t(RandomReal(1.0) * -double(type->deathNumber)) == 0)
                SpawnInPass(system, p->x, p->y, type->deathType, 1);
        }
        type = ParticleType_Get(p->type);
        // A particle that died in this step makes its death spawn but no step spawn.
        if (!p->alive || !type || type->stepNumber == 0)
            continue;
        int32_t n = type->stepNumber;
        // Same rule as for deaths: -3 spawns one particle in about a third of the steps.
        if (n < 0)
            n = int32_t(RandomReal(1.0) * -double(n)) == 0 ? 1 : 0;
        if (n == 0)
            continue;
        if (type->stepType == p->type)
            RuntimeError("Error: a particle cannot spawn another of the same type");
        else
            SpawnInPass(system, p->x, p->y, type->stepType, n);
    }
}

// Turns a velocity with y pointing down into degrees counted anticlockwise from the right: (1, -1)
// gives 45 and (1, 1) gives 315. A zero velocity has no direction, so the previous one is kept.
float DirectionOf(float vx, float vy, float previous)
{
    float direction;
    if (vx != 0.0f) {
        const float a = std::atan2(vy, vx) / kRadians;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy > 0.0f) {
        direction = 270.0f;
    } else if (vy < 0.0f) {
        direction = 90.0f;
    } else {
        return previous;
    }
    return direction - 360.0f * std::floor(direction / 360.0f);
}

void UpdateMotion(CParticleSystem* ps)
{
    for (int32_t i = 0; i < ps->count; ++i) {
        CParticle* p = ps->particles[size_t(i)];
        const CParticleType* type = ParticleType_Get(p->type);
        if (!type)
            continue;
        p->xprevious = p->x;
        p->yprevious = p->y;
        p->speed += type->speedIncr;
        if (p->speed < 0.0f)
            p->speed = 0.0f;
        p->direction += type->dirIncr;
        p->angle += type->angIncr;
        // Gravity is added as a vector and the sum is stored back as speed and direction. Speed 3
        // at 0 degrees with gravity 4 at 270 gives the velocity (3, 4), hence speed 5 at about 307
        // degrees.
        if (type->gravAmount != 0.0f) {
            const float d = p->direction * kRadians;
            const float g = type->gravDir * kRadians;
            const float vx = std::cos(d) * p->speed + std::cos(g) * type->gravAmount;
            const float vy = -std::sin(d) * p->speed - std::sin(g) * type->gravAmount;
            p->direction = DirectionOf(vx, vy, p->direction);
            p->speed = std::sqrt(vx * vx + vy * vy);
        }
        const int64_t age = p->age;
        const int64_t rv = p->randomValue;
        // The random value shifts the phase so that particles of equal age do not wobble together;
        // 64-bit sums keep the products from overflowing.
        const float t1 = Wobble(age + 3 * rv, 24, 6.0f);
        const float t2 = Wobble(age + 4 * rv, 20, 5.0f);
        // Wiggle bends only this step's displacement. Stored speed and direction stay free of it,
        // so it does not build up.
        const float s = t2 * type->speedWiggle + p->speed;
        const float d = (t1 * type->dirWiggle + p->direction) * kRadians;
        p->x += std::cos(d) * s;
        p->y -= std::sin(d) * s;
    }
}

void UpdateAppearance(CParticleSystem* ps)
{
    for (int32_t i = 0; i < ps->count; ++i) {
        CParticle* p = ps->particles[size_t(i)];
        const CParticleType* type = ParticleType_Get(p->type);
        if (!type)
            continue;
        p->size += type->sizeIncr;
        if (p->size < 0.0f)
            p->size = 0.0f;
        Particle_ComputeColour(p);
        // Runs from 0 at birth through 1 at half life towards 2. At age 15 of 20 it is 1.5, and
        // alpha lies midway between alpha2 and alpha3. The life test avoids a division by zero.
        const float m = p->life < 1 ? 1.0f : 2.0f * float(p->age) / float(p->life);
        p->alpha = m < 1.0f ? (1.0f - m) * type->alpha1 + m * type->alpha2 : (m - 1.0f) * type->alpha3 + (2.0f - m) * type->alpha2;
    }
}

void StepSystem(int32_t system)
{
    UpdateAge(system);
    // A runtime error raised while ageing may have been suppressed: the system can be gone.
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps)
        return;
    UpdateMotion(ps);
    UpdateAppearance(ps);
    // The system is fetched again after each burst, and the loop test then reads the current
    // emitter list.
    for (size_t e = 0; e < ps->emitters.size(); ++e) {
        const CParticleEmitter* em = ps->emitters[e];
        if (em->exists && em->number != 0)
            ParticleEmitter_Burst(system, int32_t(e), em->type, em->number);
        ps = ParticleSystem_Get(system);
        if (!ps)
            return;
    }
}

} // namespace

float ParticleRandomRange(float min, float max, int32_t distribution)
{
    const float d = max - min;
    // Written as a negation so that a NaN difference returns min as well.
    if (!(d > 0.0f))
        return min;
    float f;
    if (distribution == 1 || distribution == 2) {
        float x;
        // Rejection sampling: x is uniform over -3 to 3 and kept with probability exp(-x*x/2).
        // Each try costs two draws, so the number of draws varies.
        for (;;) {
            x = float((RandomReal(1.0) - 0.5) * 6.0);
            const float e = std::exp(-x * x / 2.0f);
            if (e > float(RandomReal(1.0)))
                break;
        }
        if (distribution == 1) {
            f = (x + 3.0f) * 0.16666667f;
        } else {
            // Moves the lower half of the bell above the upper one, so values gather at both ends
            // of the range: x = -1 becomes 5 and gives about 0.83, x = 1 gives about 0.17.
            if (x < 0.0f)
                x += 6.0f;
            f = x * 0.16666667f;
        }
    } else {
        f = float(RandomReal(1.0));
    }
    return f * d + min;
}

void Particle_ComputeColour(CParticle* p)
{
    const CParticleType* type = ParticleType_Get(p->type);
    if (!type)
        return;
    const uint32_t* c = reinterpret_cast<const uint32_t*>(type->colour);
    // Past age 0 only modes 1 and 2 change the colour; the others keep what they were given at
    // birth. In mode 2, age 15 of 20 gives t = 1.5, halfway from the second colour to the third.
    if (p->age >= 1 && p->life >= 1) {
        if (type->colourMode == 1) {
            const float t = std::fmin(1.0f, float(p->age) / float(p->life));
            p->colour = int32_t(Colour_Merge(c[0], c[1], t));
        } else if (type->colourMode == 2) {
            const float t = std::fmin(2.0f, 2.0f * float(p->age) / float(p->life));
            p->colour = int32_t(t < 1.0f ? Colour_Merge(c[0], c[1], t) : Colour_Merge(c[1], c[2], t - 1.0f));
        }
        return;
    }
    switch (type->colourMode) {
    case 0:
    case 1:
    case 2: p->colour = type->colour[0]; break;
    case 3: {
        const int32_t r = int32_t(LinearRange(float(c[0]), float(c[1])));
        const int32_t g = int32_t(LinearRange(float(c[2]), float(c[3])));
        const int32_t b = int32_t(LinearRange(float(c[4]), float(c[5])));
        // Red goes in the lowest byte, then green, then blue.
        p->colour = (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
        break;
    }
    case 4: {
        const float h = LinearRange(float(type->colour[0]), float(type->colour[1]));
        const float s = LinearRange(float(type->colour[2]), float(type->colour[3]));
        const float v = LinearRange(float(type->colour[4]), float(type->colour[5]));
        p->colour = int32_t(Colour_HSVToRGB(Colour_SetHSV(float(int32_t(h)), float(int32_t(s)), float(int32_t(v)))));
        break;
    }
    case 5: p->colour = int32_t(Colour_Merge(c[0], c[1], float(RandomReal(1.0)))); break;
    default: break;
    }
}

// Keep the order of the draws below: moving one changes every later value from the same seed. If
// the type is missing, the fields after the position are left as they were.
void Particle_Init(float x, float y, int32_t type, CParticle* p)
{
    const CParticleType* t = ParticleType_Get(type);
    p->alive = true;
    p->type = type;
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    if (!t)
        return;
    p->speed = LinearRange(t->speedMin, t->speedMax);
    p->direction = LinearRange(t->dirMin, t->dirMax);
    p->angle = LinearRange(t->angMin, t->angMax);
    // The fraction is cut off, so a range of 10 to 20 gives 10 to 19 in practice, while equal
    // bounds give exactly that life.
    p->life = int32_t(LinearRange(float(t->lifeMin), float(t->lifeMax)));
    // Must precede the colour call, which picks the birth colour by age 0.
    p->age = 0;
    Particle_ComputeColour(p);
    p->alpha = t->alpha1;
    p->size = LinearRange(t->sizeMin, t->sizeMax);
    p->startFrame = t->randomFrame ? RandomInt(10000) : 0;
    p->randomValue = RandomInt(100000);
}

void ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps) {
        g_pDebugConsole->Printf("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        g_pDebugConsole->Printf("part_particles_create :: particle type does not exist!\n");
        return;
    }
    for (int32_t i = 0; i < number; ++i)
        AppendParticle(ps, x, y, type);
}

void ParticlesCreateColour(int32_t system, float x, float y, int32_t type, int32_t colour, int32_t number)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    // New particles are appended, so those from the old count onwards are the ones just made. The
    // colour lasts only for types whose mode does not recompute it at each step.
    const int32_t first = ps ? ps->count : 0;
    ParticlesCreate(system, x, y, type, number);
    if (!ps || !ParticleType_Exists(type))
        return;
    for (int32_t i = first; i < ps->count; ++i)
        ps->particles[size_t(i)]->colour = colour;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    CParticleSystem* ps = ParticleSystem_Get(system);
    if (!ps || emitter < 0 || size_t(emitter) >= ps->emitters.size())
        return;
    const CParticleEmitter e = *ps->emitters[size_t(emitter)];
    if (!e.exists)
        return;
    // A negative number makes one particle when the draw is 0, and otherwise nothing.
    if (number < 0) {
        if (RandomInt(-number) != 0)
            return;
        number = 1;
    }
    // Reserves the whole burst at once. The size is at most the new one here, so the resize cannot
    // cut off records.
    if (int64_t(ps->particles.size()) <= int64_t(ps->count) + number)
        ps->particles.resize(size_t(ps->count) + size_t(number), nullptr);
    for (int32_t i = 0; i < number; ++i) {
        float u, v;
        for (;;) {
            u = ParticleRandomRange(0.0f, 1.0f, e.distribution);
            v = ParticleRandomRange(0.0f, 1.0f, e.distribution);
            // Both inverse values favour the ends, which would crowd the corners; redrawing one of
            // them evenly spreads the points along the edges.
            if (e.distribution == 2 && e.shape != 3) {
                if (RandomReal(1.0) < 0.5)
                    u = float(RandomReal(1.0));
                else
                    v = float(RandomReal(1.0));
            }
            // Points outside the inscribed ellipse, or the diamond for shape 2, are drawn again: u
            // = v = 0.9 gives 0.32, over 0.25, and is rejected.
            if (e.shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f)
                continue;
            if (e.shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f)
                continue;
            break;
        }
        // Puts the point on the diagonal from (xmin, ymin) to (xmax, ymax); v was drawn all the
        // same and is discarded.
        if (e.shape == 3)
            v = u;
        const float x = e.xmin + (e.xmax - e.xmin) * u;
        const float y = e.ymin + (e.ymax - e.ymin) * v;
        ParticlesCreate(system, x, y, type, 1);
    }
}

void ParticleSystem_Update(int32_t system)
{
    if (ParticleSystem_Exists(system))
        StepSystem(system);
}

void ParticleSystem_UpdateAll()
{
    const ProfilerScope sample(PROFILE_SECTION, PROFILE_PARTICLE_UPDATE_ALL);
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        // Null for a slot without a live system, which is skipped.
        const CParticleSystem* ps = ParticleSystem_Get(i);
        if (ps && ps->automaticUpdate)
            StepSystem(i);
    }
}
