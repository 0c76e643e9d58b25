/*
 * Keeps the list of texture records and turns each into OpenGL objects when it is first needed. A
 * record's pixels come from an encoded blob or a CPU copy, and a record with neither is treated as
 * a render target. EnsureD3DTexture builds the objects through SetupD3DTexture, remakes them when
 * the mip setting changes and resolves multisampled targets. SetTexture puts textures on the eight
 * stages; BindRenderTargets applies the current level of the target stack and takes its textures
 * off the stages. Flushing drops the device objects but keeps the record, while FreeTexture ends
 * both.
 */
#include "gfx/Textures.h"
#include "core/Console.h"

#include "core/Memory_Manager.h"
#include "core/Game_Data_Reader.h"
#include "core/Message_Box.h"
#include "core/Timing.h"
#include "gfx/Embedded_Blocks.h"
#include "gfx/Image_Blob.h"
#include "vm/RuntimeError.h"
#include "gfx/Graphics_Display.h"
#include "gfx/Graphics_Functions.h"
#include "gfx/State_Block.h"
#include "gfx/State_Manager.h"
#include "gfx/Texture_Log.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Window_Target.h"
#include "platform/gpu/GL_Api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Holds each record from NewRecord, newest first, until FreeTexture unlinks it.
GR_Texture* g_TextureList = nullptr;
// Levels above g_RenderTargetDepth can still hold pointers from targets already popped.
GR_RenderTargetLevel g_RenderTargetStack[RENDER_TARGET_LEVELS];
int g_RenderTargetDepth = 0;
// What each stage was last given. Null stands for the white texture, which SetTexture binds in its
// place.
GR_Texture* g_BoundTextures[8];
int g_BaseTextureStage = 0;
int32_t g_MaxTextureSize = 2048;
int32_t g_TextureBindCount = 0;

namespace {

// Texture creation and uploads use a unit of their own so that the stage cache stays true.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 8;

// Framebuffer names, 0 until first used: one for drawing into targets, and two for blits and
// reads, so that those do not disturb the first one's attachments.
GLuint g_TargetFBO = 0;
GLuint g_ReadFBO = 0;
GLuint g_DrawFBO = 0;

constexpr uint32_t kRawMagic = 0x20574152; // "RAW "

struct GLFormat
{
    GLenum internalFormat, format, type;
    int bytesPerPixel;
    // False for a code that has no device format here; SetupD3DTexture then reports a failure.
    bool known;
};

GLFormat FormatFor(int code)
{
    switch (code) {
    case 1:
    case 2: return {0x83F1 /* COMPRESSED_RGBA_S3TC_DXT1 */, GL_RGBA, GL_UNSIGNED_BYTE, 1, true};
    case 3:
    case 4: return {0x83F2 /* DXT3 */, GL_RGBA, GL_UNSIGNED_BYTE, 1, true};
    case 5: return {0x83F3 /* DXT5 */, GL_RGBA, GL_UNSIGNED_BYTE, 1, true};
    case 6: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, true};
    case 9: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, true};
    case 10: return {GL_R32F, GL_RED, GL_FLOAT, 4, true};
    case 11: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true};
    default: return {0, GL_RGBA, GL_UNSIGNED_BYTE, 1, false};
    }
}

uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A "RAW " blob's header, checked against the blob's size so that a short blob is never read
// past its end.
bool ReadRawHeader(const uint8_t* blob, uint32_t size, int32_t* width, int32_t* height, uint32_t* pixelFormat)
{
    if (blob == nullptr || size < 16 || ReadU32(blob) != kRawMagic)
        return false;
    const uint32_t w = ReadU32(blob + 4);
    const uint32_t h = ReadU32(blob + 8);
    const uint32_t format = ReadU32(blob + 12);
    // A 4 x 4 blob of format 1 needs 32 bytes of pixels, 48 with the header. Sides up to
    // 0x7FFFFFFF keep this product within 64 bits, and size - 16 cannot wrap because size was
    // checked first.
    const uint64_t bytes = static_cast<uint64_t>(w) * h * (format == 1 ? 2u : 4u);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || bytes > size - 16u)
        return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    *pixelFormat = format;
    return true;
}

bool IsPng(const uint8_t* blob, uint32_t size)
{
    return size >= 4 && blob[0] == 0x89 && blob[1] == 'P' && blob[2] == 'N' && blob[3] == 'G';
}

bool IsEngineFormat(const uint8_t* blob, uint32_t size)
{
    return size >= 4 && (std::memcmp(blob, "fioq", 4) == 0 || std::memcmp(blob, "2zoq", 4) == 0);
}

GR_Texture* NewRecord()
{
    GR_Texture* texture = new GR_Texture{};
    // Stays -1 until the texture table gives the record a slot.
    texture->textureIndex = -1;
    texture->pNext = g_TextureList;
    g_TextureList = texture;
    return texture;
}

