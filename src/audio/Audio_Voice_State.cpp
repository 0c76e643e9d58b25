// What scripts ask of sounds and voices: whether they play, are paused or exist, their type, and
// track positions and lengths.
#include "audio/AL_Api.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Sound.h"
#include "audio/Audio_Voices.h"
#include "audio/Ogg_Audio.h"
#include "audio/Ogg_Channel.h"
#include "audio/Ogg_Decoder.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"

#include <cmath>

using namespace ZqOpenAL;

namespace {

// A source that has not started or has stopped answers false.
bool PlayingOrPaused(const CNoise* pVoice)
{
    const int32_t state = Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE);
    return state == AL_PLAYING || state == AL_PAUSED;
}

// The slot is range-checked before the table is read, so an id far past the end is simply not
// there.
bool Filled(const cOwningArrayDelete<cAudio_Sound*>& table, int32_t slot)
{
    return slot >= 0 && slot < table.Length() && table[slot] != nullptr;
}

// The length in seconds is worked out on the first call and kept in the record. A result that is
// not positive means unknown, and the next call tries again.
double SoundLength(cAudio_Sound* pSound)
{
    if (pSound->m_length > 0.0f)
        return pSound->m_length;
    if (Audio_IsOggSound(pSound)) {
        // A streamed sound needs its path before its file can be opened for the stream
        // information, which fills in the length.
        pSound->ResolveStreamPath();
        OggReadStreamInfo(pSound);
        return pSound->m_length;
    }
    if (pSound->m_mixerBuffer < 1)
        return pSound->m_length;
    int32_t size = 0, bits = 0, channels = 0, frequency = 0;
    alGetBufferi(pSound->m_mixerBuffer, AL_SIZE, &size);
    alGetBufferi(pSound->m_mixerBuffer, AL_BITS, &bits);
    alGetBufferi(pSound->m_mixerBuffer, AL_CHANNELS, &channels);
    alGetBufferi(pSound->m_mixerBuffer, AL_FREQUENCY, &frequency);
    // These values are divisors below: fewer than 8 bits would make bits / 8 zero, so such a
    // buffer gives -1 and nothing is stored.
    if (alGetError() != AL_NO_ERROR || channels <= 0 || bits < 8 || frequency <= 0)
        return -1.0;
    // A buffer of 176400 bytes with 2 channels of 16 bits holds 176400 / 2 / 2 = 44100 frames,
    // which at 44100 Hz is 1 second.
    const uint32_t frames = uint32_t(size) / uint32_t(channels) / uint32_t(bits / 8);
    pSound->m_length = float(double(frames) / frequency);
    return pSound->m_length;
}

// Where an Ogg voice's stream is: the blocks its channel has finished, the samples into the one
// playing, and where the stream was sought to.
double OggPosition(const CNoise* pVoice, cAudio_Sound* pSound)
{
    // A voice asked to stop hard reports the start, without waiting for the streamer to act on it.
    if (pVoice->m_hardStopRequested)
        return 0.0;
    // The rate turns samples into seconds below, so it is read from the stream first if nothing
    // has done so yet.
    if (pSound->m_sampleRate == 0) {
        pSound->ResolveStreamPath();
        OggReadStreamInfo(pSound);
    }
    const int32_t sampleOffset = Audio_VoiceSourceInt(pVoice, AL_SAMPLE_OFFSET);
    Audio_CheckError("Audio_GetTrackPos");
    const SOggChannel* pChannel = g_OggAudio.FindChannel(pVoice->m_sourceIndex, pVoice->m_group);
    if (pChannel == nullptr || pSound->m_sampleRate == 0)
        return 0.0;
    // Avoids a division by zero when the channel count is not known.
    const int32_t channels = pSound->m_channels > 0 ? pSound->m_channels : 1;
    const double processed = Audio_VoiceSourceInt(pVoice, AL_BUFFERS_PROCESSED);
    // The channel's thread moves these as it streams.
    OggHeld held(g_OggAudio.m_threads[pVoice->m_sourceIndex % kOggThreadCount].pLock);
    // Blocks the source has finished with are added to those the channel has already counted.
    const double buffersDone = double(pChannel->blocksPlayed) + processed;
    // A stereo block holds kOggBlockBytes / 4 frames. Nine blocks counted and one processed make
    // ten blocks' worth, an offset of 4410 at 44100 Hz adds 0.1 seconds, and a stream sought to 30
    // seconds adds 30.
    return (buffersDone * (kOggBlockBytes / (2 * channels)) + sampleOffset) / pSound->m_sampleRate +
           pChannel->seekTargetSeconds;
}

} // namespace

bool Audio_IsVoicePlaying(const CNoise* pVoice)
{
    if (pVoice == nullptr || !pVoice->m_active)
        return false;
    const cAudio_Sound* pSound = Audio_GetSound(pVoice->m_soundId);
    // An active Ogg voice counts as playing without a look at its source; other voices must have a
    // source that plays or is paused.
    return pSound != nullptr && (Audio_IsOggSound(pSound) || PlayingOrPaused(pVoice));
}

bool Audio_IsPlaying(int32_t id)
{
    if (Audio_IsOff())
        return false;
    if (id >= kSoundIdVoices)
        return Audio_IsVoicePlaying(Audio_FindVoice(id));
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        const CNoise* pVoice = g_AudioVoices[i];
        // Asked by sound id, a voice counting down to its stop no longer counts, so a sound can be
        // reported as ended while it still fades out.
        if (pVoice != nullptr && pVoice->m_soundId == id && pVoice->m_active && pVoice->m_stopCountdown == 0 &&
            (pVoice->m_oggVoice || PlayingOrPaused(pVoice)))
            return true;
    }
    return false;
}

