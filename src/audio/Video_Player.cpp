// The video player over a media session: the session's thread reports its events to Invoke and
// hands frames to the grabber and sound to the player's own mixer source; the main thread's tick
// applies volume changes and closes the session in steps (states 6, 7, 8, 9).
#include "audio/Video_Player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "audio/Media_Audio_Stream.h"
#include "audio/Video_Frame.h"
#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "data/DS_Native.h"
#include "game/Run_Loop.h"

namespace {

constexpr int32_t kVideoEventSubtype = 70;
constexpr int64_t kUnitsPerMillisecond = 10000;

enum PlayerState : int32_t {
    kOpened = 1,
    kPlaying = 2,
    kPaused = 5,
    kEnded = 6,
    kClosing = 7,
    kClosed = 8,
    kShutDown = 9,
};

void PostVideoEvent(const char* type)
{
    if (g_pPostAsyncEvent == nullptr)
        return;
    g_pPostAsyncEvent(DsMap_CreateFromPairs(1, "type", 0.0, type, nullptr), kVideoEventSubtype);
}

class VideoPlayer final : public MediaSoundSink
{
public:
    // Answers 0 or the error that ended the open.
    int32_t OpenMedia(const char* path);
    void Invoke(MediaEvent event, int32_t status);
    void Tick();
    // Releases the session, its sound and the grabber.
    void Release();

    void OnMediaEvent(MediaEvent event, int32_t status) override { Invoke(event, status); }
    void OnVideoFrame(const uint8_t* pData, int32_t size) override
    {
        if (grabber)
            grabber->OnProcessSample(pData, size, width, height, stride);
    }

    std::unique_ptr<MediaSession> session;
    std::atomic<int32_t> state = 0;
    int64_t duration = 0;
    std::atomic<bool> looping = false;
    double appliedVolume = -1.0;
    double requestedVolume = 1.0;
    int32_t height = 720;
    int32_t width = 1280;
    int32_t stride = 0;
    std::unique_ptr<SampleGrabberCallback> grabber;
    std::atomic<int32_t> lastStatus = 0;
};

VideoPlayer* g_pVideoPlayer = nullptr;

int32_t VideoPlayer::OpenMedia(const char* path)
{
    if (!grabber)
        grabber = std::make_unique<SampleGrabberCallback>();
    int32_t error = 0;
    session = MediaSession::Open(path, MediaOpenOptions{true, !g_AudioOff}, &error);
    if (!session)
        return error;
    const MediaInfo& info = session->Info();
    duration = info.duration;
    if (info.hasVideo) {
        height = info.height;
        width = info.width;
        // An H.264 video's rows are laid out padded to a multiple of 16 pixels, as its decoders
        // deliver them.
        const int32_t rowPixels = info.h264 ? (width + 15) / 16 * 16 : width;
        stride = 2 * rowPixels;
        session->SetVideoStride(stride);
    }
    if (info.hasAudio && !g_AudioOff)
        sound = std::make_unique<MediaAudioStream>();
    // The state comes first: the session may report that it started before Start returns.
    state = kOpened;
    session->SetSink(this);
    session->Start(std::nullopt);
    return 0;
}

void VideoPlayer::Invoke(MediaEvent event, int32_t status)
{
    lastStatus = status;
    FollowSession(event);
    switch (event) {
    case MediaEvent::Started:
        state = kPlaying;
        PostVideoEvent("video_start");
        break;
    case MediaEvent::Paused: state = kPaused; break;
    case MediaEvent::Closed: state = kClosed; break;
    case MediaEvent::EndOfPresentation:
        if (looping)
            session->Start(0);
        else
            state = kEnded;
        break;
    // An error ends the video; the session still reports its closing, so the player can be
    // closed and opened again.
    case MediaEvent::Error: state = kEnded; break;
    }
}

void VideoPlayer::Tick()
{
    if (requestedVolume != appliedVolume && session && sound && sound->HasSource()) {
        appliedVolume = requestedVolume;
        sound->SetGain(static_cast<float>(requestedVolume));
    }
    // The state is read once: a session asked to close here may report its closing before the
    // tick ends, and releasing it in the same tick would take the frame away before the game
    // has drawn the last one; a later tick releases it.
    const int32_t seen = state;
    if (seen == kEnded && session) {
        state = kClosing;
        session->Close();
    } else if (seen == kClosed) {
        state = kShutDown;
        Release();
        PostVideoEvent("video_end");
    }
}

void VideoPlayer::Release()
{
    // The session's thread may restart a looping video until it has ended.
    if (session)
        session->Shutdown();
    session.reset();
    sound.reset();
    grabber.reset();
}

// The sound's source and gain, when the session has made it.
MediaAudioStream* PlayingSound()
{
    if (g_pVideoPlayer == nullptr || !g_pVideoPlayer->session || !g_pVideoPlayer->sound ||
        !g_pVideoPlayer->sound->HasSource())
        return nullptr;
    return g_pVideoPlayer->sound.get();
}

MediaSession* Session()
{
    return g_pVideoPlayer != nullptr ? g_pVideoPlayer->session.get() : nullptr;
}

} // namespace

