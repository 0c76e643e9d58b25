// Sprites made, copied and saved at run time through their built-ins, with a device to read game
// data frames back from: PNG files the runner writes are decoded by an independent reader
// (png_pixels.py) and compared with the frames' pixels.
#include "game/Builtin_Calls.h"
#include "game/Instance_Fixture.h"
#include "support/Image_Fixtures.h"
#include "support/Recording_Console.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/Test_Paths.h"

#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "data/Save_Area.h"
#include "gfx/Graphics_Bitmap32.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Texture_Pages.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The page, 16 x 4: every pixel differs in red by column, in green and alpha by row, and the
// right half is bluer. Bytes red, green, blue, alpha.
std::array<uint8_t, 4> PagePixel(int x, int y)
{
    // The largest values still fit a byte: column 15 gives red 20 + 14 * 15 = 230 and row 3 gives
    // green 40 + 50 * 3 = 190. Alpha falls no lower than 165, so no page pixel can pass for the
    // clear 00000000 that FramePixel gives outside the trim.
    return {uint8_t(20 + 14 * x), uint8_t(40 + 50 * y), uint8_t(x < 8 ? 0 : 200), uint8_t(255 - 30 * y)};
}

// Expected pixels are compared as text, so the digits, their lower case and the order red, green,
// blue, alpha must match what png_pixels.py prints.
std::string Hex(std::array<uint8_t, 4> p)
{
    // Eight digits and the terminator: a longer format would be cut short by snprintf, not
    // overflow.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return text;
}

