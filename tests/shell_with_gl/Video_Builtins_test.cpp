// The video built-ins over the player, on clips made by the ffmpeg tool: video_draw's surface and
// staging buffer, made, remade at the video's size, filled from a frame and freed once the video
// has closed; and the paths video_open accepts.
#include "vm/Builtin_Call.h"
#include "support/Deadline.h"

#include "audio/Video_Player.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/File_Fixture.h"
#include "gfx/Surface.h"
#include "shell/Orvo_Functions.h"
#include "support/Overlay_Screen.h"
#include "support/Media_Clips.h"
#include "support/Recording_Console.h"

#include <chrono>
#include <thread>
#include <vector>

namespace {

class VideoBuiltins : public BuiltinTest, protected GameFolders {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        GameFolders::SetUp();
        OpenOverlayScreen(64, 64);
        g_NextSurfaceId = 0;
        Orvo_Functions_Init();
    }

    void TearDown() override
    {
        Act("video_close", {});
        CloseVideo();
        Draw(); // frees what video_draw made
        SurfaceFreeAll();
        CloseOverlayScreen();
        GameFolders::TearDown();
        BuiltinTest::TearDown();
    }

    // video_draw's three numbers.
    static std::vector<double> Draw()
    {
        Call call;
        Run(call, "video_draw");
        EXPECT_EQ(call.error, "");
        std::vector<double> numbers;
        if (RValue_Kind(&call.result) != VALUE_ARRAY)
            return numbers;
        const RefDynamicArrayOfRValue* array = call.result.pArray;
        for (int32_t i = 0; i < array->m_length; ++i)
            numbers.push_back(array->m_elements[i].val);
        return numbers;
    }

    // The slot the next new buffer takes.
    static int32_t NextBufferSlot()
    {
        const int32_t probe = Buffer_Create(1, eBuffer_Fixed, 1);
        Buffer_Delete(probe);
        return probe;
    }

    void Open(const char* name)
    {
        Held path(Text(name));
        EXPECT_EQ(Num("video_open", {path}), 0);
    }

    // The frames the player takes to close once video_close asked it to.
    static void CloseVideo()
    {
        WaitUntil([] { return VideoIsClosed() != 0; }, [] { VideoTick(); });
        EXPECT_EQ(VideoIsClosed(), -1);
    }
};

const std::vector<double> kNoVideo = {-1, -1, -1};

TEST_F(VideoBuiltins, WithoutAVideoNothingIsMade)
{
    RecordingConsole console;
    EXPECT_EQ(Draw(), kNoVideo);
    EXPECT_EQ(Surface_Count(), 0);
    EXPECT_EQ(console.text, "");
    EXPECT_EQ(Num("video_get_volume", {}), 1);
    EXPECT_EQ(Num("video_get_status", {}), 0);
    EXPECT_EQ(Num("video_get_format", {}), 0);
}

TEST_F(VideoBuiltins, DrawMakesTheSurfaceOfTheVideosSizeAndCopiesEachFrame)
{
    const std::string clip = MakeGreyClip(m_game, 16, 8, 1.0);
    std::filesystem::rename(clip, m_game + "/clip.mp4");
    Open("clip.mp4");
    EXPECT_NE(Num("video_get_status", {}), 0);

    // The first draw makes a 1 x 1 surface and then, in the same call, one of the video's size,
    // which the player read when it opened the file.
    const int32_t buffer = NextBufferSlot();
    RecordingConsole console;
    EXPECT_EQ(Draw(), (std::vector<double>{0, 1, -1}));
    const std::string b = std::to_string(buffer);
    EXPECT_EQ(console.text, "Surface Created!!! 0CreateBuffer!!! " + b + "Surface FreeBuffer delete" +
                                "Surface Created!!! 1; W: 16 H: 8\nCreateBuffer!!! " + b + "; size: 512\n");
    EXPECT_EQ(SurfaceGetWidth(1), 16);
    EXPECT_FALSE(SurfaceExists(0));

    // Once a frame has been decoded the surface shows it, as ffmpeg converts it.
    const std::vector<uint8_t> reference = FfmpegRgbaFrame(m_game + "/clip.mp4", 0);
    ASSERT_EQ(reference.size(), 16u * 8u * 4u);
    std::vector<uint8_t> shown;
    WaitUntil([&] {
        console.text.clear();
        EXPECT_EQ(Draw(), (std::vector<double>{0, 1, -1}));
        EXPECT_EQ(console.text, "") << "the same size: no new surface";
        uint8_t* pixels = Surface_ReadPixels(1);
        EXPECT_NE(pixels, nullptr);
        if (pixels == nullptr)
            return true;
        shown.assign(pixels, pixels + reference.size());
        MM_FREE(pixels);
        return shown[3] == 255;
    });
    ASSERT_EQ(shown.size(), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
        ASSERT_NEAR(shown[i], reference[i], 2) << "byte " << i;

    // Once the player has closed both are freed.
    Act("video_close", {});
    CloseVideo();
    EXPECT_EQ(Draw(), kNoVideo);
    EXPECT_FALSE(SurfaceExists(1));
    EXPECT_EQ(Buffer_Get(buffer), nullptr);
    EXPECT_EQ(Surface_Count(), 0);
}

TEST_F(VideoBuiltins, OpenTakesGameAndSaveAreaFilesAndWebAddressesOnly)
{
    RecordingConsole console;
    Open("/etc/hostname");
    Open("missing.mp4");
    EXPECT_EQ(Num("video_get_status", {}), 0);
    EXPECT_EQ(Draw(), kNoVideo);
    EXPECT_NE(console.text.find("Error! not allowing file operation with filename '/etc/hostname'."),
              std::string::npos)
        << console.text;
    EXPECT_EQ(console.text.find("Video player being freed"), std::string::npos) << "the player never saw them";

    std::filesystem::create_directories(Save(""));
    std::filesystem::rename(MakeGreyClip(m_game, 16, 8, 1.0), Save("saved.mp4"));
    Open("saved.mp4");
    EXPECT_NE(Num("video_get_status", {}), 0);
    Act("video_close", {});
    CloseVideo();
    Draw();

    // A web address goes to the player as it stands (here nothing answers, so the open fails).
    console.text.clear();
    Open("HTTP://127.0.0.1:9/clip.mp4");
    EXPECT_EQ(console.text, "Video player being freed\n");
}

} // namespace
