// The fields of a particle type, as the part_type_* built-ins and the simple effects set them.
#include "draw/Particle_Main.h"

// A type that ParticleType_Get does not find makes the call a silent no-op. The setters below
// follow the same pattern, and each one overwrites only its own group of fields.
void ParticleType_Shape(int32_t type, int32_t shape)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->shape = shape;
        // Choosing a shape drops an earlier sprite. The reverse does not hold: ParticleType_Sprite
        // leaves the shape number in place, so after both calls the order decides whether the
        // sprite is still set.
        t->sprite = -1;
    }
}

void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomFrame)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->randomFrame = randomFrame;
    }
}

// The range is stored as given. Nothing here swaps a min above its max or limits the values, and
// the other ranged setters behave alike.
void ParticleType_Size(int32_t type, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->sizeMin = min;
        t->sizeMax = max;
        t->sizeIncr = incr;
        t->sizeWiggle = wiggle;
    }
}

void ParticleType_Scale(int32_t type, float xscale, float yscale)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->xscale = xscale;
        t->yscale = yscale;
    }
}

void ParticleType_Life(int32_t type, int32_t min, int32_t max)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->lifeMin = min;
        t->lifeMax = max;
    }
}

void ParticleType_Step(int32_t type, int32_t number, int32_t stepType)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->stepNumber = number;
        t->stepType = stepType;
    }
}

void ParticleType_Death(int32_t type, int32_t number, int32_t deathType)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->deathNumber = number;
        t->deathType = deathType;
    }
}

void ParticleType_Speed(int32_t type, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->speedMin = min;
        t->speedMax = max;
        t->speedIncr = incr;
        t->speedWiggle = wiggle;
    }
}

void ParticleType_Direction(int32_t type, float min, float max, float incr, float wiggle)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->dirMin = min;
        t->dirMax = max;
        t->dirIncr = incr;
        t->dirWiggle = wiggle;
    }
}

void ParticleType_Orientation(int32_t type, float min, float max, float incr, float wiggle, bool relative)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->angMin = min;
        t->angMax = max;
        t->angIncr = incr;
        t->angWiggle = wiggle;
        t->angRelative = relative;
    }
}

void ParticleType_Gravity(int32_t type, float amount, float direction)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->gravAmount = amount;
        t->gravDir = direction;
    }
}

// A count of zero or less changes the mode alone. Otherwise the words array must hold at least the
// smaller of count and 6 entries.
void ParticleType_Colours(int32_t type, int32_t mode, const int32_t* words, int count)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->colourMode = mode;
        // The limit of 6 keeps a longer array from writing past the colour slots filled here.
        // Slots from count upwards keep their earlier words: setting 2 colours after 3 leaves the
        // third in colour[2].
        for (int i = 0; i < count && i < 6; ++i)
            t->colour[i] = words[i];
    }
}

// All three alphas are replaced together, so a caller that has only one or two must choose the
// remaining values itself.
void ParticleType_Alpha(int32_t type, float alpha1, float alpha2, float alpha3)
{
    if (CParticleType* t = ParticleType_Get(type)) {
        t->alpha1 = alpha1;
        t->alpha2 = alpha2;
        t->alpha3 = alpha3;
    }
}

void ParticleType_Blend(int32_t type, bool additive)
{
    if (CParticleType* t = ParticleType_Get(type))
        t->additive = additive;
}
