#pragma once
// A small main window with a started renderer, and helpers that draw through the vertex batch
// and read the frame back.
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Graphics_Present.h"
#include "gfx/State_Block.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "platform/window/Main_Window.h"
#include "shell/Window_Main.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

constexpr int kSize = 64;

inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(a) << 24);
}

class GfxTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        CreateMainWindow(kSize, kSize);
        ASSERT_NE(g_hMainWindow, nullptr);
        ASSERT_TRUE(GR_D3D_Init(g_hMainWindow, kSize, kSize, 0));
        ASSERT_TRUE(BeginFrame());
        // Lights a test sets stay set for the process; each test starts with none.
        for (GR_Light& light : g_Lights)
            light = GR_Light{};
    }

    void TearDown() override
    {
        if (g_SceneBegun)
            GraphicsEndScene();
        GraphicsFrontEndShutdown();
        DestroyMainWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The frame drawn so far, rows from the top, 4 bytes per pixel (R, G, B, A).
    std::vector<uint32_t> ReadFrame()
    {
        uint8_t* data = GetScreenRegionData(0, 0, kSize, kSize);
        std::vector<uint32_t> pixels(kSize * kSize);
        if (data != nullptr) {
            std::memcpy(pixels.data(), data, pixels.size() * 4);
            std::free(data);
        }
        return pixels;
    }

    uint32_t Pixel(int x, int y)
    {
        return ReadScreenPixel(x, y);
    }

    // An untextured triangle in room coordinates (the view covers the 64 x 64 frame).
    static void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, float z = 0.0f)
    {
        float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLELIST, nullptr, 16, 3));
        const float points[3][2] = {{x0, y0}, {x1, y1}, {x2, y2}};
        for (int i = 0; i < 3; ++i) {
            v[4 * i] = points[i][0];
            v[4 * i + 1] = points[i][1];
            v[4 * i + 2] = z;
            std::memcpy(&v[4 * i + 3], &colour, 4);
        }
    }

    static void Rect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.0f)
    {
        Triangle(x0, y0, x1, y0, x1, y1, colour, z);
        Triangle(x0, y0, x1, y1, x0, y1, colour, z);
    }

    // A textured rectangle with texture coordinates 0..1.
    static void TexturedRect(GR_Texture* texture, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF)
    {
        float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLELIST, texture, 24, 6));
        const float corners[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1},
                                     {x0, y0, 0, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
        for (int i = 0; i < 6; ++i) {
            float* p = v + 6 * i;
            p[0] = corners[i][2];
            p[1] = corners[i][3];
            std::memcpy(&p[2], &colour, 4);
            p[3] = corners[i][0];
            p[4] = corners[i][1];
            p[5] = 0.0f;
        }
    }

    // A 2 x 2 "RAW " page: red, green on the top row; blue, white below.
    static std::vector<uint8_t> RawPage2x2()
    {
        std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
        const uint32_t pixels[4] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(255, 255, 255)};
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
        blob.insert(blob.end(), bytes, bytes + sizeof pixels);
        return blob;
    }
};
