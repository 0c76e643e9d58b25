// The images particles without a sprite are drawn with: the game's embedded images named after
// the shapes, else the runner's own shape textures.
#include "draw/Particle_Main.h"

#include "gfx/Texture_Pages.h"
#include "gfx/Texture_Table.h"
#include "gfx/Textures.h"
#include "gfx/Vertex_Builder.h"
#include "gfx/Embedded_Blocks.h"

#include <cstring>
#include <vector>

namespace {

// Keeps two pictures for each particle shape: an embedded image found by name, and a texture
// loaded from an embedded block. The textures are owned here and released before being made again,
// while the image entries are only borrowed, so forgetting them frees nothing. Array position is
// the shape number, so the order of the names must match it.
constexpr const char* kShapeImageNames[PARTICLE_SHAPE_COUNT] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square", "pt_shape_line",      "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare",     "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};
constexpr int kRoomDrawBlock = 16;
constexpr int kWhiteSide = 64;

TexturePageEntry* s_images[PARTICLE_SHAPE_COUNT] = {};
GR_Texture* s_textures[PARTICLE_SHAPE_COUNT] = {};
GR_Texture* s_white = nullptr;
GR_Texture* s_roomDraw = nullptr;

// The vertex batch must let go of the texture before it is freed. Nulling the caller's pointer
// makes a repeated release do nothing.
void Release(GR_Texture*& texture)
{
    if (!texture)
        return;
    VertexBatchForgetTexture(texture);
    FreeTexture(texture);
    texture = nullptr;
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word)
{
    std::memcpy(bytes.data() + at, &word, 4);
}

} // namespace

void Particles_CreateTextures()
{
    // Frees the previous set first, so a repeated call does not leak it.
    Particles_FreeTextures();
    for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i)
        s_textures[i] = LoadEmbeddedBlock(i + 1);
    s_roomDraw = LoadEmbeddedBlock(kRoomDrawBlock);
    // A 16-byte header and 64 * 64 * 4 bytes of pixels, 16400 in all. The 0xFF fill makes every
    // pixel opaque white, and only the header is overwritten below.
    std::vector<uint8_t> raw(16 + kWhiteSide * kWhiteSide * 4, 0xFF);
    std::memcpy(raw.data(), "RAW ", 4);
    PutWord(raw, 4, kWhiteSide);
    PutWord(raw, 8, kWhiteSide);
    PutWord(raw, 12, 0);
    GR_TextureDesc desc{};
    s_white = CreateTextureFromData(raw.data(), uint32_t(raw.size()), &desc, false);
}

void Particles_FreeTextures()
{
    for (GR_Texture*& texture : s_textures)
        Release(texture);
    Release(s_white);
    Release(s_roomDraw);
}

void Particles_FindShapeImages()
{
    for (int i = 0; i < PARTICLE_SHAPE_COUNT; ++i) {
        const EmbeddedImage* image = EmbeddedImageFind(kShapeImageNames[i], true);
        s_images[i] = image ? image->entry : nullptr;
    }
}

void Particles_ForgetShapeImages()
{
    for (TexturePageEntry*& image : s_images)
        image = nullptr;
}

TexturePageEntry* Particles_ShapeImage(int32_t shape)
{
    // Out-of-range shapes answer null instead of reading past the table.
    return shape >= 0 && shape < PARTICLE_SHAPE_COUNT ? s_images[shape] : nullptr;
}

GR_Texture* Particles_ShapeTexture(int32_t shape)
{
    return shape >= 0 && shape < PARTICLE_SHAPE_COUNT ? s_textures[shape] : nullptr;
}

GR_Texture* Particles_WhiteTexture() { return s_white; }

GR_Texture* Particles_RoomDrawTexture() { return s_roomDraw; }
