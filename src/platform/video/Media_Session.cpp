// The session's decode thread and its presentation clock.
#include "platform/video/Media_Session.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <pthread.h>

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
// Sound goes to the mixer this far ahead of its time, so that the mixer has sound queued while
// the thread sleeps.
constexpr int64_t kAudioLead = kUnitsPerSecond / 5;
// How far the thread decodes ahead looking for a unit of the other kind: a few frames, which can
// be large, and plenty of short stretches of sound.
constexpr size_t kVideoAhead = 8;
constexpr size_t kAudioAhead = 256;
constexpr int64_t kLatestPosition = INT64_MAX / 2;
// The longest the thread sleeps before it looks at the clock and the requests again.
constexpr int64_t kLongestWait = kUnitsPerSecond / 100;

// The steady clock does not jump when the system time is changed, which would otherwise make the
// presentation leap or stall.
int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
               .count() /
           100;
}

// 4800 sound frames at 48000 starting at 10000000 end at 11000000. A video frame carries no
// length, so its own time is its end.
int64_t UnitEnd(const MediaUnit& unit)
{
    return unit.kind == MediaUnit::Kind::Audio && unit.rate > 0
               ? unit.time + int64_t{unit.frames} * kUnitsPerSecond / unit.rate
               : unit.time;
}

} // namespace

std::unique_ptr<MediaSession> MediaSession::Open(const char* url, const MediaOpenOptions& options, int32_t* pError)
{
    // The constructor is private, which std::make_unique cannot reach. On a failed open the
    // session is destroyed again, with no thread to wait for.
    std::unique_ptr<MediaSession> pSession(new MediaSession());
    const int32_t error =
        url != nullptr ? pSession->m_decoder.Open(url, options.video, options.audio, options.stallLimit) : -1;
    if (pError != nullptr)
        *pError = error;
    if (error < 0)
        return nullptr;
    // Copied before the thread exists and not written afterwards, so any thread may read Info
    // without the lock.
    pSession->m_info = pSession->m_decoder.Info();
    return pSession;
}

MediaSession::~MediaSession()
{
    Shutdown();
}

// Can be called more than once, as the destructor does after an explicit call. It must not be
// called from a sink handler: those run on the session's thread, which cannot join itself.
void MediaSession::Shutdown()
{
    Close();
    if (m_thread.joinable())
        m_thread.join();
}

void MediaSession::SetVideoStride(int32_t stride)
{
    m_decoder.SetVideoStride(stride);
}

// Starts the thread, so it works once; a null sink or a second call is ignored. The pointer is
// stored first because the thread reads it without the lock, and the sink has to outlive the
// thread.
void MediaSession::SetSink(MediaSink* pSink)
{
    if (m_thread.joinable() || pSink == nullptr)
        return;
    m_pSink = pSink;
    m_thread = std::thread([this] { ThreadMain(); });
    // Linux takes names of at most 15 characters and refuses longer ones.
    pthread_setname_np(m_thread.native_handle(), "Media session");
}

// Leaves a request for the thread. A second start before the thread has looked replaces the first,
// and then Started is reported once.
void MediaSession::Start(std::optional<int64_t> position)
{
    std::lock_guard held(m_lock);
    m_startRequested = true;
    // Far beyond any end, and leaves the clock room to run on.
    if (position)
        position = std::clamp<int64_t>(*position, 0, kLatestPosition);
    m_startPosition = position;
    m_wake.notify_all();
}

void MediaSession::Pause()
{
    std::lock_guard held(m_lock);
    m_pauseRequested = true;
    m_wake.notify_all();
}

void MediaSession::Close()
{
    // Comes before the lock and the flag, so a read that is stuck on the network gives up. The
    // decoder's abort flag is never cleared: a closed session cannot play again.
    m_decoder.Abort();
    std::lock_guard held(m_lock);
    m_closeRequested = true;
    m_wake.notify_all();
}

// With a base of 50000000 and two seconds of running, this gives 70000000. It takes the lock
// itself, so code that already holds it writes the sum out instead of calling this.
int64_t MediaSession::Time() const
{
    std::lock_guard held(m_lock);
    return m_running ? m_clockBase + (Now() - m_clockSince) : m_clockBase;
}

// Needs m_lock held. A clock that already runs is left alone, since a new stamp would lose the
// time run since the old one.
void MediaSession::ClockRun()
{
    if (!m_running) {
        m_clockSince = Now();
        m_running = true;
    }
}

void MediaSession::ClockStop(int64_t at)
{
    m_clockBase = at;
    m_running = false;
}

void MediaSession::Post(MediaEvent event, int32_t status)
{
    m_pSink->OnMediaEvent(event, status);
}

// The lock is held except while waiting, decoding, seeking or calling the sink. Requests are
// looked at between any two play steps.
void MediaSession::ThreadMain()
{
    std::unique_lock lock(m_lock);
    while (TakeRequests(lock)) {
        if (m_running)
            PlayStep(lock);
        else
            m_wake.wait(lock, [this] { return m_startRequested || m_pauseRequested || m_closeRequested; });
    }
    lock.unlock();
    Post(MediaEvent::Closed);
}