void UnlinkRecord(GR_Texture* texture)
{
    // Walking the links rather than the records lets the list's head be replaced like any other
    // link.
    for (GR_Texture** link = &g_TextureList; *link != nullptr; link = &(*link)->pNext) {
        if (*link == texture) {
            *link = texture->pNext;
            return;
        }
    }
}

// Takes the global by reference, so the name made on the first call is kept for later calls and
// for GR_ReleaseFramebuffers.
GLuint Framebuffer(GLuint& fbo)
{
    if (fbo == 0)
        g_GL.GenFramebuffers(1, &fbo);
    return fbo;
}

// Halves an RGBA or single-channel level by averaging 2x2 (or 1x2, 2x1) blocks of bytes.
std::vector<uint8_t> HalveLevel(const uint8_t* src, int w, int h, int bpp, int* outW, int* outH)
{
    // An odd side rounds down and its last column or row is left out: 5 x 1 becomes 2 x 1.
    const int nw = w > 1 ? w / 2 : 1;
    const int nh = h > 1 ? h / 2 : 1;
    std::vector<uint8_t> out(static_cast<size_t>(nw) * nh * bpp);
    for (int y = 0; y < nh; ++y) {
        for (int x = 0; x < nw; ++x) {
            const int x0 = w > 1 ? 2 * x : x;
            const int y0 = h > 1 ? 2 * y : y;
            const int x1 = w > 1 ? x0 + 1 : x0;
            const int y1 = h > 1 ? y0 + 1 : y0;
            // Four source pixels normally, two when one side is already 1, one when both are.
            // Bytes 10, 20, 30 and 41 give 101 / 4 = 25.
            const int count = (x1 != x0 ? 2 : 1) * (y1 != y0 ? 2 : 1);
            for (int c = 0; c < bpp; ++c) {
                int sum = src[(static_cast<size_t>(y0) * w + x0) * bpp + c];
                if (x1 != x0)
                    sum += src[(static_cast<size_t>(y0) * w + x1) * bpp + c];
                if (y1 != y0) {
                    sum += src[(static_cast<size_t>(y1) * w + x0) * bpp + c];
                    if (x1 != x0)
                        sum += src[(static_cast<size_t>(y1) * w + x1) * bpp + c];
                }
                out[(static_cast<size_t>(y) * nw + x) * bpp + c] = static_cast<uint8_t>(sum / count);
            }
        }
    }
    *outW = nw;
    *outH = nh;
    return out;
}

void RemoveFromTargetStack(GR_Texture* texture)
{
    // Goes through the whole array, not just up to the current depth, because popped levels keep
    // their old pointers.
    for (GR_RenderTargetLevel& level : g_RenderTargetStack) {
        for (GR_Texture*& colour : level.colour)
            if (colour == texture)
                colour = nullptr;
        if (level.depth == texture)
            level.depth = nullptr;
    }
}

void ForgetOnStages(GR_Texture* texture)
{
    // Only the cache is cleared; deleting the texture is what unbinds it in OpenGL. A stale
    // pointer would make SetTexture skip the bind after the texture has been rebuilt under a new
    // name.
    for (GR_Texture*& bound : g_BoundTextures)
        if (bound == texture)
            bound = nullptr;
}

// A render target is not sampled while it is drawn into.
void UnbindFromStages(const GR_Texture* texture)
{
    for (int stage = 0; stage < 8; ++stage)
        if (g_BoundTextures[stage] == texture)
            SetTexture(stage, nullptr, true);
}

void ResolveTexture(GR_TextureObjects* objects)
{
    // Blits the multisampled renderbuffer into the plain texture, which is the copy that stages
    // sample.
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(g_ReadFBO));
    g_GL.FramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, objects->msaaColour);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, Framebuffer(g_DrawFBO));
    g_GL.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, objects->texture, 0);
    // The scissor test would clip the blit to the current scissor rectangle.
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.BlitFramebuffer(0, 0, objects->width, objects->height, 0, 0, objects->width, objects->height, GL_COLOR_BUFFER_BIT,
                         GL_NEAREST);
    g_GL.Enable(GL_SCISSOR_TEST);
    // The blit replaced both framebuffer bindings; drawing has to go on where it was, in the
    // window or in the shared target framebuffer.
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, g_StateManager.windowTarget ? 0 : Framebuffer(g_TargetFBO));
    GR_CheckGLError("GR_D3D_Context->ResolveSubresource", __LINE__, __FILE__);
}

} // namespace

int TextureSizeToPow2(int size)
{
    // 100 gives 128, and 128 stays 128. Growth stops at g_MaxTextureSize: with 2048, a size of
    // 5000 gives 2048, and SetTexturePixels cuts off the pixels beyond it.
    int p = 1;
    while (p < size && p < g_MaxTextureSize)
        p <<= 1;
    return p;
}

int GetMaxTextureSize()
{
    return g_MaxTextureSize;
}

