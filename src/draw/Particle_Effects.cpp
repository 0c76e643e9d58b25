// The simple effects: each call sets the parameters of its types again, scaled to the game speed,
// and creates its particles.
#include "draw/Particle_Effects.h"

#include "draw/Particle_Main.h"
#include "draw/Particle_Simulation.h"

#include "core/Frame_Timer.h"
#include "core/Saturating_Convert.h"
#include "core/Game_Data_Reader.h"
#include "core/Random_Numbers.h"
#include "game/Run_Loop.h"
#include "game/Room.h"

#include <cmath>

namespace {

// Builds ready-made effects out of ordinary particle types and two shared systems. EffectCreate
// makes whatever is missing, turns the size into an index from 0 to 2, takes the time scale once
// and hands over to the function for the kind. That function writes the parameters of its type and
// then creates the particles, in that order, because new particles start from the type's settings.
// The types are shared by both systems and by later calls, so a setting that is read from the type
// while drawing also changes for particles already in flight.
enum EffectKind : int32_t {
    EFFECT_EXPLOSION,
    EFFECT_RING,
    EFFECT_ELLIPSE,
    EFFECT_FIREWORK,
    EFFECT_SMOKE,
    EFFECT_SMOKE_UP,
    EFFECT_STAR,
    EFFECT_SPARK,
    EFFECT_FLARE,
    EFFECT_CLOUD,
    EFFECT_RAIN,
    EFFECT_SNOW,
};

// The types in the order they are made: the explosion's main and smoke type per size, three sizes
// each of ring to cloud, then rain and snow.
constexpr int kTypeCount = 35;
// Offsets into s_types, to which the size index is added: a large star uses 21 + 2 = 23.
// Explosions start at 0 and take two slots per size, so the medium one uses 2 and 3. These must
// change together with kTypeCount.
constexpr int kRing = 6, kEllipse = 9, kFirework = 12, kSmoke = 15, kSmokeUp = 18, kStar = 21, kSpark = 24,
              kFlare = 27, kCloud = 30, kRain = 33, kSnow = 34;

int32_t s_lower = -1;
int32_t s_upper = -1;
// One flag covers the whole table; it is dropped when the types are destroyed together.
bool s_typesMade = false;
int32_t s_types[kTypeCount];

// Calling it scales a rate per step, and Life scales a duration the other way. At s = 0.5 a speed
// of 4 becomes 2 and a life of 20 becomes 40, so the distance covered stays 80. The factor must
// not be zero; Effect_TimeScale keeps it above that.
struct Scaled
{
    float s;
    float operator()(float v) const { return v * s; }
    // A life of n steps at 30 steps a second.
    int32_t Life(float n) const { return int32_t(std::nearbyint(double(n) / double(s))); }
};

// Persistent, so the system outlives the room it was made in. Setting the depth also queues the
// move to a layer of that depth, since creation itself attaches the system at depth 0.
int32_t MakeSystem(float depth, float depthVersion2)
{
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(system, g_IsVersion2Data ? depthVersion2 : depth);
    return system;
}

// As part_type_alpha2: the middle alpha halfway between the two.
void Alpha2(int32_t type, float first, float last) { ParticleType_Alpha(type, first, (first + last) * 0.5f, last); }

// Starts a particle at any angle and leaves it there, with no turning, wobble or link to its
// direction.
void FullTurn(int32_t type) { ParticleType_Orientation(type, 0.0f, 360.0f, 0.0f, 0.0f, false); }

// Twenty coloured particles fly out in all directions over a single black puff, which gets no
// speed and so grows in place. The main particles slow down without reaching a standstill: a
// medium one ends its longest life at 4 - 17 × 0.18 = 0.94 at normal scale.
void Explosion(int32_t ps, int z, float x, float y, int32_t colour, const Scaled& S)
{
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f};
    static constexpr float kGrow[3] = {0.05f, 0.1f, 0.2f};
    static constexpr float kSmokeGrow[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float kSpeed[3] = {2.0f, 4.0f, 7.0f};
    static constexpr float kSlow[3] = {-0.1f, -0.18f, -0.2f};
    static constexpr float kLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static constexpr float kSmokeLife[3] = {15, 17, 20};
    const int32_t main = s_types[2 * z];
    const int32_t smoke = s_types[2 * z + 1];
    ParticleType_Shape(main, 10);
    ParticleType_Size(main, kSize[z], kSize[z], S(kGrow[z]), 0.0f);
    FullTurn(main);
    ParticleType_Direction(main, 0.0f, 360.0f, 0.0f, 0.0f);
    ParticleType_Speed(main, S(kSpeed[z]), S(kSpeed[z]), S(kSlow[z]), 0.0f);
    Alpha2(main, 0.6f, 0.0f);
    ParticleType_Life(main, S.Life(kLife[z][0]), S.Life(kLife[z][1]));
    ParticleType_Shape(smoke, 10);
    ParticleType_Size(smoke, kSize[z], kSize[z], S(kSmokeGrow[z]), 0.0f);
    FullTurn(smoke);
    Alpha2(smoke, 0.8f, 0.0f);
    ParticleType_Life(smoke, S.Life(kSmokeLife[z]), S.Life(kSmokeLife[z]));
    ParticlesCreateColour(ps, x, y, main, colour, 20);
    ParticlesCreateColour(ps, x, y, smoke, 0, 1);
}

// Serves rings and ellipses; an ellipse is a ring with a yscale of 0.5 and faster growth. The
// particle starts at size 0, so its final size is growth times life: a medium ring that lives 15
// steps reaches 0.25 × 15 = 3.75.
void Ring(int32_t ps, int32_t type, int z, float x, float y, int32_t colour, const Scaled& S, const float grow[3],
          float yscale)
{
    static constexpr float kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    ParticleType_Shape(type, 6);
    Alpha2(type, 1.0f, 0.0f);
    ParticleType_Size(type, 0.0f, 0.0f, S(grow[z]), 0.0f);
    ParticleType_Scale(type, 1.0f, yscale);
    ParticleType_Life(type, S.Life(kLife[z][0]), S.Life(kLife[z][1]));
    ParticlesCreateColour(ps, x, y, type, colour, 1);
}

// The wide range of start speeds, from 0.5 up to the limit for the size, fills the burst instead
// of forming a ring.
void Firework(int32_t ps, int z, float x, float y, int32_t colour, const Scaled& S)
{
    static constexpr float kSpeed[3] = {3.0f, 6.0f, 8.0f};
    static constexpr float kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static constexpr float kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    const int32_t type = s_types[kFirework + 1];
    ParticleType_Shape(type, 8);
    ParticleType_Size(type, 0.1f, 0.2f, 0.0f, 0.0f);
    ParticleType_Speed(type, S(0.5f), S(kSpeed[z]), 0.0f, 0.0f);
    ParticleType_Direction(type, 0.0f, 360.0f, 0.0f, 0.0f);
    Alpha2(type, 1.0f, 0.4f);
    ParticleType_Life(type, S.Life(kLife[z][0]), S.Life(kLife[z][1]));
    // Direction 270 is down, so the sparks fall as they spread.
    ParticleType_Gravity(type, S(kGravity[z]), 270.0f);
    ParticlesCreateColour(ps, x, y, type, colour, kCount[z]);
}

void Smoke(int32_t ps, bool up, int z, float x, float y, int32_t colour, const Scaled& S)
{
    static constexpr float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    static constexpr float kLife[3] = {25, 30, 50};
    static constexpr float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static constexpr int32_t kCount[3] = {6, 11, 16};
    static constexpr int32_t kSpread[3] = {5, 15, 30};
    const int32_t type = s_types[(up ? kSmokeUp : kSmoke) + z];
    ParticleType_Shape(type, 10);
    ParticleType_Size(type, kSize[z][0], kSize[z][1], S(-0.01f), 0.0f);
    Alpha2(type, 0.4f, 0.0f);
    ParticleType_Life(type, S.Life(kLife[z]), S.Life(kLife[z]));
    // Plain smoke is given no speed and stays where it appears; the rising kind moves at direction
    // 90, straight up.
    if (up) {
        ParticleType_Speed(type, S(kSpeed[z][0]), S(kSpeed[z][1]), 0.0f, 0.0f);
        ParticleType_Direction(type, 90.0f, 90.0f, 0.0f, 0.0f);
    }
    // The puffs are scattered over a square centred on the position, reaching about k to either
    // side: 15 units for the medium size.
    const int32_t k = kSpread[z];
    for (int32_t i = 0; i < kCount[z]; ++i) {
        // The vertical offset is drawn first; swapping the two calls would change the picture that
        // a given random seed produces.
        const float dy = float(RandomInt(2 * k));
        const float dx = float(RandomInt(2 * k));
        ParticlesCreateColour(ps, x - float(k) + dx, y - float(k) + dy, type, colour, 1);
    }
}

// Star, spark and flare: one shrinking particle at a random angle.
void Twinkle(int32_t ps, int32_t type, int32_t shape, bool star, int z, float x, float y, int32_t colour,
             const Scaled& S)
{
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f};
    // Chosen together with the sizes and lives so that the particle shrinks to nothing just as it
    // dies: 0.4 - 20 × 0.02, 0.75 - 25 × 0.03 and 1.2 - 30 × 0.04 all give 0. Change one table and
    // the others must follow.
    static constexpr float kShrink[3] = {-0.02f, -0.03f, -0.04f};
    static constexpr float kLife[3] = {20, 25, 30};
    ParticleType_Shape(type, shape);
    // The small star asks for 0.4 to 0.3, which draws 0.4 every time.
    const float max = star && z == 0 ? 0.3f : kSize[z];
    ParticleType_Size(type, kSize[z], max, S(kShrink[z]), 0.0f);
    FullTurn(type);
    ParticleType_Life(type, S.Life(kLife[z]), S.Life(kLife[z]));
    ParticlesCreateColour(ps, x, y, type, colour, 1);
}