// Enters and leaves with the lock held, but lets go of it in between. A start is handled before a
// pause, so with both pending the session ends up paused.
bool MediaSession::TakeRequests(std::unique_lock<std::mutex>& lock)
{
    if (m_closeRequested)
        return false;
    if (m_startRequested) {
        m_startRequested = false;
        const std::optional<int64_t> position = m_startPosition;
        if (position) {
            // The clock stands at the new position during the seek, so a slow one uses up no
            // playing time.
            ClockStop(*position);
            lock.unlock();
            // A stream that cannot go back would otherwise end again at once, for ever when it loops.
            m_failed = !m_decoder.Seek(*position);
            m_videoAhead.clear();
            m_audioAhead.clear();
            m_ended = false;
            m_pSink->OnAudioFlush();
            lock.lock();
        }
        ClockRun();
        lock.unlock();
        Post(MediaEvent::Started);
        lock.lock();
    }
    if (m_pauseRequested) {
        m_pauseRequested = false;
        if (m_running)
            ClockStop(m_clockBase + (Now() - m_clockSince));
        lock.unlock();
        Post(MediaEvent::Paused);
        lock.lock();
    }
    // Read again, as Close may have been called while the lock was released.
    return !m_closeRequested;
}

// Does one thing per call: reports a failure, delivers one unit, ends the presentation or sleeps
// briefly. It returns with the lock held.
void MediaSession::PlayStep(std::unique_lock<std::mutex>& lock)
{
    lock.unlock();
    DecodeAhead();
    const int64_t now = Time();
    int64_t wait = kLongestWait;
    if (m_failed) {
        lock.lock();
        // Abort makes a blocked read fail, so a failure during a close is the expected result and
        // is not reported as an Error.
        const bool closing = m_closeRequested;
        ClockStop(m_running ? m_clockBase + (Now() - m_clockSince) : m_clockBase);
        lock.unlock();
        if (!closing)
            Post(MediaEvent::Error, m_decoder.LastError());
        lock.lock();
        return;
    }
    if (std::deque<MediaUnit>* pAhead = NextDue()) {
        const MediaUnit& unit = pAhead->front();
        // Sound stamped 30000000 is due at 28000000, a fifth of a second early; a video frame is
        // due at its own time.
        const int64_t due = unit.time - (unit.kind == MediaUnit::Kind::Audio ? kAudioLead : 0);
        if (now >= due) {
            Deliver(unit);
            m_lastTime = std::max(m_lastTime, UnitEnd(unit));
            pAhead->pop_front();
            lock.lock();
            return;
        }
        wait = due - now;
    } else if (m_ended) {
        // The stated duration may be missing or shorter than the content, so the later of the two
        // ends the presentation.
        const int64_t end = std::max(m_info.duration, m_lastTime);
        if (now >= end) {
            lock.lock();
            ClockStop(end);
            lock.unlock();
            Post(MediaEvent::EndOfPresentation);
            lock.lock();
            return;
        }
        wait = end - now;
    }
    lock.lock();
    // From 100-ns units to microseconds: the longest wait of 100000 becomes 10000, or 10 ms. A
    // request ends the wait early.
    m_wake.wait_for(lock, std::chrono::microseconds(std::clamp<int64_t>(wait, 0, kLongestWait) / 10),
                    [this] { return m_startRequested || m_pauseRequested || m_closeRequested; });
}

// The sink gets pointers into the unit, which PlayStep removes right afterwards, so it has to copy
// what it wants to keep.
void MediaSession::Deliver(const MediaUnit& unit)
{
    if (unit.kind == MediaUnit::Kind::Video)
        m_pSink->OnVideoFrame(unit.bytes.data(), static_cast<int32_t>(unit.bytes.size()));
    else
        m_pSink->OnAudio(reinterpret_cast<const int16_t*>(unit.bytes.data()), unit.frames, unit.channels, unit.rate);
}

// Decodes until each kind the file has is waiting, so that NextDue can compare them. If eight
// frames come before any sound, it stops there and the video plays on alone. Reading may block, so
// it runs without the lock.
void MediaSession::DecodeAhead()
{
    const bool wantVideo = m_info.hasVideo, wantAudio = m_info.hasAudio;
    while (!m_ended && !m_failed && m_videoAhead.size() < kVideoAhead && m_audioAhead.size() < kAudioAhead &&
           ((wantVideo && m_videoAhead.empty()) || (wantAudio && m_audioAhead.empty()))) {
        MediaUnit unit;
        switch (m_decoder.Next(&unit)) {
        case MediaDecoder::Step::Unit:
            (unit.kind == MediaUnit::Kind::Video ? m_videoAhead : m_audioAhead).push_back(std::move(unit));
            break;
        case MediaDecoder::Step::End: m_ended = true; break;
        case MediaDecoder::Step::Error: m_failed = true; break;
        }
    }
}

// Compares due times, not stamps: sound at 11000000 is due at 9000000 and goes before a frame at
// 10000000. On a tie the frame goes first.
std::deque<MediaUnit>* MediaSession::NextDue()
{
    if (m_videoAhead.empty())
        return m_audioAhead.empty() ? nullptr : &m_audioAhead;
    if (m_audioAhead.empty())
        return &m_videoAhead;
    return m_audioAhead.front().time - kAudioLead < m_videoAhead.front().time ? &m_audioAhead : &m_videoAhead;
}