GR_Texture* CreateTexture(int width, int height, int mipLimit, uint32_t creationFlags, int format)
{
    GR_Texture* texture = NewRecord();
    texture->format = format;
    if (creationFlags & CREATE_MIPS)
        texture->flags |= TEX_MIPS_WANTED;
    if (creationFlags & CREATE_KEEP)
        texture->flags |= TEX_KEEP_ON_FLUSH;
    // An empty size still yields a listed record, with sides of 0 and no pixels, so callers get a
    // pointer in this case too.
    if (width <= 0 || height <= 0)
        return texture;
    // Render targets keep their exact size and get no CPU copy; that lack is how SetupD3DTexture
    // recognises them.
    if (creationFlags & CREATE_RENDER_TARGET) {
        texture->width = width;
        texture->height = height;
        if (creationFlags & CREATE_DEPTH)
            texture->flags |= TEX_HAS_DEPTH;
        return texture;
    }
    texture->width = TextureSizeToPow2(width);
    texture->height = TextureSizeToPow2(height);
    texture->mipLimit = mipLimit;
    // Zeroed, so texels that SetTexturePixels does not reach are transparent black.
    texture->pCPUCopy = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(texture->width) * texture->height * 4 + 16, 1));
    return texture;
}

GR_Texture* CreateTextureFromData(const void* data, uint32_t size, GR_TextureDesc* desc, bool allowScaling)
{
    const uint8_t* blob = static_cast<const uint8_t*>(data);
    if (blob == nullptr || size < 4)
        return nullptr;
    // Only headers are read in this function; decoding waits until SetupD3DTexture needs the
    // pixels.
    int32_t width = 1;
    int32_t height = 1;
    int32_t format = 6;
    if (ReadU32(blob) == kRawMagic) {
        uint32_t pixelFormat = 0;
        if (!ReadRawHeader(blob, size, &width, &height, &pixelFormat)) {
            g_pDebugConsole->Printf("an error occured");
            return nullptr;
        }
        if (pixelFormat == 1)
            format = 11;
    } else if (IsPng(blob, size) || IsEngineFormat(blob, size)) {
        if (!ImageHeaderSize(blob, size, &width, &height)) {
            g_pDebugConsole->Printf("an error occured");
            // The record is still made, but FormatFor knows no format 0, so SetupD3DTexture will
            // fail for it.
            width = height = 1;
            format = 0;
        }
    } else {
        return nullptr;
    }
    GR_Texture* texture = NewRecord();
    texture->format = format;
    texture->width = width;
    texture->height = height;
    // The record must outlive the caller's buffer unless the bytes belong to the game data.
    if (IsInsideGameData(blob)) {
        texture->pBlob = blob;
    } else {
        uint8_t* copy = static_cast<uint8_t*>(std::malloc(size));
        std::memcpy(copy, blob, size);
        texture->pBlob = copy;
        texture->ownsBlob = true;
    }
    texture->blobSize = size;
    // Kept on the record because the blob is decoded later, and again after each flush;
    // SetupD3DTexture passes the choice on to ImageDecode.
    if (IsPng(blob, size) && !allowScaling)
        texture->flags |= TEX_KEEP_FULL_SIZE;
    if (desc != nullptr)
        *desc = GR_TextureDesc{width, height, format == 11 ? 16 : 32, 0, format};
    return texture;
}

GR_Texture* TextureFromRGBA(const uint8_t* pixels, int width, int height, GR_TextureDesc* desc)
{
    GR_Texture* texture = CreateTexture(width, height, 0, 0, 6);
    SetTexturePixels(texture, width, height, pixels);
    // Reports the texture's rounded sides, not the ones passed in.
    if (desc != nullptr)
        *desc = GR_TextureDesc{texture->width, texture->height, 32, 0, 6};
    return texture;
}

void SetTexturePixels(GR_Texture* texture, int sourceWidth, int sourceHeight, const uint8_t* pixels)
{
    // Format 11 has two bytes per pixel, while the copy below moves four.
    if (texture == nullptr || texture->format == 11 || texture->pCPUCopy == nullptr || pixels == nullptr)
        return;
    const int w = sourceWidth < texture->width ? sourceWidth : texture->width;
    const int h = sourceHeight < texture->height ? sourceHeight : texture->height;
    if (w <= 0 || h <= 0)
        return;
    uint32_t* dest = reinterpret_cast<uint32_t*>(texture->pCPUCopy);
    const size_t pitch = static_cast<size_t>(texture->width);
    for (int y = 0; y < h; ++y) {
        // Source rows are sourceWidth apart even when only w pixels of each are taken; destination
        // rows are the texture's full width apart.
        std::memcpy(dest + y * pitch, pixels + static_cast<size_t>(y) * sourceWidth * 4, static_cast<size_t>(w) * 4);
        // For 100 x 60 pixels in a 128 x 64 texture, column 100 repeats column 99, row 60 repeats
        // row 59, and the texel at (100, 60) takes the corner pixel.
        if (w < texture->width)
            dest[y * pitch + w] = dest[y * pitch + w - 1];
    }
    // Repeating the last row and column keeps filtering at the image's edge from reading zeros.
    if (h < texture->height) {
        std::memcpy(dest + h * pitch, dest + (h - 1) * pitch, static_cast<size_t>(w) * 4);
        if (w < texture->width)
            dest[h * pitch + w] = dest[(h - 1) * pitch + w - 1];
    }
    // Before the first use there is no device texture to update; SetupD3DTexture will take the
    // finished CPU copy.
    if (texture->pObjects != nullptr)
        UpdateTextureRect(texture, 0, 0, texture->width, texture->height);
}

