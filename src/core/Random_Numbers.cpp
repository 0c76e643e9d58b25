#include "core/Random_Numbers.h"
#include "core/Rollback_Seed.h"

bool g_RandomSeedLocked = false;

namespace
{

constexpr uint32_t kWellMask = 0xDA442D24u;

constexpr RandomState SeededState(uint32_t seed)
{
    RandomState r{};
    uint32_t v = seed;
    for (uint32_t& word : r.state)
    {
        v = (v * 214013u + 2531011u) >> 16;
        word = v;
    }
    r.index = 0;
    r.seed = seed;
    return r;
}

// Made at compile time, so the generator is ready before any static constructor draws from it.
RandomState g_Random = SeededState(0);

} // namespace

uint32_t SetRandomSeed(uint32_t seed)
{
    g_Random = SeededState(seed);
    return seed;
}

uint32_t RandomNext()
{
    uint32_t* s = g_Random.state;
    uint32_t i = g_Random.index & 15u;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13u) & 15u];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9u) & 15u];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    const uint32_t d = a ^ ((a << 5) & kWellMask);
    i = (i + 15u) & 15u;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_Random.index = i;
    return s[i];
}

int32_t RandomInt(int32_t n)
{
    // Every caller should have refused 0 already; answering 0 keeps a missed check from
    // stopping the process with a division fault.
    if (n == 0)
        return 0;
    const uint32_t bound = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return static_cast<int32_t>(RandomNext() % bound);
}

double RandomReal(double x)
{
    const double unit = static_cast<double>(RandomNext()) * (1.0 / 4294967296.0);
    return x == 1.0 ? unit : unit * x;
}

void GetRandomState(RandomState* record)
{
    if (record != nullptr)
        *record = g_Random;
}

void SetRandomState(const RandomState* record)
{
    if (record == nullptr)
        return;
    g_Random = *record;
    // The record may come from a file or a peer: keep the index inside the state.
    g_Random.index &= 15u;
}
