#pragma once
// Device textures and render targets: every image drawn from or into is a GR_Texture that keeps
// what it needs to make its GL texture again (a page blob, a CPU copy, or nothing for a render
// target), so that GL objects can be released and remade at any time.
#include <SDL_opengl.h>

#include <cstdint>

// Record flags.
enum : uint32_t
{
    TEX_KEEP_FULL_SIZE = 0x2,
    TEX_MIPS_WANTED = 0x10,
    TEX_MADE = 0x80,
    TEX_KEEP_ON_FLUSH = 0x100,
    TEX_HAS_DEPTH = 0x200,
};

// Creation flags of CreateTexture.
enum : uint32_t
{
    CREATE_RENDER_TARGET = 0x2,
    CREATE_DEPTH = 0x4,
    CREATE_MIPS = 0x20,
    CREATE_KEEP = 0x40,
};

// Objects flags.
enum : uint32_t
{
    OBJ_UNRESOLVED = 0x1,
    OBJ_MULTISAMPLED = 0x2,
    OBJ_MIPS_POSSIBLE = 0x4,
    OBJ_MIPS_MADE = 0x8,
};

struct GR_TextureObjects
{
    int32_t width, height, mipLevels, samples;
    GLenum internalFormat;
    GLuint texture;
    GLuint msaaColour;   // multisampled colour renderbuffer, render targets only
    GLuint depthStencil; // depth renderbuffer, render targets with a depth buffer
    uint32_t flags;
};

struct GR_Texture
{
    int32_t format;
    int32_t width, height;
    int32_t mipLimit;
    uint32_t flags;
    GR_TextureObjects* pObjects;
    uint8_t* pCPUCopy;
    const uint8_t* pBlob;
    uint32_t blobSize;
    bool ownsBlob;
    GR_Texture* pNext;
    int32_t textureIndex; // back link into the texture table, -1 none
};

// Filled by CreateTextureFromData and TextureFromRGBA (the texture table's description).
struct GR_TextureDesc
{
    int32_t width, height, bitsPerPixel, reserved, format;
};

struct GR_RenderTargetLevel
{
    GR_Texture* colour[4];
    GR_Texture* depth;
};

constexpr int RENDER_TARGET_LEVELS = 9;
constexpr int MAX_TEXTURE_SIDE = 16384;

extern GR_Texture* g_TextureList;
extern GR_RenderTargetLevel g_RenderTargetStack[RENDER_TARGET_LEVELS];
extern int g_RenderTargetDepth;
extern GR_Texture* g_BoundTextures[8];
extern int g_BaseTextureStage;
extern int32_t g_MaxTextureSize;
// Real changes of a bound texture in this frame (the debug overlay shows it; its reset clears it).
extern int32_t g_TextureBindCount;

GR_Texture* CreateTexture(int width, int height, int mipLimit, uint32_t creationFlags, int format);
GR_Texture* CreateTextureFromData(const void* blob, uint32_t size, GR_TextureDesc* desc, bool allowScaling);
GR_Texture* TextureFromRGBA(const uint8_t* pixels, int width, int height, GR_TextureDesc* desc);
void SetTexturePixels(GR_Texture* texture, int sourceWidth, int sourceHeight, const uint8_t* pixels);
bool UpdateTextureRect(GR_Texture* texture, int x, int y, int w, int h);
bool SetupD3DTexture(GR_Texture* texture, int mipMode);
uint32_t EnsureD3DTexture(GR_Texture* texture, bool resolve, int mipMode);
void PrefetchTexture(GR_Texture* texture);
void ReleaseD3DTexture(GR_Texture* texture);
void FlushTexture(GR_Texture* texture);
void FreeTexture(GR_Texture* texture);
bool PushRenderTarget();
bool PopRenderTarget();
bool SetRenderTargetSlot(int slot, GR_Texture* texture);
void BindRenderTargets();
void SetTexture(int stage, GR_Texture* texture, bool force);
void SetTextureStage(int stage, GR_Texture* texture);
int GetMaxTextureSize();
int TextureSizeToPow2(int size);

// The white and back-buffer textures of the device.
void CreateBackBufferTargets();
void RecreateBackBufferTexture();
void FreeBackBufferTargets();

// The GL framebuffer object that holds the bound render targets, and helpers that read or write
// a texture's pixels through a second one.
GLuint GR_TargetFramebuffer();
// Binds the texture's level 0 as the read framebuffer; false when it has no GL texture.
bool GR_BindTextureForRead(GR_Texture* texture);
// Binds the texture's level 0, with its depth buffer or with none, as the read or the draw
// framebuffer (GL_READ_FRAMEBUFFER or GL_DRAW_FRAMEBUFFER); false when it has no GL texture.
bool GR_BindTextureFramebuffer(GLenum which, GR_Texture* texture, bool withDepth);
// Copies the whole of source onto the bound target, pixel for pixel. Does nothing and gives false
// unless the target is one single-sampled texture of the source's size and format.
bool CopyTextureOntoTarget(GR_Texture* source);
// Forgets every framebuffer object (device loss, shutdown).
void GR_ReleaseFramebuffers();