bool UpdateTextureRect(GR_Texture* texture, int x, int y, int w, int h)
{
    if (texture == nullptr || texture->pCPUCopy == nullptr)
        return false;
    // A rectangle that starts outside loses the part that sticks out: x = -3 with w = 10 becomes x
    // = 0 with w = 7.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > texture->width)
        w = texture->width - x;
    if (y + h > texture->height)
        h = texture->height - y;
    // Having nothing to upload is no failure: the pixels are in the CPU copy, from which a later
    // SetupD3DTexture uploads them.
    if (w <= 0 || h <= 0 || texture->pObjects == nullptr || !GraphicsHasDevice())
        return true;
    const GLFormat f = FormatFor(texture->format);
    g_GL.ActiveTexture(kScratchUnit);
    g_GL.BindTexture(GL_TEXTURE_2D, texture->pObjects->texture);
    // The rectangle's rows lie a whole texture width apart in the CPU copy. The setting belongs to
    // the context, so it goes back to 0, meaning tightly packed rows, before other uploads.
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, texture->width);
    g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, f.format, f.type,
                       texture->pCPUCopy + (static_cast<size_t>(y) * texture->width + x) * 4);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GR_CheckGLError("GR_D3D_Context->UpdateSubresource", __LINE__, __FILE__);
    return true;
}

