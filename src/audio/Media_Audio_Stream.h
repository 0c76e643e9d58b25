#pragma once
// A mixer source of its own, outside the voice pool, that plays the sound a media session hands
// over. The source is made when the first sound arrives; the session's thread feeds it and the
// main thread sets its gain, each under the stream's lock.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/video/Media_Session.h"

class MediaAudioStream
{
public:
    MediaAudioStream() = default;
    ~MediaAudioStream();
    MediaAudioStream(const MediaAudioStream&) = delete;
    MediaAudioStream& operator=(const MediaAudioStream&) = delete;

    // Queues interleaved 16-bit samples (1 or 2 channels); they play while the stream plays.
    void Push(const int16_t* pSamples, int32_t frames, int32_t channels, int32_t rate);
    // Drops everything queued.
    void Flush();
    void Play();
    void Pause();
    // Whether the source exists yet.
    bool HasSource();
    // The gain is kept for a source not made yet.
    void SetGain(float gain);
    float Gain();

private:
    int32_t TakeBuffer();

    std::mutex m_lock;
    int32_t m_source = 0;
    std::vector<int32_t> m_buffers; // every buffer made for the source
    std::vector<int32_t> m_free;    // those not queued
    bool m_playing = false;
    float m_gain = 1.0f;
};

// A session's listener whose sound goes to a stream of its own (none while audio is off), which
// plays while the session does.
class MediaSoundSink : public MediaSink
{
public:
    void OnAudio(const int16_t* pSamples, int32_t frames, int32_t channels, int32_t rate) override;
    void OnAudioFlush() override;

    std::unique_ptr<MediaAudioStream> sound;

protected:
    // The stream plays after a start and pauses with the session.
    void FollowSession(MediaEvent event);
};
