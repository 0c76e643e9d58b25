#pragma once
// Particle types, particle systems and their emitters, in three global tables. An index that does
// not name a live record makes every operation do nothing and answer 0, false or -1.
// Main thread only.
#include <cstdint>
#include <vector>

struct GR_Texture;
struct TexturePageEntry;

constexpr int PARTICLE_SHAPE_COUNT = 14;

struct CParticleType
{
    int32_t sprite;
    bool animate;
    bool stretch;
    bool randomFrame;
    int32_t shape;
    float sizeMin, sizeMax, sizeIncr, sizeWiggle;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncr, speedWiggle;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float gravAmount, gravDir;
    float angMin, angMax, angIncr, angWiggle;
    bool angRelative;
    int32_t colourMode;
    int32_t colour[6];
    float alpha1, alpha2, alpha3;
    bool additive;
};

struct CParticle
{
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xprevious, yprevious;
    float speed;
    float direction;
    float angle;
    int32_t colour;
    float alpha;
    float size;
    int32_t startFrame;
    int32_t randomValue;
};

struct CParticleEmitter
{
    bool exists;
    int32_t number;
    float xmin, xmax, ymin, ymax;
    int32_t distribution;
    int32_t shape;
    int32_t type;
};

struct CParticleSystem
{
    // The live particles are the first `count` slots, oldest first; later slots may hold records
    // of dead particles, freed when their slot is reused. size() is the capacity.
    std::vector<CParticle*> particles;
    int32_t count;
    // Slot index = emitter index; destroyed emitters keep their slot until it is reused.
    std::vector<CParticleEmitter*> emitters;
    bool oldToNew;
    float depth;
    float x, y;
    bool automaticUpdate;
    bool automaticDraw;
    int32_t elementId;
    bool destroyAtRoomEnd;
};

// ---- types ----
int32_t ParticleType_Create();
void ParticleType_Clear(int32_t type);
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
void ParticleType_DestroyAll();
int32_t ParticleType_Count();
// The record of a live type, null otherwise.
CParticleType* ParticleType_Get(int32_t type);

// The setters of the part_type_* built-ins (and of the simple effects).
void ParticleType_Shape(int32_t type, int32_t shape); // also drops the sprite
void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_Size(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t type, float xscale, float yscale);
void ParticleType_Life(int32_t type, int32_t min, int32_t max);
void ParticleType_Step(int32_t type, int32_t number, int32_t stepType);
void ParticleType_Death(int32_t type, int32_t number, int32_t deathType);
void ParticleType_Speed(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t type, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t type, float amount, float direction);
// Modes 0 to 2 and 5 take one to three colours; 3 and 4 six range words.
void ParticleType_Colours(int32_t type, int32_t mode, const int32_t* words, int count);
void ParticleType_Alpha(int32_t type, float alpha1, float alpha2, float alpha3);
void ParticleType_Blend(int32_t type, bool additive);

// ---- systems ----
// layerId -1: a layer of depth 0 made for the purpose. -1 when the element cannot be attached.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Clear(int32_t system, bool reattach);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t system);
int32_t ParticleSystem_Count();
CParticleSystem* ParticleSystem_Get(int32_t system);
int32_t ParticleSystem_SlotCount();
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_ParticleCount(int32_t system);
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);
// Stores the depth; the element moves at the frame's pending-change step.
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_MoveToDepthLayer(int32_t system);
// The frame's pending-change step: every system whose depth changed moves, once.
void ParticleSystem_ProcessDepthChanges();
const std::vector<int32_t>& ParticleSystem_PendingDepthChanges();
int32_t ParticleSystem_GetLayer(int32_t system);
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
void ParticleSystems_RoomEnd();
void ParticleSystems_RoomStart();

// ---- emitters ----
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Existing emitters over all systems.
int32_t ParticleEmitter_Count();

// ---- the engine ----
void Particles_Reset();
void Particles_Shutdown();
void Particles_CreateTextures();
void Particles_FreeTextures();
void Particles_FindShapeImages();
// The game's images are about to go: particles draw the built-in shapes until the next search.
void Particles_ForgetShapeImages();
// A shape's embedded image (null when the game has none) and its built-in texture.
TexturePageEntry* Particles_ShapeImage(int32_t shape);
GR_Texture* Particles_ShapeTexture(int32_t shape);
GR_Texture* Particles_WhiteTexture();
// The texture of embedded block 16, which the room drawer uses.
GR_Texture* Particles_RoomDrawTexture();
