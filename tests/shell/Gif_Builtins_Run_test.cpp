// The real runner records a red surface into animated GIFs: a file in the save area that giflib
// reads back, a buffer handed to the game, the argument rules and the refusals.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kJson = R"({
    "header": {"room_order": [0], "game_speed": 1000, "project_name": "gifs"},
    "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
    "rooms": [{"name": "r", "speed": 1000, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
})";

// A 32 x 32 surface cleared to red, in global s.
std::string RedSurface()
{
    return CallKeep("surface_create", {"32", "32"}, "s") + CallDrop("surface_set_target", {"g:s"}) +
           CallDrop("draw_clear", {"255"}) + CallDrop("surface_reset_target", {});
}

// Plays the create event's code with the save area in a folder of its own.
struct GifGame
{
    TempDir game, data;
    ProcessResult result;

    explicit GifGame(const std::string& code)
    {
        const char* previous = std::getenv("XDG_DATA_HOME");
        const std::string saved = previous != nullptr ? previous : "";
        setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
        result = RunBuiltGame(".code create\n" + code, kJson, game.Path().string());
        if (previous != nullptr)
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string Saved(const std::string& name) const { return (data.Path() / "gifs" / name).string(); }
};

TEST(GifBuiltinsRun, ASurfaceIsRecordedIntoAGifFileAndABuffer)
{
    const std::string code =
        RedSurface() + CallKeep("gif_open", {"32", "32"}, "g") +
        CallShow("gif_add_surface", {"g:g", "g:s", "5", "0", "0", "0"}) +
        CallShow("gif_add_surface", {"g:g", "g:s", "9"}) + CallShow("gif_save", {"g:g", "s:red.gif"}) +
        // The id is gone once saved.
        CallShow("gif_add_surface", {"g:g", "g:s", "5"}) + CallShow("gif_save", {"g:g", "s:again.gif"}) +
        CallShow("gif_save_buffer", {"g:g"}) +
        // A surface that does not exist, and a file the sandbox refuses.
        CallKeep("gif_open", {"8", "8"}, "h") + CallShow("gif_add_surface", {"g:h", "12345", "5"}) +
        CallShow("gif_save", {"g:h", "s:/proc/no/such/place.gif"}) +
        // A buffer handed to the game stays alive.
        CallKeep("gif_open", {"32", "32", "255"}, "k") +
        CallShow("gif_add_surface", {"g:k", "g:s", "1", "0", "0", "0"}) + CallKeep("gif_save_buffer", {"g:k"}, "b") +
        CallShow("buffer_get_size", {"g:b"}) + CallDrop("game_end", {});
    const GifGame run(code);
    const std::string all = run.result.out + run.result.err;
    EXPECT_EQ(run.result.exitCode, 0) << all;
    ExpectLinesInOrder(run.result.err, {"0", "0", "0", "-1", "-1", "-1", "-1", "-1", "0"});

    int error = 0;
    GifFileType* file = DGifOpenFileName(run.Saved("red.gif").c_str(), &error);
    ASSERT_NE(file, nullptr) << error << "\n" << all;
    ASSERT_EQ(DGifSlurp(file), GIF_OK);
    EXPECT_EQ(file->SWidth, 32);
    ASSERT_EQ(file->ImageCount, 2);
    // Quality 0: the fixed palette's red.
    const SavedImage& fixed = file->SavedImages[0];
    EXPECT_EQ(fixed.RasterBits[0], 224);
    EXPECT_EQ(fixed.RasterBits[32 * 32 - 1], 224);
    // No quality: a palette learnt from the frame, whose every pixel comes out red.
    const SavedImage& quantised = file->SavedImages[1];
    ASSERT_NE(quantised.ImageDesc.ColorMap, nullptr);
    const GifColorType red = quantised.ImageDesc.ColorMap->Colors[quantised.RasterBits[100]];
    EXPECT_EQ(red.Red, 255);
    EXPECT_EQ(red.Green, 0);
    EXPECT_EQ(red.Blue, 0);
    ASSERT_EQ(quantised.ExtensionBlockCount, 3);
    EXPECT_EQ(quantised.ExtensionBlocks[2].Bytes[1], 9);
    DGifCloseFile(file, &error);
    EXPECT_FALSE(std::filesystem::exists("/proc/no/such/place.gif"));
}

TEST(GifBuiltinsRun, DimensionsAreRequiredAndSmallGifsAreNotQuantised)
{
    const struct {
        std::string code, message;
    } cases[] = {
        {CallShow("gif_open", {"32"}), "gif_open: must specify dimensions for gif"},
        {RedSurface() + CallKeep("gif_open", {"20", "20"}, "g") +
             CallShow("gif_add_surface", {"g:g", "g:s", "1", "0", "0", "0"}) +
             CallShow("gif_add_surface", {"g:g", "g:s", "1", "0", "0", "2"}),
         "Gif too small"},
    };
    for (const auto& c : cases) {
        const GifGame run(c.code + CallDrop("game_end", {}));
        const std::string all = run.result.out + run.result.err;
        EXPECT_NE(all.find(c.message), std::string::npos) << all;
    }
}

} // namespace
