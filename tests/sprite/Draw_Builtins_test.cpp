// In process: the colour, draw-state, primitive and sprite drawing built-ins called by name inside
// an offscreen frame, with a builder-made sprite of four solid 4 x 4 frames (red, green, blue,
// white), and the frame read back.
#include "Frame_Colours.h"
#include "support/Game_Data_Load.h"
#include "support/Image_Fixtures.h"
#include "support/Script_Objects.h"
#include "support/TempDir.h"
#include "vm/Error_Capture.h"

#include "GameDataBuilder.h"
#include "SpritesChunk.h"
#include "TexturePagesChunk.h"

#include "game/Instance.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/Graphics_Primitive.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Pages.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Function_Table.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "gfx/Texture_Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The window, the view and the frame read back share this side, so a coordinate given to a
// built-in is also the pixel that At reads.
constexpr int kFrame = 64;

// True when red, green and blue each differ by at most 8, which leaves room for blending and
// rounding: 127 against 128 passes, 0x99 against 0x90 (9 apart) does not.
bool Near(uint32_t a, uint32_t b)
{
    // The shifts are 0, 8 and 16, so the alpha byte is not compared.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

// An argument as scripts pass it: a number, or a string.
struct DrawArg
{
    DrawArg(double d) : number(d) {}
    // Needed beside the double constructor: a literal 0 converts equally well to double and to a
    // null const char*, so without this exact match a bare 0 in an argument list would be
    // ambiguous.
    DrawArg(int i) : number(i) {}
    DrawArg(const char* t) : text(t) {}
    double number = 0;
    // Null marks a number, and Call chooses the RValue setter by it.
    const char* text = nullptr;
};

// Each test gets its own window, graphics device, open frame and loaded one-sprite game image.
// Tests run built-ins through Call, or through Number and Error, which wrap it, and then look at
// the pixels with At, at the returned value or at the error text. Draw state and sprite fields
// persist from one call to the next within a test, so the order of the steps matters.
class DrawBuiltins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The collector stays off while results such as structs and arrays are held in plain C++
        // locals. The earlier setting is kept for TearDown to put back.
        m_gcWasEnabled = g_GCEnabled;
        g_GCEnabled = false;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kFrame, kFrame);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kFrame, kFrame, 0));
        ASSERT_TRUE(BeginFrame());
        // The four frames touch each other on the page, so filtered sampling could mix a
        // neighbour's colour into a frame's edge.
        SetTextureInterpolation(false);

        PngSpec spec;
        spec.width = 16;
        spec.height = 4;
        // PNG colour type 6 is RGBA, so four samples are pushed per pixel. The colours keep red in
        // the lowest byte, so shifts 0, 8, 16 and 24 give them in PNG order, and x / 4 picks the
        // frame: x = 9 gives 2, blue.
        spec.colourType = 6;
        const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x)
                for (int shift : {0, 8, 16, 24})
                    spec.samples.push_back(uint16_t((colours[x / 4] >> shift) & 0xFF));
        const std::vector<uint8_t> bytes = EncodePng(spec);
        const std::filesystem::path png = m_dir.Path() / "page.png";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before TexturePage::FromFile is given its path.
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::vector<tools::TexturePageEntrySpec> entries;
        // Frame k is the 4 x 4 square at x = 4k, y = 0; SpriteInformation expects these same
        // positions back.
        for (int k = 0; k < 4; ++k)
            entries.push_back(tools::TexturePageEntrySpec::Whole(0, int16_t(4 * k), 0, 4, 4));
        tools::SpriteSpec frames;
        frames.name = "spr_frames";
        frames.width = frames.height = 4;
        frames.frames = {0, 1, 2, 3};
        tools::GameDataBuilder builder;
        builder.AddChunk(std::make_unique<tools::TexturePageChunk>(std::vector<tools::TexturePage>{tools::TexturePage::FromFile(png)}));
        builder.AddChunk(std::make_unique<tools::TexturePageEntryChunk>(entries));
        builder.AddChunk(std::make_unique<tools::SpritesChunk>(std::vector<std::optional<tools::SpriteSpec>>{frames}));
        m_image = builder.Build();
        const LoadOutcome outcome = LoadImage(m_image);
        ASSERT_TRUE(outcome.loaded) << outcome.error;
        m_sprite = Sprite_Data(0);
        ASSERT_NE(m_sprite, nullptr);
        // The view matches the frame one to one. After the clear, a pixel that nothing draws on
        // reads as kBlack.
        SetViewArea(0, 0, kFrame, kFrame, 0);
        DrawClear(0xFF000000u);
        m_self = new CInstance(0, 0, 100001, 0, false);
        // The fraction tells flooring from rounding: 2.7 floors to frame 2 (blue) but would round
        // to frame 3 (white).
        m_self->i_imageindex = 2.7f;
    }

    // Runs even when an ASSERT stopped SetUp part way. Sprites and pages go while the device still
    // exists, then the device, the window and SDL, in the reverse of their creation. Draw alpha,
    // colour and circle precision are reset because they are global and would otherwise carry over
    // into the next test.
    void TearDown() override
    {
        delete m_self;
        Sprite_Shutdown();
        TexturePages_Free();
        SetDrawAlpha(1);
        SetDrawColour(0xFFFFFF);
        SetCirclePrecision(24);
        // The scene may never have begun if SetUp failed early.
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        g_GCEnabled = m_gcWasEnabled;
    }

    // Looks the built-in up by name and calls it with m_self as both self and other. An unknown
    // name fails the test and returns undefined instead of calling through null. A result that
    // holds a string, array or struct is the caller's to free.
    RValue Call(const char* name, std::vector<DrawArg> args)
    {
        TRoutine routine = Function_Implemented(name);
        EXPECT_NE(routine, nullptr) << name;
        // Freed also when the built-in raises.
        struct Values
        {
            std::vector<RValue> list;
            ~Values()
            {
                for (RValue& v : list)
                    RValue_Free(&v);
            }
        } values;
        for (const DrawArg& a : args) {
            RValue v;
            RValue_SetUndefined(&v);
            if (a.text != nullptr)
                RValue_SetString(&v, a.text);
            else
                RValue_SetReal(&v, a.number);
            values.list.push_back(v);
        }
        RValue result;
        RValue_SetUndefined(&result);
        g_CurrentBuiltinName = name;
        if (routine != nullptr)
            routine(result, m_self, m_self, int(values.list.size()), values.list.data());
        return result;
    }

    // Insists on the real kind, so a built-in that answers with another kind of value fails here
    // even if its bits happen to look right.
    double Number(const char* name, std::vector<DrawArg> args)
    {
        RValue v = Call(name, std::move(args));
        EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_REAL)) << name;
        return v.val;
    }

    // The text of the error raised by the call, or an empty string when it raises none.
    std::string Error(const char* name, std::vector<DrawArg> args)
    {
        return RuntimeErrorOf([&] { Call(name, args); });
    }

    // Reads back a 1 x 1 region, which comes as a malloc'd block to be freed here. If no block is
    // returned the result is 0, whose alpha is zero, unlike the opaque colours made by Rgb.
    uint32_t At(int x, int y)
    {
        uint8_t* data = GetScreenRegionData(x, y, 1, 1);
        uint32_t pixel = 0;
        if (data != nullptr) {
            std::memcpy(&pixel, data, 4);
            std::free(data);
        }
        return pixel;
    }

    TempDir m_dir;
    std::vector<uint8_t> m_image;
    CSprite* m_sprite = nullptr;
    CInstance* m_self = nullptr;
    bool m_gcWasEnabled = false;
};

