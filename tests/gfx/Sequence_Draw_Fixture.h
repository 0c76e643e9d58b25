#pragma once
// Builder-made games run by the real frame loop into a 160 x 120 window and read back, and the
// room, layer and sequence pieces that the room and sequence draw tests build them from.
#include "game/Instance_Fixture.h"

#include "SequencesChunk.h"
#include "SpritesChunk.h"
#include "support/Image_Fixtures.h"
#include "support/TempDir.h"

#include "game/Run_Loop.h"
#include "game/Run_State.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Texture_Pages.h"
#include "platform/window/Main_Window.h"
#include "room/Background.h"
#include "room/Room_Draw.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "shell/Window_Main.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

constexpr int kWidth = 160, kHeight = 120;

inline uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

inline const uint32_t kRed = Rgb(255, 0, 0), kGreen = Rgb(0, 255, 0), kBlue = Rgb(0, 0, 255),
                      kYellow = Rgb(255, 255, 0);
inline const uint32_t kWhite = Rgb(255, 255, 255), kGrey = Rgb(64, 64, 64), kCyan = Rgb(0, 255, 255);
inline const uint32_t kMagenta = Rgb(255, 0, 255), kBlack = Rgb(0, 0, 0);

inline bool Near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8)
            return false;
    return true;
}

// A PNG texture page of the given size whose pixels a function gives.
template <class PixelOf>
std::vector<uint8_t> PagePngOf(int width, int height, PixelOf pixel)
{
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.colourType = 6;
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            for (int shift : {0, 8, 16, 24})
                spec.samples.push_back(uint16_t((pixel(x, y) >> shift) & 0xFF));
    return EncodePng(spec);
}

class SequenceDrawRun : public InstanceTest
{
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kWidth, kHeight);
        ASSERT_NE(g_hMainWindow, nullptr);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kWidth, kHeight, 0));
        g_WindowWidth = kWidth;
        g_WindowHeight = kHeight;
        // As start-up does: an earlier test's game leaves its application surface size behind.
        Runner_InitRunState();
    }

    void TearDown() override
    {
        Run_FreeCarryList();
        g_MainLoopRunning = 0;
        g_LayerDrawDepthForced = false;
        InstanceTest::TearDown();
        Sequence_FreeAll();
        Background_Shutdown();
        TexturePages_Free();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Writes the texture page the game's TXTR chunk reads (m_png).
    void WritePage(const std::vector<uint8_t>& png)
    {
        m_png = m_dir.Path() / "page.png";
        std::ofstream(m_png, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }

    void Start(tools::GameDataBuilder& game)
    {
        ASSERT_EQ(Load(game), "");
        ASSERT_TRUE(Script_Prepare());
        PushGPUState(); // the game's preparation leaves its render state on the stack for the start to reset to
        Run_StartGame();
    }

    void RunFrames(int count)
    {
        for (int frame = 0; frame < count; ++frame) {
            ASSERT_TRUE(BeginFrame());
            Run_Frame();
            EndFrame(false);
        }
        ReadBack();
    }

    void ReadBack()
    {
        uint8_t* data = GetScreenRegionData(0, 0, kWidth, kHeight);
        ASSERT_NE(data, nullptr);
        m_pixels.assign(size_t(kWidth) * kHeight, 0);
        std::memcpy(m_pixels.data(), data, m_pixels.size() * 4);
        std::free(data);
    }

    uint32_t At(int x, int y) const { return m_pixels[size_t(y) * kWidth + size_t(x)]; }

    void Expect(int x, int y, uint32_t colour, const std::string& what)
    {
        EXPECT_TRUE(Near(At(x, y), colour)) << what << " at " << x << "," << y << " is " << std::hex << At(x, y)
                                            << " not " << colour;
    }

    TempDir m_dir;
    std::filesystem::path m_png;
    std::vector<uint32_t> m_pixels;
};

inline tools::RoomDef Room(int width = kWidth, uint32_t colour = 0xC0C0C0)
{
    tools::RoomDef room;
    room.name = "rm";
    room.width = width;
    room.height = kHeight;
    room.colour = colour;
    return room;
}

// A square sprite of one frame, its page entry given.
inline std::optional<tools::SpriteSpec> SquareSprite(const char* name, int size, int entry)
{
    tools::SpriteSpec s;
    s.name = name;
    s.width = s.height = size;
    s.bboxRight = s.bboxBottom = size - 1;
    s.frames = {entry};
    return s;
}

inline tools::LayerAssetDef SpriteElement(int sprite, int x, int y)
{
    tools::LayerAssetDef element;
    element.name = "element";
    element.index = sprite;
    element.x = x;
    element.y = y;
    return element;
}

inline tools::RoomLayerDef Layer(const char* name, int id, int type, int depth)
{
    tools::RoomLayerDef l;
    l.name = name;
    l.id = id;
    l.type = type;
    l.depth = depth;
    return l;
}

// A looping sequence of one track whose key holds one value (a sprite, a sequence) for all of it.
inline tools::SequenceDef OneTrackSequence(const char* name, const char* type, int value, int xOrigin = 0,
                                           int yOrigin = 0)
{
    tools::SequenceDef s;
    s.name = name;
    s.xOrigin = xOrigin;
    s.yOrigin = yOrigin;
    s.loopMode = 1;
    tools::SequenceTrackDef track;
    track.type = type;
    track.name = "track";
    tools::SequenceKeyframeDef key;
    key.length = 60.0f;
    key.keys.push_back({0, {tools::SeqInt(value)}, std::nullopt});
    track.keyframes = {key};
    s.tracks = {track};
    return s;
}