void VideoOpen(const char* path)
{
    if (g_pVideoPlayer != nullptr && g_pVideoPlayer->state != kShutDown) {
        g_pDebugConsole->Printf("Please close video player before attempting to play a new one\n");
        return;
    }
    if (g_pVideoPlayer == nullptr)
        g_pVideoPlayer = new VideoPlayer();
    g_pVideoPlayer->appliedVolume = -1.0;
    g_pVideoPlayer->requestedVolume = 1.0;
    if (g_pVideoPlayer->OpenMedia(path) != 0) {
        g_pVideoPlayer->Release();
        delete g_pVideoPlayer;
        g_pVideoPlayer = nullptr;
        g_pDebugConsole->Printf("Video player being freed\n");
    }
}

void VideoTick()
{
    if (g_pVideoPlayer != nullptr)
        g_pVideoPlayer->Tick();
}

void Video_Shutdown()
{
    if (g_pVideoPlayer == nullptr || !g_pVideoPlayer->session)
        return;
    g_pVideoPlayer->Release();
    g_pVideoPlayer->state = kShutDown;
}

int32_t VideoIsClosed()
{
    return g_pVideoPlayer != nullptr && g_pVideoPlayer->state != kShutDown ? 0 : -1;
}

int32_t VideoGetWidth()
{
    return g_pVideoPlayer != nullptr ? g_pVideoPlayer->width : 0;
}

int32_t VideoGetHeight()
{
    return g_pVideoPlayer != nullptr ? g_pVideoPlayer->height : 0;
}

bool VideoDrawFrame(uint8_t* destination, int32_t width, int32_t height)
{
    if (g_pVideoPlayer == nullptr || !g_pVideoPlayer->grabber)
        return false;
    g_pVideoPlayer->grabber->CopyFrame(destination, int64_t{width} * height * 4);
    return true;
}

void VideoSeek(double milliseconds)
{
    MediaSession* pSession = Session();
    if (pSession == nullptr)
        return;
    // A position before the start, or none at all, is the start.
    const double units = std::isnan(milliseconds) ? 0.0 : milliseconds * kUnitsPerMillisecond;
    pSession->Start(static_cast<int64_t>(std::clamp(units, 0.0, 9.0e18)));
}

void VideoSetVolume(double volume)
{
    if (g_pVideoPlayer == nullptr || volume == g_pVideoPlayer->appliedVolume)
        return;
    g_pVideoPlayer->requestedVolume = volume;
    if (MediaAudioStream* pSound = PlayingSound()) {
        g_pVideoPlayer->appliedVolume = volume;
        pSound->SetGain(static_cast<float>(volume));
    }
}

double VideoGetVolume()
{
    MediaAudioStream* pSound = PlayingSound();
    return pSound != nullptr ? pSound->Gain() : 1.0;
}

int32_t VideoGetStatus()
{
    if (g_pVideoPlayer == nullptr)
        return 0;
    switch (g_pVideoPlayer->state) {
    case kOpened: return 1;
    case kPlaying: return 2;
    case kPaused: return 3;
    default: return 0;
    }
}

double VideoGetDuration()
{
    return g_pVideoPlayer != nullptr ? static_cast<double>(g_pVideoPlayer->duration / kUnitsPerMillisecond) : 0.0;
}

double VideoGetPosition()
{
    MediaSession* pSession = Session();
    return pSession != nullptr ? static_cast<double>(pSession->Time() / kUnitsPerMillisecond) : 0.0;
}

void VideoEnableLoop(double value)
{
    if (g_pVideoPlayer != nullptr)
        g_pVideoPlayer->looping = value > 0.5;
}

int32_t VideoIsLooping()
{
    return g_pVideoPlayer != nullptr && g_pVideoPlayer->looping ? 1 : 0;
}

int32_t VideoGetFormat()
{
    return 0;
}

void VideoPause()
{
    if (MediaSession* pSession = Session())
        pSession->Pause();
}

void VideoResume()
{
    if (MediaSession* pSession = Session())
        pSession->Start(std::nullopt);
}

void VideoClose()
{
    // A session that is closing or has closed reports nothing more: asked again, it would leave
    // the player waiting for ever.
    if (Session() != nullptr && g_pVideoPlayer->state != kClosing && g_pVideoPlayer->state != kClosed)
        g_pVideoPlayer->state = kEnded;
}