TEST_F(DrawBuiltins, ColoursAndDrawState)
{
    struct Case
    {
        const char* name;
        std::vector<DrawArg> args;
        // Compared exactly. Pure green has hue 120 of 360 degrees, which is 85 on a scale of 255;
        // merging halfway gives 127.5 per channel, rounded up to 0x80.
        double expected;
    } cases[] = {
        {"make_colour_rgb", {255, 0, 0}, 255},
        {"make_color_rgb", {0, 0, 255}, 16711680},
        {"make_colour_rgb", {256, 0, 0}, 256}, // the excess carries into green, unclamped
        {"colour_get_hue", {65280}, 85},
        {"colour_get_value", {0x505050}, 0x50},
        {"colour_get_blue", {0x123456}, 0x12},
        {"merge_colour", {0x0000FF, 0xFF0000, 0.5}, 0x800080},
        {"draw_enable_skeleton_blendmodes", {1}, -1},
    };
    for (Case& c : cases)
        EXPECT_EQ(Number(c.name, c.args), c.expected) << c.name;

    // The precision is cut down to a multiple of 4 and held within 4 to 64: 30 becomes 28, 2 is
    // raised to 4 and 100 is lowered to 64.
    for (auto [asked, kept] : {std::pair{30, 28}, {2, 4}, {100, 64}}) {
        Call("draw_set_circle_precision", {double(asked)});
        EXPECT_EQ(Number("draw_get_circle_precision", {}), kept) << asked;
    }
    // Alpha is kept as a byte: 0.5 x 255 = 127.5 is cut to 127, so the getter answers 127 / 255
    // and not 0.5.
    Call("draw_set_alpha", {0.5});
    EXPECT_EQ(Number("draw_get_alpha", {}), 127.0 / 255.0);
    // The 0x01 in the top byte must be dropped, leaving the alpha set just before untouched.
    Call("draw_set_colour", {double(0x01234567)});
    EXPECT_EQ(Number("draw_get_colour", {}), 0x234567);
    EXPECT_EQ(GetDrawColour() >> 24, 127u) << "the draw alpha stays in the colour's top byte";
}

