#pragma once
// One media file playing in real time: a decode thread of its own reads the file, hands each
// video frame to the sink when its time comes and each stretch of sound a little ahead of it,
// keeps the presentation clock, and tells the sink what happened: started (after every start
// request), paused, end of presentation, error and closed. Times are in 100-ns units.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/video/Media_Decoder.h"

enum class MediaEvent { Started, Paused, EndOfPresentation, Error, Closed };

// Called on the session's thread, never with the session's lock held.
class MediaSink
{
public:
    virtual ~MediaSink() = default;
    // status is 0, or the negative error code of an Error.
    virtual void OnMediaEvent(MediaEvent event, int32_t status) = 0;
    // YUY2 rows of the stride the session was given.
    virtual void OnVideoFrame(const uint8_t* pData, int32_t size) = 0;
    // Interleaved 16-bit samples; the sound already handed over is to be dropped at a seek.
    virtual void OnAudio(const int16_t* pSamples, int32_t frames, int32_t channels, int32_t rate) = 0;
    virtual void OnAudioFlush() = 0;
};

struct MediaOpenOptions
{
    bool video = true;
    bool audio = true;
    // For a web address (microseconds): the open gives up after this long, and so does any read,
    // opening or playing, that waits this long for the server to send something.
    int64_t stallLimit = 10000000;
};

class MediaSession
{
public:
    // Opens and demuxes the file or web address (this blocks while it is read, for a web address
    // no longer than the stall limit); null and the negative error code on failure. Nothing plays
    // until Start.
    static std::unique_ptr<MediaSession> Open(const char* url, const MediaOpenOptions& options, int32_t* pError);
    ~MediaSession();
    MediaSession(const MediaSession&) = delete;
    MediaSession& operator=(const MediaSession&) = delete;

    const MediaInfo& Info() const { return m_info; }
    // Before the first Start: the YUY2 row stride and who hears of frames, sound and events.
    void SetVideoStride(int32_t stride);
    void SetSink(MediaSink* pSink);

    // Plays from position, or on from where the clock stands when there is none.
    void Start(std::optional<int64_t> position);
    void Pause();
    // Ends playing; Closed follows from the session's thread.
    void Close();
    // Closes and waits for the session's thread to end, after it has reported Closed. The sink's
    // handlers may still use the session until this returns.
    void Shutdown();
    // The presentation clock.
    int64_t Time() const;

private:
    MediaSession() = default;
    void ThreadMain();
    // Each returns false when the thread is to end.
    bool TakeRequests(std::unique_lock<std::mutex>& lock);
    void PlayStep(std::unique_lock<std::mutex>& lock);
    void DecodeAhead();
    // The waiting unit that is due first, or null.
    std::deque<MediaUnit>* NextDue();
    void Deliver(const MediaUnit& unit);
    void Post(MediaEvent event, int32_t status = 0);
    void ClockRun();
    void ClockStop(int64_t at);

    MediaDecoder m_decoder;
    MediaInfo m_info;
    MediaSink* m_pSink = nullptr;
    std::thread m_thread;

    // Guarded by m_lock: the requests and the clock.
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_startRequested = false;
    std::optional<int64_t> m_startPosition;
    bool m_pauseRequested = false;
    bool m_closeRequested = false;
    bool m_running = false;
    int64_t m_clockBase = 0;
    int64_t m_clockSince = 0; // monotonic 100-ns stamp at which the clock last ran from its base

    // The thread's own.
    // Decoded units waiting for their time, by kind, so that a file that lays its sound out
    // apart from its frames still plays both on time.
    std::deque<MediaUnit> m_videoAhead;
    std::deque<MediaUnit> m_audioAhead;
    bool m_ended = false;  // the file has given its last unit
    bool m_failed = false; // an error stopped the decoding
    int64_t m_lastTime = 0;
};
