/*
 * Builds a whole WAV file in memory: a fixed 44-byte header with sizes worked out from the sample
 * count, then the samples.
 */
#include "PcmWav.h"

namespace tools {

namespace {

// Appends the lowest byte first, whatever the host's byte order: 44100 (0xAC44) in 2 bytes gives
// 44 AC.
void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

} // namespace

std::string PcmWav(int channels, int rate, const std::vector<int16_t>& samples)
{
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8-byte head: 4 for "WAVE", 24 for the fmt chunk and 8 for
    // the data head make 36.
    PutLE(wav, 36 + dataBytes, 4);
    wav += "WAVEfmt ";
    PutLE(wav, 16, 4);
    PutLE(wav, 1, 2);
    PutLE(wav, static_cast<uint32_t>(channels), 2);
    PutLE(wav, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 2 channels at 44100 give 176400 and 4.
    PutLE(wav, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLE(wav, static_cast<uint32_t>(channels * 2), 2);
    PutLE(wav, 16, 2);
    wav += "data";
    PutLE(wav, dataBytes, 4);
    for (const int16_t sample : samples)
        PutLE(wav, static_cast<uint16_t>(sample), 2);
    return wav;
}

} // namespace tools