bool SetupD3DTexture(GR_Texture* texture, int mipMode)
{
    if (texture == nullptr || !GraphicsHasDevice())
        return false;
    // 1. Where the pixels come from.
    const uint8_t* pixels = nullptr;
    // Set only when ImageDecode supplied the pixels; each way out below has to release it. Pixels
    // from a "RAW " blob or the CPU copy still belong to the record.
    uint8_t* decoded = nullptr;
    int32_t width = texture->width;
    int32_t height = texture->height;
    bool renderTarget = false;
    if (texture->pBlob != nullptr) {
        uint32_t pixelFormat = 0;
        // The blob's own sides replace the record's, and the OpenGL objects are sized by them.
        if (ReadRawHeader(texture->pBlob, texture->blobSize, &width, &height, &pixelFormat)) {
            pixels = texture->pBlob + 16;
        } else if (IsPng(texture->pBlob, texture->blobSize) || IsEngineFormat(texture->pBlob, texture->blobSize)) {
            decoded = ImageDecode(texture->pBlob, texture->blobSize, (texture->flags & TEX_KEEP_FULL_SIZE) == 0, &width, &height);
            pixels = decoded;
        }
    } else if (texture->pCPUCopy != nullptr) {
        pixels = texture->pCPUCopy;
    } else {
        renderTarget = true;
    }
    // 2. Sides beyond what any device takes.
    if (width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
                      "allowable dimension (%d)\n",
                      texture->width, texture->height, MAX_TEXTURE_SIDE);
        ShowMessage(text);
        MM_FREE(decoded);
        return false;
    }
    // 3. Format.
    const GLFormat f = FormatFor(texture->format);
    // Tested before any OpenGL name exists, so only the decoded pixels have to be given back.
    if (!f.known || width <= 0 || height <= 0) {
        GR_ReportFailure("GL_INVALID_VALUE (no device format or size for this texture)", "GR_D3D_Device->CreateTexture2D",
                         __LINE__, __FILE__);
        MM_FREE(decoded);
        return false;
    }
    const bool compressed = texture->format >= 1 && texture->format <= 5;
    if (compressed)
        pixels = nullptr;
    uint32_t objectFlags = 0;
    if ((texture->format == 6 || texture->format == 10) && !renderTarget)
        objectFlags |= OBJ_MIPS_POSSIBLE;
    // 4. Mip levels.
    int levels = 1;
    // Mode 1 makes mips wherever the format allows, mode 2 only for textures flagged
    // TEX_MIPS_WANTED; 0 and -1 make none.
    if ((objectFlags & OBJ_MIPS_POSSIBLE) && (mipMode == 1 || (mipMode == 2 && (texture->flags & TEX_MIPS_WANTED)))) {
        int side = width > height ? width : height;
        levels = 1;
        // Counts the halvings of the longer side: 256 x 64 gives 9 levels. A mipLimit of 3 cuts
        // that to 4, and 0 means no limit.
        while (side > 1) {
            side >>= 1;
            ++levels;
        }
        if (texture->mipLimit > 0 && levels >= texture->mipLimit + 1)
            levels = texture->mipLimit + 1;
    }
    // 5-6. The texture and its levels.
    GR_TextureObjects* objects = new GR_TextureObjects{};
    objects->width = width;
    objects->height = height;
    objects->mipLevels = levels;
    objects->internalFormat = f.internalFormat;
    objects->flags = objectFlags;
    g_GL.ActiveTexture(kScratchUnit);
    g_GL.GenTextures(1, &objects->texture);
    g_GL.BindTexture(GL_TEXTURE_2D, objects->texture);
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // OpenGL's default maximum level is 1000; under a mipmapped filter a texture lacking levels it
    // should have counts as incomplete.
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), width, height, 0, f.format, f.type, pixels);
    if (pixels != nullptr && levels > 1) {
        const int bpp = f.bytesPerPixel;
        std::vector<uint8_t> level(pixels, pixels + static_cast<size_t>(width) * height * bpp);
        int w = width;
        int h = height;
        for (int l = 1; l < levels && (w > 1 || h > 1); ++l) {
            // HalveLevel takes the sides by value and writes the new ones back, so w and h already
            // describe the level uploaded next.
            level = HalveLevel(level.data(), w, h, bpp, &w, &h);
            g_GL.TexImage2D(GL_TEXTURE_2D, l, static_cast<GLint>(f.internalFormat), w, h, 0, f.format, f.type, level.data());
        }
        objects->flags |= OBJ_MIPS_MADE;
    } else if (levels > 1) {
        // Without pixels the smaller levels still get storage, because completeness asks for each
        // level up to GL_TEXTURE_MAX_LEVEL.
        int w = width;
        int h = height;
        for (int l = 1; l < levels; ++l) {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            g_GL.TexImage2D(GL_TEXTURE_2D, l, static_cast<GLint>(f.internalFormat), w, h, 0, f.format, f.type, nullptr);
        }
        objects->flags |= OBJ_MIPS_MADE;
    }
    bool ok = GR_CheckGLError("GR_D3D_Device->CreateTexture2D", __LINE__, __FILE__);
    // 8. Render-target parts: a multisampled colour buffer and a depth buffer.
    if (ok && renderTarget) {
        // A failure here is not fatal: the renderbuffer is dropped, samples stays 0 and the target
        // is drawn without multisampling.
        if (g_MultisampleLevel >= 1) {
            g_GL.GenRenderbuffers(1, &objects->msaaColour);
            g_GL.BindRenderbuffer(GL_RENDERBUFFER, objects->msaaColour);
            g_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER, g_MultisampleLevel, f.internalFormat, width, height);
            if (GR_CheckGLError("GR_D3D_Device->CreateTexture2D", __LINE__, __FILE__)) {
                objects->samples = g_MultisampleLevel;
                objects->flags |= OBJ_MULTISAMPLED;
            } else {
                g_GL.DeleteRenderbuffers(1, &objects->msaaColour);
                objects->msaaColour = 0;
            }
        }
        if (texture->flags & TEX_HAS_DEPTH) {
            g_GL.GenRenderbuffers(1, &objects->depthStencil);
            g_GL.BindRenderbuffer(GL_RENDERBUFFER, objects->depthStencil);
            // Uses the sample count the colour buffer really got, since a framebuffer is complete
            // only when its attachments agree. A count of 0 gives ordinary storage.
            g_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER, objects->samples, GL_DEPTH24_STENCIL8, width, height);
            ok = GR_CheckGLError("GR_D3D_Device->CreateDepthStencilView", __LINE__, __FILE__);
        }
    }
    MM_FREE(decoded);
    // OpenGL ignores the name 0 when deleting, so parts that were never made can be passed too.
    // pObjects stays null, and the next EnsureD3DTexture tries again.
    if (!ok) {
        g_GL.DeleteTextures(1, &objects->texture);
        g_GL.DeleteRenderbuffers(1, &objects->msaaColour);
        g_GL.DeleteRenderbuffers(1, &objects->depthStencil);
        delete objects;
        return false;
    }
    texture->pObjects = objects;
    if ((texture->flags & TEX_MADE) == 0) {
        texture->flags |= TEX_MADE;
        if (g_TextureDebugLevel != 0)
            TextureLogUnpacked(texture);
    }
    return true;
}

// Building can fail, and the return value is just the record's flags, so callers check pObjects
// afterwards. A mipMode of -1 accepts existing objects as they are.
uint32_t EnsureD3DTexture(GR_Texture* texture, bool resolve, int mipMode)
{
    if (texture == nullptr)
        return 0;
    if (texture->pObjects == nullptr) {
        SetupD3DTexture(texture, mipMode);
    } else if (mipMode != -1) {
        const uint32_t f = texture->pObjects->flags;
        const bool made = (f & OBJ_MIPS_MADE) != 0;
        // The objects are remade when their mips differ from what the mode asks for. Render
        // targets carry neither mip flag and so are never remade here, which would lose their
        // picture.
        const bool remake = (mipMode == 0 && made) || (mipMode == 1 && (f & OBJ_MIPS_POSSIBLE) && !made) ||
                            (mipMode == 2 && (f & OBJ_MIPS_POSSIBLE) && made != ((texture->flags & TEX_MIPS_WANTED) != 0));
        if (remake) {
            ReleaseD3DTexture(texture);
            SetupD3DTexture(texture, mipMode);
        }
    }
    GR_TextureObjects* objects = texture->pObjects;
    // BindRenderTargets sets OBJ_UNRESOLVED whenever it binds a multisampled target; until this
    // blit the plain texture holds older pixels.
    if (resolve && objects != nullptr && (objects->flags & (OBJ_UNRESOLVED | OBJ_MULTISAMPLED)) == (OBJ_UNRESOLVED | OBJ_MULTISAMPLED)) {
        ResolveTexture(objects);
        objects->flags &= ~OBJ_UNRESOLVED;
    }
    return texture->flags;
}

