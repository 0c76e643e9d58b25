#pragma once
// The colour quantiser of the GIF writer: a self-organising map of 256 colours (NeuQuant, in its
// floating-point form with three reserved entries: black, white and the first sample's colour)
// learnt from a sample of the frame's pixels, then searched by a green-ordered index.
#include <cstdint>

class GifQuantiser
{
public:
    static constexpr int kColours = 256;

    // pixels: count 32-bit pixels whose bytes 0, 1, 2 are red, green, blue. One pixel in every
    // sampleFactor (1 to 30) is learnt from.
    GifQuantiser(const uint8_t* pixels, int64_t count, int sampleFactor);

    // The colour of palette entry k (in the search's order).
    uint8_t Red(int k) const { return m_map[k][2]; }
    uint8_t Green(int k) const { return m_map[k][1]; }
    uint8_t Blue(int k) const { return m_map[k][0]; }
    // The palette entry nearest to the colour.
    int Search(uint8_t red, uint8_t green, uint8_t blue) const;

private:
    void Learn(const uint8_t* pixels, int64_t count, int sampleFactor);
    int Contest(double c0, double c1, double c2);
    void MoveTowards(int k, double rate, double c0, double c1, double c2);
    void MoveNeighbours(int winner, int rad, double rate, double c0, double c1, double c2);
    void Unbias();
    void BuildIndex();

    // Channels in the quantiser's order: blue, green, red.
    double m_network[kColours][3];
    double m_frequency[kColours];
    double m_bias[kColours];
    // After learning: blue, green, red, sorted by green.
    int m_map[kColours][3];
    int m_greenIndex[256];
};
