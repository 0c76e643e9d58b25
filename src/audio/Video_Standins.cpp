// The video player until video playback is built. It decodes nothing: an opened video shows
// only the frames handed to it, closes at once when asked, and has no sound, duration or clock.
#include "audio/Video_Player.h"

#include "core/Console.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum class StandinState { None, Opened, Playing, Paused, Closed };

struct StandinPlayer
{
    StandinState state = StandinState::None;
    int32_t width = 1280, height = 720;
    bool looping = false;
    std::vector<uint8_t> frame;
};

StandinPlayer s_player;

bool IsOpen()
{
    return s_player.state != StandinState::None && s_player.state != StandinState::Closed;
}

} // namespace

// STAND-IN: opening; the path is not read.
void VideoOpen(const char*)
{
    if (IsOpen()) {
        g_pDebugConsole->Printf("Please close video player before attempting to play a new one\n");
        return;
    }
    s_player.state = StandinState::Opened;
    s_player.width = 1280;
    s_player.height = 720;
    s_player.frame.clear();
}

// STAND-IN: the player's state, size and frame.
int32_t VideoIsClosed() { return IsOpen() ? 0 : -1; }
int32_t VideoGetWidth() { return s_player.state == StandinState::None ? 0 : s_player.width; }
int32_t VideoGetHeight() { return s_player.state == StandinState::None ? 0 : s_player.height; }
bool VideoDrawFrame(uint8_t* destination, int32_t width, int32_t height)
{
    if (s_player.frame.empty() || width < 1 || height < 1)
        return false;
    const size_t bytes = std::min(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, s_player.frame.size());
    std::memcpy(destination, s_player.frame.data(), bytes);
    return true;
}

// STAND-IN: without sound, a clock or a duration there is nothing to seek, set or read.
void VideoSeek(double) {}
void VideoSetVolume(double) {}
double VideoGetVolume() { return 1.0; }
double VideoGetDuration() { return 0.0; }
double VideoGetPosition() { return 0.0; }
int32_t VideoGetFormat() { return 0; }

// STAND-IN: the player's states: opened, then playing or paused, then closed.
int32_t VideoGetStatus()
{
    switch (s_player.state) {
    case StandinState::Opened: return 1;
    case StandinState::Playing: return 2;
    case StandinState::Paused: return 3;
    default: return 0;
    }
}
void VideoEnableLoop(double value) { s_player.looping = s_player.state != StandinState::None && value > 0.5; }
int32_t VideoIsLooping() { return s_player.looping ? 1 : 0; }
void VideoPause()
{
    if (IsOpen())
        s_player.state = StandinState::Paused;
}
void VideoResume()
{
    if (IsOpen())
        s_player.state = StandinState::Playing;
}
void VideoClose()
{
    if (IsOpen()) {
        s_player.state = StandinState::Closed;
        s_player.frame.clear();
    }
}

// STAND-IN: frames come from tests until a decoder delivers them.
void VideoStandin_HandFrame(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (pixels == nullptr || width < 1 || height < 1)
        return;
    s_player.width = width;
    s_player.height = height;
    s_player.frame.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}
