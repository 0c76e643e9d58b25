// Surfaces through their built-ins on a started renderer: ids, the target stack and its errors,
// pixels read back, saved as PNG files, copied and drawn.
#include "Gfx_Fixture.h"
#include "support/Game_Data_Load.h"
#include "support/Recording_Console.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include "core/Memory_Manager.h"
#include "data/Buffer_Graphics_Hooks.h"
#include "data/Save_Area.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/Image_Decode.h"
#include "gfx/Surface.h"
#include "gfx/TBitmap.h"
#include "gfx/Texture_Table.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Runtime.h"
#include "vm/Code_Function.h"
#include "draw/Function_Graphics.h"
#include "game/Function_Resource.h"
#include "room/Function_Layer.h"
#include "vm/Function_Table.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kRed = 0xFF0000FFu; // engine colour: red in the low byte, alpha on top
// Bytes 0 and 2 of kRed change places here while green and alpha stay put, so a test that compares
// a bitmap with kRed instead of this value would be checking blue.
constexpr uint32_t kBitmapRed = 0xFFFF0000u; // the same red in a 32-bit bitmap (blue in the low byte)

RValue Num(double value)
{
    RValue v;
    RValue_SetReal(&v, value);
    return v;
}

RValue Text(const char* text)
{
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// What ImageMagick reads in a PNG file: size, depth, channels, colour type and the top-left pixel
// (or the first line of its complaint).
std::string DescribePng(const std::string& path)
{
    // A failed identify leaves standard output empty, so its error text is returned and shows up
    // in the failed comparison. When there is no line break, find_first_of gives npos and substr
    // keeps the whole text.
    const ProcessResult identified = RunProcess(
        "/usr/bin/identify", {"-format", "%w %h %z %[channels] %[png:IHDR.color_type] %[pixel:p{0,0}]", path});
    const std::string& out = identified.out.empty() ? identified.err : identified.out;
    return out.substr(0, out.find_first_of("\r\n"));
}

// The save area inside a temporary folder for one test: files land in <folder>/data/Surfaces/.
class SaveAreaIn
{
public:
    explicit SaveAreaIn(const TempDir& dir) : m_root(dir.Path() / "data" / "Surfaces")
    {
        // The variable is set before the save area is made to forget its state and given a project
        // name, so a path worked out afterwards starts from the test's folder. setenv copies the
        // string, so the temporary path may go away. Declare the TempDir before this object:
        // locals are destroyed in reverse order, and the folder then outlasts the save area.
        setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
        SaveArea_Forget();
        SaveArea_SetProjectName("Surfaces");
    }
    ~SaveAreaIn()
    {
        SaveArea_SetProjectName("");
        SaveArea_Forget();
        unsetenv("XDG_DATA_HOME");
    }
    std::string operator/(const char* name) const { return (m_root / name).string(); }

private:
    std::filesystem::path m_root;
};

// Runs surface built-ins by name through Call, with Result, Create, Filled and PixelOf layered on
// top of it. The tests share global state: the function registry, the surface table, the target
// stack and the id counter. SetUp and TearDown bring these to a known start, so tests can count on
// exact ids and counts.
class SurfaceTest : public GfxTest
{
public:
    void SetUp() override
    {
        GfxTest::SetUp();
        // The registries are emptied before the graphics built-ins are registered; the other order
        // would leave Call with nothing to find. Tests that need sprite or layer built-ins
        // register those themselves.
        ResetRegistries();
        Function_Graphics_Init();
        // The counter is global and would carry on from the previous test; starting at 0 lets a
        // test expect its first surface to have id 0.
        g_NextSurfaceId = 0;
    }

    void TearDown() override
    {
        // Some tests end with a surface still set as target. The stack is unwound first because a
        // surface on it counts as in use, and the surfaces are freed before the base fixture takes
        // down its own part.
        while (SurfaceStackCount() > 0)
            SurfaceResetTarget();
        SurfaceFreeAll();
        GfxTest::TearDown();
    }

    // Calls a built-in as a script would; a raised error comes back as its text.
    static std::string Call(const char* name, std::vector<RValue> args, double* out = nullptr)
    {
        // An unregistered name comes back as text, so the caller's comparison fails with a
        // readable message instead of calling through a null pointer.
        TRoutine routine = Function_Implemented(name);
        if (routine == nullptr)
            return std::string("no routine for ") + name;
        RValue result;
        // A marker value: if the routine raises or never writes its result, the caller's out reads
        // -12345, which is hard to mistake for a real answer such as 0, 1 or -1.
        RValue_SetReal(&result, -12345);
        std::string error;
        try {
            routine(result, nullptr, nullptr, int(args.size()), args.data());
        } catch (const ZqTQLException& e) {
            error = e.what();
        }
        // The number is copied out before the result is freed. It is also written after a raised
        // error, so only the returned text tells success from failure.
        if (out != nullptr)
            *out = result.val;
        RValue_Free(&result);
        // The arguments are released here, on the raising path too, so a caller hands them over
        // and does not free them again.
        for (RValue& arg : args)
            RValue_Free(&arg);
        return error;
    }

    static double Result(const char* name, std::vector<RValue> args)
    {
        // Stays 0 when the built-in is not registered, because Call returns before it writes out.
        // The expectation below then reports the failure but does not stop the test.
        double out = 0;
        const std::string error = Call(name, std::move(args), &out);
        EXPECT_EQ(error, "") << name;
        return out;
    }

    static int32_t Create(int width, int height)
    {
        return int32_t(Result("surface_create", {Num(width), Num(height)}));
    }

    // A surface filled with one engine colour (alpha on top).
    static int32_t Filled(int width, int height, uint32_t colour)
    {
        const int32_t id = Create(width, height);
        // DrawClear acts on the current target, so the surface is set only around the clear. The
        // reset leaves the stack as it was found, which lets tests that count stack entries call
        // this freely.
        EXPECT_TRUE(SurfaceSetTarget(0, id));
        DrawClear(colour);
        EXPECT_TRUE(SurfaceResetTarget());
        return id;
    }

    static uint32_t PixelOf(int32_t surface, int x, int y)
    {
        // The built-in answers a double, which holds any 32-bit value exactly. The cast goes
        // straight to unsigned because opaque colours such as 4278190335 do not fit in an int32_t.
        return uint32_t(Result("surface_getpixel_ext", {Num(surface), Num(x), Num(y)}));
    }
};

// Ids come from a rising counter, not from the first free slot: after 0, 1 and 2, freeing 1 makes
// the next id 3. The count of 3 is then ids 0, 2 and 3. A script holding a stale id thus never
// reaches a newer surface.
TEST_F(SurfaceTest, FreedIdsAreNotReused)
{
    EXPECT_EQ(Create(4, 4), 0);
    EXPECT_EQ(Create(4, 4), 1);
    EXPECT_EQ(Create(4, 4), 2);
    EXPECT_EQ(Call("surface_free", {Num(1)}), "");
    EXPECT_EQ(Result("surface_exists", {Num(1)}), 0.0);
    EXPECT_EQ(Create(4, 4), 3);
    EXPECT_EQ(Surface_Count(), 3);
}

// Each set adds an entry to the surface stack, but setting the surface that is already the target
// pushes nothing on the device, so the depth stays 1. Seventeen sets succeed; the eighteenth
// raises and leaves the count at 17. The matching resets bring the depth to 0 and the target to
// -1, which means none.
TEST_F(SurfaceTest, OneSurfaceSetEighteenTimesFillsTheStackWithOneDevicePush)
{
    const int32_t id = Create(8, 8);
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(Result("surface_set_target", {Num(id)}), 1.0) << i;
    EXPECT_EQ(g_RenderTargetDepth, 1);
    EXPECT_EQ(Call("surface_set_target", {Num(id)}),
              "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(SurfaceStackCount(), 17);
    for (int i = 0; i < 17; ++i)
        ASSERT_EQ(Result("surface_reset_target", {}), 1.0) << i;
    EXPECT_EQ(g_RenderTargetDepth, 0);
    EXPECT_EQ(SurfaceGetTarget(), -1);
}

// Different surfaces need a device push each, and the device stack takes 8, so it runs out well
// before the surface stack. The message here starts with a small letter, unlike the one for a full
// surface stack, which tells the two limits apart.
TEST_F(SurfaceTest, NineSurfacesOverflowTheDeviceStackAndNineResetsEmptyBoth)
{
    int32_t ids[9];
    for (int32_t& id : ids)
        id = Create(4, 4);
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(Result("surface_set_target", {Num(ids[i])}), 1.0) << i;
    EXPECT_EQ(g_RenderTargetDepth, 8);
    EXPECT_EQ(Call("surface_set_target", {Num(ids[8])}),
              "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    EXPECT_EQ(SurfaceGetTarget(), ids[7]);
    // Nine resets succeed after only eight successful sets: the refused ninth set keeps its entry
    // on the surface stack although the current target stays ids[7]. The tenth reset finds the
    // stack empty and raises.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(Result("surface_reset_target", {}), 1.0) << i;
    EXPECT_EQ(SurfaceStackCount(), 0);
    EXPECT_EQ(g_RenderTargetDepth, 0);
    EXPECT_EQ(Call("surface_reset_target", {}),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
}

TEST_F(SurfaceTest, SettingTheCurrentTargetAgainTouchesNeitherBatchNorViewport)
{
    const int32_t id = Create(16, 16);
    ASSERT_TRUE(SurfaceSetTarget(0, id));
    // An odd viewport that no set or reset would produce by itself, so finding 1 and 4 still in
    // place below proves that the repeated set left it alone.
    SetViewport(1, 2, 3, 4);
    Rect(0, 0, 4, 4, 0xFF00FF00u);
    // The rectangle's vertices are still waiting in the batch. A flush during the second set would
    // empty it and raise g_BatchCount, so both are recorded beforehand.
    const int32_t pending = g_VertexBatch.used;
    ASSERT_GT(pending, 0);
    const int32_t batches = g_BatchCount;
    EXPECT_TRUE(SurfaceSetTarget(0, id));
    // Pops only the repeated entry, which had no device push of its own, so the depth stays 1. The
    // later reset pops the real one and brings back the window's viewport.
    EXPECT_TRUE(SurfaceResetTarget());
    EXPECT_EQ(g_VertexBatch.used, pending);
    EXPECT_EQ(g_BatchCount, batches);
    EXPECT_EQ(g_Viewport[0], 1);
    EXPECT_EQ(g_Viewport[3], 4);
    EXPECT_EQ(g_RenderTargetDepth, 1);
    EXPECT_TRUE(SurfaceResetTarget());
    EXPECT_EQ(g_RenderTargetDepth, 0);
    EXPECT_EQ(g_Viewport[2], kSize) << "the viewport of the window comes back";
}

TEST_F(SurfaceTest, MisuseRaisesAndLeavesTheSurface)
{
    const int32_t id = Create(8, 8);
    const int32_t texture = SurfaceGetTexture(id);
    ASSERT_TRUE(SurfaceSetTarget(0, id));
    struct Case
    {
        const char* name;
        std::vector<double> args;
        const char* error;
    };
    // The surface stays on the target stack throughout, which is what makes the first two cases
    // fail. The 8193 case names the same surface yet reports its dimensions, so the size check
    // comes before the in-use check. In the surface_copy case the destination exists and it is the
    // source, 99, that is missing.
    const Case cases[] = {
        {"surface_resize", {double(id), 16, 16},
         "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
         "stack."},
        {"surface_free", {double(id)},
         "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface "
         "stack."},
        {"surface_set_target", {99}, "Trying to set a surface target that does not exist."},
        {"surface_create", {0, 10},
         "Can't create a surface with either a width or height with a value less than or equal to zero"},
        {"surface_resize", {double(id), 8193, 8}, "Invalid surface dimensions"},
        {"surface_resize", {99, 8, 8}, "Surface does not exist"},
        {"surface_getpixel", {99, 0, 0}, "Trying to use non-existing surface."},
        {"draw_surface_part", {99, 0, 0, 1, 1, 0, 0}, "Trying to use non-existing surface."},
        {"surface_copy", {double(id), 0, 0, 99}, "Trying to use non-existing surface."},
        {"surface_create_ext", {1, 1, 0}, "surface_create_ext() not supported"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double value : c.args)
            args.push_back(Num(value));
        EXPECT_EQ(Call(c.name, args), c.error) << c.name;
    }
    // The same texture id, width and stack count show that no refused call had got partway through
    // its work before raising.
    EXPECT_EQ(SurfaceGetTexture(id), texture);
    EXPECT_EQ(SurfaceGetWidth(id), 8);
    EXPECT_EQ(SurfaceStackCount(), 1);
}

TEST_F(SurfaceTest, SlotsOutsideZeroToThreeAreRefused)
{
    const int32_t id = Create(8, 8);
    // An out-of-range slot answers 0 without raising, and Result would report an error text.
    // Reading such a slot gives -1, the same answer as for an empty valid slot.
    EXPECT_EQ(Result("surface_set_target_ext", {Num(-1), Num(id)}), 0.0);
    EXPECT_EQ(Result("surface_set_target_ext", {Num(4), Num(id)}), 0.0);
    for (int slot : {-1, 0, 1, 2, 3, 4})
        EXPECT_EQ(Result("surface_get_target_ext", {Num(slot)}), -1.0) << slot;
    EXPECT_EQ(SurfaceStackCount(), 0);
    EXPECT_EQ(g_RenderTargetDepth, 0);

    // Slot 1 binds without a stack entry; a slot-0 set above it pops back to it.
    const int32_t other = Create(8, 8);
    EXPECT_EQ(Result("surface_set_target_ext", {Num(1), Num(id)}), 1.0);
    EXPECT_EQ(Result("surface_get_target_ext", {Num(1)}), double(id));
    EXPECT_EQ(SurfaceStackCount(), 0);
    ASSERT_TRUE(SurfaceSetTarget(0, other));
    ASSERT_TRUE(SurfaceResetTarget());
    // Entry 0 is the base of the device stack, where slot 1 was bound. Setting and resetting
    // another surface in slot 0 must leave that binding in place.
    EXPECT_EQ(g_RenderTargetStack[0].colour[1], TextureGet(SurfaceGetTexture(id)));
    SurfaceFree(id, false);
    EXPECT_EQ(g_RenderTargetStack[0].colour[1], nullptr) << "a freed surface leaves its slot";
    EXPECT_EQ(SurfaceGetTargetExt(1), -1);
}

TEST_F(SurfaceTest, GrabbingOutsideTheSurfaceReportsAndLeavesZeros)
{
    const int32_t id = Filled(10, 10, kRed);
    // Created after the surface is filled, so the text compared below holds only what the grab
    // prints.
    RecordingConsole console;
    // The rectangle starts at x = -2, so bitmap columns 0 and 1 lie outside the surface and
    // columns 2 and 3 show surface columns 0 and 1. The caller owns the returned bitmap; for a
    // surface that does not exist the result is null.
    std::unique_ptr<TBitmap> bitmap(SurfaceGrabBitmap(id, -2, 0, 4, 4));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(console.text, "Trying to grab data from outside surface bounds: x = -2, y = 0, w = 4, h = 4\n");
    ASSERT_EQ(bitmap->GetWidth(), 4);
    ASSERT_EQ(bitmap->GetHeight(), 4);
    uint8_t* rows = nullptr;
    int pitch = 0;
    ASSERT_NE(bitmap->Lock(0, &rows, &pitch), nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint32_t pixel;
            // Rows are stepped by the pitch, which need not equal the width times 4, and memcpy
            // reads four bytes without relying on their alignment.
            std::memcpy(&pixel, rows + y * pitch + x * 4, 4);
            EXPECT_EQ(pixel, x < 2 ? 0u : kBitmapRed) << x << "," << y;
        }
    EXPECT_EQ(SurfaceGrabBitmap(99, 0, 0, 1, 1), nullptr);
}

TEST_F(SurfaceTest, ARedSurfaceReadsAndSavesAsRed)
{
    const int32_t id = Filled(64, 64, kRed);
    // 4278190335 is 0xFF0000FF, all four channels of kRed. The plain getter drops the alpha byte,
    // which leaves 0x0000FF, or 255.
    EXPECT_EQ(PixelOf(id, 5, 60), 4278190335u);
    EXPECT_EQ(Result("surface_getpixel", {Num(id), Num(5), Num(60)}), 255.0);
    EXPECT_EQ(PixelOf(id, 64, 0), 0u) << "outside the surface";

    TempDir dir;
    SaveAreaIn area(dir);
    EXPECT_EQ(Call("surface_save", {Num(id), Text("shots/red.png")}), "");
    // Columns 60 to 67 are asked for and the surface ends at 63, so four columns of the saved part
    // are red and four lie outside.
    EXPECT_EQ(Call("surface_save_part", {Num(id), Text("part.png"), Num(60), Num(0), Num(8), Num(3)}), "");
    EXPECT_EQ(DescribePng(area / "shots/red.png"), "64 64 8 srgba 6 (RGBA) srgba(255,0,0,1)");
    // The part reaching past the edge keeps its size; what lies outside is transparent black.
    EXPECT_EQ(DescribePng(area / "part.png"), "8 3 8 srgba 6 (RGBA) srgba(255,0,0,1)");
}

TEST_F(SurfaceTest, CopyingReplacesPixelsAndStretchingScales)
{
    // A half-transparent green source copied onto opaque red replaces it rather than blending.
    const uint32_t halfGreen = 0x8000FF00u;
    const int32_t source = Filled(4, 4, halfGreen);
    const int32_t target = Filled(8, 8, kRed);
    // Two by two pixels from (1, 1) of the source land on columns 2 to 3 and rows 3 to 4 of the
    // target. The pixels at x = 1 and x = 4 sit just outside that block and must stay red.
    EXPECT_EQ(Call("surface_copy_part", {Num(target), Num(2), Num(3), Num(source), Num(1), Num(1), Num(2), Num(2)}), "");
    EXPECT_EQ(PixelOf(target, 2, 3), halfGreen);
    EXPECT_EQ(PixelOf(target, 3, 4), halfGreen);
    EXPECT_EQ(PixelOf(target, 4, 3), kRed);
    EXPECT_EQ(PixelOf(target, 1, 3), kRed);
    // The 4 x 4 source placed at (6, 6) would reach column 9 but is cut off at the 8 x 8 edge: (7,
    // 7) is the last pixel written and (5, 5) is untouched.
    EXPECT_EQ(Call("surface_copy", {Num(target), Num(6), Num(6), Num(source)}), "");
    EXPECT_EQ(PixelOf(target, 7, 7), halfGreen);
    EXPECT_EQ(PixelOf(target, 5, 5), kRed);
    EXPECT_EQ(SurfaceStackCount(), 0);
    EXPECT_EQ(StateBlockGetRenderState(RS_ALPHABLENDENABLE), 1u) << "the copy's state is popped";

    // Four colours on a 2 x 2 surface stretched over 8 x 8 fill a 4 x 4 quarter each.
    const uint32_t corners[4] = {kRed, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    const int32_t small = Create(2, 2);
    Surface_WritePixels(small, reinterpret_cast<const uint8_t*>(corners));
    const int32_t big = Filled(8, 8, 0xFF000000u);
    SetTextureInterpolation(false);
    ASSERT_TRUE(SurfaceSetTarget(0, big));
    EXPECT_EQ(Call("draw_surface_stretched", {Num(small), Num(0), Num(0), Num(8), Num(8)}), "");
    ASSERT_TRUE(SurfaceResetTarget());
    EXPECT_EQ(PixelOf(big, 1, 1), corners[0]);
    EXPECT_EQ(PixelOf(big, 6, 2), corners[1]);
    EXPECT_EQ(PixelOf(big, 2, 6), corners[2]);
    EXPECT_EQ(PixelOf(big, 5, 5), corners[3]);
}

TEST_F(SurfaceTest, BuffersReachSurfacePixelsThroughTheirHooks)
{
    const int32_t id = Filled(2, 2, kRed);
    ASSERT_TRUE(BufferSurfaceExists(id));
    EXPECT_FALSE(BufferSurfaceExists(id + 1));
    EXPECT_EQ(g_BufferGraphicsHooks.surfaceWidth(id), 2);
    uint8_t* pixels = g_BufferGraphicsHooks.readSurfacePixels(id);
    ASSERT_NE(pixels, nullptr);
    uint32_t read[4];
    std::memcpy(read, pixels, sizeof read);
    // The hook hands over a block that the caller must release with the memory manager's own
    // macro, not with free or delete.
    MM_FREE(pixels);
    for (uint32_t pixel : read)
        EXPECT_EQ(pixel, kRed);
    const uint32_t written[4] = {1, 2, 3, 4};
    g_BufferGraphicsHooks.writeSurfacePixels(id, reinterpret_cast<const uint8_t*>(written));
    // On a surface two pixels wide, (1, 1) is element 1 * 2 + 1 = 3, whose value is 4. Its alpha
    // byte is 0, so getting it back whole shows the write stores raw pixels and does not blend.
    EXPECT_EQ(PixelOf(id, 1, 1), 4u);
}

TEST_F(SurfaceTest, ScreenSavePartClipsToTheWindow)
{
    DrawClear(kRed);
    TempDir dir;
    SaveAreaIn area(dir);
    // The request covers x = -10 to 39, so 40 of its 50 columns lie in the window and the file is
    // 40 wide. This differs from surface_save_part, which keeps the requested size.
    EXPECT_EQ(Call("screen_save_part", {Text("left.png"), Num(-10), Num(0), Num(50), Num(20)}), "");
    // Starts exactly at the window's right edge, so nothing is left after clipping: no error is
    // raised and no file is written.
    EXPECT_EQ(Call("screen_save_part", {Text("none.png"), Num(kSize), Num(0), Num(5), Num(5)}), "");
    EXPECT_EQ(Call("screen_save", {Text("all.png")}), "");
    EXPECT_EQ(DescribePng(area / "left.png"), "40 20 8 srgba 6 (RGBA) srgba(255,0,0,1)");
    EXPECT_FALSE(std::filesystem::exists(area / "none.png"));
    EXPECT_EQ(DescribePng(area / "all.png"), "64 64 8 srgba 6 (RGBA) srgba(255,0,0,1)");
}

// The first pixel of a sprite frame's held bitmap, as the bitmap stores it.
uint32_t FramePixel(const CSprite* sprite, int frame, int x, int y)
{
    // The bitmap is owned here and freed on return. A missing one gives 0xDEADBEEF, whose top byte
    // 0xDE is neither 0 nor 255, so the callers' alpha checks fail as well as their colour checks.
    std::unique_ptr<TBitmap> bitmap(sprite->GetFrameBitmap(frame));
    if (bitmap == nullptr)
        return 0xDEADBEEFu;
    uint8_t* rows = nullptr;
    int pitch = 0;
    bitmap->Lock(0, &rows, &pitch);
    uint32_t pixel;
    std::memcpy(&pixel, rows + y * pitch + x * 4, 4);
    return pixel;
}

TEST_F(SurfaceTest, SpritesAreMadeFromSurfaceRectangles)
{
    // The fixture registers only the graphics built-ins; the sprite ones are added here, before
    // Call looks them up.
    Function_Resource_Init();
    const int32_t surface = Filled(8, 8, kRed);
    double missing = -1;
    EXPECT_EQ(Call("sprite_create_from_surface", {Num(99), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(0), Num(0)},
                   &missing),
              "");
    ASSERT_TRUE(Sprite_Exists(int32_t(missing))) << "a missing surface still gives a new sprite";
    EXPECT_EQ(Sprite_Data(int32_t(missing))->frameCount, 0);

    double index = -1;
    {
        RecordingConsole console;
        // The grab covers surface columns 6 to 9 of 8, so sprite columns 0 and 1 hold surface
        // pixels and columns 2 and 3 are empty. That is why x = 1 and x = 3 are sampled below. The
        // last two arguments, 1 and 2, become the origin.
        EXPECT_EQ(Call("sprite_create_from_surface",
                       {Num(surface), Num(6), Num(2), Num(4), Num(3), Num(0), Num(0), Num(1), Num(2)}, &index),
                  "");
        EXPECT_EQ(console.text, "Trying to grab data from outside surface bounds: x = 6, y = 2, w = 4, h = 3\n");
    }
    CSprite* sprite = Sprite_Data(int32_t(index));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->width, 4);
    EXPECT_EQ(sprite->height, 3);
    EXPECT_EQ(sprite->xOrigin, 1);
    EXPECT_EQ(sprite->yOrigin, 2);
    const uint32_t inside = FramePixel(sprite, 0, 1, 1), outside = FramePixel(sprite, 0, 3, 1);
    EXPECT_EQ(inside >> 24, 255u) << "a pixel of the surface keeps its alpha";
    EXPECT_EQ(outside >> 24, 0u) << "what lies past the surface's edge is empty";

    // Takes a 2 x 2 piece into a sprite that is 4 x 3. The frame count is then read through the
    // pointer fetched earlier, so the frame must be added to the existing sprite in place.
    EXPECT_EQ(Call("sprite_add_from_surface", {Num(index), Num(surface), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0)}),
              "");
    EXPECT_EQ(sprite->frameCount, 2);
    EXPECT_EQ(sprite->width, 4) << "the new frame is stretched to the sprite";
    // The destination is the sprite made from the missing surface, which has no frames, and it is
    // refused; the sprite above, which has one, was accepted.
    EXPECT_EQ(Call("sprite_add_from_surface", {Num(missing), Num(surface), Num(0), Num(0), Num(2), Num(2), Num(0), Num(0)}),
              "sprite_add_from_surface() requires the destination sprite to have been duplicated");
}

// A sprite made from, or given a frame from, a surface draws, holds and saves the surface's own
// colours: red and blue must not trade places on the way through the bitmap.
TEST_F(SurfaceTest, SpritesFromSurfacesKeepTheirColours)
{
    Function_Resource_Init();
    TempDir dir;
    SaveAreaIn area(dir);
    struct Case
    {
        uint32_t colour; // engine colour, alpha on top
        uint32_t bitmap; // as a frame's bitmap holds it
        const char* png;
    };
    // Red alone and blue alone catch a swap of the two channels. The third colour has three
    // different channels: 0x2080C0 is blue 0x20, green 0x80 and red 0xC0, that is 32, 128 and 192,
    // so any mix-up among them shows.
    const Case cases[] = {
        {kRed, kBitmapRed, "srgba(255,0,0,1)"},
        {0xFFFF0000u, 0xFF0000FFu, "srgba(0,0,255,1)"},
        {0xFF2080C0u, 0xFFC08020u, "srgba(192,128,32,1)"},
    };
    for (const Case& c : cases) {
        const int32_t source = Filled(4, 4, c.colour);
        double made = -1, added = -1;
        ASSERT_EQ(Call("sprite_create_from_surface",
                       {Num(source), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0), Num(0), Num(0)}, &made),
                  "");
        // The copy starts with the frame of made, and the surface's frame is appended as number 1.
        // Both routes, creating and adding, can then be checked side by side for each colour.
        ASSERT_EQ(Call("sprite_duplicate", {Num(made)}, &added), "");
        ASSERT_EQ(Call("sprite_add_from_surface", {Num(added), Num(source), Num(0), Num(0), Num(4), Num(4), Num(0), Num(0)}),
                  "");
        const CSprite* sprite = Sprite_Data(int32_t(added));
        ASSERT_NE(sprite, nullptr);
        ASSERT_EQ(sprite->frameCount, 2);
        EXPECT_EQ(FramePixel(Sprite_Data(int32_t(made)), 0, 1, 1), c.bitmap) << std::hex << c.colour;
        EXPECT_EQ(FramePixel(sprite, 1, 1, 1), c.bitmap) << std::hex << c.colour;

        const int32_t target = Filled(8, 8, 0xFF000000u);
        ASSERT_TRUE(SurfaceSetTarget(0, target));
        // The two 4 x 4 sprites are drawn at (0, 0) and (4, 4), so they do not overlap: (1, 1)
        // samples the created frame and (5, 5) the added one.
        EXPECT_EQ(Call("draw_sprite", {Num(made), Num(0), Num(0), Num(0)}), "");
        EXPECT_EQ(Call("draw_sprite", {Num(added), Num(1), Num(4), Num(4)}), "");
        ASSERT_TRUE(SurfaceResetTarget());
        EXPECT_EQ(PixelOf(target, 1, 1), c.colour) << std::hex << c.colour;
        EXPECT_EQ(PixelOf(target, 5, 5), c.colour) << std::hex << c.colour << " (added frame)";

        EXPECT_EQ(Call("sprite_save", {Num(made), Num(0), Text("frame.png")}), "");
        EXPECT_EQ(DescribePng(area / "frame.png"), std::string("4 4 8 srgba 6 (RGBA) ") + c.png) << std::hex << c.colour;
    }
}

TEST_F(SurfaceTest, APlaceholderSpriteIsACircleInTheDrawColour)
{
    const int32_t index = Sprite_AddEmpty();
    // The draw colour is global, so it is saved and put back around the call to keep later drawing
    // unaffected.
    const uint32_t colour = g_DrawColour;
    g_DrawColour = kRed;
    EXPECT_EQ(Sprite_MakePlaceholder(index), index);
    g_DrawColour = colour;
    const CSprite* sprite = Sprite_Data(index);
    ASSERT_EQ(sprite->frameCount, 1);
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 64);
    EXPECT_EQ(FramePixel(sprite, 0, 32, 32), kBitmapRed);
    EXPECT_EQ(FramePixel(sprite, 0, 1, 1) >> 24, 0u) << "the corners stay transparent";
    EXPECT_EQ(Surface_Count(), 0) << "the surface is released";
    // An index beyond the end of the sprite table is answered with -1 instead of the index.
    EXPECT_EQ(Sprite_MakePlaceholder(Sprite_TableSize() + 5), -1);
}

// The array of 8 reals a built-in answers.
std::vector<double> ArrayResult(const char* name, std::vector<RValue> args)
{
    TRoutine routine = Function_Implemented(name);
    // A missing routine, like a result that is not an array, gives an empty list, which can't
    // equal the eight expected values. Unlike Call, nothing is caught here, so a raised error ends
    // the test.
    if (routine == nullptr)
        return {};
    RValue result;
    RValue_SetUndefined(&result);
    routine(result, nullptr, nullptr, int(args.size()), args.data());
    std::vector<double> values;
    if (RValue_Kind(&result) == VALUE_ARRAY)
        for (int i = 0; i < 8; ++i)
            values.push_back(result.pArray->m_elements[i].val);
    RValue_Free(&result);
    return values;
}

TEST_F(SurfaceTest, TextureCoordinatesOfPageEntries)
{
    // The answer when there is no page entry to look up: the whole texture from 0 to 1, no trim
    // offset and full scale.
    const std::vector<double> none = {0, 0, 1, 1, 0, 0, 1, 1};
    EXPECT_EQ(ArrayResult("texture_get_uvs", {Num(-1)}), none);
    EXPECT_EQ(ArrayResult("texture_get_uvs", {Num(0)}), none);

    // A 10 x 6 image at (8, 4) of a 64 x 32 page, shown 12 x 7 at (3, 1) of a 16 x 8 frame.
    const int32_t page = TextureCreate(64, 32, false, 0, 4);
    TexturePageEntry entry{8, 4, 10, 6, 3, 1, 12, 7, 16, 8, int16_t(page)};
    const int64_t value = TexturePageEntry_ToScriptValue(&entry);
    RValue pointer;
    pointer.flags = 0;
    pointer.kind = VALUE_PTR;
    pointer.v64 = value;
    const std::vector<double> uvs = ArrayResult("texture_get_uvs", {pointer});
    // Left and top are 8 / 64 and 4 / 32. Right and bottom add the shown size, 8 + 12 = 20 and 4 +
    // 7 = 11, while the last two values divide the 10 x 6 image size by the 16 x 8 frame. The
    // divisors are powers of two, so the doubles are exact and can be compared directly.
    const std::vector<double> expected = {0.125, 0.125, 20.0 / 64, 11.0 / 32, 3, 1, 10.0 / 16, 6.0 / 8};
    EXPECT_EQ(uvs, expected);
    // The script value refers to entry, a local variable, so it is dropped before the variable
    // goes out of scope.
    TexturePageEntry_ClearScriptValues();
    TextureFree(page);

    RegisterLayerBuiltins(BuiltinRoutines{});
    for (const char* name : {"tileset_get_uvs", "tileset_get_texture"})
        EXPECT_EQ(Call(name, {Num(99)}), "Trying to get texture from non-existing background.") << name;
}

TEST_F(SurfaceTest, TheTextureGlobalScaleIsAPowerOfTwo)
{
    for (double scale : {3.0, 0.0, -2.0})
        EXPECT_EQ(Call("texture_global_scale", {Num(scale)}),
                  "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)")
            << scale;
    EXPECT_EQ(Call("texture_global_scale", {Num(4)}), "");
    EXPECT_EQ(g_TextureGlobalScale, 4);
    // The scale is global and would otherwise carry over into later tests.
    g_TextureGlobalScale = 1;
}

} // namespace

