/*
 * Draws the start-up picture, letterboxed into the back buffer, and holds it on screen for a short
 * while. SplashTexture picks the source, either the embedded picture or "splash.png", and loads it
 * on first use into file-level state that later rounds reuse. ShowSplashScreen then fits the
 * rectangle, sets an orthographic projection in back-buffer pixels and queues a four-vertex fan.
 * The caller opens and ends the frame around that call, and a final call with a negative round
 * releases the picture taken from the file. The game header must be loaded before the first call,
 * because its window flags choose the source.
 */
#include "shell/Splash_Screen.h"

#include "core/Matrix.h"
#include "core/Memory_Manager.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_FrontEnd.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Embedded_Blocks.h"
#include "game/Game_Header.h"
#include "data/Save_Area.h"
#include "core/Timing.h"
#include "shell/Window_Main.h"

namespace {

constexpr char kSplashFile[] = "splash.png";

// The file's bytes stay here until ReleaseSplash, so later rounds do not read the file again.
uint8_t* s_fileBytes = nullptr;
size_t s_fileSize = 0;
GR_Texture* s_texture = nullptr;
GR_Texture* s_builtinTexture = nullptr; // kept for the rest of the process
// Pictures drawn since the last release. Zero means that nothing has been shown yet, so that draw
// skips the sleep.
int s_draws = 0;

bool BuiltinSplash()
{
    return (GameHeader_WindowFlags() & WINDOWFLAG_BUILTIN_SPLASH) != 0;
}

// Returns null when there is no picture to draw. The built-in picture wins over a file when the
// header flag is set.
GR_Texture* SplashTexture()
{
    if (BuiltinSplash()) {
        if (s_builtinTexture == nullptr)
            s_builtinTexture = LoadEmbeddedBlock(EMBEDDED_BLOCK_SPLASH);
        return s_builtinTexture;
    }
    if (!ReadFileExists(kSplashFile))
        return nullptr;
    if (s_fileBytes == nullptr)
        s_fileBytes = LoadFileFromReadPath(kSplashFile, &s_fileSize);
    // If creating the texture gives null, the next round tries again from the bytes already
    // loaded.
    if (s_texture == nullptr && s_fileBytes != nullptr) {
        GR_TextureDesc desc{};
        s_texture = CreateTextureFromData(s_fileBytes, static_cast<uint32_t>(s_fileSize), &desc, false);
    }
    return s_texture;
}

void WriteVertex(float* v, float u, float tv, float x, float y)
{
    WriteVertex24(v, u, tv, 0xFFFFFFFFu, x, y, 1.0f);
}

// Puts the file-based state back to its starting values so that a later splash loads the file
// again. The built-in texture is left alone and is reused.
void ReleaseSplash()
{
    if (s_fileBytes != nullptr)
        MM_FREE(s_fileBytes);
    s_fileBytes = nullptr;
    s_fileSize = 0;
    if (s_texture != nullptr && s_texture != s_builtinTexture)
        FreeTexture(s_texture);
    s_texture = nullptr;
    s_draws = 0;
}

} // namespace

bool SplashWanted()
{
    return BuiltinSplash() || ReadFileExists(kSplashFile);
}

// Keeps the picture's proportions and centres it, with equal margins on the two sides that have
// room to spare. The full buffer is the answer when the aspects match or when either height is 0,
// which would otherwise be a division by zero.
void SplashLetterbox(int bufferWidth, int bufferHeight, int pictureWidth, int pictureHeight, float* left, float* top,
                     float* right, float* bottom)
{
    const float W = static_cast<float>(bufferWidth);
    const float H = static_cast<float>(bufferHeight);
    *left = *top = 0.0f;
    *right = W;
    *bottom = H;
    if (bufferHeight == 0 || pictureHeight == 0)
        return;
    const float bufferAspect = W / H;
    const float pictureAspect = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
    if (bufferAspect > pictureAspect) {
        // A 1920 x 1080 buffer with a square picture has aspects 1.78 and 1, so the margin is (1 -
        // 0.5625) / 2 * 1920 = 420 and the picture spans x 420 to 1500.
        const float margin = (1.0f - pictureAspect / bufferAspect) / 2.0f * W;
        *left = margin;
        *right = W - margin;
    } else if (bufferAspect < pictureAspect && pictureAspect != 0.0f) {
        // A 1000 x 1000 buffer with a 2:1 picture gives (1 - 0.5) / 2 * 1000 = 250, so the picture
        // spans y 250 to 750.
        const float margin = (1.0f - bufferAspect / pictureAspect) / 2.0f * H;
        *top = margin;
        *bottom = H - margin;
    }
}

// Only the sign of the round matters here; the pacing comes from s_draws. The sleep at the end
// runs before the caller ends the frame, so it is the previous round's frame that stays visible
// meanwhile.
void ShowSplashScreen(int round)
{
    if (round < 0) {
        ReleaseSplash();
        return;
    }
    GR_Texture* texture = SplashTexture();
    if (texture == nullptr)
        return;
    const int W = GetBackBufferWidth();
    const int H = GetBackBufferHeight();
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    SplashLetterbox(W, H, texture->width, texture->height, &left, &top, &right, &bottom);
    // These fields repeat the near and far planes given to MatrixOrtho below; change both
    // together.
    g_Projection.orthographic = 1;
    g_Projection.nearPlane = 1.0f;
    g_Projection.farPlane = 32000.0f;
    Matrix projection;
    MatrixOrtho(projection, static_cast<float>(W), static_cast<float>(-H), 1.0f, 32000.0f);
    SetMatrix(MATRIX_PROJECTION, projection.m);
    // Four vertices of 24 bytes, which is six floats each, hence the steps of 6 below. The corners
    // go round the rectangle from the top left, so the fan makes two triangles that share the
    // diagonal to the bottom right.
    float* v = static_cast<float*>(AllocVerts(PRIM_TRIANGLEFAN, texture, 24, 4));
    if (v != nullptr) {
        WriteVertex(v, 0.0f, 0.0f, left, top);
        WriteVertex(v + 6, 1.0f, 0.0f, right, top);
        WriteVertex(v + 12, 1.0f, 1.0f, right, bottom);
        WriteVertex(v + 18, 0.0f, 1.0f, left, bottom);
    }
    // The first round shows at once; each later one holds the picture, about two seconds in all.
    if (s_draws++ > 0)
        Timing_Sleep(500000, false);
}
