// Whole Ogg sounds: decoding one into a mixer buffer, and reading a stream's format and length.
#include <cstdint>
#include <filesystem>
#include <limits>

#include "audio/AL_Api.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Decoder.h"
#include "core/Console.h"
#include "core/Memory_Manager.h"
#include "data/Save_Area.h"

using namespace ZqOpenAL;

namespace {

// The largest block a mixer buffer can describe.
constexpr int64_t kLargestBuffer = std::numeric_limits<int32_t>::max();

// Reads until the block is full or the stream ends; the bytes read.
int64_t ReadWhole(OggVorbis_File* pDecoder, uint8_t* pData, int64_t size)
{
    int64_t got = 0;
    // One ov_read commonly returns far less than asked for, so the block is filled in many steps.
    while (got < size) {
        const int64_t left = size - got;
        // The decoder takes its length as an int, so a single request is capped at 1 MiB.
        const int chunk = left < (1 << 20) ? static_cast<int>(left) : (1 << 20);
        int section = 0;
        const long n = ov_read(pDecoder, reinterpret_cast<char*>(pData + got), chunk, &section);
        // Zero is the end of the stream and a negative value an error; both keep the bytes read so
        // far.
        if (n <= 0) {
            if (n < 0)
                g_pDebugConsole->Printf("ov_read error: %d\n", static_cast<int>(n));
            break;
        }
        got += n;
    }
    return got;
}

} // namespace

uint32_t DecompressOgg(cAudio_Sound* pSound)
{
    if (pSound == nullptr)
        return 0;
    const char* pName = pSound->m_fileName.c_str();
    g_pDebugConsole->Printf("Decoding ogg %s ...\n", pName);
    OggVorbis_File decoder;
    SOggMemory memory;
    const int error = Ogg_OpenMemory(&decoder, &memory, pSound->m_pOggData, pSound->m_oggSize);
    if (error != 0) {
        g_pDebugConsole->Printf("Error %d opening ogg stream for %s\n", error, pName);
        return 0;
    }
    const vorbis_info* pInfo = ov_info(&decoder, -1);
    const int32_t channels = pInfo != nullptr ? pInfo->channels : 1;
    const int32_t rate = pInfo != nullptr ? static_cast<int32_t>(pInfo->rate) : 0;
    const int64_t total = ov_pcm_total(&decoder, -1);
    // Samples are 16 bits, so a frame takes 2 bytes in mono and 4 in stereo. The check below
    // divides the limit instead of multiplying the total, which cannot overflow: in stereo it
    // admits up to 536870911 frames.
    const int64_t frameBytes = channels == 1 ? 2 : 4;
    // A total the decoder cannot give, or one no buffer can hold, is refused like a failed block.
    const int64_t size = total > 0 && total <= kLargestBuffer / frameBytes ? total * frameBytes : 0;
    uint8_t* pData = size > 0 ? static_cast<uint8_t*>(MM_ALLOC(static_cast<size_t>(size), false)) : nullptr;
    if (pData == nullptr) {
        g_pDebugConsole->Printf("ERROR: failed to allocate buffer of %lld bytes for sound %s\n",
                                static_cast<long long>(total > 0 ? total * frameBytes : total), pName);
        // After a successful open, each way out has to clear the decoder.
        ov_clear(&decoder);
        return 0;
    }
    const int64_t got = ReadWhole(&decoder, pData, size);
    // A short result is reported but still used: the mixer is given the bytes actually read, so
    // the unfilled tail of the block is not played.
    if (got != size)
        g_pDebugConsole->Printf("Ogg unexpected decompressed size: %d (expected: %d)\n", static_cast<int>(got),
                                static_cast<int>(size));
    ov_clear(&decoder);
    // Starts at 0 so that a failed generation can be told from a real id below.
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, Ogg_MixerFormat(channels), pData, static_cast<int32_t>(got), rate);
    if (Audio_CheckError("DecompressOgg: alBufferData") != 0 || buffer == 0) {
        // The buffer holds nothing that could be handed to it: the block is not kept.
        if (buffer != 0)
            alDeleteBuffers(1, &buffer);
        // No buffer took the block over, so it is released here; on success it stays allocated
        // behind the returned buffer.
        MM_FREE(pData);
        return 0;
    }
    return static_cast<uint32_t>(buffer);
}

void OggReadStreamInfo(cAudio_Sound* pSound)
{
    if (pSound == nullptr)
        return;
    OggVorbis_File decoder;
    if (pSound->m_streamed) {
        // A failure here or in either open returns before the length, rate and channel count are
        // written, so the sound keeps the values it had.
        if (!pSound->ResolveStreamPath()) {
            g_pDebugConsole->Printf("can't find file for %s at %s\n", pSound->m_fileName.c_str(),
                                    ResolveReadPath(pSound->m_fileName).c_str());
            return;
        }
        if (!Ogg_OpenFile(&decoder, pSound->m_resolvedPath.c_str(), nullptr))
            return;
    } else {
        SOggMemory memory;
        if (Ogg_OpenMemory(&decoder, &memory, pSound->m_pOggData, pSound->m_oggSize) != 0)
            return;
    }
    const vorbis_info* pInfo = ov_info(&decoder, -1);
    const int64_t total = ov_pcm_total(&decoder, -1);
    const int32_t rate = pInfo != nullptr ? static_cast<int32_t>(pInfo->rate) : 0;
    // In seconds: 441000 frames at 44100 give 10. An unknown total or rate gives 0, which also
    // avoids dividing by zero.
    pSound->m_length = total > 0 && rate > 0 ? static_cast<float>(static_cast<double>(total) / rate) : 0.0f;
    pSound->m_sampleRate = rate;
    pSound->m_channels = pInfo != nullptr ? pInfo->channels : 1;
    // For a streamed sound this closes the file as well.
    ov_clear(&decoder);
}
