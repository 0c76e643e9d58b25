// The video player on clips made by the ffmpeg tool: its events, states, duration, clock, frames
// (against ffmpeg's own conversion), looping, closing, volume and a file it cannot read; and the
// frame conversion's groups.
#include "../net/Async_Fixture.h"
#include "support/Deadline.h"
#include "support/Media_Clips.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"

#include "audio/AL_Api.h"
#include "audio/AL_Device.h"
#include "audio/Video_Frame.h"
#include "audio/Video_Player.h"
#include "core/CommandLine_Switches.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using Pixels = std::vector<uint8_t>;

class VideoPlayback : public AsyncTest
{
protected:
    void SetUp() override
    {
        AsyncTest::SetUp();
        // A mixer without its device thread: the video's sound source is made and fed, not played.
        ZqOpenAL::g_AudioMixerDrivenByHand = true;
        m_device = ZqOpenAL::alcOpenDevice(nullptr);
        m_context = ZqOpenAL::alcCreateContext(m_device, nullptr);
        m_previousContext = ZqOpenAL::alcGetCurrentContext();
        ZqOpenAL::alcMakeContextCurrent(m_context);
    }

    void TearDown() override
    {
        VideoClose();
        TickUntil([] { return VideoIsClosed() != 0; });
        Video_Shutdown();
        // A game's audio of an earlier test opened its context once for the process.
        ZqOpenAL::alcMakeContextCurrent(m_previousContext);
        ZqOpenAL::alcDestroyContext(m_context);
        ZqOpenAL::alcCloseDevice(m_device);
        ZqOpenAL::g_AudioMixerDrivenByHand = false;
        AsyncTest::TearDown();
    }

    // Frames (the video tick, then the asynchronous stage) until done, for at most twenty seconds:
    // a loaded machine running the sanitizer build decodes slowly.
    static bool TickUntil(const std::function<bool()>& done)
    {
        return WaitUntil([&] {
            VideoTick();
            g_pProcessAsyncEvents();
            return done();
        });
    }

    static void Frames(int count)
    {
        int left = count;
        TickUntil([&] { return --left <= 0; });
    }

    // The "type" of every video event the game has had.
    static std::vector<std::string> Events()
    {
        std::vector<std::string> types;
        for (const SeenAsync& seen : Seen())
            if (seen.subtype == 70)
                types.push_back(seen.values.count("type") != 0 ? seen.values.at("type") : "?");
        return types;
    }

    static size_t Count(const std::string& type)
    {
        const std::vector<std::string> types = Events();
        return static_cast<size_t>(std::count(types.begin(), types.end(), type));
    }