// Alpha runs from 0 through 0.3 and back to 0, so the cloud fades in and out over its 100 steps.
// The size needs no time scaling because it does not grow.
void Cloud(int32_t ps, int z, float x, float y, int32_t colour, const Scaled& S)
{
    static constexpr float kSize[3] = {2.0f, 4.0f, 8.0f};
    const int32_t type = s_types[kCloud + z];
    ParticleType_Shape(type, 10);
    ParticleType_Size(type, kSize[z], kSize[z], 0.0f, 0.0f);
    ParticleType_Scale(type, 1.0f, 0.5f);
    ParticleType_Alpha(type, 0.0f, 0.3f, 0.0f);
    ParticleType_Life(type, S.Life(100), S.Life(100));
    ParticlesCreateColour(ps, x, y, type, colour, 1);
}

// Takes no position: the drops are spread along the top of the current room, so without a room
// nothing is made.
void Rain(int32_t ps, int z, int32_t colour, const Scaled& S)
{
    static constexpr int32_t kCount[3] = {2, 5, 9};
    const CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    const int32_t type = s_types[kRain];
    ParticleType_Shape(type, 3);
    ParticleType_Size(type, 0.2f, 0.3f, 0.0f, 0.0f);
    // The angle follows the direction of movement, which keeps the streaks aligned with their
    // fall.
    ParticleType_Orientation(type, 0.0f, 0.0f, 0.0f, 0.0f, true);
    ParticleType_Speed(type, S(7.0f), S(7.0f), 0.0f, 0.0f);
    ParticleType_Direction(type, 260.0f, 260.0f, 0.0f, 0.0f);
    ParticleType_Alpha(type, 0.4f, 0.4f, 0.4f);
    // Long enough to cross the room: a height of 480 gives 96 steps, and at speed 7 that is a path
    // of 672. The scale cancels out, as the speed is multiplied by it.
    const int32_t life = int32_t(std::nearbyint(double(room->m_height) * 0.2 / double(S.s)));
    ParticleType_Life(type, life, life);
    for (int32_t i = 0; i < kCount[z]; ++i) {
        // Direction 260 drifts to the left, so drops also start beyond the right edge: for a width
        // of 640, x runs from 0 to 768.
        const float x = float(double(room->m_width) * RandomReal(1.0) * 1.2);
        const float y = float(RandomReal(20.0) - 30.0);
        ParticlesCreateColour(ps, x, y, type, colour, 1);
    }
}