void PrefetchTexture(GR_Texture* texture)
{
    // Builds with stage 0's current mip setting, so a later SetTexture on stage 0 under the same
    // setting can use the objects as they are.
    EnsureD3DTexture(texture, true, static_cast<int>(StateBlockGetAppliedSamplerState(0, SS_MIPENABLE)));
}

// Returns the record to its unbuilt state. pBlob and pCPUCopy are untouched, so EnsureD3DTexture
// can upload the image again; a render target comes back without its picture.
void ReleaseD3DTexture(GR_Texture* texture)
{
    if (texture == nullptr)
        return;
    if (g_TextureDebugLevel != 0 && (texture->flags & TEX_MADE) != 0)
        TextureLogFlushed(texture);
    WindowTarget_Forget(texture);
    ForgetOnStages(texture);
    GR_TextureObjects* objects = texture->pObjects;
    if (objects != nullptr) {
        // The deletes go through g_GL and are left out when OpenGL is not loaded; the record is
        // reset either way.
        if (GL_Loaded()) {
            g_GL.DeleteTextures(1, &objects->texture);
            g_GL.DeleteRenderbuffers(1, &objects->msaaColour);
            g_GL.DeleteRenderbuffers(1, &objects->depthStencil);
        }
        delete objects;
        texture->pObjects = nullptr;
    }
    texture->flags &= ~TEX_MADE;
}

void FlushTexture(GR_Texture* texture)
{
    VertexBatchForgetTexture(texture);
    // Left on the stack, the texture would be built and attached again by the next
    // BindRenderTargets.
    RemoveFromTargetStack(texture);
    ReleaseD3DTexture(texture);
}

void FreeTexture(GR_Texture* texture)
{
    if (texture == nullptr)
        return;
    VertexBatchForgetTexture(texture);
    // Refuses while the texture is a colour target of the current level or one beneath it, since
    // popping would bring that level back into use. The record then stays whole. The back buffer's
    // texture is exempt.
    if (texture != g_pBackBufferTexture) {
        for (int level = 0; level <= g_RenderTargetDepth; ++level) {
            for (GR_Texture* colour : g_RenderTargetStack[level].colour) {
                if (colour == texture) {
                    RuntimeError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
                    return;
                }
            }
        }
    }
    // Clears what the check above lets through: depth slots, popped levels and, for the back
    // buffer's texture, colour slots in use.
    RemoveFromTargetStack(texture);
    for (int stage = 0; stage < 8; ++stage)
        if (g_BoundTextures[stage] == texture)
            SetTexture(stage, nullptr, true);
    ReleaseD3DTexture(texture);
    // A blob inside the game data is only borrowed; a copy made by CreateTextureFromData belongs
    // to the record.
    if (texture->ownsBlob)
        std::free(const_cast<uint8_t*>(texture->pBlob));
    std::free(texture->pCPUCopy);
    UnlinkRecord(texture);
    delete texture;
}

bool PushRenderTarget()
{
    if (g_RenderTargetDepth >= RENDER_TARGET_LEVELS - 1)
        return false;
    // The new level starts as a copy, so nothing has to be rebound yet, and slots the caller does
    // not change carry over.
    g_RenderTargetStack[g_RenderTargetDepth + 1] = g_RenderTargetStack[g_RenderTargetDepth];
    ++g_RenderTargetDepth;
    return true;
}

bool PopRenderTarget()
{
    // Vertices still batched belong to the target that is about to be left.
    FlushVerts();
    if (g_RenderTargetDepth > 0)
        --g_RenderTargetDepth;
    BindRenderTargets();
    return true;
}

bool SetRenderTargetSlot(int slot, GR_Texture* texture)
{
    FlushVerts();
    if (slot < 0 || slot > 3)
        return false;
    GR_RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    level.colour[slot] = texture;
    // Slot 0 also supplies the depth buffer; BindRenderTargets ignores it unless the texture has
    // TEX_HAS_DEPTH.
    if (slot == 0)
        level.depth = texture;
    BindRenderTargets();
    return true;
}