TEST_F(DrawBuiltins, ClearsPrimitivesAndPixels)
{
    Call("draw_clear", {double(0x336699)});
    EXPECT_EQ(Number("draw_getpixel", {5, 5}), 0x336699);
    // The plain getter leaves alpha out; this one returns it in the top byte, which makes the
    // value too large for a signed 32-bit integer.
    EXPECT_EQ(Number("draw_getpixel_ext", {5, 5}), double(0xFF336699u));

    Call("draw_set_colour", {double(0x0000FF)});
    // The last argument, 0, asks for a filled shape. The pixel checked at (15, 15) is far from the
    // edges, so an outline alone would not colour it.
    Call("draw_rectangle", {10, 10, 20, 20, 0});
    Call("draw_circle_colour", {40, 40, 6, double(0x00FF00), double(0x00FF00), 0});
    Call("draw_line_width_colour", {0, 50, 30, 50, 3, double(0xFF0000), double(0xFF0000)});
    EXPECT_TRUE(Near(At(15, 15), kRed));
    EXPECT_TRUE(Near(At(40, 40), kGreen));
    EXPECT_TRUE(Near(At(15, 50), kBlue));
    // This point lies outside the three shapes and still shows the clear colour: 0x336699 has red
    // 0x99 in its low byte and blue 0x33 in its high one.
    EXPECT_TRUE(Near(At(25, 25), Rgb(0x99, 0x66, 0x33)));

    // Read with seven arguments though registered with five: a five-argument call gets the
    // getter's error for the first missing one, and reads nothing past what it was given.
    EXPECT_NE(Error("draw_roundrect_ext", {0, 0, 10, 10, 1}).find("argument 6 incorrect"), std::string::npos);
    EXPECT_NE(Error("draw_roundrect_colour_ext", {0, 0, 10, 10, 3, 3, 0}).find("argument 8 incorrect"), std::string::npos);
    EXPECT_EQ(Error("draw_roundrect_ext", {0, 0, 10, 10, 3, 3, 1}), "");
    EXPECT_NE(Error("draw_path", {77, 0, 0, 1}).find("Trying to drawn non-existing path."), std::string::npos);
}