void Snow(int32_t ps, int z, int32_t colour, const Scaled& S)
{
    static constexpr int32_t kCount[3] = {1, 3, 7};
    const CRoom* room = g_pCurrentRoom;
    if (!room)
        return;
    const int32_t type = s_types[kSnow];
    ParticleType_Shape(type, 13);
    ParticleType_Size(type, 0.1f, 0.25f, 0.0f, 0.0f);
    ParticleType_Alpha(type, 0.6f, 0.6f, 0.6f);
    FullTurn(type);
    ParticleType_Speed(type, S(2.5f), S(3.0f), 0.0f, 0.0f);
    ParticleType_Direction(type, 240.0f, 300.0f, 0.0f, 20.0f);
    // Slower than rain and so longer lived: a height of 480 gives 240 steps, a path of 600 to 720
    // at speeds 2.5 to 3.
    const int32_t life = int32_t(std::nearbyint(double(room->m_height) * 0.5 / double(S.s)));
    ParticleType_Life(type, life, life);
    for (int32_t i = 0; i < kCount[z]; ++i) {
        // Flakes drift to both sides, so the range sticks out on both: -60 to 708 for a width of
        // 640.
        const float x = float(double(room->m_width) * RandomReal(1.0) * 1.2 - 60.0);
        const float y = float(RandomReal(20.0) - 30.0);
        ParticlesCreateColour(ps, x, y, type, colour, 1);
    }
}

} // namespace

