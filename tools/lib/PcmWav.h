#pragma once
// A PCM WAV file of 16-bit samples, as test and benchmark fixtures feed it to encoders.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// The file's bytes: RIFF, a 16-byte "fmt " chunk and the interleaved samples as "data".
std::string PcmWav(int channels, int rate, const std::vector<int16_t>& samples);

} // namespace tools