TEST_F(DrawBuiltins, SpriteFramesFollowTheArgumentRules)
{
    // -1: the caller's frame, floor(2.7) = 2 (blue); -0.5 becomes the integer 0 (red); the float
    // draw gets the frame as an integer, 1.7 -> 1 (green); draw_sprite_pos takes -1 as given and
    // wraps it to the last frame (white).
    Call("draw_sprite", {0, -1, 2, 2});
    Call("draw_sprite", {0, -0.5, 10, 2});
    Call("draw_sprite_ext", {0, 1.7, 18, 2, 1, 1, 0, double(0xFFFFFF), 1});
    // The corners run clockwise from the top left and make an upright 4 x 4 square, so the picture
    // is not distorted.
    Call("draw_sprite_pos", {0, -1, 26, 2, 30, 2, 30, 6, 26, 6, 1});
    // The four draws stand 8 pixels apart without overlapping, and each is read one pixel in from
    // its corner.
    EXPECT_TRUE(Near(At(3, 3), kBlue));
    EXPECT_TRUE(Near(At(11, 3), kRed));
    EXPECT_TRUE(Near(At(19, 3), kGreen));
    EXPECT_TRUE(Near(At(27, 3), kWhite));

    // The draw alpha reaches the short forms; the draw colour never does.
    Call("draw_set_colour", {double(0x0000FF)});
    // White at alpha 127 / 255 over black gives about 127 per channel. Had the red draw colour
    // been applied, green and blue would be near 0.
    Call("draw_set_alpha", {0.5});
    Call("draw_sprite_stretched", {0, 3, 2, 20, 8, 8});
    Call("draw_sprite_part", {0, 3, 0, 0, 2, 2, 20, 20});
    EXPECT_TRUE(Near(At(5, 23), Rgb(128, 128, 128)));
    EXPECT_TRUE(Near(At(20, 20), Rgb(128, 128, 128)));
    // The part is 2 x 2 and covers pixels 20 and 21 on each axis; drawing the whole 4 x 4 frame
    // would have reached this pixel.
    EXPECT_TRUE(Near(At(23, 23), kBlack));

    // With no room to cover, tiling reads nothing and so raises nothing, even for a missing sprite.
    EXPECT_EQ(Error("draw_sprite_tiled", {99, 0, 0, 0}), "");
    // The sprite argument is a string that would fail conversion to a number, so silence shows
    // that it was never converted.
    EXPECT_EQ(Error("draw_sprite_tiled_ext", {"x", 0, 0, 0, 1, 1, 0, 1}), "");

    // draw_self draws the caller through its own fields.
    m_self->i_spriteindex = 0;
    m_self->i_x = 40;
    m_self->i_y = 40;
    m_self->i_imageindex = 5.5f; // frame 1 after wrapping
    m_self->i_imagescalex = 2;
    // The draw alpha is still 0.5 and the draw colour red, yet full green is expected, so neither
    // may reach this draw. The x scale of 2 stretches the frame over x 40 to 48: 46 is covered
    // only because of the scaling, and 49 lies just past the end.
    Call("draw_self", {});
    EXPECT_TRUE(Near(At(46, 42), kGreen));
    EXPECT_TRUE(Near(At(49, 42), kBlack));
}

