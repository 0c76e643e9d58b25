/*
 * Reduces a picture to 256 colours and then finds the nearest of them for a given pixel. The
 * constructor does all the learning, in a fixed order: it seeds a grey ramp, Learn pulls the
 * entries towards sampled pixels, Unbias rounds them into m_map, and BuildIndex sorts m_map by
 * green. Learning works on m_network, steered by m_frequency and m_bias, while Search reads just
 * m_map and m_greenIndex. Because BuildIndex reorders m_map, its entry numbers no longer match
 * those of m_network.
 */
#include "gfx/GIF_Quantiser.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kReserved = 3;       // black, white, and the background (the first sample)
constexpr int kBackground = 2;
constexpr int kCycles = 100;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;
constexpr int kRadiusBiasShift = 6;
// Radii are held in 64ths so that they can shrink by less than a whole entry: 2048 here means 32
// entries.
constexpr int kInitialRadius = 32 << kRadiusBiasShift;
constexpr int kRadiusDecrement = 30;
constexpr int kInitialAlpha = 1 << 10;

// Steps through the picture by a prime that does not divide its size, so that the samples are
// spread over all of it.
int64_t SampleStep(int64_t count)
{
    if (count % 499 != 0)
        return 499;
    if (count % 491 != 0)
        return 491;
    if (count % 487 != 0)
        return 487;
    // A positive count gets here only as a multiple of 499, 491 and 487 together, so from
    // 119319383 pixels up.
    return 503;
}

// rad = radius >> 6, except that a neighbourhood of 1 or less moves no neighbours.
int RadiusOf(int radius)
{
    const int rad = radius >> kRadiusBiasShift;
    return rad <= 1 ? 0 : rad;
}

} // namespace

GifQuantiser::GifQuantiser(const uint8_t* pixels, int64_t count, int sampleFactor)
{
    for (int c = 0; c < 3; ++c) {
        m_network[0][c] = 0.0;
        m_network[1][c] = 255.0;
        m_network[kBackground][c] = 0.0;
    }
    for (int k = 0; k < kColours; ++k) {
        // The ramp runs from 0 at entry 3 to about 254 at entry 255.
        if (k >= kReserved)
            m_network[k][0] = m_network[k][1] = m_network[k][2] = (255.0 * (k - kReserved)) / (kColours - kReserved);
        m_frequency[k] = 1.0 / kColours;
        m_bias[k] = 0.0;
    }
    // The factor is a divisor in Learn, so values below 1 are raised to 1.
    Learn(pixels, count, sampleFactor < 1 ? 1 : sampleFactor);
    Unbias();
    BuildIndex();
}

void GifQuantiser::Learn(const uint8_t* pixels, int64_t count, int sampleFactor)
{
    // Sparser sampling slows the decay of alpha: the divisor is 30 at factor 1 and 39 at factor
    // 30.
    const int alphaDecrement = 30 + (sampleFactor - 1) / 3;
    const int64_t samples = count / sampleFactor;
    // Fewer than 100 samples would give an interval of 0: decay after every sample instead.
    int64_t interval = samples / kCycles;
    if (interval < 1)
        interval = 1;
    const int64_t step = SampleStep(count);
    int64_t position = 0;
    int alpha = kInitialAlpha;
    int radius = kInitialRadius;
    int rad = RadiusOf(radius);

    for (int64_t s = 0; s < samples;) {
        const uint8_t* p = pixels + position * 4;
        const double c0 = p[2], c1 = p[1], c2 = p[0];
        // The first sample then matches the background entry it has just set, so it teaches the
        // network nothing.
        if (s == 0) {
            m_network[kBackground][0] = c0;
            m_network[kBackground][1] = c1;
            m_network[kBackground][2] = c2;
        }
        // Colours that the reserved entries already hold exactly are skipped, leaving the other
        // 253 entries for the rest.
        bool reserved = false;
        for (int k = 0; k < kReserved && !reserved; ++k)
            reserved = m_network[k][0] == c0 && m_network[k][1] == c1 && m_network[k][2] == c2;
        if (!reserved) {
            const int winner = Contest(c0, c1, c2);
            const double rate = static_cast<double>(alpha) / kInitialAlpha;
            MoveTowards(winner, rate, c0, c1, c2);
            if (rad > 0)
                MoveNeighbours(winner, rad, rate, c0, c1, c2);
        }
        position += step;
        // The step can exceed a small picture several times over, hence a loop and not a single
        // subtraction.
        while (position >= count)
            position -= count;
        ++s;
        if (s % interval == 0) {
            // Integer division makes the first decay 1024 - 34 = 990, and stops the decay once
            // alpha is below the divisor, so the learning rate never reaches 0.
            alpha -= alpha / alphaDecrement;
            radius -= radius / kRadiusDecrement;
            rad = RadiusOf(radius);
        }
    }
}