// A whole surface drawn unscaled over the whole target may be copied instead of drawn; the frame
// must be the one the draw gives, pixel for pixel and alpha too, with either filter. Any state
// or placement that puts something between texel and pixel must make the copy decline.
TEST_F(SurfaceTest, AWholeSurfaceCopiedOntoTheTargetGivesThePixelsTheDrawGives)
{
    const int32_t id = Create(kSize, kSize);
    ASSERT_TRUE(SurfaceSetTarget(0, id));
    ClearTargets(Rgba(10, 20, 30, 40), 1.0f, 0, 7);
    // The remainders keep every corner inside the surface. Alpha runs from 40 to 235 and is never
    // full, so a copy that lost or altered it would differ from the draw.
    for (int i = 0; i < 40; ++i)
        Triangle(float(i * 7 % kSize), float(i * 13 % kSize), float((i * 29 + 20) % kSize), float(i * 3 % kSize),
                 float(i * 17 % kSize), float((i * 11 + 30) % kSize),
                 Rgba(uint8_t(i * 37), uint8_t(i * 11), uint8_t(i * 5), uint8_t(40 + i * 5)));
    FlushVerts();
    ASSERT_TRUE(SurfaceResetTarget());
    // The states the room gives the application surface's draw.
    StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0);
    // Clears the window, tries the copy, and draws the surface the ordinary way if the copy
    // declines; the result tells which path made the frame. With the switch off the copy must
    // decline, which gives the reference frame. The switch goes back on afterwards because the
    // checks further down need it.
    const auto drawWhole = [id](bool copy) {
        ClearTargets(Rgba(0, 0, 0, 0), 1.0f, 0, 7);
        g_SurfaceCopyWhenExact = copy;
        const bool copied = SurfaceDrawByCopy(id, 0.0f, 0.0f, float(kSize), float(kSize));
        if (!copied)
            SurfaceDrawStretched(id, 0.0f, 0.0f, float(kSize), float(kSize), 0xFFFFFF, 1.0f);
        FlushVerts();
        g_SurfaceCopyWhenExact = true;
        return copied;
    };
    for (const uint32_t filter : {1u, 2u}) {
        StateBlockSetSamplerState(0, SS_MAGFILTER, filter);
        StateBlockSetSamplerState(0, SS_MINFILTER, filter);
        EXPECT_FALSE(drawWhole(false));
        const std::vector<uint32_t> drawn = ReadFrame();
        EXPECT_TRUE(drawWhole(true)) << "filter " << filter;
        EXPECT_EQ(ReadFrame(), drawn) << "filter " << filter;
        // Guards against an empty success: two frames that both stayed at the clear colour would
        // also compare equal.
        EXPECT_NE(drawn, std::vector<uint32_t>(kSize * kSize, Rgba(0, 0, 0, 0)));
    }

    struct Decline
    {
        const char* name;
        std::function<void()> set, unset;
        float size;
    };
    // Each case changes one thing and carries the step that undoes it. Only the last keeps the
    // state and halves the size instead.
    const Decline declines[] = {
        {"blending", [] { StateBlockSetRenderState(RS_ALPHABLENDENABLE, 1); },
         [] { StateBlockSetRenderState(RS_ALPHABLENDENABLE, 0); }, float(kSize)},
        {"a masked channel", [] { StateBlockSetRenderState(RS_COLORWRITEENABLE, 7); },
         [] { StateBlockSetRenderState(RS_COLORWRITEENABLE, 15); }, float(kSize)},
        {"a depth test", [] { StateBlockSetRenderState(RS_ZTESTENABLE, 1); },
         [] { StateBlockSetRenderState(RS_ZTESTENABLE, 0); }, float(kSize)},
        {"a part of the viewport", [] { SetViewport(0, 0, kSize / 2, kSize); }, [] { SetViewport(0, 0, kSize, kSize); },
         float(kSize)},
        {"a moved view", [] { SetViewArea(1.0f, 0.0f, float(kSize), float(kSize), 0.0f); },
         [] { SetViewArea(0.0f, 0.0f, float(kSize), float(kSize), 0.0f); }, float(kSize)},
        {"a scaled draw", [] {}, [] {}, float(kSize / 2)},
    };
    for (const Decline& decline : declines) {
        decline.set();
        EXPECT_FALSE(SurfaceDrawByCopy(id, 0.0f, 0.0f, decline.size, decline.size)) << decline.name;
        // Undone before the next case, or that one could decline because of a leftover state and
        // prove nothing. The successful copy after the loop confirms that everything was put back.
        decline.unset();
    }
    EXPECT_TRUE(SurfaceDrawByCopy(id, 0.0f, 0.0f, float(kSize), float(kSize))) << "every state set back";
    ASSERT_TRUE(SurfaceSetTarget(0, id));
    EXPECT_FALSE(SurfaceDrawByCopy(id, 0.0f, 0.0f, float(kSize), float(kSize))) << "onto itself";
}