void BindRenderTargets()
{
    if (!GraphicsHasDevice())
        return;
    GR_RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    // Such a level is drawn straight into the window, framebuffer 0, with no texture attached.
    if (WindowTarget_IsLevel(level)) {
        UnbindFromStages(level.colour[0]);
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        SetTargetOrigin(true);
        ApplyViewportAndScissor();
        return;
    }
    // Bound any other way, the window's texture needs its own pixels.
    for (GR_Texture* texture : level.colour)
        WindowTarget_Leave(texture);
    WindowTarget_Leave(level.depth);
    GLuint colour[4] = {};
    bool renderbuffer[4] = {};
    bool any = false;
    for (int slot = 0; slot < 4; ++slot) {
        GR_Texture* texture = level.colour[slot];
        if (texture == nullptr)
            continue;
        // Mode -1 keeps a built texture as it is, so binding a target does not rebuild it.
        EnsureD3DTexture(texture, true, -1);
        GR_TextureObjects* objects = texture->pObjects;
        if (objects == nullptr)
            continue;
        if (objects->flags & OBJ_MULTISAMPLED) {
            // Draws are not tracked one by one: being bound is enough to count the plain texture
            // as out of date.
            objects->flags |= OBJ_UNRESOLVED;
            colour[slot] = objects->msaaColour;
            renderbuffer[slot] = true;
        } else {
            colour[slot] = objects->texture;
        }
        UnbindFromStages(texture);
        any = true;
    }
    GLuint depth = 0;
    if (level.depth != nullptr && (level.depth->flags & TEX_HAS_DEPTH)) {
        EnsureD3DTexture(level.depth, false, -1);
        if (level.depth->pObjects != nullptr)
            depth = level.depth->pObjects->depthStencil;
    }
    // With neither colour nor depth to attach, drawing goes to the window.
    if (!any && depth == 0) {
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
        SetTargetOrigin(true);
    } else {
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, Framebuffer(g_TargetFBO));
        GLenum drawBuffers[4];
        // One framebuffer serves all sets of targets, so empty slots are written too: attaching
        // the name 0 removes what an earlier set left there.
        for (int slot = 0; slot < 4; ++slot) {
            const GLenum attachment = GL_COLOR_ATTACHMENT0 + slot;
            if (renderbuffer[slot]) {
                g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
                g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, colour[slot]);
            } else {
                g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
                g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, colour[slot], 0);
            }
            // Empty slots stay in the list as GL_NONE, so output 2 of a shader still reaches slot
            // 2 when slot 1 is unused.
            drawBuffers[slot] = colour[slot] != 0 ? attachment : GL_NONE;
        }
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        g_GL.DrawBuffers(4, drawBuffers);
        const GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            char text[64];
            std::snprintf(text, sizeof text, "framebuffer incomplete (0x%x)", status);
            GR_ReportFailure(text, "GR_D3D_Context->OMSetRenderTargets", __LINE__, __FILE__);
        }
        SetTargetOrigin(false);
    }
    ApplyViewportAndScissor();
}

void SetTexture(int stage, GR_Texture* texture, bool force)
{
    if (stage < 0 || stage > 7)
        return;
    WindowTarget_Leave(texture);
    // Forcing skips the comparison with the cache and the target checks; the functions that clear
    // a stage rely on it.
    if (!force) {
        if (g_BoundTextures[stage] == texture)
            return;
        if (g_RenderTargetDepth > 0 && texture != nullptr) {
            const GR_RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
            if (level.depth == texture) {
                g_pDebugConsole->Printf("Trying to set texture that is also bound as depth buffer - bailing...\n");
                return;
            }
            for (GR_Texture* colour : level.colour) {
                if (colour == texture) {
                    g_pDebugConsole->Printf("Trying to set texture that is also bound as surface - bailing...\n");
                    return;
                }
            }
        }
    }
    if (!GraphicsHasDevice())
        return;
    GLuint name = 0;
    if (texture != nullptr) {
        // The stage goes from the white texture to another one, so its sampler state is marked to
        // be applied again.
        if (g_BoundTextures[stage] == nullptr)
            g_StateManager.dirty |= DIRTY_SAMPLER0 << stage;
        EnsureD3DTexture(texture, true, static_cast<int>(StateBlockGetAppliedSamplerState(stage, SS_MIPENABLE)));
        if (texture->pObjects != nullptr)
            name = texture->pObjects->texture;
        else
            texture = nullptr;
    }
    // A null texture, or one that could not be built, samples white instead.
    if (texture == nullptr && g_pWhiteTexture != nullptr) {
        EnsureD3DTexture(g_pWhiteTexture, true, -1);
        if (g_pWhiteTexture->pObjects != nullptr)
            name = g_pWhiteTexture->pObjects->texture;
    }
    // A texture that could not be built is cached as null, so the next request for it does not
    // match the cache and tries again.
    g_BoundTextures[stage] = texture;
    // The unit is selected only now because EnsureD3DTexture may have switched to kScratchUnit.
    g_GL.ActiveTexture(GL_TEXTURE0 + stage);
    g_GL.BindTexture(GL_TEXTURE_2D, name);
    ++g_TextureBindCount;
}

void SetTextureStage(int stage, GR_Texture* texture)
{
    SetTexture(stage, texture, false);
}