TEST_F(DrawBuiltins, RefusalsAndTheOrderArgumentsAreRead)
{
    const std::string missing = "Trying to draw non-existing sprite.";
    struct Case
    {
        const char* name;
        std::vector<DrawArg> args;
        int kind;
        // A part of the error text, or empty when the call must raise nothing. Argument numbers
        // count from 1. The cases with two faults fix the reading order: draw_sprite_ext converts
        // its frame before looking the sprite up, while draw_sprite_pos looks the sprite up first,
        // and both read alpha before the first coordinate.
        std::string expected;
    } cases[] = {
        {"draw_sprite", {9, 0, 0, 0}, SPRITE_KIND_BITMAP, missing},
        {"draw_sprite_ext", {9, "frame", 0, 0, 1, 1, 0, 0, 1}, SPRITE_KIND_BITMAP, "argument 2 incorrect"},
        {"draw_sprite_ext", {0, 0, "x", 0, 1, 1, 0, 0, "alpha"}, SPRITE_KIND_BITMAP, "argument 9 incorrect"},
        {"draw_sprite_pos", {9, "frame", 0, 0, 0, 0, 0, 0, 0, 0, 1}, SPRITE_KIND_BITMAP, missing},
        {"draw_sprite_pos", {0, "frame", 0, 0, 0, 0, 0, 0, 0, 0, 1}, SPRITE_KIND_BITMAP, "argument 2 incorrect"},
        {"draw_sprite_pos", {0, 0, "x1", 0, 0, 0, 0, 0, 0, 0, "alpha"}, SPRITE_KIND_BITMAP, "argument 11 incorrect"},
        {"draw_sprite_part", {0, 0, 0, 0, 2, 2, 0, 0}, SPRITE_KIND_VECTOR, "draw_sprite_part: not supported for vector sprites"},
        {"draw_sprite_part_ext", {0, 0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1}, SPRITE_KIND_SKELETON,
         "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {"draw_sprite_general", {0, 0, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}, SPRITE_KIND_VECTOR,
         "draw_sprite_general: not supported for vector sprites"},
        {"draw_sprite_pos", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, SPRITE_KIND_SKELETON,
         "draw_sprite_pos: not supported for skeleton based sprites"},
        {"draw_sprite_stretched", {0, 0, 0, 0, 8, 8}, SPRITE_KIND_VECTOR, ""},
    };
    for (Case& c : cases) {
        // Just the kind field changes; the sprite's data remains that of a bitmap.
        m_sprite->kind = c.kind;
        const std::string error = Error(c.name, c.args);
        // Empty needs its own branch, because find with an empty string succeeds on any text and
        // would let an unexpected error pass.
        if (c.expected.empty())
            EXPECT_EQ(error, "") << c.name;
        else
            EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    }
    // The loop leaves the last case's kind behind, so the real one is restored before the sprite
    // is torn down.
    m_sprite->kind = SPRITE_KIND_BITMAP;
    m_self->i_spriteindex = 9;
    EXPECT_NE(Error("draw_self", {}).find(missing), std::string::npos);
}

