#pragma once
// Ogg Vorbis files made by the encoder of the system (oggenc) from tones written here, with the
// reference decoder's (oggdec) 16-bit samples to compare against, and sound records over them.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PcmWav.h"
#include "audio/Audio_Sound.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

struct OggFile
{
    std::string path;
    std::string bytes;                  // the compressed file
    std::vector<int16_t> pcm;           // the reference decoder's interleaved samples
    int channels = 0;
    int rate = 0;
};

namespace ogg_fixture {

// A tone of two partials per channel, loud enough to use most of the range without clipping.
inline std::string ToneWav(int channels, int rate, int frames, double pitch)
{
    std::vector<int16_t> samples;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const double t = static_cast<double>(f) / rate;
            const double v = 9000.0 * std::sin(2 * M_PI * pitch * (c + 1) * t) + 4000.0 * std::sin(2 * M_PI * 3.1 * pitch * t);
            samples.push_back(static_cast<int16_t>(v));
        }
    return tools::PcmWav(channels, rate, samples);
}

inline TempDir& Folder()
{
    static TempDir folder;
    return folder;
}

} // namespace ogg_fixture

// An Ogg file of a tone, made once per test program for each set of arguments.
inline const OggFile& MakeOgg(const std::string& name, int channels, int rate, int frames, double pitch = 440.0)
{
    static std::map<std::string, std::unique_ptr<OggFile>> made;
    std::unique_ptr<OggFile>& slot = made[name];
    if (slot)
        return *slot;
    TempDir& folder = ogg_fixture::Folder();
    const std::string wav = folder.WriteFile(name + ".wav", ogg_fixture::ToneWav(channels, rate, frames, pitch)).string();
    const std::string ogg = (folder / (name + ".ogg")).string();
    const std::string raw = (folder / (name + ".raw")).string();
    const ProcessResult encoded = RunProcess("/usr/bin/oggenc", {"-Q", "-o", ogg, wav});
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    const ProcessResult decoded = RunProcess("/usr/bin/oggdec", {"-Q", "-R", "-b", "16", "-o", raw, ogg});
    EXPECT_EQ(decoded.exitCode, 0) << decoded.err;
    slot = std::make_unique<OggFile>();
    slot->path = ogg;
    slot->bytes = ReadWholeFile(ogg);
    const std::string samples = ReadWholeFile(raw);
    slot->pcm.resize(samples.size() / 2);
    if (!slot->pcm.empty())
        std::memcpy(slot->pcm.data(), samples.data(), slot->pcm.size() * 2);
    slot->channels = channels;
    slot->rate = rate;
    return *slot;
}

// A sound that plays the file's bytes from memory (compressed), or streams the file.
inline std::unique_ptr<cAudio_Sound> OggSound(const OggFile& file, bool streamed, float gain = 1.0f)
{
    auto sound = std::make_unique<cAudio_Sound>();
    sound->m_fileName = file.path;
    sound->m_gain = gain;
    sound->m_compressed = true;
    sound->m_streamed = streamed;
    if (streamed)
        sound->m_resolvedPath = file.path;
    sound->m_pOggData = reinterpret_cast<const uint8_t*>(file.bytes.data());
    sound->m_oggSize = static_cast<int32_t>(file.bytes.size());
    return sound;
}

// The index of the first sample that differs by more than the tolerance, or -1.
inline int64_t FirstMismatch(const int16_t* pGot, const int16_t* pWant, size_t count, int tolerance)
{
    for (size_t i = 0; i < count; ++i)
        if (std::abs(static_cast<int>(pGot[i]) - static_cast<int>(pWant[i])) > tolerance)
            return static_cast<int64_t>(i);
    return -1;
}