// Cheap to repeat, and EffectCreate calls it before reading s_lower, s_upper or s_types. The
// systems are checked one by one because either may have been destroyed since; an index of -1
// counts as missing.
void Effect_Init()
{
    if (!ParticleSystem_Exists(s_lower))
        s_lower = MakeSystem(100000.0f, 50.0f);
    if (!ParticleSystem_Exists(s_upper))
        s_upper = MakeSystem(-100000.0f, -15000.0f);
    if (s_typesMade)
        return;
    s_typesMade = true;
    for (int32_t& type : s_types)
        type = ParticleType_Create();
}

float Effect_TimeScale()
{
    int32_t target;
    if (g_IsVersion2Data)
        target = SaturatingTruncate<int32_t>(g_FrameTimer.GetFPS());
    else if (g_pCurrentRoom)
        target = g_pCurrentRoom->m_speed;
    else
        return 1.0f;
    const int32_t fps = g_Fps;
    // Slows effects down only when both the target and the measured rate exceed 30. The target is
    // used while the game nearly keeps up: 60 against 55 gives 30 / 60 = 0.5. When it lags by a
    // factor of 1.2 or more the real rate counts: 60 against 40 gives 30 / 40 = 0.75.
    if (target > 30 && fps > 30)
        return float(target) / float(fps) < 1.2f ? 30.0f / float(target) : 30.0f / float(fps);
    return 1.0f;
}

void EffectCreate(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    Effect_Init();
    const int32_t ps = below ? s_lower : s_upper;
    const int z = size == 0 ? 0 : size == 2 ? 2 : 1;
    const Scaled S{Effect_TimeScale()};
    static constexpr float kRingGrow[3] = {0.15f, 0.25f, 0.4f};
    static constexpr float kEllipseGrow[3] = {0.2f, 0.35f, 0.6f};
    switch (kind) {
    case EFFECT_EXPLOSION: Explosion(ps, z, x, y, colour, S); break;
    case EFFECT_RING: Ring(ps, s_types[kRing + z], z, x, y, colour, S, kRingGrow, 1.0f); break;
    case EFFECT_ELLIPSE: Ring(ps, s_types[kEllipse + z], z, x, y, colour, S, kEllipseGrow, 0.5f); break;
    case EFFECT_FIREWORK: Firework(ps, z, x, y, colour, S); break;
    case EFFECT_SMOKE: Smoke(ps, false, z, x, y, colour, S); break;
    case EFFECT_SMOKE_UP: Smoke(ps, true, z, x, y, colour, S); break;
    case EFFECT_STAR: Twinkle(ps, s_types[kStar + z], 4, true, z, x, y, colour, S); break;
    case EFFECT_SPARK: Twinkle(ps, s_types[kSpark + z], 9, false, z, x, y, colour, S); break;
    case EFFECT_FLARE: Twinkle(ps, s_types[kFlare + z], 8, false, z, x, y, colour, S); break;
    case EFFECT_CLOUD: Cloud(ps, z, x, y, colour, S); break;
    case EFFECT_RAIN: Rain(ps, z, colour, S); break;
    case EFFECT_SNOW: Snow(ps, z, colour, S); break;
    default: break;
    }
}

// Removes the particles but keeps the systems and types for the next effect.
void Effect_Clear()
{
    if (s_lower != -1)
        ParticleSystem_ClearParticles(s_lower);
    if (s_upper != -1)
        ParticleSystem_ClearParticles(s_upper);
}

// Called when all types are destroyed. The old indices may stay in s_types, since Effect_Init
// overwrites the whole table before it is used again.
void Effect_ForgetTypes() { s_typesMade = false; }

void Effect_ForgetSystems()
{
    s_lower = -1;
    s_upper = -1;
}

int32_t Effect_LowerSystem() { return s_lower; }
int32_t Effect_UpperSystem() { return s_upper; }