// Picks two entries: the plainly nearest one, which is charged for the win, and the nearest after
// bias, which is returned to be moved. Bias lets seldom chosen entries win: at a frequency of
// 1/256 an entry gains about 0.004 a call and a win costs 1, so winning once in 256 calls breaks
// even.
int GifQuantiser::Contest(double c0, double c1, double c2)
{
    double bestDistance = 1.0e30, bestBiasedDistance = 1.0e30;
    int best = -1, bestBiased = -1;
    for (int k = kReserved; k < kColours; ++k) {
        const double* e = m_network[k];
        const double distance = std::fabs(e[0] - c0) + std::fabs(e[1] - c1) + std::fabs(e[2] - c2);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
        const double biased = distance - m_bias[k];
        if (biased < bestBiasedDistance) {
            bestBiasedDistance = biased;
            bestBiased = k;
        }
        m_frequency[k] -= kBeta * m_frequency[k];
        m_bias[k] += kBetaGamma * m_frequency[k];
    }
    m_frequency[best] += kBeta;
    m_bias[best] -= kBetaGamma;
    return bestBiased;
}

void GifQuantiser::MoveTowards(int k, double rate, double c0, double c1, double c2)
{
    double* e = m_network[k];
    // A rate of 1 replaces the entry; at 0.25 a value of 100 aimed at 200 becomes 125.
    e[0] -= rate * (e[0] - c0);
    e[1] -= rate * (e[1] - c1);
    e[2] -= rate * (e[2] - c2);
}

void GifQuantiser::MoveNeighbours(int winner, int rad, double rate, double c0, double c1, double c2)
{
    // The reserved entries are never moved: the lowest entry below the winner that moves is 3.
    const int low = winner - rad < kReserved - 1 ? kReserved - 1 : winner - rad;
    // Both bounds are exclusive: winner 100 with rad 4 moves entries 97 to 103, apart from the
    // winner itself.
    const int high = winner + rad > kColours ? kColours : winner + rad;
    const double radSquared = static_cast<double>(rad) * rad;
    int up = winner + 1, down = winner - 1;
    for (int q = 0; up < high || down > low; ++q) {
        // The pull weakens with distance: with rad 4, neighbours 1, 2 and 3 away move at 16/16,
        // 15/16 and 12/16 of the rate.
        const double neighbourRate = (rate * (radSquared - static_cast<double>(q) * q)) / radSquared;
        if (up < high)
            MoveTowards(up++, neighbourRate, c0, c1, c2);
        if (down > low)
            MoveTowards(down--, neighbourRate, c0, c1, c2);
    }
}

void GifQuantiser::Unbias()
{
    for (int k = 0; k < kColours; ++k)
        for (int c = 0; c < 3; ++c) {
            const int value = static_cast<int>(m_network[k][c] + 0.5);
            m_map[k][c] = value < 0 ? 0 : (value > 255 ? 255 : value);
        }
}

// Selection-sorts whole entries by green and fills the index in the same pass, since entry i is
// final once its swap is done.
void GifQuantiser::BuildIndex()
{
    int previousGreen = 0, start = 0;
    for (int i = 0; i < kColours; ++i) {
        int smallest = i;
        for (int j = i + 1; j < kColours; ++j)
            if (m_map[j][1] < m_map[smallest][1])
                smallest = j;
        if (smallest != i)
            for (int c = 0; c < 3; ++c)
                std::swap(m_map[i][c], m_map[smallest][c]);
        const int green = m_map[i][1];
        if (green != previousGreen) {
            // If green 10 fills entries 4 to 7 and green 20 starts at 8, index 10 gets (4 + 8) >>
            // 1 = 6 and indices 11 to 19 get 8.
            m_greenIndex[previousGreen] = (start + i) >> 1;
            for (int g = previousGreen + 1; g < green; ++g)
                m_greenIndex[g] = i;
            previousGreen = green;
            start = i;
        }
    }
    m_greenIndex[previousGreen] = (start + kColours - 1) >> 1;
    for (int g = previousGreen + 1; g < 256; ++g)
        m_greenIndex[g] = kColours - 1;
}

int GifQuantiser::Search(uint8_t red, uint8_t green, uint8_t blue) const
{
    // No distance can exceed 3 * 255 = 765, so the first entry considered is accepted and best
    // does not stay -1.
    int bestDistance = 1000, best = -1;
    int up = m_greenIndex[green], down = up - 1;
    // Walks out from the pixel's green both ways; a direction ends once green alone is too far.
    const auto consider = [&](int k, int greenDistance) {
        // For a green above every entry's, the upward walk starts at entry 255 with a negative
        // difference, hence the abs.
        int distance = std::abs(greenDistance) + std::abs(m_map[k][0] - blue);
        if (distance >= bestDistance)
            return;
        distance += std::abs(m_map[k][2] - red);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = k;
        }
    };
    while (up < kColours || down >= 0) {
        if (up < kColours) {
            const int greenDistance = m_map[up][1] - green;
            // Entries are sorted by green, so those further on are at least as far away; setting
            // the end value stops this direction alone.
            if (greenDistance >= bestDistance) {
                up = kColours;
            } else {
                consider(up, greenDistance);
                ++up;
            }
        }
        if (down >= 0) {
            const int greenDistance = green - m_map[down][1];
            if (greenDistance >= bestDistance) {
                down = -1;
            } else {
                consider(down, greenDistance);
                --down;
            }
        }
    }
    return best;
}