// Sprite "ship" (8 x 4) shows the left half of the page as frame 0 and, as frame 1, a 6 x 3
// trim of the right half placed at (2, 1): the rest of that frame is clear.
std::string FramePixel(int frame, int x, int y)
{
    if (frame == 0)
        return Hex(PagePixel(x, y));
    // The trim's corner (2, 1) shows page pixel (8, 0) and the frame's last pixel (7, 3) shows
    // (13, 2), so page columns 14 and 15 and the right half's row 3 belong to neither frame.
    return x >= 2 && y >= 1 ? Hex(PagePixel(8 + x - 2, y - 1)) : "00000000";
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // An output stream does not make folders, and the save folder is only a name after SetUp, so a
    // test that puts files there needs this step.
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a caller opens it again.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sprites 0 "ship" (two frames on the page), 1 "vec" and 2 "bone" (one frame each; the tests
// make them a vector and a skeleton sprite). The save area is a folder of the test's own.
class RuntimeSprites : public InstanceTest
{
protected:
    // Order matters here: the video subsystem comes before the window and the window before the
    // device. A failed assertion ends only this function; googletest skips the test body but still
    // runs TearDown.
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(32, 32);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, 32, 32, 0));

        PngSpec page;
        page.width = 16;
        page.height = 4;
        page.colourType = 6;
        // Samples go in row by row from the top, four to a pixel, as PNG colour type 6 (red,
        // green, blue, alpha) lays them out.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x)
                for (uint8_t v : PagePixel(x, y))
                    page.samples.push_back(v);
        const std::filesystem::path png = m_dir.Path() / "page.png";
        WriteFile(png, EncodePng(page));

        tools::GameDataBuilder game;
        game.Header().roomOrder = {0};
        game.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(png)}));
        // Six by three pixels are taken from (8, 0) of the page and placed at (2, 1) in an 8 x 4
        // frame. FramePixel states the same mapping, so the two must change together.
        tools::TexturePageEntrySpec trimmed{8, 0, 6, 3, 2, 1, 6, 3, 8, 4, 0};
        // The position in this list is the number the sprites' frame lists use: 0 is the whole
        // left half, 1 the trim.
        game.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(
            std::vector<tools::TexturePageEntrySpec>{tools::TexturePageEntrySpec::Whole(0, 0, 0, 8, 4), trimmed}));
        // The bounding box edges are inclusive, hence 7 and 3 for a sprite of 8 x 4.
        auto sprite = [](const char* name, std::vector<int32_t> frames) {
            tools::SpriteSpec s;
            s.name = name;
            s.width = 8;
            s.height = 4;
            s.bboxRight = 7;
            s.bboxBottom = 3;
            s.frames = std::move(frames);
            return std::optional<tools::SpriteSpec>(s);
        };
        // The order fixes the sprite indices 0 to 2 that the tests pass as plain numbers, and
        // makes 3 the first index a new sprite can get.
        game.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{
            sprite("ship", {0, 1}), sprite("vec", {0}), sprite("bone", {0})}));
        tools::RoomDef room;
        room.name = "r";
        AddRooms(game, {room});
        ASSERT_EQ(Load(game), "");

        // The variable is set before the save area is told to forget its place and given a project
        // name. The files are then expected under the data home in a folder of that name, which is
        // the path m_saves spells out.
        setenv("XDG_DATA_HOME", m_dir.Path().c_str(), 1);
        SaveArea_Forget();
        SaveArea_SetProjectName("sprites");
        m_saves = m_dir.Path() / "sprites";
    }

    // Undoes SetUp from the top down: the instances and game data go first, then the texture
    // pages, the device, the window and last the video subsystem. The environment variable is
    // process-wide, so leaving it set would carry this test's folder into later tests.
    void TearDown() override
    {
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
        InstanceTest::TearDown();
        TexturePages_Free();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The saved file's size and rows of pixels, as the independent reader prints them.
    std::vector<std::string> Decoded(const char* name)
    {
        const ProcessResult run = RunProcess(
            "/usr/bin/python3", {TestsSourceDir().string() + "/sprite/png_pixels.py", (m_saves / name).string()});
        // An EXPECT, because googletest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one. After a failed run the lines come back as they are, and
        // the caller's comparison fails too.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The first line is width and height, such as "8 4"; each later line is one row of pixels
        // separated by spaces.
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir m_dir;
    std::filesystem::path m_saves;
};

TEST_F(RuntimeSprites, ADuplicatedGameSpriteSavesItsFramesAndItsStrip)
{
    {
        // The block ends the recording before the saves that should succeed. A sprite straight
        // from the game data holds no bitmaps, so saving it prints a message and leaves no file.
        RecordingConsole console;
        Real("sprite_save", {0, 0, "plain.png"});
        EXPECT_EQ(console.text, "sprite_save() failed - no bitmap data available\n");
        EXPECT_FALSE(std::filesystem::exists(m_saves / "plain.png"));
    }
    // Duplicating reads the frames back from the texture page into bitmaps, which is what makes
    // the copy savable where sprite 0 was not.
    const double copy = Real("sprite_duplicate", {0});
    ASSERT_EQ(copy, 3);
    EXPECT_EQ(Real("sprite_get_number", {copy}), 2);
    Real("sprite_save", {copy, 1, "frame1.png"});
    Real("sprite_save_strip", {copy, "strip.png"});

    std::vector<std::string> frame = {"8 4"}, strip = {"16 4"};
    // One pass builds both expectations. The strip sets the frames side by side, so its column 10
    // is frame 1, column 2; the single frame takes only columns below 8.
    for (int y = 0; y < 4; ++y) {
        std::string row, stripRow;
        for (int x = 0; x < 16; ++x) {
            if (x < 8)
                row += (x ? " " : "") + FramePixel(1, x, y);
            stripRow += (x ? " " : "") + FramePixel(x / 8, x % 8, y);
        }
        frame.push_back(row);
        strip.push_back(stripRow);
    }
    EXPECT_EQ(Decoded("frame1.png"), frame);
    EXPECT_EQ(Decoded("strip.png"), strip);
}

// All cases share one set of sprites, so each must leave them as it found them. Assigning between
// sprites 1 and 2 shows that the vector check comes before the skeleton check, whichever side the
// vector sprite is on. For sprite_replace, a wrong argument count or a missing sprite gives -1, a
// missing file 0.
TEST_F(RuntimeSprites, RefusalsMessagesAndResultsOfTheCopyingAndSavingBuiltins)
{
    CSprite* vec = Sprite_Data(1);
    CSprite* bone = Sprite_Data(2);
    vec->kind = SPRITE_KIND_VECTOR;
    bone->kind = SPRITE_KIND_SKELETON;
    bone->frameCount = SKELETON_FRAME_COUNT;
    struct Case
    {
        const char* name;
        std::vector<Arg> args;
        const char* error; // the runtime error raised, or null
        const char* console;
        double result; // checked when no error is raised
    } cases[] = {
        {"sprite_duplicate", {1}, "sprite_duplicate: not supported for vector sprites", "", 0},
        {"sprite_duplicate", {2}, "sprite_duplicate: not supported for skeleton based sprites", "", 0},
        {"sprite_duplicate", {99}, nullptr, "", -1},
        {"sprite_assign", {0, 99}, "Cannot assign to or from non-existing sprite", "", 0},
        {"sprite_assign", {1, 2}, "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite", "", 0},
        {"sprite_assign", {2, 1}, "sprite_assign: not supported for vector sprites - source sprite is a vector sprite", "", 0},
        {"sprite_assign", {2, 0}, "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite", "", 0},
        {"sprite_assign", {0, 2}, "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite", "", 0},
        {"sprite_merge", {99, 0}, "Cannot merge to or from non-existing sprite", "", 0},
        {"sprite_merge", {1, 0}, "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite", "", 0},
        {"sprite_merge", {0, 2}, "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite", "", 0},
        {"sprite_merge", {0, 0}, "sprite_merge() requires the destination sprite to have been duplicated", "", 0},
        {"sprite_set_alpha_from_sprite", {1, 0}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite", "", 0},
        {"sprite_set_alpha_from_sprite", {0, 1}, "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite", "", 0},
        {"sprite_set_alpha_from_sprite", {0, 99}, nullptr, "", 0},
        {"sprite_save", {1, 0, "v.png"}, "sprite_save: not supported for vector sprites", "", 0},
        {"sprite_save", {99, 0, "v.png"}, nullptr, "", 0},
        {"sprite_save_strip", {1, "v.png"}, "sprite_save_strip: not supported for vector sprites", "", 0},
        {"sprite_save_strip", {0, "s.png"}, nullptr, "sprite_save_strip() failed - Missing bitmap data\n", 0},
        // A skeleton sprite counts its frames in the billions: the first missing bitmap stops it.
        {"sprite_save_strip", {2, "s.png"}, nullptr, "sprite_save_strip() failed - Missing bitmap data\n", 0},
        {"sprite_save_strip", {0, ""}, nullptr, "", 0},
        {"sprite_replace", {0, "a.png", 1, 0, 0, 0, 0, 0}, nullptr, "", -1},
        {"sprite_replace", {99, "a.png", 1, 0, 0, 0, 0}, nullptr, "", -1},
        {"sprite_replace", {0, "absent.png", 1, 0, 0, 0, 0}, nullptr, "", 0},
        {"sprite_add", {"absent.png", 1, 0, 0, 0, 0}, nullptr, "", -1},
    };
    const int32_t sprites = Sprite_TableSize();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Case& c = cases[i];
        // Names repeat in the table, so the case number tells which row failed.
        SCOPED_TRACE(std::string(c.name) + ", case " + std::to_string(i));
        RecordingConsole console;
        if (c.error != nullptr) {
            EXPECT_EQ(ErrorOf(c.name, c.args), c.error);
        } else {
            Result r;
            CallInto(r, c.name, c.args);
            // Some built-ins may leave something other than a real in the result; their rows must
            // then carry 0, so that an expected -1 cannot slip through unchecked.
            if (RValue_Kind(&r.value) == VALUE_REAL)
                EXPECT_EQ(r.Real(), c.result);
            else
                EXPECT_EQ(c.result, 0);
        }
        EXPECT_EQ(console.text, c.console);
    }
    EXPECT_EQ(Sprite_TableSize(), sprites) << "nothing refused or missing adds a sprite";
    EXPECT_FALSE(std::filesystem::exists(m_saves / "s.png"));
    // Kind and frame count go back to what was loaded, so that the teardown meets sprites that
    // match their single frame.
    bone->frameCount = 1;
    bone->kind = vec->kind = SPRITE_KIND_BITMAP;
}

// Strips in PNG, JPEG and GIF files in the save area, 96 x 32 in three columns: red, green, blue.
TEST_F(RuntimeSprites, SpritesAddedReplacedMergedAndAssignedFromImageFiles)
{
    // The images go into the save area because the built-ins below are given bare file names.
    for (const NamedImage& image : ColumnStripImages())
        WriteFile(m_saves / image.name, image.bytes);

    struct Case
    {
        const char* file;
        // The strip's width is shared among the frames: 96 / 3 = 32. A count of 0 is taken as 1
        // and keeps the full 96.
        int count, frames, width;
    } cases[] = {{"strip.png", 3, 3, 32}, {"strip.png", 0, 1, 96}, {"strip.jpg", 3, 3, 32}, {"strip.gif", 3, 3, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const double index = Real("sprite_add", {c.file, c.count, 0, 0, 4, 5});
        // Only the lower bound is checked: indices 0 to 2 belong to the game's own sprites.
        ASSERT_GE(index, 3);
        EXPECT_EQ(Real("sprite_get_number", {index}), c.frames);
        EXPECT_EQ(Real("sprite_get_width", {index}), c.width);
        EXPECT_EQ(Real("sprite_get_xoffset", {index}), 4);
        EXPECT_EQ(Real("sprite_get_yoffset", {index}), 5);
        EXPECT_FALSE(Sprite_Data(int32_t(index))->precise) << "the short form never asks for precise masks";
    }
    // The long forms take all four flags.
    const double added = Real("sprite_add", {"strip.png", 3, 1, 0, 0, 1, 0, 0});
    EXPECT_TRUE(Sprite_Data(int32_t(added))->precise);
    // Nine arguments make the long form: two columns of 96 / 2 = 48 pixels, the first flag
    // clearing precise masks, and the origin (1, 2) last.
    EXPECT_EQ(Real("sprite_replace", {added, "strip.gif", 2, 0, 0, 0, 0, 1, 2}), 1);
    EXPECT_FALSE(Sprite_Data(int32_t(added))->precise);
    EXPECT_EQ(Real("sprite_get_width", {added}), 48);
    EXPECT_EQ(Real("sprite_get_yoffset", {added}), 2);
    EXPECT_EQ(Real("sprite_replace", {added, "strip.png", 3, 0, 0, 0, 0}), 1);
    EXPECT_TRUE(Sprite_Data(int32_t(added))->precise) << "the short form of a replacement keeps precise masks";

    // A duplicated game sprite merged into the 3-frame sprite takes its size.
    const double copy = Real("sprite_duplicate", {0});
    Real("sprite_merge", {added, copy});
    // Three frames and the copy's two. Bitmap 4 is the copy's second frame, scaled from 8 pixels
    // wide to the destination's 32.
    EXPECT_EQ(Real("sprite_get_number", {added}), 5);
    EXPECT_EQ(Sprite_Data(int32_t(added))->bitmaps[4]->GetWidth(), 32);
    // Unlike the merge, assigning replaces the frames and the size: 5 frames become 2 and the
    // width drops from 32 to 8.
    Real("sprite_assign", {added, copy});
    EXPECT_EQ(Real("sprite_get_number", {added}), 2);
    EXPECT_EQ(Real("sprite_get_width", {added}), 8);
    // The name is built from the destination's own index, so assigning does not bring the source's
    // name along.
    EXPECT_EQ(Text("sprite_get_name", {added}), "__newsprite" + std::to_string(int(added)));
}

} // namespace