bool Audio_IsPaused(int32_t id)
{
    if (Audio_IsOff())
        return false;
    if (id >= kSoundIdVoices)
        return Audio_VoiceSourceInt(Audio_FindVoice(id), AL_SOURCE_STATE) == AL_PAUSED;
    // One paused voice is enough, even while others of the same sound play. That voice also counts
    // for Audio_IsPlaying, which accepts paused sources.
    for (int32_t i = 0; i < g_AudioVoices.Length(); ++i) {
        const CNoise* pVoice = g_AudioVoices[i];
        if (pVoice != nullptr && pVoice->m_soundId == id && pVoice->m_active &&
            Audio_VoiceSourceInt(pVoice, AL_SOURCE_STATE) == AL_PAUSED)
            return true;
    }
    return false;
}

// The ranges are tested from the highest down, so each test needs just its lower bound: 300002 is
// stream slot 2 and 200005 is queue slot 5. A voice exists only as long as it is playing or
// paused.
bool Audio_Exists(int32_t id)
{
    if (g_AudioOff || id < 0)
        return false;
    if (id >= kSoundIdVoices)
        return Audio_IsVoicePlaying(Audio_FindVoice(id));
    if (id >= kSoundIdStreams)
        return Filled(g_AudioStreams, id - kSoundIdStreams);
    if (id >= kSoundIdQueues)
        return Filled(g_AudioQueues, id - kSoundIdQueues);
    if (id >= kSoundIdBufferSounds)
        return Filled(g_AudioBufferSounds, id - kSoundIdBufferSounds);
    return Filled(g_AudioAssets, id);
}

int32_t Audio_GetType(int32_t id)
{
    const cAudio_Sound* pSound = g_AudioOff ? nullptr : Audio_GetSound(id);
    if (pSound == nullptr)
        return -1;
    // Compressed sounds held in memory answer 0 like plain ones; just playing from a file makes
    // type 1.
    return pSound->m_streamed ? 1 : 0;
}

// A voice or queue id gives the position being heard, while any other sound id gives the offset
// stored by Audio_SetTrackPosition.
double Audio_GetTrackPos(int32_t id)
{
    const CNoise* pVoice = nullptr;
    if (id >= kSoundIdVoices) {
        pVoice = Audio_FindVoice(id);
    } else if (Audio_IsQueueId(id)) {
        pVoice = Audio_FindQueueVoice(id);
    } else if (id >= 0) {
        const cAudio_Sound* pSound = Audio_GetSound(id);
        return pSound != nullptr ? pSound->m_startOffset : 0.0;
    }
    cAudio_Sound* pSound = pVoice != nullptr ? Audio_GetSound(pVoice->m_soundId) : nullptr;
    if (pSound == nullptr)
        return 0.0;
    double position = 0.0;
    if (!Audio_IsOggSound(pSound)) {
        float seconds = 0.0f;
        alGetSourcef(Audio_VoiceSource(pVoice), AL_SEC_OFFSET, &seconds);
        position = seconds;
    } else {
        position = OggPosition(pVoice, pSound);
    }
    const double length = SoundLength(pSound);
    // A position can run past the length because it adds up what was streamed. At 25 seconds in a
    // 10-second sound a looping voice answers 5 and any other answers 10. An unknown length leaves
    // the position as it is.
    if (length > 0.0 && position > length)
        return pVoice->m_loop ? std::fmod(position, length) : length;
    return position;
}

void Audio_SetTrackPosition(int32_t id, double seconds)
{
    // The negated test turns NaN into 0 along with negative times.
    if (!(seconds > 0.0))
        seconds = 0.0;
    if (id >= kSoundIdVoices) {
        CNoise* pVoice = Audio_FindVoice(id);
        if (pVoice == nullptr)
            return;
        if (Audio_IsOggSound(Audio_GetSound(pVoice->m_soundId))) {
            // An Ogg voice's position belongs to its channel, so the streamer does the seek; the
            // mixer's own offset is set just for voices played from a buffer.
            g_OggAudio.Seek(pVoice->m_sourceIndex, float(seconds));
        } else if (Audio_IsVoicePlaying(pVoice)) {
            alSourcef(Audio_VoiceSource(pVoice), AL_SEC_OFFSET, float(seconds));
            Audio_CheckError("Set track position failed");
        }
        return;
    }
    if (Audio_IsQueueId(id)) {
        g_pDebugConsole->Printf("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    cAudio_Sound* pSound = id >= 0 ? Audio_GetSound(id) : nullptr;
    // The offset must lie before the end. An unknown length is -1, which no time is below, so
    // nothing is stored then, not even 0.
    if (pSound != nullptr && seconds < Audio_GetSoundLength(id))
        pSound->m_startOffset = float(seconds);
}

double Audio_GetSoundLength(int32_t id)
{
    if (Audio_IsOff())
        return -1.0;
    if (id >= kSoundIdVoices) {
        const CNoise* pVoice = Audio_FindVoice(id);
        // A voice is as long as the sound it plays, so its id is swapped for the sound's.
        id = pVoice != nullptr ? pVoice->m_soundId : -1;
    }
    cAudio_Sound* pSound = Audio_GetSound(id);
    return pSound != nullptr ? SoundLength(pSound) : -1.0;
}