void CreateBackBufferTargets()
{
    FreeBackBufferTargets();
    WindowTarget_Reset();
    // Comes before the back buffer's texture, since stages that are cleared fall back to the white
    // one.
    g_pWhiteTexture = CreateTexture(16, 16, 0, 0, 6);
    std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
    SetTexturePixels(g_pWhiteTexture, 16, 16, white.data());
    EnsureD3DTexture(g_pWhiteTexture, false, -1);
    RecreateBackBufferTexture();
}

void RecreateBackBufferTexture()
{
    FreeTexture(g_pBackBufferTexture);
    g_pBackBufferTexture = nullptr;
    // Sides are raised to at least 1 because CreateTexture leaves an empty size without device
    // storage. CREATE_KEEP spares the texture in FlushAllTextures unless all are to be flushed.
    g_pBackBufferTexture = CreateTexture(g_FrameWidth > 1 ? g_FrameWidth : 1, g_FrameHeight > 1 ? g_FrameHeight : 1, 0,
                                         CREATE_RENDER_TARGET | CREATE_DEPTH | CREATE_KEEP, 6);
    EnsureD3DTexture(g_pBackBufferTexture, false, -1);
}

void FreeBackBufferTargets()
{
    FreeTexture(g_pBackBufferTexture);
    g_pBackBufferTexture = nullptr;
    GR_Texture* white = g_pWhiteTexture;
    // Cleared before the free: FreeTexture empties stages through SetTexture, which would
    // otherwise bind this same texture as the fallback.
    g_pWhiteTexture = nullptr;
    FreeTexture(white);
}

GLuint GR_TargetFramebuffer()
{
    return g_TargetFBO;
}

bool GR_BindTextureFramebuffer(GLenum which, GR_Texture* texture, bool withDepth)
{
    // Does not build the texture; EnsureD3DTexture has to come first. The framebuffer stays bound
    // on success, so the caller also restores the earlier binding.
    if (texture == nullptr || texture->pObjects == nullptr)
        return false;
    const GR_TextureObjects* objects = texture->pObjects;
    g_GL.BindFramebuffer(which, Framebuffer(which == GL_READ_FRAMEBUFFER ? g_ReadFBO : g_DrawFBO));
    // ResolveTexture attaches a multisampled renderbuffer at this same point.
    g_GL.FramebufferRenderbuffer(which, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    g_GL.FramebufferTexture2D(which, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, objects->texture, 0);
    // The other users of these framebuffers attach colour alone; a depth buffer left attached
    // would make them incomplete once its size or sample count differs.
    g_GL.FramebufferRenderbuffer(which, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, withDepth ? objects->depthStencil : 0);
    if (which == GL_READ_FRAMEBUFFER)
        g_GL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    return true;
}

bool GR_BindTextureForRead(GR_Texture* texture)
{
    return GR_BindTextureFramebuffer(GL_READ_FRAMEBUFFER, texture, false);
}

bool CopyTextureOntoTarget(GR_Texture* source)
{
    if (!GraphicsHasDevice() || source == nullptr)
        return false;
    WindowTarget_Leave(source);
    const GR_RenderTargetLevel& level = g_RenderTargetStack[g_RenderTargetDepth];
    GR_Texture* target = level.colour[0];
    // A blit writes to each enabled draw buffer, so only a level with slot 0 alone qualifies.
    if (target == nullptr || target == source || level.colour[1] != nullptr || level.colour[2] != nullptr ||
        level.colour[3] != nullptr)
        return false;
    EnsureD3DTexture(source, true, -1);
    const GR_TextureObjects* from = source->pObjects;
    const GR_TextureObjects* to = target->pObjects;
    // Just the one-to-one copy is done here: equal sides, equal format, neither side multisampled.
    if (from == nullptr || to == nullptr || ((from->flags | to->flags) & OBJ_MULTISAMPLED) != 0 ||
        from->width != to->width || from->height != to->height || from->internalFormat != to->internalFormat)
        return false;
    // Vertices batched before the copy have to reach the target before it, or they would be drawn
    // over the copied picture.
    FlushVerts();
    // The window stands for its texture, the level's only target.
    if (g_StateManager.windowTarget)
        return WindowTarget_CopyOnto(source);
    GR_BindTextureForRead(source);
    g_GL.Disable(GL_SCISSOR_TEST);
    g_GL.BlitFramebuffer(0, 0, from->width, from->height, 0, 0, to->width, to->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_GL.Enable(GL_SCISSOR_TEST);
    // Only the read binding was changed; the draw binding stayed on the target throughout.
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, Framebuffer(g_TargetFBO));
    GR_CheckGLError("GR_D3D_Context->CopyResource", __LINE__, __FILE__);
    return true;
}

void GR_ReleaseFramebuffers()
{
    if (GL_Loaded()) {
        g_GL.DeleteFramebuffers(1, &g_TargetFBO);
        g_GL.DeleteFramebuffers(1, &g_ReadFBO);
        g_GL.DeleteFramebuffers(1, &g_DrawFBO);
    }
    // Zeroed so that Framebuffer makes new names on the next use instead of binding deleted ones.
    g_TargetFBO = g_ReadFBO = g_DrawFBO = 0;
}