    // The frame once one has been converted (a converted pixel is opaque).
    static Pixels FirstFrame()
    {
        const int32_t width = VideoGetWidth(), height = VideoGetHeight();
        Pixels frame(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        EXPECT_TRUE(TickUntil([&] { return VideoDrawFrame(frame.data(), width, height) && frame[3] == 255; }))
            << "no frame was drawn";
        return frame;
    }

    // A test that reads a frame plays its clip looping: a short clip that ended while a loaded
    // machine kept the test from looking would otherwise be closed, frame and all.
    static void OpenPlaying(const std::string& clip, bool looping = false)
    {
        VideoOpen(clip.c_str());
        VideoEnableLoop(looping ? 1 : 0);
        ASSERT_TRUE(TickUntil([] { return VideoGetStatus() == 2; })) << VideoGetStatus();
    }

    TempDir m_clips;
    ZqOpenAL::ALCdevice_struct* m_device = nullptr;
    ZqOpenAL::ALCcontext_struct* m_context = nullptr;
    ZqOpenAL::ALCcontext_struct* m_previousContext = nullptr;
};

// A pixel of a uniform colour area: its 5 x 5 neighbourhood has its colour.
bool InsideColourArea(const Pixels& frame, int width, int height, int x, int y)
{
    if (x < 2 || y < 2 || x >= width - 2 || y >= height - 2)
        return false;
    const uint8_t* centre = &frame[(size_t(y) * width + x) * 4];
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            for (int c = 0; c < 3; ++c)
                if (std::abs(frame[(size_t(y + dy) * width + x + dx) * 4 + c] - centre[c]) > 1)
                    return false;
    return true;
}

TEST_F(VideoPlayback, OpenStartsTheVideoWithItsDurationAndRefusesASecond)
{
    const std::string clip = MakeTestPatternClip(m_clips.Path());
    const double probed = ProbedDurationMs(clip);
    const std::string second = MakeGreyClip(m_clips.Path(), 64, 48, 0.2);
    VideoOpen(clip.c_str());
    EXPECT_EQ(VideoIsClosed(), 0);
    ASSERT_TRUE(TickUntil([] { return Count("video_start") == 1; }));
    EXPECT_EQ(VideoGetStatus(), 2);
    EXPECT_NEAR(VideoGetDuration(), probed, 1.0);
    EXPECT_EQ(VideoGetWidth(), 320);
    EXPECT_EQ(VideoGetHeight(), 240);

    RecordingConsole console;
    VideoOpen(second.c_str());
    EXPECT_EQ(console.text, "Please close video player before attempting to play a new one\n");
    Frames(3);
    EXPECT_EQ(VideoGetStatus(), 2);
    EXPECT_EQ(VideoGetWidth(), 320);
    EXPECT_EQ(Events(), std::vector<std::string>{"video_start"});

    VideoPause();
    ASSERT_TRUE(TickUntil([] { return VideoGetStatus() == 3; }));
    const double paused = VideoGetPosition();
    Frames(10);
    EXPECT_EQ(VideoGetPosition(), paused) << "the clock stands while paused";
    VideoResume();
    ASSERT_TRUE(TickUntil([] { return VideoGetStatus() == 2 && Count("video_start") == 2; }));
}

TEST_F(VideoPlayback, FramesEqualFfmpegsOwnConversion)
{
    // A width that is no multiple of 16: the H.264 rows are padded and the frame is not.
    const std::string grey = MakeGreyClip(m_clips.Path(), 72, 40, 0.5);
    const Pixels reference = FfmpegRgbaFrame(grey, 0);
    OpenPlaying(grey, true);
    ASSERT_EQ(VideoGetWidth(), 72);
    const Pixels frame = FirstFrame();
    ASSERT_EQ(frame.size(), reference.size());
    for (size_t i = 0; i < frame.size(); ++i)
        ASSERT_NEAR(frame[i], reference[i], 2) << "byte " << i;
    VideoClose();
    ASSERT_TRUE(TickUntil([] { return VideoIsClosed() != 0; }));

    // The pattern moves, but its colour areas stand still.
    const std::string pattern = MakeTestPatternClip(m_clips.Path());
    const Pixels expected = FfmpegRgbaFrame(pattern, 0);
    OpenPlaying(pattern, true);
    const Pixels drawn = FirstFrame();
    ASSERT_EQ(drawn.size(), expected.size());
    size_t compared = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (!InsideColourArea(expected, 320, 240, x, y))
                continue;
            ++compared;
            for (int c = 0; c < 4; ++c) {
                const size_t at = (size_t(y) * 320 + x) * 4 + c;
                ASSERT_NEAR(drawn[at], expected[at], 3) << "pixel " << x << ", " << y << " channel " << c;
            }
        }
    EXPECT_GT(compared, 320u * 240u / 4);
}

TEST_F(VideoPlayback, ASeekStartsThereAndTheClockGoesOnFromIt)
{
    OpenPlaying(MakeTestPatternClip(m_clips.Path()));
    ASSERT_TRUE(TickUntil([] { return Count("video_start") == 1; }));
    // The clock goes on from the seek's position at most as fast as real time since the seek was
    // asked for: a fixed bound would fail on a loaded machine that looks late.
    auto sinceMs = [](std::chrono::steady_clock::time_point asked) {
        return double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count());
    };
    auto asked = std::chrono::steady_clock::now();
    VideoSeek(1500);
    ASSERT_TRUE(TickUntil([] { return Count("video_start") == 2; }));
    double position = VideoGetPosition();
    EXPECT_GE(position, 1500);
    EXPECT_LE(position, 1500 + sinceMs(asked));

    // Before the start is the start; far beyond the end, the video ends.
    asked = std::chrono::steady_clock::now();
    VideoSeek(-250);
    ASSERT_TRUE(TickUntil([] { return Count("video_start") == 3; }));
    position = VideoGetPosition();
    EXPECT_GE(position, 0);
    EXPECT_LE(position, sinceMs(asked));
    VideoSeek(1e300);
    ASSERT_TRUE(TickUntil([] { return Count("video_end") == 1; }));
}

TEST_F(VideoPlayback, TheEndAndACloseEachReleaseThePlayerForTheNextOpen)
{
    const std::string grey = MakeGreyClip(m_clips.Path(), 64, 48, 0.3);
    OpenPlaying(grey);
    ASSERT_TRUE(TickUntil([] { return Count("video_end") == 1; }));
    EXPECT_EQ(VideoIsClosed(), -1);
    EXPECT_EQ(VideoGetStatus(), 0);
    Pixels frame(64 * 48 * 4);
    EXPECT_FALSE(VideoDrawFrame(frame.data(), 64, 48)) << "the grabber went with the session";

    // With looping the end starts the video again instead.
    OpenPlaying(grey);
    VideoEnableLoop(1);
    EXPECT_EQ(VideoIsLooping(), 1);
    ASSERT_TRUE(TickUntil([] { return Count("video_start") >= 4; }));
    EXPECT_EQ(Count("video_end"), 1u);
    EXPECT_EQ(VideoIsClosed(), 0);

    // A close goes through ended, closing and closed to shut down, then tells the game; asked
    // again while the session closes, it still gets there.
    VideoClose();
    EXPECT_EQ(VideoGetStatus(), 0);
    EXPECT_EQ(VideoIsClosed(), 0) << "closing takes frames";
    VideoTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    VideoClose();
    ASSERT_TRUE(TickUntil([] { return Count("video_end") == 2; }));
    EXPECT_EQ(VideoIsClosed(), -1);
    OpenPlaying(grey);
}

