// The video built-ins over the stand-in player: video_draw's surface and staging buffer, made,
// remade at the video's size, filled from a frame and freed once the video has closed; and the
// paths video_open accepts.
#include "vm/Builtin_Call.h"

#include "audio/Video_Player.h"
#include "core/Memory_Manager.h"
#include "data/Buffer_Table.h"
#include "data/File_Fixture.h"
#include "gfx/Surface.h"
#include "shell/Orvo_Functions.h"
#include "support/Overlay_Screen.h"
#include "support/Recording_Console.h"

#include <fstream>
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
    std::ofstream(m_game + "/clip.mp4") << "not decoded by the stand-in";
    Open("clip.mp4");
    EXPECT_EQ(Num("video_get_status", {}), 1);

    // The first draw makes a 1 x 1 surface and then, in the same call, one of the video's size.
    const int32_t buffer = NextBufferSlot();
    RecordingConsole console;
    EXPECT_EQ(Draw(), kNoVideo) << "no frame yet";
    const std::string b = std::to_string(buffer);
    EXPECT_EQ(console.text, "Surface Created!!! 0CreateBuffer!!! " + b + "Surface FreeBuffer delete" +
                                "Surface Created!!! 1; W: 1280 H: 720\nCreateBuffer!!! " + b +
                                "; size: 3686400\n");
    EXPECT_EQ(SurfaceGetWidth(1), 1280);
    EXPECT_FALSE(SurfaceExists(0));

    // A frame of its own size: the surface and buffer are made again at that size and show it.
    std::vector<uint8_t> frame(4 * 2 * 4);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7);
    VideoStandin_HandFrame(frame.data(), 4, 2);
    console.text.clear();
    const std::vector<double> drawn = Draw();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], 0);
    EXPECT_EQ(drawn[1], 2);
    EXPECT_EQ(drawn[2], -1);
    EXPECT_EQ(console.text, "Surface FreeBuffer deleteSurface Created!!! 2; W: 4 H: 2\nCreateBuffer!!! " + b +
                                "; size: 32\n");
    uint8_t* pixels = Surface_ReadPixels(2);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + frame.size()), frame);
    MM_FREE(pixels);

    // The same size again: no new surface.
    console.text.clear();
    EXPECT_EQ(Draw(), (std::vector<double>{0, 2, -1}));
    EXPECT_EQ(console.text, "");

    // Once the player has closed both are freed.
    Act("video_close", {});
    EXPECT_EQ(Draw(), kNoVideo);
    EXPECT_FALSE(SurfaceExists(2));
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

    std::filesystem::create_directories(Save(""));
    std::ofstream(Save("saved.mp4")) << "v";
    Open("saved.mp4");
    EXPECT_EQ(Num("video_get_status", {}), 1);
    Act("video_close", {});
    Draw();
    Open("HTTPS://example.invalid/clip.mp4");
    EXPECT_EQ(Num("video_get_status", {}), 1);
}

} // namespace
