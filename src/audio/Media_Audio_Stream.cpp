// The media sound source: buffers are reused once the source has played them, and the source is
// started again when it ran dry while the session plays.
#include "audio/Media_Audio_Stream.h"

#include <cstring>

#include "audio/AL_Api.h"
#include "core/Memory_Manager.h"

using namespace ZqOpenAL;

namespace {

// Plays pushed 16-bit samples through one mixer source, created by the first valid Push. Buffers
// circulate: Push queues them, TakeBuffer or Flush takes them back through m_free, and m_buffers
// lists every one created for the destructor. m_playing remembers what the session wants, even
// before a source exists. The public methods take m_lock, since samples and control calls may come
// from different threads.
int32_t SourceInt(int32_t source, int32_t parameter)
{
    int32_t value = 0;
    alGetSourcei(source, parameter, &value);
    return value;
}

} // namespace

MediaAudioStream::~MediaAudioStream()
{
    if (m_source == 0)
        return;
    alSourceStop(m_source);
    // Detaching empties the queue; OpenAL refuses to delete a buffer that is still attached to a
    // source.
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    alDeleteBuffers(static_cast<int32_t>(m_buffers.size()), m_buffers.data());
}

// Expects the caller to hold m_lock and a source to exist; returns 0 when no buffer can be had.
int32_t MediaAudioStream::TakeBuffer()
{
    for (int32_t processed = SourceInt(m_source, AL_BUFFERS_PROCESSED); processed > 0; --processed) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        if (buffer != 0)
            m_free.push_back(buffer);
    }
    if (!m_free.empty()) {
        const int32_t buffer = m_free.back();
        m_free.pop_back();
        return buffer;
    }
    // Reached when nothing is free to reuse, so the pool grows no further than the playback
    // backlog requires.
    int32_t buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer != 0)
        m_buffers.push_back(buffer);
    return buffer;
}

void MediaAudioStream::Push(const int16_t* pSamples, int32_t frames, int32_t channels, int32_t rate)
{
    if (pSamples == nullptr || frames < 1 || (channels != 1 && channels != 2) || rate < 1)
        return;
    std::lock_guard held(m_lock);
    if (m_source == 0) {
        alGenSources(1, &m_source);
        if (m_source == 0)
            return;
        alSourcei(m_source, AL_DISTANCE_MODEL, 0);
        alSourcei(m_source, AL_SOURCE_DIRECT, 1);
        // Applies a gain that SetGain stored before there was a source.
        alSourcef(m_source, AL_GAIN, m_gain);
    }
    const int32_t buffer = TakeBuffer();
    if (buffer == 0)
        return;
    // The mixer plays from the buffer's own bytes, which it frees when they are replaced.
    const int32_t size = frames * channels * 2;
    // At two bytes a sample, 480 stereo frames need 480 * 2 * 2 = 1920 bytes.
    void* pCopy = MM_ALLOC(static_cast<size_t>(size), false);
    std::memcpy(pCopy, pSamples, static_cast<size_t>(size));
    alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pCopy, size, rate);
    alBufferSetOwned(buffer);
    alSourceQueueBuffers(m_source, 1, &buffer);
    // A source that runs out of buffers stops by itself. While the session is paused m_playing is
    // false, so new samples just queue.
    if (m_playing && SourceInt(m_source, AL_SOURCE_STATE) != AL_PLAYING)
        alSourcePlay(m_source);
}

void MediaAudioStream::Flush()
{
    std::lock_guard held(m_lock);
    if (m_source == 0)
        return;
    // Stopping marks the queued buffers as processed, which OpenAL requires before they can be
    // unqueued. m_playing is kept, so the next Push starts the source again.
    alSourceStop(m_source);
    for (int32_t queued = SourceInt(m_source, AL_BUFFERS_QUEUED); queued > 0; --queued) {
        int32_t buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        if (buffer != 0)
            m_free.push_back(buffer);
    }
}

void MediaAudioStream::Play()
{
    std::lock_guard held(m_lock);
    // Recorded even with nothing queued; a later Push then starts the source.
    m_playing = true;
    if (m_source != 0 && SourceInt(m_source, AL_BUFFERS_QUEUED) > 0)
        alSourcePlay(m_source);
}

void MediaAudioStream::Pause()
{
    std::lock_guard held(m_lock);
    m_playing = false;
    if (m_source != 0)
        alSourcePause(m_source);
}

bool MediaAudioStream::HasSource()
{
    std::lock_guard held(m_lock);
    return m_source != 0;
}

void MediaAudioStream::SetGain(float gain)
{
    std::lock_guard held(m_lock);
    m_gain = gain;
    if (m_source != 0)
        alSourcef(m_source, AL_GAIN, gain);
}

float MediaAudioStream::Gain()
{
    std::lock_guard held(m_lock);
    return m_gain;
}

void MediaSoundSink::OnAudio(const int16_t* pSamples, int32_t frames, int32_t channels, int32_t rate)
{
    // Without a mixer source object, as with audio disabled, the samples are dropped.
    if (sound)
        sound->Push(pSamples, frames, channels, rate);
}

void MediaSoundSink::OnAudioFlush()
{
    if (sound)
        sound->Flush();
}

void MediaSoundSink::FollowSession(MediaEvent event)
{
    if (!sound)
        return;
    // Other events leave the source alone, so samples still queued at the end of a presentation
    // play out.
    if (event == MediaEvent::Started)
        sound->Play();
    else if (event == MediaEvent::Paused)
        sound->Pause();
}