TEST_F(VideoPlayback, AStreamThatIsNeitherVideoNorSoundIsPassedOver)
{
    OpenPlaying(MakeSubtitledClip(m_clips.Path()), true);
    EXPECT_EQ(VideoGetWidth(), 32);
    EXPECT_EQ(FirstFrame()[3], 255);
}

TEST_F(VideoPlayback, AVolumeSetBeforeTheSoundExistsIsAppliedOnceItDoes)
{
    EXPECT_EQ(VideoGetVolume(), 1.0);
    VideoOpen(MakeTestPatternClip(m_clips.Path()).c_str());
    VideoSetVolume(0.25);
    ASSERT_TRUE(TickUntil([] { return VideoGetVolume() == 0.25; }));
    VideoSetVolume(0.5);
    EXPECT_EQ(VideoGetVolume(), 0.5) << "once the source exists a volume applies at once";
}

TEST_F(VideoPlayback, WithoutAudioTheVideoPlaysSilently)
{
    g_AudioOff = true;
    OpenPlaying(MakeTestPatternClip(m_clips.Path()), true);
    VideoSetVolume(0.25);
    Frames(20);
    g_AudioOff = false;
    EXPECT_EQ(VideoGetVolume(), 1.0);
    EXPECT_EQ(FirstFrame().size(), 320u * 240u * 4u);
}

TEST_F(VideoPlayback, AFileThatIsNoVideoFreesThePlayer)
{
    const std::string broken = m_clips.WriteFile("broken.mp4", std::string(4096, '\x5a')).string();
    RecordingConsole console;
    VideoOpen(broken.c_str());
    EXPECT_EQ(console.text, "Video player being freed\n");
    Frames(5);
    EXPECT_EQ(VideoGetStatus(), 0);
    EXPECT_EQ(VideoIsClosed(), -1);
    EXPECT_TRUE(Events().empty());
    // Nor can a script reach a protocol other than files and the web, or have frames too large
    // to hold.
    const std::string wide = MakeGreyClip(m_clips.Path(), 8194, 16, 0.1);
    for (const char* url : {"pipe:0", "concat:/etc/hostname", wide.c_str()}) {
        console.text.clear();
        VideoOpen(url);
        EXPECT_EQ(console.text, "Video player being freed\n") << url;
    }
}

TEST(VideoFrame, GroupsConvertWithBt601InYuy2ByteOrder)
{
    struct Case
    {
        const char* what;
        Pixels group;    // Y0, U, Y1, V
        Pixels expected; // two pixels
    };
    const Case cases[] = {
        {"white then black", {235, 128, 16, 128}, {255, 255, 255, 255, 0, 0, 0, 255}},
        {"pure red", {81, 90, 81, 240}, {255, 0, 0, 255, 255, 0, 0, 255}},
        {"pure blue", {41, 240, 41, 110}, {0, 0, 255, 255, 0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Pixels frame(8);
        VideoConvertYUY2(c.group.data(), 4, 2, 1, 4, frame.data());
        EXPECT_EQ(frame, c.expected) << c.what;
    }
}

TEST(VideoFrame, AShortSampleLeavesTheRestOfTheFrame)
{
    // Rows of 4 pixels with a stride of 12 bytes; the sample ends inside the second row.
    const Pixels sample = {235, 128, 235, 128, 235, 128, 235, 128, 0, 0, 0, 0, 16, 128, 16, 128, 16, 128};
    SampleGrabberCallback grabber;
    grabber.OnProcessSample(sample.data(), static_cast<int32_t>(sample.size()), 4, 3, 12);
    Pixels frame(4 * 3 * 4, 7);
    grabber.CopyFrame(frame.data(), static_cast<int64_t>(frame.size()));
    const Pixels white = {255, 255, 255, 255}, black = {0, 0, 0, 255}, untouched = {0, 0, 0, 0};
    for (int pixel = 0; pixel < 12; ++pixel) {
        const Pixels& expected = pixel < 4 ? white : pixel < 6 ? black : untouched;
        EXPECT_EQ(Pixels(frame.begin() + pixel * 4, frame.begin() + pixel * 4 + 4), expected) << pixel;
    }
}

} // namespace