TEST_F(DrawBuiltins, SpriteInformation)
{
    RValue info = Call("sprite_get_info", {0});
    ASSERT_EQ(RValue_Kind(&info), uint32_t(VALUE_OBJECT));
    RValue names;
    RValue_SetUndefined(&names);
    Function_Implemented("variable_struct_get_names")(names, nullptr, nullptr, 1, &info);
    ASSERT_EQ(RValue_Kind(&names), uint32_t(VALUE_ARRAY));
    std::vector<std::string> keys;
    for (int32_t i = 0; i < names.pArray->m_length; ++i)
        keys.push_back(ValueText(&names.pArray->m_elements[i]));
    RValue_Free(&names);
    const std::vector<std::string> expected = {"width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload",
                                               "type", "bbox_left", "bbox_top", "bbox_right", "bbox_bottom", "name",
                                               "num_subimages", "frame_speed", "frame_type", "use_mask", "num_masks",
                                               "frames", "nineslice"};
    // Both lists are sorted because the order of the members is not part of the check; a missing,
    // extra or repeated name still fails.
    std::vector<std::string> sorted = keys, wanted = expected;
    std::sort(sorted.begin(), sorted.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(sorted, wanted);
    // Members as scripts read them.
    auto memberOf = [&](RValue owner, const char* name) {
        // The first argument is borrowed from the caller, so just the name string is freed after
        // the call.
        RValue args[2] = {owner, {}};
        RValue_SetUndefined(&args[1]);
        RValue_SetString(&args[1], name);
        RValue v;
        RValue_SetUndefined(&v);
        Function_Implemented("variable_struct_get")(v, nullptr, nullptr, 2, args);
        RValue_Free(&args[1]);
        return v;
    };
    auto member = [&](const char* name) { return memberOf(info, name); };
    EXPECT_EQ(member("num_subimages").val, 4);
    EXPECT_EQ(member("frame_speed").val, -1);
    EXPECT_EQ(member("frame_type").val, -1);
    // The member is present, as the name list above shows, but holds undefined for a sprite
    // without nine-slice data.
    RValue nine = member("nineslice");
    EXPECT_EQ(RValue_Kind(&nine), uint32_t(VALUE_UNDEFINED));
    RValue frames = member("frames");
    ASSERT_EQ(RValue_Kind(&frames), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(frames.pArray->m_length, 4);
    // Frame 2 starts at x = 4 x 2 = 8 on the page.
    EXPECT_EQ(memberOf(frames.pArray->m_elements[2], "x").val, 8);
    EXPECT_EQ(memberOf(frames.pArray->m_elements[2], "texture").val, m_sprite->frames[2]->tp);
    RValue_Free(&frames);
    // A missing sprite gives undefined here, whereas sprite_get_texture raises an error for one.
    RValue none = Call("sprite_get_info", {9});
    EXPECT_EQ(RValue_Kind(&none), uint32_t(VALUE_UNDEFINED));

    // Frame 1 trimmed to its left half: the seventh value is 0.5.
    m_sprite->frames[1]->w = 2;
    m_sprite->frames[1]->cropWidth = 2;
    struct Case
    {
        float imageIndex;
        double subimage;
        // The first four values are the left, top, right and bottom edges as shares of the 16 x 4
        // page. These fractions are exact in binary, so the lists can be compared with plain
        // equality. Subimage 6 wraps to 6 - 4 = 2.
        std::vector<double> uvs;
    } cases[] = {
        {0, 1, {4 / 16.0, 0, 6 / 16.0, 1, 0, 0, 0.5, 1}},
        {2.7f, -1, {8 / 16.0, 0, 12 / 16.0, 1, 0, 0, 1, 1}},   // the caller's frame 2
        {-0.5f, -1, {12 / 16.0, 0, 1, 1, 0, 0, 1, 1}},          // floor(-0.5) wraps to the last frame
        {0, 6, {8 / 16.0, 0, 12 / 16.0, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        m_self->i_imageindex = c.imageIndex;
        RValue uvs = Call("sprite_get_uvs", {0, c.subimage});
        ASSERT_EQ(RValue_Kind(&uvs), uint32_t(VALUE_ARRAY));
        std::vector<double> got;
        for (int32_t i = 0; i < uvs.pArray->m_length; ++i)
            got.push_back(uvs.pArray->m_elements[i].val);
        RValue_Free(&uvs);
        EXPECT_EQ(got, c.uvs) << c.imageIndex << " " << c.subimage;
    }
    // A sprite without frames must still answer with eight values. The count is put back
    // afterwards because the texture checks need frame 1.
    m_sprite->frameCount = 0;
    RValue empty = Call("sprite_get_uvs", {0, 0});
    ASSERT_EQ(empty.pArray->m_length, 8);
    EXPECT_EQ(empty.pArray->m_elements[2].val, 1);
    RValue_Free(&empty);
    m_sprite->frameCount = 4;

    RValue texture = Call("sprite_get_texture", {0, 1});
    EXPECT_EQ(RValue_Kind(&texture), uint32_t(VALUE_PTR));
    // The texture comes back as a pointer-kind value made from the page entry, not as the plain
    // number that the info struct gives.
    EXPECT_EQ(texture.v64, TexturePageEntry_ToScriptValue(m_sprite->frames[1]));
    EXPECT_NE(Error("sprite_get_texture", {9, 0}).find("Trying to get texture from non-existing sprite."), std::string::npos);
    m_sprite->kind = SPRITE_KIND_VECTOR;
    EXPECT_NE(Error("sprite_get_texture", {0, 0}).find("sprite_get_texture: not supported for vector sprites"), std::string::npos);
    EXPECT_NE(Error("sprite_get_uvs", {0, 0}).find("sprite_get_uvs: not supported for vector sprites"), std::string::npos);
    m_sprite->kind = SPRITE_KIND_BITMAP;
}

} // namespace
